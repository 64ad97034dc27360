#pragma once
// Components and behaviours: what scene objects carry. A behaviour gets the engine's hooks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class SceneObject;
class Transform;
class Collider;  // engine/physics

// Every component type copies itself (for Instantiate) and names itself. Put this in the class body.
#define ENGINE_COMPONENT(Type)                                    \
  public:                                                         \
    std::unique_ptr<::engine::Component> clone() const override { \
        return std::make_unique<Type>(*this);                     \
    }                                                             \
    const char* typeName() const override {                       \
        return #Type;                                             \
    }                                                             \
                                                                  \
  private:

class Component : public Object {
  public:
    Component() = default;
    Component(const Component& other);  // a copy belongs to no object yet
    ~Component() override = default;

    virtual std::unique_ptr<Component> clone() const = 0;
    virtual const char* typeName() const = 0;
    // Called on each copy of a tree once the whole tree is copied: point references at the copies.
    virtual void remapReferences(const ObjectMap& map) { (void)map; }

    SceneObject& sceneObject() const { return *owner_; }
    SceneObject* owner() const { return owner_; }
    Transform& transform() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled and its object active in the hierarchy (cached; kept up to date by the scene object).
    bool isActiveAndEnabled() const { return activeAndEnabled_; }
    bool alive() const { return !isDestroyed(); }

    // Destroys this component only, at the end of the frame.
    void destroy() override;

    // Engine-side life cycle, used by the modules (colliders, renderers, sources) to register themselves.
    virtual void onEnable() {}
    virtual void onDisable() {}
    // The transform of the object (or of an ancestor) changed; only for components that listen.
    virtual void onTransformChanged() {}

  private:
    friend class SceneObject;
    friend class Engine;
    void updateActivity();  // recomputes activeAndEnabled_ and calls onEnable/onDisable on a change

    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool activeAndEnabled_ = false;
    bool awoken_ = false;
    bool endOfLife_ = false;  // onDestroy and onDisable have been called or are being called
    bool awakeQueued_ = false;
    bool enableNotified_ = false;

  protected:
    bool isBehaviour_ = false;
};

class Behaviour : public Component {
  public:
    Behaviour() { isBehaviour_ = true; }
    Behaviour(const Behaviour& other) : Component(other) { isBehaviour_ = true; }

    // The hooks. A hook that throws is logged at exception level and the frame goes on.
    // The base versions of the per-frame hooks tell the engine that the hook is not overridden, and the
    // engine stops calling it (so an override must not call the base version).
    virtual void awake() {}
    virtual void start() {}
    virtual void update() { unusedHooks_ |= kUpdateHook; }
    virtual void lateUpdate() { unusedHooks_ |= kLateUpdateHook; }
    virtual void fixedUpdate() { unusedHooks_ |= kFixedUpdateHook; }
    virtual void onTriggerEnter(Collider& other) { (void)other; }
    virtual void onTriggerExit(Collider& other) { (void)other; }
    // A renderer of the object was drawn by some camera in this frame after none had been the frame
    // before, or the other way round (engine/render, at the end of the frame's drawing). A renderer that
    // is out of view in its first frame reports itself invisible then.
    virtual void onBecameVisible() {}
    virtual void onBecameInvisible() {}
    virtual void onDestroy() {}

    // Operations that may be called by name (Invoke, messages from the native host). A behaviour
    // that offers some overrides this, handles the names it knows and returns true for them.
    virtual bool callByName(std::string_view name, const std::optional<std::string>& arg) {
        (void)name;
        (void)arg;
        return false;
    }

    // Calls the operation `name` on this behaviour after `delaySeconds` of game time.
    void invoke(std::string name, float delaySeconds);
    // Starts a deferred routine owned by this behaviour; it runs until its first wait at once.
    void startRoutine(Routine routine);

    bool started() const { return started_; }

    // While paused, the per-frame hooks (update, lateUpdate, fixedUpdate) are not called; the others are.
    // A behaviour with nothing to do for a while (an object waiting for a trigger, an animation out of view)
    // pauses itself and costs the frame nothing; resumed, it takes its place in the order again.
    void setFrameHooksPaused(bool paused);
    bool frameHooksPaused() const { return framePaused_; }

  private:
    friend class Engine;
    static constexpr uint8_t kUpdateHook = 1, kLateUpdateHook = 2, kFixedUpdateHook = 4;
    bool started_ = false;
    bool queuedForStart_ = false;
    bool framePaused_ = false;
    uint64_t startOrder_ = 0;  // the walks keep this order
    uint8_t unusedHooks_ = 0;
    uint8_t listedIn_ = 0;  // the per-frame walks this behaviour is in (hook bits)
};

}  // namespace engine
