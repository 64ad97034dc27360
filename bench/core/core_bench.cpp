// The cost of the frame loop with many behaviours, and of copying and destroying many objects.
#include <benchmark/benchmark.h>

#include <deque>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"

using namespace engine;

namespace {

class Idle : public Behaviour {
    ENGINE_COMPONENT(Idle)
  public:
    void update() override {}
};

class Marker : public Behaviour {
    ENGINE_COMPONENT(Marker)
  public:
    int value = 0;
};

// One frame (at 60 frames per second) with N behaviours whose update does nothing.
void BM_FrameWithIdleBehaviours(benchmark::State& state) {
    log::setStderrEnabled(false);
    Engine engine;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) SceneObject::create("idle")->addComponent<Idle>();
    engine.step(1.0 / 60);  // start them all
    for (auto _ : state) engine.step(1.0 / 60);
    state.counters["behaviours"] = n;
}
BENCHMARK(BM_FrameWithIdleBehaviours)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Instantiating N objects from a template (a root with a behaviour and a child) and destroying them all,
// including the end of the frame that frees them.
void BM_InstantiateAndDestroy(benchmark::State& state) {
    log::setStderrEnabled(false);
    Engine engine;
    Ref<SceneObject> tmpl = SceneObject::createTemplate("Tile");
    tmpl->setTag("Tile");
    tmpl->addComponent<Marker>();
    tmpl->addChild("Gem");
    const int n = static_cast<int>(state.range(0));
    std::vector<Ref<SceneObject>> made;
    made.reserve(n);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            made.push_back(instantiate(*tmpl, {float(i), 0, 0}, Quaternion::identity()));
        for (auto& o : made) o->destroy();
        engine.step(1.0 / 60);
        made.clear();
    }
    state.counters["objects"] = n;
}
BENCHMARK(BM_InstantiateAndDestroy)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// Destroying one object while N others live, as the path does with its oldest tile: each iteration is a
// frame that adds an object at the end (its behaviour starts in that frame) and destroys the oldest, which
// the end of the frame frees. The cost should not grow with N. Second argument 1: the N objects are
// children of one parent instead of roots of the scene.
void BM_DestroyOldestAmongMany(benchmark::State& state) {
    log::setStderrEnabled(false);
    Engine engine;
    const int n = static_cast<int>(state.range(0));
    const bool underParent = state.range(1) != 0;
    SceneObject* parent = underParent ? SceneObject::create("Path").get() : nullptr;
    std::deque<SceneObject*> live;
    auto add = [&] {
        SceneObject* o = parent ? parent->addChild("Tile") : SceneObject::create("Tile").get();
        o->addComponent<Marker>();
        live.push_back(o);
    };
    for (int i = 0; i < n; ++i) add();
    engine.step(1.0 / 60);
    for (auto _ : state) {
        add();
        live.front()->destroy();
        live.pop_front();
        engine.step(1.0 / 60);
    }
    state.counters["live"] = n;
}
BENCHMARK(BM_DestroyOldestAmongMany)
    ->ArgsProduct({{100, 1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kNanosecond);
