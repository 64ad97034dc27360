/*
 * Runs a game in frames: step() moves the clock on, calls the hooks of behaviours in start order
 * and, between them, the systems registered for the various phases. A component first passes
 * through awakeComponent(), at once or when the open batch closes; a behaviour then waits in
 * pendingStart_ until startPending() puts it into the three per-frame lists. Destruction runs in
 * two stages: queueDestroy() notes the object's control block, and flushDestroyed() later calls
 * the last hooks, clears the lists and frees the memory. Delayed calls, timed destruction and
 * routines are all measured on the scaled clock in time_. Scene loads build on both paths, opening
 * an awake batch around the builder and flushing destroyed objects.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/text.h"

namespace engine {

namespace {
// Set by the constructor and cleared by the destructor; get() and instance() both read it.
Engine* g_engine = nullptr;
}  // namespace

// Throws before touching any state when an engine exists already, so the running one is left as it
// was. The pointer is set before the scenes are made, so code run by their construction can reach
// get(). The "Untitled" scene gives activeScene() something to return before the first load.
Engine::Engine() {
    if (g_engine) throw std::logic_error("only one engine may run at a time");
    g_engine = this;
    persistent_ = std::make_unique<Scene>("DontDestroyOnLoad");
    scenes_.push_back(std::make_unique<Scene>("Untitled"));
    active_ = scenes_.back().get();
}

// The global pointer is cleared last, because the onDestroy and onDisable hooks run by unloadAll()
// may still call Engine::get().
Engine::~Engine() {
    unloadAll();
    g_engine = nullptr;
}

void Engine::unloadAll() {
    // Everything goes, so that every component leaves its module before the modules go.
    for (auto& s : scenes_) unloadScene(*s);
    // Null on a second call, since the first one resets it; the other containers are empty by
    // then.
    if (persistent_) unloadScene(*persistent_);
    flushDestroyed();
    // Routines whose owner has died went in the flushes above. The handles do not free their
    // coroutine frames themselves, so the rest are destroyed by hand before the list is cleared.
    for (auto& r : routines_) r.handle.destroy();
    routines_.clear();
    scenes_.clear();
    persistent_.reset();
    active_ = nullptr;
    SceneObject::destroyAllTemplates();
}

void Engine::attach(const std::type_info& type, void* module) {
    const std::type_index key(type);
    for (const ModuleSlot& m : modules_)
        if (m.type == key) throw std::logic_error("a module of this kind runs already: " + typeName(type));
    modules_.push_back({key, module});
}

// Both the type and the address must match, so a module whose attach was refused as a duplicate
// can detach without removing the one that is really attached.
void Engine::detach(const std::type_info& type, void* module) {
    const std::type_index key(type);
    std::erase_if(modules_, [&](const ModuleSlot& m) { return m.type == key && m.module == module; });
}

// Returns a pointer into the map's own entry, or null when the name has none. Adding other names
// leaves the pointer valid; erasing this entry does not.
std::vector<SceneObject*>* Engine::objectsNamed(const std::string& name) {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : &it->second;
}

Engine& Engine::get() {
    if (!g_engine) throw std::logic_error("no engine is running");
    return *g_engine;
}

Engine* Engine::instance() {
    return g_engine;
}

// Ids count up from 1 and are not reused, so an old id cannot remove a later system.
Engine::SystemId Engine::addSystem(FramePhase phase, std::function<void(float)> fn) {
    SystemId id = nextSystemId_++;
    systems_.push_back({id, phase, std::move(fn)});
    return id;
}

void Engine::removeSystem(SystemId id) {
    std::erase_if(systems_, [id](const System& s) { return s.id == id; });
}

void Engine::runPhase(FramePhase phase, float dt) {
    // Index loop: a system may add or remove systems while it runs.
    for (size_t i = 0; i < systems_.size(); ++i) {
        if (systems_[i].phase != phase) continue;
        // A copy, because the system may remove itself or add others, which would destroy or move
        // the stored function while it is running.
        auto fn = systems_[i].fn;
        log::guarded(nullptr, [&] { fn(dt); });
    }
}

// Calls one hook on the behaviours of a list that were in it when the walk began, then drops those
// that have no use for the hook. Inactive or disabled ones are skipped but keep their place, so
// they need no relisting when they become active again.
template <class Fn>
void Engine::forLive(std::vector<Behaviour*>& list, uint8_t hook, Fn&& fn) {
    // Behaviours created during the walk wait in pendingStart_; destroyed ones are only marked, so the
    // list is not changed under the walk.
    const size_t n = list.size();
    bool unused = false;
    ++walking_;
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = list[i];
        if (!b->isActiveAndEnabled()) continue;
        if ((b->unusedHooks_ & hook) || b->framePaused_) {
            unused = true;
            continue;
        }
        log::guarded(b, [&] { fn(*b); });
        // Read again after the call, because the call itself may have set the bit for this hook.
        unused |= (b->unusedHooks_ & hook) != 0;
    }
    --walking_;
    // A behaviour that does not override this hook leaves the walk for good; a paused one until resumed.
    if (unused)
        std::erase_if(list, [hook](Behaviour* b) {
            if (!(b->unusedHooks_ & hook) && !b->framePaused_) return false;
            // The bit mirrors membership in this list and must be cleared with the removal;
            // otherwise relist() would take the behaviour as still listed and leave it out.
            b->listedIn_ &= static_cast<uint8_t>(~hook);
            return true;
        });
    // Only the outermost walk does this, when no index into a list is in use any more. The queue
    // is swapped out first, so relist() works on a separate copy.
    if (!walking_ && !relisting_.empty()) {
        std::vector<Behaviour*> resumed;
        resumed.swap(relisting_);
        for (Behaviour* b : resumed) relist(*b);
    }
}

// Puts a behaviour back into those lists it has left and still needs. The listedIn_ bits keep it
// from being entered twice, for instance when it was paused and resumed before a walk had dropped
// it.
void Engine::relist(Behaviour& b) {
    if (!b.started_ || !b.alive()) return;  // joins the walks when it starts; a destroyed one never
    if (walking_) {                         // the walk goes by index: the lists change after it
        relisting_.push_back(&b);
        return;
    }
    const std::pair<std::vector<Behaviour*>*, uint8_t> walks[] = {
        {&updateList_, Behaviour::kUpdateHook},
        {&lateUpdateList_, Behaviour::kLateUpdateHook},
        {&fixedUpdateList_, Behaviour::kFixedUpdateHook}};
    for (auto [list, hook] : walks) {
        if ((b.listedIn_ & hook) || (b.unusedHooks_ & hook) || b.framePaused_) continue;
        // Back in its place: the walks go in start order, and the order of hooks may matter (a child
        // that follows its carrier runs after the carrier).
        auto at = std::lower_bound(
            list->begin(), list->end(), &b,
            [](const Behaviour* x, const Behaviour* y) { return x->startOrder_ < y->startOrder_; });
        list->insert(at, &b);
        b.listedIn_ |= hook;
    }
}

// Messages are delivered before the clock moves, so their receivers see the new frameCount but
// still the previous frame's time. A negative duration counts as zero, so the clock cannot be run
// backwards by it.
void Engine::step(double realDelta) {
    if (realDelta < 0) realDelta = 0;
    inFrame_ = true;
    ++time_.frameCount;

    // 1. Host events, then the messages that arrived since the last frame.
    runPhase(FramePhase::HostEvents, static_cast<float>(realDelta));
    deliverMessages();

    // 2. Time.
    time_.unscaledDeltaTime = static_cast<float>(realDelta);
    time_.deltaTime = static_cast<float>(realDelta * time_.timeScale);
    time_.time += realDelta * time_.timeScale;
    time_.realtimeSinceStartup += realDelta;

    // 3. start.
    startPending();

    // 4. Fixed steps. With time scale 0 nothing accumulates, so nothing steps.
    fixedAccumulator_ += realDelta * time_.timeScale;
    const double fixedStep = time_.fixedDeltaTime;
    int steps = 0;
    // With a step of 0.02 s, a frame of 0.05 s runs two steps and keeps about 0.01 s for the next
    // frame. The small tolerance lets a step run when rounding leaves the sum a hair short. The
    // cap bounds the work of one long frame: 2 s would need 100 steps, so 50 run and about 1 s is
    // carried over.
    while (fixedAccumulator_ + 1e-9 >= fixedStep && steps < 50) {
        fixedAccumulator_ -= fixedStep;
        ++steps;
        float frameDelta = time_.deltaTime;
        // Code that reads deltaTime during a fixed step gets the step length; the frame's own
        // value is put back after the step, for the phases that follow.
        time_.deltaTime = time_.fixedDeltaTime;
        time_.inFixedStep = true;
        forLive(fixedUpdateList_, Behaviour::kFixedUpdateHook, [](Behaviour& b) { b.fixedUpdate(); });
        runPhase(FramePhase::FixedStep, time_.fixedDeltaTime);
        time_.inFixedStep = false;
        time_.deltaTime = frameDelta;
    }
    // The tolerance above can leave a remainder slightly below zero.
    if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;

    // 5. UI.
    runPhase(FramePhase::Ui, time_.deltaTime);
    // 6. update.
    forLive(updateList_, Behaviour::kUpdateHook, [](Behaviour& b) { b.update(); });
    // 7. Scheduler.
    runScheduler();
    // 8. lateUpdate.
    forLive(lateUpdateList_, Behaviour::kLateUpdateHook, [](Behaviour& b) { b.lateUpdate(); });
    // 9. Main-thread queue.
    runPhase(FramePhase::MainThreadQueue, time_.deltaTime);
    // 10. Tweens.
    runPhase(FramePhase::Tweens, time_.deltaTime);
    // 11. Render: draw lists first, then the devices draw them.
    runPhase(FramePhase::PreRender, time_.deltaTime);
    runPhase(FramePhase::Render, time_.deltaTime);
    // 12. End of frame.
    runPhase(FramePhase::EndOfFrame, time_.deltaTime);
    // Objects destroyed during the frame are freed before the requested loads begin, and inFrame_
    // stays true until those loads are done.
    flushDestroyed();
    processSceneLoads();
    inFrame_ = false;
}

// Works on a swapped-out batch, so behaviours created by a start() call collect in pendingStart_
// without disturbing the loop. Those not yet active are kept, still marked as queued, and go ahead
// of the newcomers next time.
void Engine::startPending() {
    if (pendingStart_.empty()) return;
    std::vector<Behaviour*> batch;
    batch.swap(pendingStart_);
    std::vector<Behaviour*> waiting;
    for (Behaviour* b : batch) {
        if (!b->alive()) continue;
        if (!b->isActiveAndEnabled()) {  // starts on its first active frame
            waiting.push_back(b);
            continue;
        }
        b->started_ = true;
        // Rising numbers appended at the end keep the three lists sorted, which the binary search
        // in relist() depends on.
        b->startOrder_ = ++startOrder_;
        b->queuedForStart_ = false;
        updateList_.push_back(b);
        lateUpdateList_.push_back(b);
        fixedUpdateList_.push_back(b);
        // Entered for all three hooks at first; the walks then drop the behaviour from the lists
        // it does not need.
        b->listedIn_ = Behaviour::kUpdateHook | Behaviour::kLateUpdateHook | Behaviour::kFixedUpdateHook;
        log::guarded(b, [b] { b->start(); });
    }
    // Behaviours created by those start calls wait for the next frame, after the waiting ones.
    waiting.insert(waiting.end(), pendingStart_.begin(), pendingStart_.end());
    pendingStart_.swap(waiting);
}

// Does nothing for a component that has awoken, is queued already or has been destroyed, so
// repeated calls are harmless.
void Engine::awakeComponent(Component& c) {
    if (c.awoken_ || c.awakeQueued_ || !c.alive()) return;
    if (awakeBatchDepth_ > 0) {
        c.awakeQueued_ = true;
        pendingAwake_.push_back(&c);
        return;
    }
    awakeNow(c);
}

// The behaviour is queued for start before its awake() runs, so behaviours created inside awake()
// start after it. awake() may also destroy the component, hence the second check of alive() before
// its activity is updated.
void Engine::awakeNow(Component& c) {
    c.awoken_ = true;
    c.awakeQueued_ = false;
    if (c.isBehaviour_) {
        auto& b = static_cast<Behaviour&>(c);
        b.queuedForStart_ = true;
        pendingStart_.push_back(&b);
        log::guarded(&b, [&b] { b.awake(); });
    }
    if (c.alive()) c.updateActivity();
}

// Batches nest, and only closing the outermost one empties the queue. By then the depth is zero,
// so components created by an awake() call are awoken directly instead of being queued.
void Engine::endAwakeBatch() {
    if (awakeBatchDepth_ > 0) --awakeBatchDepth_;
    if (awakeBatchDepth_ > 0) return;
    // awake may create objects or open batches of its own; take the queue in rounds.
    while (!pendingAwake_.empty()) {
        std::vector<Component*> batch;
        batch.swap(pendingAwake_);
        for (Component* c : batch) {
            // Cleared even when the component is passed over: one on an inactive object stays
            // unawoken and can be taken by a later awakeComponent() call.
            c->awakeQueued_ = false;
            if (!c->alive() || c->awoken_) continue;
            bool objectActive = c->owner_ && c->owner_->activeInHierarchy();
            if (objectActive) awakeNow(*c);
        }
    }
}

// The flag on the control block lets an object into the queue once, however often it is destroyed.
// Holding the block instead of the object lets the flush notice that the object has been freed in
// the meantime.
void Engine::queueDestroy(Object& o) {
    const auto& block = o.controlBlock();
    if (block->destroyQueued) return;
    block->destroyQueued = true;
    pendingDestroy_.push_back(block);
}

// Shares the list and the order counter with calls by name, so a destroy and a call due at the
// same moment happen in the order they were requested.
void Engine::destroyAfter(Object& o, float delaySeconds) {
    Invoke inv;
    inv.due = time_.time + delaySeconds;
    inv.order = invokeOrder_++;
    inv.destroyCall = true;
    inv.destroyTarget = Ref<Object>(&o);
    invokes_.push_back(std::move(inv));
}

// Each component once, however many entries of the queue reach it (itself, its object, an ancestor).
void Engine::collectEnding(Component& c, std::vector<Component*>& out) {
    if (c.endOfLife_) return;
    c.endOfLife_ = true;
    out.push_back(&c);
}

// An object's own components come before those of its children, which is also the order in which
// their onDestroy hooks run.
void Engine::collectEnding(SceneObject& o, std::vector<Component*>& out) {
    for (auto& c : o.components()) collectEnding(*c, out);
    for (size_t i = 0; i < o.childCount(); ++i) collectEnding(*o.child(i), out);
}

// Works in rounds until nothing is queued. Within a round the order matters: the hooks run first,
// then the lists, queues and routines let go of what is dead, and only then is memory freed, so no
// raw pointer in those lists is left to a freed behaviour.
void Engine::flushDestroyed() {
    while (!pendingDestroy_.empty()) {
        std::vector<std::shared_ptr<ControlBlock>> batch;
        batch.swap(pendingDestroy_);
        std::vector<Component*> comps;
        std::vector<SceneObject*> objects;
        for (const auto& block : batch) {
            Object* o = block->object;
            if (!o) continue;  // freed already, with an object destroyed before it
            if (auto* so = dynamic_cast<SceneObject*>(o)) {
                objects.push_back(so);
                collectEnding(*so, comps);
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                collectEnding(*c, comps);
            }
        }
        // onDestroy first, while everything still exists; then the modules let go of their components.
        // A hook that destroys more queues it for the next round of this loop.
        bool listed = false, waiting = false;
        for (Component* c : comps) {
            // A behaviour that never awoke gets no onDestroy.
            if (c->isBehaviour_ && c->awoken_) {
                auto* b = static_cast<Behaviour*>(c);
                log::guarded(b, [b] { b->onDestroy(); });
            }
            if (c->isBehaviour_) {
                auto* b = static_cast<Behaviour*>(c);
                listed |= b->listedIn_ != 0;
                waiting |= b->queuedForStart_;
            }
            waiting |= c->awakeQueued_;
        }
        for (Component* c : comps) {
            if (c->enableNotified_) {
                // Cleared before the call, so onDisable is given once for the enable it answers.
                c->enableNotified_ = false;
                log::guarded(c, [c] { c->onDisable(); });
            }
        }
        // The walks and queues are passed over only when a freed behaviour is in them.
        if (listed)
            for (auto* list : {&updateList_, &lateUpdateList_, &fixedUpdateList_})
                std::erase_if(*list, [](Behaviour* b) { return !b->alive(); });
        if (waiting) {
            std::erase_if(pendingStart_, [](Behaviour* b) { return !b->alive(); });
            std::erase_if(pendingAwake_, [](Component* c) { return !c->alive(); });
        }
        // Destroying the handle frees the suspended coroutine with its local variables, so a
        // routine does not outlive its owner.
        for (auto it = routines_.begin(); it != routines_.end();) {
            if (!it->owner) {
                it->handle.destroy();
                it = routines_.erase(it);
            } else {
                ++it;
            }
        }
        for (Component* c : comps) {
            // A component destroyed alone leaves its living object.
            SceneObject* owner = c->owner_;
            // When the owner is dying too, the component is freed along with it further down.
            if (!owner || !owner->alive()) continue;
            std::erase_if(owner->components_, [c](auto& p) { return p.get() == c; });
        }
        // Free: a whole subtree goes with its top, taken out of its list in constant time. The tops are
        // found first: freeing one frees the objects below it.
        std::erase_if(objects, [](SceneObject* so) { return so->parent_ && !so->parent_->alive(); });
        for (SceneObject* so : objects) {
            if (so->parent_)
                so->parent_->children_.take(*so);
            else if (so->scene_)
                so->scene_->roots_.take(*so);
        }
    }
}

// A negative delay counts as zero. Even then the call is not made here but when the scheduler next
// runs.
void Engine::invoke(Behaviour& target, std::string name, float delaySeconds) {
    Invoke inv;
    inv.due = time_.time + std::max(0.0f, delaySeconds);
    inv.order = invokeOrder_++;
    inv.target = Ref<Behaviour>(&target);
    inv.name = std::move(name);
    invokes_.push_back(std::move(inv));
}

void Engine::cancelInvokes(Behaviour& target) {
    std::erase_if(invokes_, [&](const Invoke& i) { return i.target.raw() == &target; });
}

// Runs the routine at once, in the caller's stack, up to its first wait; one that finishes or
// fails there is not stored. release() hands the coroutine frame to the engine, which must destroy
// it from then on.
void Engine::startRoutine(Behaviour& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return;
    RunningRoutine r{Ref<Behaviour>(&owner), h, 0, 0};
    resumeRoutine(r);
    if (r.handle) routines_.push_back(r);
}

// Runs the routine to its next wait and notes when it may go on. If it has finished or thrown, the
// frame is destroyed and the handle emptied, which tells the callers to drop the entry.
void Engine::resumeRoutine(RunningRoutine& r) {
    r.handle.resume();
    auto& p = r.handle.promise();
    if (p.error) {
        try {
            std::rethrow_exception(p.error);
        } catch (const std::exception& e) {
            log::exception(e, r.owner.get());
        } catch (...) {
            log::write(LogLevel::Exception, "unknown exception in a routine", r.owner.get());
        }
    }
    if (r.handle.done() || p.error) {
        // p refers into the coroutine frame and is invalid from here on.
        r.handle.destroy();
        r.handle = {};
        return;
    }
    // Both conditions must be met before the next resume. A wait of 0.5 s begun at time 10 sets
    // resumeAt to 10.5 and leaves the frame at the current one; a next-frame wait in frame 7 sets
    // resumeFrame to 8.
    r.resumeAt = time_.time + p.wait.seconds;
    r.resumeFrame = time_.frameCount + (p.wait.nextFrame ? 1 : 0);
}

void Engine::runScheduler() {
    // Calls by name whose time has come, in due order; calls added meanwhile wait for the next frame.
    if (!invokes_.empty()) {
        std::vector<Invoke> due;
        for (auto it = invokes_.begin(); it != invokes_.end();) {
            if (it->due <= time_.time + 1e-9) {
                // The due calls leave invokes_ before any of them runs, so a call may add new ones
                // without upsetting the iteration.
                due.push_back(std::move(*it));
                it = invokes_.erase(it);
            } else {
                ++it;
            }
        }
        // Equal times fall back to the order of request, which std::sort would not keep by itself.
        std::sort(due.begin(), due.end(), [](const Invoke& a, const Invoke& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        for (auto& inv : due) {
            if (inv.destroyCall) {
                if (Object* o = inv.destroyTarget.get()) o->destroy();
                continue;
            }
            // Looked up only now, so a target lost since the call was requested, even to an
            // earlier call of this batch, is passed over silently.
            Behaviour* b = inv.target.get();
            if (!b) continue;
            bool found = false;
            log::guarded(b, [&] { found = b->callByName(inv.name, std::nullopt); });
            if (!found)
                log::error("Trying to invoke method " + std::string(b->typeName()) + "." + inv.name +
                               " couldn't be called.",
                           b);
        }
    }
    // Deferred routines.
    for (size_t i = 0; i < routines_.size(); ++i) {
        RunningRoutine& r = routines_[i];
        if (!r.handle) continue;
        if (!r.owner) continue;
        if (time_.frameCount < r.resumeFrame || time_.time + 1e-9 < r.resumeAt) continue;
        // The routine may start others, and the resulting push_back can move the vector's storage
        // and leave r dangling. So a copy is resumed, and the results are written back by index.
        RunningRoutine copy = r;
        resumeRoutine(copy);
        routines_[i].handle = copy.handle;
        routines_[i].resumeAt = copy.resumeAt;
        routines_[i].resumeFrame = copy.resumeFrame;
    }
    // Finished entries are removed after the loop, so the indices stay valid while it runs.
    std::erase_if(routines_, [](const RunningRoutine& r) { return !r.handle; });
}

void Engine::postMessage(std::string objectName, std::string operation, std::optional<std::string> arg) {
    std::lock_guard lock(messageMutex_);
    messages_.push_back({std::move(objectName), std::move(operation), std::move(arg)});
}

// The lock is held just for the swap. A receiver can therefore call postMessage() without
// deadlocking, and what it posts waits for the next frame.
void Engine::deliverMessages() {
    std::vector<Message> batch;
    {
        std::lock_guard lock(messageMutex_);
        batch.swap(messages_);
    }
    for (auto& m : batch)
        if (!sendMessage(m.object, m.operation, m.arg))
            log::warning("message " + m.operation + " to " + m.object + " had no receiver");
}

bool Engine::sendMessage(const std::string& objectName, const std::string& operation,
                         const std::optional<std::string>& arg) {
    SceneObject* o = SceneObject::find(objectName);
    if (!o) return false;
    bool taken = false;
    for (Behaviour* b : o->getComponents<Behaviour>()) {
        if (!b->isActiveAndEnabled()) continue;
        // callByName() stands before the "||" so that it runs even when an earlier behaviour has
        // taken the message; the other way round, the first taker would keep it from the rest.
        log::guarded(b, [&] { taken = b->callByName(operation, arg) || taken; });
    }
    return taken;
}

// A second registration under the same name replaces the first.
void Engine::registerScene(const std::string& name, SceneBuilder builder) {
    builders_[name] = std::move(builder);
}

bool Engine::hasScene(const std::string& name) const {
    return builders_.count(name) > 0;
}

// Just notes the request; the name is looked up when the load happens, so an unregistered one is
// reported then.
void Engine::loadScene(const std::string& name, LoadSceneMode mode) {
    pendingLoads_.emplace_back(name, mode);
}

// Flushes afterwards, because the builder or an awake() call may have destroyed objects.
void Engine::loadSceneNow(const std::string& name, LoadSceneMode mode) {
    doLoadScene(name, mode);
    flushDestroyed();
}

Scene& Engine::activeScene() {
    return *active_;
}

std::vector<Scene*> Engine::loadedScenes() {
    std::vector<Scene*> out;
    for (auto& s : scenes_) out.push_back(s.get());
    out.push_back(persistent_.get());
    return out;
}

void Engine::processSceneLoads() {
    while (!pendingLoads_.empty()) {
        // Taken out first, because a builder or the onSceneLoaded callback may request more loads.
        // The outer loop serves those in the same frame.
        auto loads = std::move(pendingLoads_);
        pendingLoads_.clear();
        for (auto& [name, mode] : loads) doLoadScene(name, mode);
        flushDestroyed();
    }
}

// Marks the whole tree below each living root as dead before queueing it, then flushes. The roots
// stay in the list until the flush, so the loop does not change what it walks over. Templates go
// after the live objects.
void Engine::unloadScene(Scene& scene) {
    for (auto& r : scene.roots_.items())
        if (r->alive()) {
            r->markDeadRecursive();
            queueDestroy(*r);
        }
    flushDestroyed();
    for (auto& t : scene.templates_)
        if (t) t->destroy();
    scene.templates_.clear();
}

// An unknown name returns before anything is unloaded, so the current scenes stay. A single load
// clears the scenes in scenes_ but not the persistent one.
void Engine::doLoadScene(const std::string& name, LoadSceneMode mode) {
    auto it = builders_.find(name);
    if (it == builders_.end()) {
        log::error("Scene '" + name + "' couldn't be loaded because it has not been registered");
        return;
    }
    if (mode == LoadSceneMode::Single) {
        for (auto& s : scenes_) unloadScene(*s);
        scenes_.clear();
    }
    scenes_.push_back(std::make_unique<Scene>(name));
    Scene* scene = scenes_.back().get();
    if (mode == LoadSceneMode::Single) active_ = scene;
    // New objects of the builder go into the scene being built.
    Scene* previousActive = active_;
    active_ = scene;
    beginAwakeBatch();
    log::guarded(nullptr, [&] { it->second(*scene); });
    // Comes before active_ is put back, so objects created by the awake() calls also land in the
    // new scene. The start() calls are still to come, in a later startPending().
    endAwakeBatch();
    if (mode == LoadSceneMode::Additive) active_ = previousActive;
    ++sceneLoads_;
    char when[64];
    std::snprintf(when, sizeof when, " (frame %lld, %.3f s)", static_cast<long long>(time_.frameCount),
                  time_.time);
    log::info("scene loaded: " + name + when);
    if (onSceneLoaded) onSceneLoaded(name);
}

}  // namespace engine
