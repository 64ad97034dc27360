#pragma once
// The engine: the loaded scenes, the frame loop in its fixed order, time, the random generator,
// the scheduler of calls by name and deferred routines, and messages to named objects.
//
// One frame, in order:
//   1. host events (input edges, window events), then queued messages to named objects
//   2. time: frame time = real delta x time scale
//   3. start for every behaviour created since the last frame, in creation order
//   4. fixed steps of 0.02 s: fixedUpdate on every behaviour, then the physics systems
//   5. UI systems (pointer events, click listeners)
//   6. update
//   7. scheduler: calls by name and deferred routines whose game time has come
//   8. lateUpdate
//   9. the main-thread queue systems (advertising SDK)
//  10. tweens
//  11. render: first the PreRender systems (UI layout and draw lists), then the Render systems
//  12. end of frame: destroyed objects get onDestroy and are freed; requested scene loads happen
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace engine {

class Behaviour;
class Component;
class SceneObject;

// PreRender runs just before Render, so what is drawn this frame (the UI's overlay quads) is gathered
// after every change of the frame, whatever order the modules were installed in.
enum class FramePhase { HostEvents, FixedStep, Ui, MainThreadQueue, Tweens, PreRender, Render, EndOfFrame };

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The running engine; throws std::logic_error when none exists.
    static Engine& get();
    static Engine* instance();

    TimeState& time() { return time_; }
    Random& random() { return random_; }

    // The modules this engine runs with (render, audio, UI, physics, the platform services), one of each
    // type. A module attaches itself when it starts and detaches when it stops; it is reached through the
    // engine, as T::current(), never through a static of its own. nullptr: the engine runs without it.
    template <class T>
    T* module() const {
        const std::type_index type(typeid(T));
        for (const ModuleSlot& m : modules_)
            if (m.type == type) return static_cast<T*>(m.module);
        return nullptr;
    }
    // The module of the running engine, or nullptr (no engine runs, or it runs without the module).
    template <class T>
    static T* runningModule() {
        Engine* e = instance();
        return e ? e->module<T>() : nullptr;
    }
    // Throws std::logic_error when a module of the type is attached already.
    template <class T>
    void attachModule(T& module) {
        attach(typeid(T), &module);
    }
    // Detaches the module if it is the one attached for its type.
    template <class T>
    void detachModule(T& module) {
        detach(typeid(T), &module);
    }

    // What a module keeps for this engine whether or not the module runs (the lists that its components
    // join while they are enabled), one of each type: made on first use, freed with the engine after every
    // scene has been unloaded, so no component outlives the record it joined.
    template <class T>
    T& state() {
        const std::type_index type(typeid(T));
        for (const StateSlot& s : states_)
            if (s.type == type) return *static_cast<T*>(s.state.get());
        states_.push_back({type, std::make_shared<T>()});
        return *static_cast<T*>(states_.back().state.get());
    }

    // Systems of the other engine modules, called at their place in the frame in the order added.
    // The argument is the frame time (the fixed step for FixedStep).
    using SystemId = int;
    SystemId addSystem(FramePhase phase, std::function<void(float)> fn);
    void removeSystem(SystemId id);

    // Runs one frame whose real duration was realDelta seconds.
    void step(double realDelta);

    // Scenes.
    void registerScene(const std::string& name, SceneBuilder builder);
    bool hasScene(const std::string& name) const;
    // Takes effect at the end of the frame (at once when no frame is running and now is true).
    void loadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    // Loads at once, outside a frame (start-up, tests).
    void loadSceneNow(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    Scene& activeScene();
    Scene& persistentScene() { return *persistent_; }
    std::vector<Scene*> loadedScenes();  // the persistent scene last
    // Scene loads that have happened, in order (for tests and reports).
    int sceneLoadCount() const { return sceneLoads_; }
    std::function<void(const std::string&)> onSceneLoaded;

    // While a batch is open, awake calls wait until the batch closes (a scene being built sets its
    // fields first, as a loaded scene would).
    void beginAwakeBatch() { ++awakeBatchDepth_; }
    void endAwakeBatch();

    // Calls by name after a delay of game time.
    void invoke(Behaviour& target, std::string name, float delaySeconds);
    void cancelInvokes(Behaviour& target);
    int pendingInvokes() const { return static_cast<int>(invokes_.size()); }
    void startRoutine(Behaviour& owner, Routine routine);
    int runningRoutines() const { return static_cast<int>(routines_.size()); }

    // A message to a named object, with at most one string argument, delivered on the main thread at
    // the start of the next frame (step 1). Safe to call from any thread.
    void postMessage(std::string objectName, std::string operation, std::optional<std::string> arg = {});
    // Delivers at once; returns whether a behaviour of the object took it.
    bool sendMessage(const std::string& objectName, const std::string& operation,
                     const std::optional<std::string>& arg = {});

    // Live scene objects by name (templates are not listed), for lookup by name in constant time.
    std::vector<SceneObject*>* objectsNamed(const std::string& name);

    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // Engine internals used by SceneObject and Component.
    void awakeComponent(Component& c);
    void queueDestroy(Object& o);
    void destroyAfter(Object& o, float delaySeconds);
    bool inFrame() const { return inFrame_; }
    // Freed at the end of each frame; also callable between frames (tests).
    void flushDestroyed();
    // Unloads every scene and template, so that every component leaves its module while the modules are
    // still there; the engine runs no frame after it. The destructor does it too; calling both is harmless.
    void unloadAll();

  private:
    struct ModuleSlot {
        std::type_index type;
        void* module;
    };
    void attach(const std::type_info& type, void* module);
    void detach(const std::type_info& type, void* module);
    std::vector<ModuleSlot> modules_;
    struct StateSlot {
        std::type_index type;
        std::shared_ptr<void> state;
    };
    std::vector<StateSlot> states_;

    struct System {
        SystemId id;
        FramePhase phase;
        std::function<void(float)> fn;
    };
    struct Invoke {
        double due;
        uint64_t order;
        Ref<Behaviour> target;
        std::string name;
        bool destroyCall = false;
        Ref<Object> destroyTarget;
    };
    struct RunningRoutine {
        Ref<Behaviour> owner;
        Routine::Handle handle;
        double resumeAt;
        int64_t resumeFrame;
    };
    struct Message {
        std::string object, operation;
        std::optional<std::string> arg;
    };

    void runPhase(FramePhase phase, float dt);
    void startPending();
    template <class Fn>
    void forLive(std::vector<Behaviour*>& list, uint8_t hook, Fn&& fn);
    void relist(Behaviour& b);           // a resumed behaviour joins the per-frame walks it had left
    int walking_ = 0;                    // per-frame walks under way
    std::vector<Behaviour*> relisting_;  // resumed during a walk: relisted after it
    uint64_t startOrder_ = 0;
    void runScheduler();
    void deliverMessages();
    void processSceneLoads();
    void doLoadScene(const std::string& name, LoadSceneMode mode);
    void unloadScene(Scene& scene);
    void resumeRoutine(RunningRoutine& r);
    void awakeNow(Component& c);
    static void collectEnding(Component& c, std::vector<Component*>& out);
    static void collectEnding(SceneObject& o, std::vector<Component*>& out);

    TimeState time_;
    double fixedAccumulator_ = 0;
    Random random_;
    std::vector<System> systems_;
    SystemId nextSystemId_ = 1;

    std::map<std::string, SceneBuilder> builders_;
    std::vector<std::unique_ptr<Scene>> scenes_;  // loaded scenes, in load order
    std::unique_ptr<Scene> persistent_;
    Scene* active_ = nullptr;
    std::vector<std::pair<std::string, LoadSceneMode>> pendingLoads_;
    int sceneLoads_ = 0;

    // Started behaviours whose per-frame hooks are overridden and not paused, in start order.
    std::vector<Behaviour*> updateList_, lateUpdateList_, fixedUpdateList_;
    std::vector<Behaviour*> pendingStart_;  // created, not yet started
    std::vector<Component*> pendingAwake_;
    int awakeBatchDepth_ = 0;
    // Destroyed objects waiting for the end of the frame, by their control blocks: an entry whose object
    // has been freed meanwhile (it went with its parent, say) is skipped.
    std::vector<std::shared_ptr<ControlBlock>> pendingDestroy_;
    bool liveDirty_ = false;

    std::vector<Invoke> invokes_;
    uint64_t invokeOrder_ = 0;
    std::vector<RunningRoutine> routines_;

    std::mutex messageMutex_;
    std::vector<Message> messages_;

    friend class SceneObject;
    friend class Behaviour;
    std::unordered_map<std::string, std::vector<SceneObject*>> names_;

    bool inFrame_ = false;
    bool quitRequested_ = false;
};

// RAII form of beginAwakeBatch / endAwakeBatch.
class AwakeBatch {
  public:
    AwakeBatch() { Engine::get().beginAwakeBatch(); }
    ~AwakeBatch() { Engine::get().endAwakeBatch(); }
    AwakeBatch(const AwakeBatch&) = delete;
    AwakeBatch& operator=(const AwakeBatch&) = delete;
};

inline Random& random() {
    return Engine::get().random();
}

}  // namespace engine
