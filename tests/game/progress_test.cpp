// Saved progress: the seven keys of the preferences store, the score and gem labels, and what a new start of
// the game reads back.
#include <gtest/gtest.h>

#include "engine/platform/preferences.h"
#include "engine/ui/text_label.h"
#include "game/gameScript.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;
using engine::Preferences;
using engine::SceneObject;

namespace {

using ProgressTest = GameTest;

// Spelled out here and not taken from the game, so a key renamed there makes these tests fail.
const char* const kKeys[] = {"HiScore",    "GamesPlayed", "RedScore",   "BlueScore",
                             "GreenScore", "YellowScore", "PurpleScore"};

std::string text(const engine::Ref<engine::TextLabel>& label) {
    return label->text();
}

// Index of the gem totals view: 0 purple, 1 blue, 2 red, 3 yellow, 4 green.
enum { kPurple, kBlue, kRed, kYellow, kGreen };

}  // namespace

TEST_F(ProgressTest, FirstStartCreatesTheSevenKeysWithZero) {
    for (const char* key : kKeys) EXPECT_FALSE(Preferences::hasKey(key)) << key;
    frame();
    for (const char* key : kKeys) {
        EXPECT_TRUE(Preferences::hasKey(key)) << key;
        // The default of -1 keeps a missing key from passing as a stored zero.
        EXPECT_EQ(Preferences::getInt(key, -1), 0) << key;
    }
    gameScript& g = game();
    for (auto* label : {&g.redText, &g.blueText, &g.greenText, &g.yellowText, &g.purpleText})
        EXPECT_EQ(text(*label), "0");
}

TEST_F(ProgressTest, StoredValuesAreReadAtTheNextStartAndShownFromTheFirstFrame) {
    const std::pair<const char*, int> stored[] = {{"HiScore", 40},   {"GamesPlayed", 5}, {"RedScore", 3},
                                                  {"BlueScore", 0},  {"GreenScore", 12}, {"YellowScore", 1},
                                                  {"PurpleScore", 7}};
    for (auto [key, value] : stored) Preferences::setInt(key, value);
    // The stored values are read when the game starts, so they have to be in place before this
    // restart.
    restart();
    frame();
    gameScript& g = game();
    EXPECT_EQ(text(g.purpleText), "7");
    EXPECT_EQ(text(g.redText), "3");
    EXPECT_EQ(text(g.greenText), "12");
    EXPECT_EQ(text(g.yellowText), "1");
    EXPECT_EQ(text(g.blueText), "0");
    EXPECT_EQ(g.gemTotals(), (std::array<int32_t, 5>{7, 0, 3, 1, 12}));
    for (auto [key, value] : stored) EXPECT_EQ(Preferences::getInt(key), value) << key << " left as it was";
    finishFade();
    // The menu lines are filled when the path is set up, and this click brings that about.
    ASSERT_TRUE(click("BallsButton"));
    EXPECT_EQ(text(g.menuBestScore), "BEST SCORE: 40");
    EXPECT_EQ(text(g.menuGamesPlayed), "GAMES PLAYED: 5");
}

// Follows one run's progress through its stages: in the labels and totals at once, in the store at
// the game over, in the menu lines at the next path set-up, and back from the store after a
// restart.
TEST_F(ProgressTest, RunWithThreeTapsAndTwoGemsIsStoredAtGameOverAndSurvivesARestart) {
    startRun();
    SceneObject* b = ball();
    spawnGem(3, b->transform().position() + engine::Vector3{-0.3f, 0, 0});  // red
    frames(5);
    spawnGem(2, ball()->transform().position() + engine::Vector3{-0.3f, 0, 0});  // blue
    frames(5);
    tapSpace();
    tapSpace();
    tapSpace();
    gameScript& g = game();
    // Two gems at 5 points and three taps at 1 point: 2 x 5 + 3 = 13.
    EXPECT_EQ(g.currentScore(), 13);
    EXPECT_EQ(text(g.scoreText), "00013");
    EXPECT_EQ(text(g.scoreText1), "00013");
    EXPECT_EQ(g.gemTotals(), (std::array<int32_t, 5>{0, 1, 1, 0, 0}));
    EXPECT_EQ(Preferences::getInt("RedScore"), 0) << "gems reach the store only at the game over";

    waitForGameOver();
    EXPECT_EQ(Preferences::getInt("HiScore"), 13);
    EXPECT_EQ(Preferences::getInt("GamesPlayed"), 1);
    EXPECT_EQ(Preferences::getInt("RedScore"), 1);
    EXPECT_EQ(Preferences::getInt("BlueScore"), 1);
    for (const char* key : {"GreenScore", "YellowScore", "PurpleScore"})
        EXPECT_EQ(Preferences::getInt(key), 0);
    EXPECT_EQ(text(g.scoreText1), "00013");
    EXPECT_EQ(text(g.hiScoreText1), "00013");
    // The menu lines keep the values of the last path set-up until the next one.
    EXPECT_EQ(text(g.menuBestScore), "BEST SCORE: 0");
    EXPECT_EQ(text(g.menuGamesPlayed), "GAMES PLAYED: 0");
    // Retry sets up the path again, which refreshes the menu lines and puts the shown score back
    // to zero.
    ASSERT_TRUE(click("RetryButton"));
    EXPECT_EQ(text(g.menuBestScore), "BEST SCORE: 13");
    EXPECT_EQ(text(g.menuGamesPlayed), "GAMES PLAYED: 1");
    EXPECT_EQ(text(g.scoreText), "00000");
    EXPECT_EQ(text(g.scoreText1), "00000");

    // Gems gained after the last game over are not stored until the next one: a restart loses them.
    game().AddGreenScore(4);
    restart();
    frame();
    // The four green gems are gone, while the blue and red ones stored at the game over are back.
    EXPECT_EQ(game().gemTotals(), (std::array<int32_t, 5>{0, 1, 1, 0, 0}));
    EXPECT_EQ(text(game().redText), "1");
    EXPECT_EQ(text(game().greenText), "0");
    finishFade();
    ASSERT_TRUE(click("BallsButton"));
    EXPECT_EQ(text(game().menuBestScore), "BEST SCORE: 13");
    EXPECT_EQ(text(game().menuGamesPlayed), "GAMES PLAYED: 1");
}

// The cases sit on both sides of the limit: with a best of 10, runs of 9 and 10 leave it and 11
// replaces it, so an equal score is no new best. The count of games goes from 3 to 4 whatever the
// score.
TEST_F(ProgressTest, BestScoreChangesOnlyWhenARunBeatsIt) {
    struct Case {
        int best, score, expected;
        const char* shown;
    };
    for (Case c : {Case{10, 5, 10, "00010"}, Case{10, 9, 10, "00010"}, Case{10, 10, 10, "00010"},
                   Case{10, 11, 11, "00011"}, Case{0, 0, 0, "00000"}}) {
        SCOPED_TRACE(::testing::Message() << "best " << c.best << ", run " << c.score);
        Preferences::setInt("HiScore", c.best);
        Preferences::setInt("GamesPlayed", 3);
        restart();
        startRun();
        // The points are added directly and no tap is made, so the run ends with just this score.
        game().addScore(c.score);
        waitForGameOver();
        EXPECT_EQ(Preferences::getInt("HiScore"), c.expected);
        EXPECT_EQ(Preferences::getInt("GamesPlayed"), 4);
        EXPECT_EQ(text(game().hiScoreText1), c.shown);
    }
}

// Five is the least width, not a limit: 42 is padded to 00042, while 123456 keeps its six digits.
TEST_F(ProgressTest, ScoreLabelsShowAtLeastFiveDigits) {
    struct Case {
        int32_t score;
        const char* d5;
    };
    startRun();
    int32_t total = 0;
    for (Case c : {Case{0, "00000"}, Case{42, "00042"}, Case{99999, "99999"}, Case{123456, "123456"},
                   Case{1000000, "1000000"}}) {
        // addScore adds to what is there, so only the difference goes in: from 42 to 99999 that is
        // 99957.
        game().addScore(c.score - total);
        total = c.score;
        EXPECT_EQ(game().currentScore(), c.score);
        EXPECT_EQ(text(game().scoreText), c.d5);
        EXPECT_EQ(text(game().scoreText1), c.d5);
    }
    // The plain format pads nothing, so zero is a single digit.
    EXPECT_EQ(gameScript::formatPlain(0), "0");
    EXPECT_EQ(gameScript::formatPlain(123456), "123456");
}

TEST_F(ProgressTest, GemTotalsShowInTheirOwnLabels) {
    frame();
    gameScript& g = game();
    // Pointers to members tie each add method to the label and the index it must change, so one
    // loop body serves all five colours.
    struct Case {
        void (gameScript::*add)(int);
        engine::Ref<engine::TextLabel> gameScript::*label;
        int index;
    };
    const Case cases[] = {{&gameScript::AddPurpleScore, &gameScript::purpleText, kPurple},
                          {&gameScript::AddBlueScore, &gameScript::blueText, kBlue},
                          {&gameScript::AddRedScore, &gameScript::redText, kRed},
                          {&gameScript::AddYellowScore, &gameScript::yellowText, kYellow},
                          {&gameScript::AddGreenScore, &gameScript::greenText, kGreen}};
    // Each colour gets its own amount, from 100 for purple up to 500 for green, so gems that land
    // in another colour's label or total show up as a mismatch.
    int n = 1;
    for (const Case& c : cases) {
        (g.*c.add)(100 * n);
        EXPECT_EQ(text(g.*c.label), std::to_string(100 * n));
        EXPECT_EQ(g.gemTotals()[c.index], 100 * n);
        ++n;
    }
    // Nothing reaches the store before a game over.
    for (const char* key : {"RedScore", "BlueScore", "GreenScore", "YellowScore", "PurpleScore"})
        EXPECT_EQ(Preferences::getInt(key), 0);
}
