// One physics step of the game's kind of world: a field of static tiles, trigger volumes above some of them,
// and one ball whose velocity is set before every step. The step should not grow with the number of static
// objects.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"

namespace {

using namespace engine;

// Counts the changes of its object's Transform, and does nothing else.
class ChangeCounter : public Component {
    ENGINE_COMPONENT(ChangeCounter)
  public:
    int changes = 0;
    void onTransformChanged() override { ++changes; }
};

struct World {
    std::unique_ptr<Engine> engine;
    RigidBody* ball = nullptr;
    std::vector<Transform*> triggers;
    std::vector<BoxCollider*> triggerColliders;
    Vector3 start;
    int step = 0;
    float phase = 0;

    World(int boxes, int triggerCount) {
        log::setStderrEnabled(false);
        engine = std::make_unique<Engine>();
        PhysicsWorld::install(*engine);
        // A field of tiles, rows along -x, one unit apart along +z, twice as long as wide (10 x 5 for 50
        // tiles, 100 x 50 for 5,000), and a trigger volume over every second tile. The ball rolls on the
        // middle row, away from the field's edges, so it has the same neighbours in every field.
        const int perRow = static_cast<int>(std::lround(std::sqrt(boxes * 2.0)));
        const int rows = boxes / perRow;
        Physics::setSmoothInternalEdges(true);  // as the game's world is
        for (int i = 0; i < boxes; ++i) {
            Ref<SceneObject> t = SceneObject::create("Tile");
            t->transform().setPosition({-float(i % perRow), -2, float(i / perRow)});
            t->addComponent<BoxCollider>()->setFriction(0);
        }
        const int stride = boxes / triggerCount;
        for (int i = 0; i < triggerCount; ++i) {
            int tile = i * stride;
            Ref<SceneObject> g = SceneObject::create("Gem");
            g->transform().setPosition({-float(tile % perRow), -1, float(tile / perRow)});
            auto* c = g->addComponent<BoxCollider>();
            c->setIsTrigger(true);
            triggers.push_back(&g->transform());
            triggerColliders.push_back(c);
        }
        start = {-3, -1, float(rows / 2)};
        Ref<SceneObject> s = SceneObject::create("Sphere");
        s->transform().setPosition(start);
        s->addComponent<SphereCollider>()->setFriction(0);
        ball = s->addComponent<RigidBody>();
        for (int i = 0; i < 10; ++i) stepOnce();  // everything built and settled
    }
    ~World() {
        engine.reset();
        log::setStderrEnabled(true);
    }
    // Moves every trigger volume up or down a little (the gems bob every frame), then steps once.
    void bobAndStep() {
        phase += 0.04f;
        const float y = -1 + 0.1f * std::sin(phase);
        for (Transform* t : triggers) {
            Vector3 p = t->position();
            t->setPosition({p.x, y, p.z});
        }
        stepOnce();
    }
    // Rolls back and forth over four tiles (from x = -3 to -7), as the game's ball rolls, and steps once.
    void stepOnce() {
        float dir = (step / 100) % 2 == 0 ? -2.0f : 2.0f;
        ball->setVelocity({dir, Physics::gravity().y, 0});
        PhysicsWorld::current()->step(0.02f);
        ++step;
    }
};

void BM_Step(benchmark::State& state) {
    World w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) w.stepOnce();
    auto stats = PhysicsWorld::current()->stats();
    state.counters["simulated"] = stats.simulatedObjects;
    state.counters["pairs"] = stats.overlappingPairs;
}
BENCHMARK(BM_Step)->Args({50, 20})->Args({5000, 2000})->Unit(benchmark::kMicrosecond);

// The same, with every trigger volume moved before each step (the gems bob every frame).
void BM_StepWithMovingTriggers(benchmark::State& state) {
    World w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) w.bobAndStep();
    // Moved triggers per second: the cost of one moved trigger, whatever the number moved.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.triggers.size()));
    auto stats = PhysicsWorld::current()->stats();
    state.counters["broadphase"] = stats.broadphaseObjects;
}

// The floor of the one above: the same world, steps and moves, with the trigger colliders switched off and
// a listener that only counts in their place. What is left is the cost of the moves and their notification.
void BM_StepWithMovingObjectsOnly(benchmark::State& state) {
    World w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<ChangeCounter*> counters;
    for (size_t i = 0; i < w.triggers.size(); ++i) {
        w.triggerColliders[i]->setEnabled(false);
        auto* c = w.triggers[i]->sceneObject().addComponent<ChangeCounter>();
        w.triggers[i]->addChangeListener(c);
        counters.push_back(c);
    }
    for (auto _ : state) w.bobAndStep();
    int64_t heard = 0;
    for (const ChangeCounter* c : counters) heard += c->changes;
    if (heard != state.iterations() * static_cast<int64_t>(counters.size()))
        state.SkipWithError("a move went unheard");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.triggers.size()));
}
// The same 20 triggers among 5,000 boxes show what the boxes add to the cost of a moved trigger.
BENCHMARK(BM_StepWithMovingTriggers)
    ->Args({50, 20})
    ->Args({5000, 20})
    ->Args({5000, 2000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepWithMovingObjectsOnly)->Args({5000, 2000})->Unit(benchmark::kMicrosecond);

}  // namespace
