// The frame: hook order, fixed steps, time, throwing hooks, objects made and destroyed mid-walk,
// calls by name, deferred routines, messages, the random generator and the log.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Checks the frame loop by letting small behaviours record what the engine calls on them. Hooks
// adds a line for each start, update, late update and "Ping" call to the vector that g_lines
// points at, so the order of the lines is the order of the calls; fixed steps are just counted.
// The other behaviours set up one situation each: a throwing hook, a change of the objects
// mid-walk, a waiting coroutine. Tests move time with frames() and runFor(), and clear the lines
// to drop what came before.
std::vector<std::string>* g_lines = nullptr;

class Hooks : public Behaviour {
    ENGINE_COMPONENT(Hooks)
  public:
    std::string id = "h";
    int fixedCount = 0;
    void start() override { g_lines->push_back(id + ".start"); }
    void fixedUpdate() override { ++fixedCount; }
    void update() override { g_lines->push_back(id + ".update"); }
    void lateUpdate() override { g_lines->push_back(id + ".late"); }
    bool callByName(std::string_view name, const std::optional<std::string>& arg) override {
        if (name == "Ping") {
            g_lines->push_back(id + ".Ping" + (arg ? "(" + *arg + ")" : ""));
            return true;
        }
        return false;
    }
};

class Thrower : public Behaviour {
    ENGINE_COMPONENT(Thrower)
  public:
    void update() override { throw std::runtime_error("boom"); }
};

// Makes a new object and destroys its neighbour during its own update.
class Spawner : public Behaviour {
    ENGINE_COMPONENT(Spawner)
  public:
    Ref<SceneObject> victim;
    int spawned = 0;
    void update() override {
        if (spawned++ == 0) {
            SceneObject::create("spawned")->addComponent<Hooks>()->id = "spawned";
            if (victim) victim->destroy();
        }
    }
};

class Waiter : public Behaviour {
    ENGINE_COMPONENT(Waiter)
  public:
    std::vector<double> stamps;
    void start() override { startRoutine(run()); }
    Routine run() {
        stamps.push_back(Time::timeAsDouble());
        // Waits in game time, from the first stamp. The body uses members after each wait, so it
        // must not be resumed once its owner is destroyed.
        co_await WaitSeconds{0.5f};
        stamps.push_back(Time::timeAsDouble());
        co_await NextFrame{};
        stamps.push_back(Time::timeAsDouble());
    }
};

class FrameTest : public testing_support::EngineTest {
  protected:
    FrameTest() { g_lines = &lines; }
    // This runs before the base class's destructor, so a hook called while the engine is torn down
    // would find g_lines null. Hooks therefore must not record lines from onDestroy or onDisable.
    ~FrameTest() override { g_lines = nullptr; }
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(FrameTest, StartRunsBeforeTheFirstUpdateInCreationOrder) {
    // Created as b, then a, so that creation order can be told from name order.
    SceneObject::create("b")->addComponent<Hooks>()->id = "b";
    SceneObject::create("a")->addComponent<Hooks>()->id = "a";
    frames(1);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"b.start", "a.start", "b.update", "a.update", "b.late", "a.late"}));
}

TEST_F(FrameTest, FixedStepsFollowGameTimeAndStopAtTimeScaleZero) {
    Hooks* h = SceneObject::create("h")->addComponent<Hooks>();
    runFor(1.0, 1.0 / 60);
    // One second at 0.02 s per fixed step gives 50; frames of 1/60 s do not line up with the
    // steps, so one more or less is allowed.
    EXPECT_NEAR(h->fixedCount, 50, 1);
    EXPECT_NEAR(Time::time(), 1.0, 1e-4);
    Time::setTimeScale(0);
    int before = h->fixedCount;
    runFor(1.0, 1.0 / 60);
    EXPECT_EQ(h->fixedCount, before);
    EXPECT_NEAR(Time::time(), 1.0, 1e-4) << "game time stands still";
    EXPECT_NEAR(Time::realtimeSinceStartup(), 2.0, 1e-4) << "real time runs on";
    EXPECT_EQ(Time::deltaTime(), 0.0f);
}

TEST_F(FrameTest, AThrowingHookIsLoggedAndTheFrameGoesOn) {
    SceneObject::create("t")->addComponent<Thrower>();
    // Made after the thrower and so walked after it: its updates show that the exception ended
    // just the hook that threw.
    SceneObject::create("h")->addComponent<Hooks>();
    frames(2);
    EXPECT_EQ(logSink->count(LogLevel::Exception, "boom", false), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "h.update"), 2);
}

TEST_F(FrameTest, ObjectsMadeOrDestroyedDuringTheWalkAreHandled) {
    // Made before the victim, so that its update comes first and can destroy the victim before the
    // victim's own turn.
    Spawner* s = SceneObject::create("s")->addComponent<Spawner>();
    Ref<SceneObject> victim = SceneObject::create("victim");
    victim->addComponent<Hooks>()->id = "victim";
    s->victim = victim;
    frames(1);
    // The victim started this frame, but was destroyed before its update; the new object waits a frame.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "victim.update"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "spawned.update"), 0);
    frames(1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "spawned.start"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "spawned.update"), 1);
}

TEST_F(FrameTest, PausedBehavioursSkipThePerFrameHooksOnlyUntilResumed) {
    Hooks* a = SceneObject::create("a")->addComponent<Hooks>();
    a->id = "a";
    Hooks* b = SceneObject::create("b")->addComponent<Hooks>();
    b->id = "b";
    b->setFrameHooksPaused(true);  // before its start: the start still runs
    frames(1);
    EXPECT_EQ(lines, (std::vector<std::string>{"a.start", "b.start", "a.update", "a.late"}));
    EXPECT_EQ(b->fixedCount, 0);
    // A delay of 0 still waits for the next frame, where the call lands between the update and
    // late update phases.
    b->invoke("Ping", 0);  // the other hooks reach a paused behaviour
    lines.clear();
    frames(2);
    EXPECT_EQ(lines, (std::vector<std::string>{"a.update", "b.Ping", "a.late", "a.update", "a.late"}));

    // Resumed, it takes its place in the order again, once per frame; paused and resumed between two frames
    // it is walked once, not twice.
    b->setFrameHooksPaused(false);
    a->setFrameHooksPaused(true);
    frames(1);
    a->setFrameHooksPaused(false);
    b->setFrameHooksPaused(true);
    b->setFrameHooksPaused(false);
    lines.clear();
    frames(2);
    EXPECT_EQ(lines, (std::vector<std::string>{"a.update", "b.update", "a.late", "b.late", "a.update",
                                               "b.update", "a.late", "b.late"}));
    EXPECT_GT(b->fixedCount, 0);

    b->setFrameHooksPaused(true);
    b->sceneObject().destroy();
    b->setFrameHooksPaused(false);  // destroyed: resuming does not bring it back
    lines.clear();
    frames(2);
    EXPECT_EQ(lines, (std::vector<std::string>{"a.update", "a.late", "a.update", "a.late"}));
}

TEST_F(FrameTest, InvokeCallsByNameAfterGameTime) {
    Hooks* h = SceneObject::create("h")->addComponent<Hooks>();
    frames(1);
    lines.clear();
    h->invoke("Ping", 3.0f);
    h->invoke("Missing", 0.1f);
    // The call is due after 3.0 s. 2.99 s is too early; the two frames of 0.01 s that follow reach
    // 3.01 s, with room for rounding.
    runFor(2.99, 0.01);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "h.Ping"), 0);
    frames(2, 0.01);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "h.Ping"), 1);
    EXPECT_EQ(logSink->count(LogLevel::Error, "Missing couldn't be called", false), 1);
    // A call whose target died is dropped.
    h->invoke("Ping", 0.1f);
    h->sceneObject().destroy();
    runFor(0.5);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "h.Ping"), 1);
}

TEST_F(FrameTest, RoutinesWaitGameSecondsAndAtLeastAFrame) {
    Waiter* w = SceneObject::create("w")->addComponent<Waiter>();
    frames(1, 0.1);
    ASSERT_EQ(w->stamps.size(), 1u);
    runFor(0.45, 0.05);
    EXPECT_EQ(w->stamps.size(), 1u);
    // The wait stood at 0.45 s of 0.5 s; these frames bring it to 0.55 s. If it ends on the first
    // of them, NextFrame can end on the second, hence at least two stamps here and exactly three a
    // frame later.
    frames(2, 0.05);
    ASSERT_GE(w->stamps.size(), 2u);
    EXPECT_GE(w->stamps[1] - w->stamps[0], 0.5 - 1e-6);
    frames(1, 0.05);
    ASSERT_EQ(w->stamps.size(), 3u);
    EXPECT_GT(w->stamps[2], w->stamps[1]);
    EXPECT_EQ(engine_->runningRoutines(), 0);
}

TEST_F(FrameTest, RoutineStopsWithItsOwner) {
    Waiter* w = SceneObject::create("w")->addComponent<Waiter>();
    frames(1);
    EXPECT_EQ(engine_->runningRoutines(), 1);
    w->sceneObject().destroy();
    frames(1);
    EXPECT_EQ(engine_->runningRoutines(), 0);
}

TEST_F(FrameTest, MessagesReachANamedObjectOnTheNextFrame) {
    SceneObject::create("Library")->addComponent<Hooks>()->id = "lib";
    frames(1);
    lines.clear();
    // Posting works from another thread. The join puts this message in the queue ahead of the next
    // one, which makes the order below certain.
    std::thread([&] { engine_->postMessage("Library", "Ping", std::string("x")); }).join();
    engine_->postMessage("Library", "Ping");
    engine_->postMessage("Nobody", "Ping");
    EXPECT_TRUE(lines.empty());
    frames(1);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "lib.Ping(x)");
    EXPECT_EQ(lines[1], "lib.Ping");
    EXPECT_EQ(logSink->count(LogLevel::Warning, "message Ping to Nobody had no receiver"), 1);
}

TEST_F(FrameTest, RandomIsSeededAndScriptable) {
    Random a(7), b(7);
    for (int i = 0; i < 100; ++i) {
        int v = a.range(0, 101);
        EXPECT_EQ(v, b.range(0, 101));
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 101);
    }
    // The upper bound is left out of the range, but an empty range gives its lower bound instead
    // of failing.
    EXPECT_EQ(a.range(5, 5), 5);
    // Scripted numbers come out in order, in place of random ones, and have to fit the range asked
    // for: 7 is not below 5, so it throws.
    engine::random().script({49, 50});
    EXPECT_EQ(engine::random().range(0, 101), 49);
    EXPECT_EQ(engine::random().range(0, 101), 50);
    engine::random().script({7});
    EXPECT_THROW(engine::random().range(0, 5), std::out_of_range);
    // With the script used up, numbers are random again. A given value of the five is missed in
    // all 2000 draws with a chance of 0.8^2000, which is as good as never.
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i) {
        int v = engine::random().range(1, 6);
        sawLow |= v == 1;
        sawHigh |= v == 5;
        ASSERT_TRUE(v >= 1 && v < 6);
    }
    EXPECT_TRUE(sawLow && sawHigh);
}

TEST_F(FrameTest, LogReachesEverySinkWithItsLevel) {
    auto second = std::make_shared<MemoryLogSink>();
    log::addSink(second);
    Ref<SceneObject> box = SceneObject::create("Box");
    log::info("hello");
    log::warning("careful", box.get());
    log::error("bad");
    log::exception(std::invalid_argument("dueTime"));
    log::removeSink(second);
    log::info("after");
    auto entries = second->entries();
    // Four calls lie between addSink and removeSink. The warning carries the name of the object
    // passed with it, and the exception its type as well as its text.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_EQ(entries[1].context, "Box");
    EXPECT_EQ(entries[2].level, LogLevel::Error);
    EXPECT_EQ(entries[3].level, LogLevel::Exception);
    EXPECT_NE(entries[3].message.find("std::invalid_argument: dueTime"), std::string::npos);
    EXPECT_EQ(logSink->count("after"), 1);
}
