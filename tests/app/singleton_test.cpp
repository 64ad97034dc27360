// Scene singletons and the logger.
#include <gtest/gtest.h>

#include "app/MyLogger.h"
#include "app/SceneSingleton.h"
#include "engine/core/scene.h"
#include "tests/support/test_support.h"

using namespace engine;

// Checks how a scene singleton records its instance and how the logger routes its lines. Plain
// keeps the default set-up, while Failing clears InitSucceed in OnAwake, so adding one or the
// other exercises both outcomes. The tests read results from the fixture's logSink, and those that
// index its entries clear it after creating their objects, so that positions count from the first
// logging call.
class Plain : public SceneSingleton<Plain> {
    ENGINE_COMPONENT(Plain)
};

class Failing : public SceneSingleton<Failing> {
    ENGINE_COMPONENT(Failing)
  protected:
    void OnAwake() override { InitSucceed = false; }
};

namespace {
using SingletonTest = testing_support::EngineTest;
}

TEST_F(SingletonTest, SetUpIsLoggedAndTheLastCreatedWins) {
    Plain* a = SceneObject::create("a")->addComponent<Plain>();
    EXPECT_TRUE(a->InitSucceed);
    EXPECT_EQ(logSink->count(LogLevel::Info, "Plain Init Succeed."), 1);
    EXPECT_EQ(Plain::Instance().get(), a);
    Plain* b = SceneObject::create("b")->addComponent<Plain>();
    EXPECT_EQ(Plain::Instance().get(), b);

    // OnAwake has already run when addComponent returns, so the flag, the error line and the
    // record can be checked without stepping a frame.
    Failing* f = SceneObject::create("f")->addComponent<Failing>();
    EXPECT_FALSE(f->InitSucceed);
    EXPECT_EQ(logSink->count(LogLevel::Error, "Failing Init Failed!"), 1);
    EXPECT_EQ(Failing::Instance().get(), f) << "a failed set-up still records the instance";
}

TEST_F(SingletonTest, TheRecordReportsAbsentOnceItsSceneIsUnloaded) {
    // The second scene is empty, so nothing replaces the record made in s1. Instance() must itself
    // notice that its component went away with the scene.
    engine_->registerScene("s1", [](Scene&) { SceneObject::create("gc")->addComponent<Plain>(); });
    engine_->registerScene("s2", [](Scene&) {});
    engine_->loadSceneNow("s1");
    EXPECT_TRUE(Plain::Instance());
    engine_->loadSceneNow("s2");
    EXPECT_FALSE(Plain::Instance());
}

TEST_F(SingletonTest, LeveledLinesAreRoutedByTagExactly) {
    Ref<SceneObject> box = SceneObject::create("Box");
    logSink->clear();
    MyLogger::MyLogWarning("x");
    MyLogger::MyLogError("x", box.get());
    MyLogger::MyLog("quiet");
    MyLogger::MyLog("quiet", box.get());
    // Tags match whole and by case: "e", "Error" and a null tag write nothing, and neither does
    // the untagged MyLog. Of the eight calls here only the warning, the error and the exception
    // leave a line, hence the size of 3.
    MyLogger::MyLog("e", "lower", nullptr);
    MyLogger::MyLog("Error", "longer", nullptr);
    MyLogger::MyLog(nullptr, "absent", nullptr);
    MyLogger::MyLogException(std::runtime_error("kaboom"));
    auto lines = logSink->entries();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, LogLevel::Warning);
    EXPECT_TRUE(lines[0].message.starts_with("[") && lines[0].message.ends_with("][W]:x"))
        << lines[0].message;
    EXPECT_EQ(lines[1].level, LogLevel::Error);
    EXPECT_TRUE(lines[1].message.ends_with("][E]:x[@Box]")) << lines[1].message;
    EXPECT_EQ(lines[2].level, LogLevel::Info) << "exceptions go to the information log";
    EXPECT_NE(lines[2].message.find("][Exception]:std::runtime_error: kaboom"), std::string::npos)
        << lines[2].message;

    // A destroyed context is left out of the line; an absent message is the caller's error.
    box->destroy();
    // box still holds a reference after destroy(), yet the "[@Box]" suffix seen above is gone.
    EXPECT_EQ(MyLogger::FormatLine("t", "E", "v", box.get()), "[t][E]:v");
    EXPECT_THROW(MyLogger::MyLogError(static_cast<const char*>(nullptr)), std::invalid_argument);
    EXPECT_THROW(MyLogger::MyLogException(std::exception_ptr()), std::invalid_argument);
    // Still 3, so the calls that threw wrote nothing before throwing.
    EXPECT_EQ(logSink->entries().size(), 3u);
}

TEST_F(SingletonTest, ReplaceableSinksForwardToTheEngineLog) {
    Ref<SceneObject> ctx = SceneObject::create("Ctx");
    logSink->clear();
    MyLogger::LogWarningContext("careful", ctx.get());
    MyLogger::LogError("bad");
    MyLogger::LogException(std::logic_error("oops"));
    auto lines = logSink->entries();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].context, "Ctx");
    EXPECT_EQ(lines[1].level, LogLevel::Error);
    // Unlike MyLogException, which writes at Info level, this sink keeps the Exception level.
    EXPECT_EQ(lines[2].level, LogLevel::Exception);
    // Replacing a sink does not change what the leveled operations write.
    int replaced = 0;
    MyLogger::LogError = [&](const std::string&) { ++replaced; };
    // MyLogError reaches the engine log without passing through the replaceable LogError, so the
    // counter stays at 0.
    MyLogger::MyLogError("still");
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(logSink->count(LogLevel::Error, "][E]:still", false), 1);
}
