#pragma once
// Tweening over tweeny: a float or colour property of an engine object runs from its current value to a
// target over a time with an easing curve. Tweens advance in the engine's tween step with game time.
#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Engine;
class SceneObject;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    OutBounce,
    OutElastic
};

struct TweenSettings {
    // A scene object that survives scene loads and carries the tweening state; its name shows how many
    // tweens are running ("[Tweens] 3 running").
    bool permanentInstance = true;
    bool showTweenCountInName = true;
    // With the overwrite manager a new tween of the same target and property kills the older one;
    // without it both run.
    bool useOverwriteManager = false;
};

using TweenId = unsigned long;

struct TweenOptions {
    Ease ease = Ease::OutQuad;
    float delay = 0;
    bool ignoreTimeScale = false;
    std::string property;  // names the property for the overwrite manager
    std::function<void()> onComplete;
};

class Tweens {
  public:
    // Initialises the tweening layer of the running engine (the engine context does at start-up; a tween made
    // in an engine without one does too). A second call for the same engine changes only the settings.
    static void init(const TweenSettings& settings = {});
    static bool initialised();
    static int running();
    // The permanent instance (absent unless the settings asked for one).
    static Ref<SceneObject> instance();

    // Animates a float from get() to `to` over `duration` seconds; stops when `target` is destroyed.
    static TweenId to(Ref<Object> target, std::function<float()> get, std::function<void(float)> set,
                      float to, float duration, TweenOptions options = {});
    static TweenId to(Ref<Object> target, std::function<Color()> get, std::function<void(Color)> set,
                      Color to, float duration, TweenOptions options = {});
    // Kills a tween without completing it; returns whether it was running.
    static bool kill(TweenId id, bool complete = false);
    static int killAll(const Object* target);
    static bool isRunning(TweenId id);
    // Evaluates an easing curve at t in 0..1 (for callers that run their own timing).
    static float evaluate(Ease ease, float t);
};

}  // namespace engine
