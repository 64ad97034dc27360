/*
 * Moves float and colour values of engine objects towards a target over time. Both forms of to()
 * read the start value once and go through add(), which builds an eased curve and appends a record
 * to one process-wide State. init() ties that State to the current engine and registers advance()
 * in its tween phase; there the curves are sampled, the values written, and ended records removed
 * before their completion callbacks run.
 */
#include "engine/services/tween.h"

#include <tweeny/tweeny.h>

#include <algorithm>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"

namespace engine {

namespace {

struct Running {
    TweenId id;
    Ref<Object> target;
    std::string property;
    tweeny::tween<float, float, float, float> curve;  // up to four channels: a float uses one, a colour four
    std::function<void(const std::array<float, 4>&)> apply;
    float duration;
    // Seconds still to wait; counts down to 0 before elapsed starts to grow.
    float delay;
    float elapsed = 0;
    bool ignoreTimeScale;
    std::function<void()> onComplete;
};

// The tweening layer of one engine; it is attached to that engine as a module, so an engine made later (even
// at the same address) starts without one.
struct State {
    TweenSettings settings;
    std::vector<Running> tweens;
    TweenId nextId = 1;
    Ref<SceneObject> holder;
    // -1 matches no real count, so the next refreshName() writes the name even with zero tweens.
    int shownCount = -1;
};

// Outlives any single engine, which is why init() has to clear it when it meets a new one.
State& state() {
    static State s;
    return s;
}

template <class Curve>
auto withEase(Curve&& c, Ease e) {
    using namespace tweeny;
    switch (e) {
        case Ease::Linear:
            return c.via(easing::linear);
        case Ease::InQuad:
            return c.via(easing::quadraticIn);
        case Ease::OutQuad:
            return c.via(easing::quadraticOut);
        case Ease::InOutQuad:
            return c.via(easing::quadraticInOut);
        case Ease::InCubic:
            return c.via(easing::cubicIn);
        case Ease::OutCubic:
            return c.via(easing::cubicOut);
        case Ease::InOutCubic:
            return c.via(easing::cubicInOut);
        case Ease::InSine:
            return c.via(easing::sinusoidalIn);
        case Ease::OutSine:
            return c.via(easing::sinusoidalOut);
        case Ease::InOutSine:
            return c.via(easing::sinusoidalInOut);
        case Ease::InExpo:
            return c.via(easing::exponentialIn);
        case Ease::OutExpo:
            return c.via(easing::exponentialOut);
        case Ease::InOutExpo:
            return c.via(easing::exponentialInOut);
        case Ease::InBack:
            return c.via(easing::backIn);
        case Ease::OutBack:
            return c.via(easing::backOut);
        case Ease::InOutBack:
            return c.via(easing::backInOut);
        case Ease::OutBounce:
            return c.via(easing::bounceOut);
        case Ease::OutElastic:
            return c.via(easing::elasticOut);
    }
    // Reached only by a value outside the enumerators, which then runs linearly.
    return c.via(easing::linear);
}

// Rewrites the holder's name only when the count has changed, so frames without a start or an end
// build no string.
void refreshName() {
    State& s = state();
    if (!s.holder || !s.settings.showTweenCountInName) return;
    int n = static_cast<int>(s.tweens.size());
    if (n == s.shownCount) return;
    s.shownCount = n;
    s.holder->setName("[Tweens] " + std::to_string(n) + " running");
}

// Works in two passes: the first steps and applies the curves and notes which have ended, the
// second removes those and runs their callbacks.
void advance(float dt) {
    State& s = state();
    float unscaled = Engine::get().time().unscaledDeltaTime;
    // Completion callbacks may start tweens: walk by index over the tweens of this frame only.
    size_t n = s.tweens.size();
    std::vector<TweenId> finished;
    for (size_t i = 0; i < n; ++i) {
        Running& t = s.tweens[i];
        // A destroyed target ends its tween without another write; the second pass then drops its
        // onComplete as well.
        if (!t.target) {
            finished.push_back(t.id);
            continue;
        }
        float step = t.ignoreTimeScale ? unscaled : dt;
        if (t.delay > 0) {
            t.delay -= step;
            if (t.delay > 0) continue;
            // The part of the step beyond the delay counts as running time: with 0.1 s of delay
            // left and a step of 0.25 s, delay becomes -0.15 and the tween advances by 0.15 s.
            step = -t.delay;
            t.delay = 0;
        }
        t.elapsed += step;
        // A duration of zero gives 1 at once, so the end value is written on the first step after
        // the delay, without a division by zero.
        float p = t.duration > 0 ? std::min(1.0f, t.elapsed / t.duration) : 1.0f;
        auto v = t.curve.seek(p, true);
        t.apply({std::get<0>(v), std::get<1>(v), std::get<2>(v), std::get<3>(v)});
        if (p >= 1.0f) finished.push_back(t.id);
    }
    // Ended tweens are looked up again by id, since a callback run earlier in this loop may have
    // killed some of them or shifted their positions.
    for (TweenId id : finished) {
        auto it =
            std::find_if(s.tweens.begin(), s.tweens.end(), [id](const Running& r) { return r.id == id; });
        if (it == s.tweens.end()) continue;
        auto done = std::move(it->onComplete);
        bool targetAlive = static_cast<bool>(it->target);
        // The record goes before its callback runs, so the callback sees this tween as no longer
        // running and may change the list freely.
        s.tweens.erase(it);
        if (done && targetAlive) {
            try {
                done();
            } catch (const std::exception& e) {
                log::exception(e);
            }
        }
    }
    refreshName();
}

// Shared by both forms of to(): unused channels run from 0 to 0. Sets up the layer first if the
// current engine has none.
TweenId add(Ref<Object> target, std::array<float, 4> from, std::array<float, 4> to, float duration,
            std::function<void(const std::array<float, 4>&)> apply, TweenOptions options) {
    if (!Tweens::initialised()) Tweens::init();
    State& s = state();
    // The replaced tween stops where it is: no end value is written and its onComplete is not
    // called. An empty property name opts out.
    if (s.settings.useOverwriteManager && !options.property.empty())
        std::erase_if(s.tweens, [&](const Running& r) {
            return r.target.raw() == target.raw() && r.property == options.property;
        });
    // The curve is sampled by fraction, so its own length in milliseconds (0.25 s gives 250, at
    // least 1) does not time the tween; Running::duration does.
    auto curve = withEase(tweeny::from(from[0], from[1], from[2], from[3])
                              .to(to[0], to[1], to[2], to[3])
                              .during(std::max(1, static_cast<int>(duration * 1000.0f))),
                          options.ease);
    TweenId id = s.nextId++;
    s.tweens.push_back(Running{id, std::move(target), options.property, curve, std::move(apply),
                               std::max(0.0f, duration), options.delay, 0, options.ignoreTimeScale,
                               std::move(options.onComplete)});
    refreshName();
    return id;
}

bool initialisedFor(Engine* e) {
    // State is static, so its being attached to the engine, not its existence, tells whether that
    // engine has been set up.
    return e && e->module<State>() == &state();
}

}  // namespace

bool Tweens::initialised() {
    return initialisedFor(Engine::instance());
}

void Tweens::init(const TweenSettings& settings) {
    State& s = state();
    Engine& e = Engine::get();
    s.settings = settings;
    if (!initialisedFor(&e)) {
        // Drops what an earlier engine left behind. nextId goes on counting, so an id from that
        // time cannot name a new tween.
        s.tweens.clear();
        s.holder.reset();
        s.shownCount = -1;
        e.attachModule(s);
        // Registered once per engine; a second registration would advance each tween twice a
        // frame.
        e.addSystem(FramePhase::Tweens, [](float dt) { advance(dt); });
    }
    // Also makes a new holder if the earlier one was destroyed. Turning the setting off later
    // leaves an existing holder in place.
    if (settings.permanentInstance && !s.holder) {
        s.holder = SceneObject::create("[Tweens]");
        dontDestroyOnLoad(*s.holder);
        s.shownCount = -1;
    }
    refreshName();
}

int Tweens::running() {
    // Records left from an earlier engine are not counted.
    return initialised() ? static_cast<int>(state().tweens.size()) : 0;
}

Ref<SceneObject> Tweens::instance() {
    return state().holder;
}

TweenId Tweens::to(Ref<Object> target, std::function<float()> get, std::function<void(float)> set, float to,
                   float duration, TweenOptions options) {
    // Read now, not when the delay ends: a change made to the property during the delay does not
    // move the starting point.
    float from = get();
    return add(
        std::move(target), {from, 0, 0, 0}, {to, 0, 0, 0}, duration,
        [set = std::move(set)](const std::array<float, 4>& v) { set(v[0]); }, std::move(options));
}

TweenId Tweens::to(Ref<Object> target, std::function<Color()> get, std::function<void(Color)> set, Color to,
                   float duration, TweenOptions options) {
    Color c = get();
    return add(
        std::move(target), {c.r, c.g, c.b, c.a}, {to.r, to.g, to.b, to.a}, duration,
        [set = std::move(set)](const std::array<float, 4>& v) {
            set(Color{v[0], v[1], v[2], v[3]});
        },
        std::move(options));
}

// With complete set, jumps to the end value even from within the delay and then calls onComplete;
// otherwise the value stays as last written.
bool Tweens::kill(TweenId id, bool complete) {
    State& s = state();
    auto it = std::find_if(s.tweens.begin(), s.tweens.end(), [id](const Running& r) { return r.id == id; });
    if (it == s.tweens.end()) return false;
    if (complete && it->target) {
        auto v = it->curve.seek(1.0f, true);
        it->apply({std::get<0>(v), std::get<1>(v), std::get<2>(v), std::get<3>(v)});
    }
    auto done = complete ? std::move(it->onComplete) : std::function<void()>{};
    s.tweens.erase(it);
    refreshName();
    // Called after the removal, and unlike in advance() an exception reaches the caller.
    if (done) done();
    return true;
}

// Drops the target's tweens where they stand, with no end value and no onComplete; returns how
// many there were.
int Tweens::killAll(const Object* target) {
    State& s = state();
    auto n = std::erase_if(s.tweens, [target](const Running& r) { return r.target.raw() == target; });
    refreshName();
    return static_cast<int>(n);
}

bool Tweens::isRunning(TweenId id) {
    for (auto& r : state().tweens)
        if (r.id == id) return true;
    return false;
}

// Uses the first channel from 0 to 1, so the result is the eased fraction. t is clamped but the
// result is not: the back curves pass outside 0..1.
float Tweens::evaluate(Ease ease, float t) {
    auto curve = withEase(tweeny::from(0.0f, 0.0f, 0.0f, 0.0f).to(1.0f, 0.0f, 0.0f, 0.0f).during(1000), ease);
    return std::get<0>(curve.seek(std::clamp(t, 0.0f, 1.0f), true));
}

}  // namespace engine
