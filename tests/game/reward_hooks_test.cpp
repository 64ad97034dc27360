// The controller's hooks into the ad and leaderboard services: the reward event adds gems of one colour,
// stores them at once, and stops reaching a destroyed controller; the leaderboard button needs a service.
#include <gtest/gtest.h>

#include <set>

#include "ads/AdsManager.h"
#include "ads/GameCenterManager.h"
#include "engine/platform/preferences.h"
#include "engine/services/social.h"
#include "engine/ui/text_label.h"
#include "game/gameScript.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;
using engine::Preferences;

namespace {

using RewardHooksTest = GameTest;

// Index order matters: position i here must be the same colour as position i of gemTotals() and of
// the label array below, because the tests use one index for all three.
const char* const kGemKeys[] = {"PurpleScore", "BlueScore", "RedScore", "YellowScore", "GreenScore"};

std::array<int, 5> storedTotals() {
    std::array<int, 5> out{};
    for (int i = 0; i < 5; ++i) out[i] = Preferences::getInt(kGemKeys[i]);
    return out;
}

// The colour (0 purple .. 4 green) whose total differs, or -1 unless exactly one does, by `by`.
int grownColour(const std::array<int32_t, 5>& before, const std::array<int32_t, 5>& after, int by) {
    // Stays -1 until a total differs. Going from {5, 0, 0, 0, 0} to {105, 0, 0, 0, 0} with by =
    // 100 gives 0; a second changed total, or a change of any other size, ends the search with -1.
    int which = -1;
    for (int i = 0; i < 5; ++i) {
        if (after[i] == before[i]) continue;
        if (after[i] != before[i] + by || which >= 0) return -1;
        which = i;
    }
    return which;
}

}  // namespace

TEST_F(RewardHooksTest, ARewardAddsOneHundredToOneColourShowsItAndStoresItAtOnce) {
    finishFade();
    ASSERT_EQ(state(), GameState::menu);
    const engine::Ref<engine::TextLabel> labels[] = {game().purpleText, game().blueText, game().redText,
                                                     game().yellowText, game().greenText};
    std::set<int> colours;
    // Twelve draws make the check on the set of colours dependable: if the five colours were
    // equally likely, all twelve would match with a chance of (1/5)^11, about 2 in 100 million.
    for (int i = 0; i < 12; ++i) {
        auto before = game().gemTotals();
        AdsManager::OnCompleteRewardVideoEvent.raise(100);
        auto after = game().gemTotals();
        int k = grownColour(before, after, 100);
        // Has to be fatal, since k = -1 would index before the start of the label and total
        // arrays.
        ASSERT_GE(k, 0) << "exactly one total grows by 100";
        colours.insert(k);
        EXPECT_EQ(labels[k]->text(), std::to_string(after[k])) << "the label shows it at once";
        // In the store before any game over: a reward survives the application being closed.
        EXPECT_EQ(storedTotals()[k], after[k]);
        EXPECT_EQ(state(), GameState::menu);
        EXPECT_EQ(game().currentScore(), 0);
    }
    EXPECT_GT(colours.size(), 1u) << "the colour is drawn at random";
    // A new start reads the rewarded totals back.
    auto totals = game().gemTotals();
    restart();
    frame();
    EXPECT_EQ(game().gemTotals(), totals);
}

TEST_F(RewardHooksTest, ARewardDuringARunChangesOnlyTheGems) {
    finishFade();
    startRun();
    frames(10);
    ASSERT_EQ(state(), GameState::game);
    const int32_t score = game().currentScore();
    const size_t tiles = pathObjects().size();
    auto before = game().gemTotals();
    // No frame runs between taking the three readings and raising the event, so the run itself
    // cannot change the score or the path in the meantime.
    AdsManager::OnCompleteRewardVideoEvent.raise(100);
    EXPECT_GE(grownColour(before, game().gemTotals(), 100), 0);
    EXPECT_EQ(state(), GameState::game);
    EXPECT_EQ(game().currentScore(), score);
    EXPECT_EQ(pathObjects().size(), tiles);
    EXPECT_NE(ball(), nullptr);
}

TEST_F(RewardHooksTest, ADestroyedControllerNoLongerGetsRewards) {
    finishFade();
    // One subscriber before the destruction gives the empty list below its meaning: the controller
    // was registered and then left.
    EXPECT_EQ(AdsManager::OnCompleteRewardVideoEvent.size(), 1u);
    object("GameController")->destroy();
    frame();
    EXPECT_TRUE(AdsManager::OnCompleteRewardVideoEvent.empty());
    // The totals are read from the preferences because the controller that game() would reach has
    // been destroyed.
    const auto stored = storedTotals();
    AdsManager::OnCompleteRewardVideoEvent.raise(100);
    EXPECT_EQ(storedTotals(), stored);
}

TEST_F(RewardHooksTest, TheLeaderboardButtonDoesNothingWithoutAService) {
    finishFade();
    object("GameCenter")->destroy();
    frame();
    EXPECT_FALSE(GameCenterManager::Instance());
    // The handler is called directly first, then through the button, where click() must also find
    // something to press.
    EXPECT_NO_THROW(game().ShowGameCenter());
    EXPECT_TRUE(click("LeaderboardButton"));
    EXPECT_EQ(state(), GameState::menu);
}

TEST_F(RewardHooksTest, ARunThatEndsWithANewBestReportsItToTheLeaderboard) {
    // The service is in place before the run starts, so it is there to take the score when the run
    // ends.
    auto social = engine::social::Social::install(*engine_);
    finishFade();
    startRun();
    // Two taps score points, so the best is above zero and there is something to report.
    tapSpace();
    tapSpace();
    waitForGameOver();
    frames(2);
    const int best = Preferences::getInt("HiScore");
    ASSERT_GT(best, 0);
    auto scores = engine::social::Social::bestScores();
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].leaderboardId, GameCenterManager::LEADERBOARD_ID);
    EXPECT_EQ(scores[0].value, best);
    EXPECT_EQ(logSink->count(engine::LogLevel::Info, "*** HandleScoreReported: success = True"), 1);

    // A run that does not beat the best reports nothing.
    ASSERT_TRUE(click("RetryButton"));
    ASSERT_TRUE(click("PlayBallButton"));
    // This run gets no taps, so it ends without beating the best of the first one.
    waitForGameOver();
    frames(2);
    // The count covers both runs: still one report, the one made by the first run.
    EXPECT_EQ(logSink->count("*** HandleScoreReported", false), 1);
    EXPECT_EQ(engine::social::Social::bestScores().at(0).value, best);
}
