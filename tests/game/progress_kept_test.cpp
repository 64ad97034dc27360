// Progress kept on the ways out of the game that are not a game over: the quit question, the application's
// end and its going to the background keep the gem totals, but a run that has not ended is not counted.
// A store that cannot be written says so on screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/engine.h"
#include "engine/platform/application.h"
#include "engine/platform/preferences.h"
#include "engine/ui/text_label.h"
#include "game/gameScript.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;
using engine::Preferences;

namespace {

using ProgressKeptTest = GameTest;

}  // namespace

TEST_F(ProgressKeptTest, TheWaysOutOfARunKeepItsGemsButDoNotCountIt) {
    struct Case {
        const char* what;
        std::function<void(GameTest&)> leave;
    };
    const Case cases[] = {
        {"quit question, then the program's end",
         [](GameTest& t) {
             t.pressEscape();
             ASSERT_TRUE(t.click("QuitButton"));
             EXPECT_TRUE(engine::Engine::get().quitRequested());
             // What main does once the last frame has run.
             engine::Application::notifyQuit();
         }},
        {"the program's end (window closed, time up, stop signal)",
         [](GameTest&) { engine::Application::notifyQuit(); }},
        {"background", [](GameTest&) { engine::Application::notifyPause(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Preferences::store().deleteAll();
        Preferences::setInt("HiScore", 40);
        Preferences::setInt("GamesPlayed", 5);
        Preferences::setInt("RedScore", 2);
        Preferences::setInt("PurpleScore", 9);  // more than the game will hold: it never goes down
        restart();
        startStraightRun();
        game().AddRedScore(3);
        game().AddBlueScore(1);
        game().addScore(100);
        EXPECT_EQ(Preferences::getInt("RedScore"), 2) << "nothing is stored during the run";
        c.leave(*this);
        EXPECT_EQ(Preferences::getInt("RedScore"), 5);
        EXPECT_EQ(Preferences::getInt("BlueScore"), 1);
        EXPECT_EQ(Preferences::getInt("PurpleScore"), 9);
        EXPECT_EQ(Preferences::getInt("HiScore"), 40) << "a run that has not ended is not a best score";
        EXPECT_EQ(Preferences::getInt("GamesPlayed"), 5) << "nor a game played";
        EXPECT_EQ(game().saveNoticeText->text(), "");
    }
}

TEST_F(ProgressKeptTest, AStoreThatCannotBeWrittenIsSaidOnScreenAndItsWritesStayInMemory) {
    prefsPath = dataDir + "/in-the-way";
    std::filesystem::create_directories(prefsPath);
    restart();
    startRun();
    EXPECT_TRUE(shown("SaveNotice"));
    EXPECT_EQ(game().saveNoticeText->text(), "Progress will not be saved: the save file is not a store");
    game().AddGreenScore(2);
    EXPECT_FALSE(game().storeGemTotals());
    waitForGameOver();
    EXPECT_EQ(Preferences::getInt("GamesPlayed"), 1) << "the game over is kept in memory";
    EXPECT_EQ(Preferences::getInt("GreenScore"), 2);
    EXPECT_EQ(game().saveNoticeText->text(), "Progress will not be saved: the save file is not a store");
    EXPECT_EQ(logSink->count(engine::LogLevel::Error, "progress will not be saved", false), 1);

    // Once the way is clear, the next save writes everything that was kept.
    std::filesystem::remove(prefsPath);
    EXPECT_TRUE(game().storeGemTotals());
    EXPECT_EQ(game().saveNoticeText->text(), "");
    engine::PreferencesStore reader(prefsPath);
    EXPECT_EQ(reader.getInt("GamesPlayed"), 1);
    EXPECT_EQ(reader.getInt("GreenScore"), 2);
}
