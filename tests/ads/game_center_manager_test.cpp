// The leaderboard service over the social stand-in: sign-in, the user text, the leaderboard view, score
// reports, and the log lines of the result handlers.
#include <gtest/gtest.h>

#include "ads/GameCenterManager.h"
#include "engine/core/scene_object.h"
#include "engine/platform/input.h"
#include "tests/ads/ads_fixture.h"

using engine::social::Social;
using engine::social::SocialSettings;

struct GameCenterManagerProbe {
    static void friends(GameCenterManager& g, bool s) { g.HandleFriendsLoaded(s); }
    static void achievements(GameCenterManager& g, const std::vector<engine::social::Achievement>& a) {
        g.HandleAchievementsLoaded(a);
    }
    static void descriptions(GameCenterManager& g,
                             const std::vector<engine::social::AchievementDescription>& d) {
        g.HandleAchievementDescriptionsLoaded(d);
    }
    static void progress(GameCenterManager& g, bool s) { g.HandleProgressReported(s); }
};

namespace {

class GameCenterTest : public ads_testing::AdsTest {
  protected:
    // The settings go in before the component exists, because its first frame already asks for the
    // sign-in that they decide.
    GameCenterManager& place(const SocialSettings& settings) {
        Social::configure(settings);
        return *engine::SceneObject::create("GameCenter")->addComponent<GameCenterManager>();
    }
    // Keeps the order of the entries and drops everything but their text, so comparing the whole
    // list also catches extra, missing or swapped lines.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : logSink->entries()) out.push_back(e.message);
        return out;
    }
};

SocialSettings player1(bool succeeds = true) {
    SocialSettings s;
    s.userName = "player1";
    s.userId = "42";
    s.signInSucceeds = succeeds;
    return s;
}

}  // namespace

TEST_F(GameCenterTest, ASuccessfulSignInBuildsTheThreeLineUserText) {
    GameCenterManager& gc = place(player1());
    // The instance is reachable as soon as the component is added, before any frame has run.
    EXPECT_EQ(GameCenterManager::Instance().get(), &gc);
    step();  // start asks for the sign-in
    EXPECT_FALSE(gc.GameCenterState) << "the answer comes in a later frame";
    step();
    EXPECT_TRUE(gc.GameCenterState);
    ASSERT_TRUE(gc.userInfo);
    EXPECT_EQ(*gc.userInfo, "Username: player1\nUser ID: 42\nIsUnderage: False");
    EXPECT_EQ(count("*** HandleAuthenticated: success = True"), 1);
    // The finished user text is logged once as well as kept in userInfo.
    EXPECT_EQ(count(*gc.userInfo), 1);
}

TEST_F(GameCenterTest, TheLeaderboardShowsOnlyOnceSignedIn) {
    struct Case {
        const char* name;
        bool succeeds;
        int framesBeforeShow;
        bool shows;
    };
    // One frame is enough for the request but not for its answer. Three frames are one more than
    // the two a sign-in needs, so the failed case is refused because of its result and not because
    // it is still waiting.
    const Case cases[] = {
        {"before the sign-in has completed", true, 1, false},
        {"after a failed sign-in", false, 3, false},
        {"after a successful sign-in", true, 3, true},
    };
    // Each case places a new service, which signs in again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameCenterManager& gc = place(player1(c.succeeds));
        step(c.framesBeforeShow);
        gc.ShowLeaderboard();
        EXPECT_EQ(Social::leaderboardShowing(), c.shows);
        // The view belongs to the service and not to the manager, so it is closed here to keep the
        // next case from finding it open.
        Social::closeLeaderboard();
        if (!c.succeeds) {
            // The log is not cleared between cases; the count is 1 because a single case in the
            // table fails.
            EXPECT_EQ(count("*** HandleAuthenticated: success = False"), 1);
            EXPECT_FALSE(gc.userInfo);
        }
        // The step gives the destruction a frame to finish before the next case places its own
        // GameCenter object.
        gc.sceneObject().destroy();
        step();
    }
}

TEST_F(GameCenterTest, ScoresReachTheServicesStoreOnceSignedInAndTheHandlerLogsTheAnswer) {
    GameCenterManager& gc = place(player1());
    gc.ReportScore(GameCenterManager::LEADERBOARD_ID, 7);  // before the sign-in
    // These two frames deliver the refusal of the early report and also complete the sign-in that
    // the reports below depend on.
    step(2);
    EXPECT_EQ(count("*** HandleScoreReported: success = False"), 1);
    EXPECT_TRUE(Social::bestScores().empty());
    struct Case {
        int32_t score;
        long long best;
    };
    // The store keeps one entry with the highest score: 12 is taken, 5 leaves it at 12, and 30
    // replaces it. The size therefore stays 1 throughout.
    for (Case c : {Case{12, 12}, Case{5, 12}, Case{30, 30}}) {
        gc.ReportScore(GameCenterManager::LEADERBOARD_ID, c.score);
        step();
        auto scores = Social::bestScores();
        ASSERT_EQ(scores.size(), 1u);
        EXPECT_EQ(scores[0].value, c.best);
        // Checking just the length of the date keeps the test independent of the day it runs on.
        EXPECT_EQ(scores[0].date.size(), 10u) << scores[0].date;
    }
    // All three reports succeed, including the 5 that did not beat 12: success means the score was
    // accepted, not that it is a new best.
    EXPECT_EQ(count("*** HandleScoreReported: success = True"), 3);
    // The store lives in the data folder: a new service instance reads the same best score and user.
    const std::string id = Social::localUser().id;
    // The old service must be gone before the next is installed. Assigning directly would build
    // the new one while the old one still lived.
    social.reset();
    social = Social::install(*engine_);
    EXPECT_EQ(Social::bestScores().at(0).value, 30);
    EXPECT_EQ(Social::localUser().id, id);
}

TEST_F(GameCenterTest, TheViewClosesByItsButtonOrEscapeAndTheKeyGoesNoFurther) {
    GameCenterManager& gc = place(player1());
    step(2);
    // The second round also shows that the view can be opened again after it was closed by the
    // key.
    for (bool byKey : {true, false}) {
        gc.ShowLeaderboard();
        ASSERT_TRUE(Social::leaderboardShowing());
        if (byKey) {
            engine::Input::tapKey(engine::Key::Escape);
        } else {
            auto [cmin, cmax] = Social::closeButton();
            // The button is given by two opposite corners, so their average is its centre.
            engine::Input::click({(cmin.x + cmax.x) / 2, (cmin.y + cmax.y) / 2});
        }
        step();
        EXPECT_FALSE(Social::leaderboardShowing());
        // Both inputs are read after the frame in which the view handled them; a press that is
        // still visible here would also reach the game.
        EXPECT_FALSE(engine::Input::getKeyDown(engine::Key::Escape));
        EXPECT_FALSE(engine::Input::getMouseButtonDown(0));
    }
}

TEST_F(GameCenterTest, ResultHandlersWriteTheirLines) {
    SocialSettings s = player1();
    s.friends = {"ada", "bo"};
    GameCenterManager& gc = place(s);
    struct Case {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> lines;
    };
    // The calls hold the service by reference and run later, in the loop. In the first case the
    // failure flag changes only the first line: the friends come from the social settings and are
    // listed all the same.
    const Case cases[] = {
        {"friends, failed",
         [&] { GameCenterManagerProbe::friends(gc, false); },
         {"*** HandleFriendsLoaded: success = False", "* friend = ada", "* friend = bo"}},
        {"no achievements",
         [&] { GameCenterManagerProbe::achievements(gc, {}); },
         {"* HandleAchievementsLoaded"}},
        {"achievements",
         [&] {
             GameCenterManagerProbe::achievements(gc, {{"first.run", 100, true}});
         },
         {"* HandleAchievementsLoaded", "* achievement = Achievement(first.run, 100%, completed)"}},
        {"descriptions",
         [&] {
             GameCenterManagerProbe::descriptions(gc, {{"first.run", "First run", 5}});
         },
         {"*** HandleAchievementDescriptionsLoaded",
          "* achievementDescription = AchievementDescription(first.run, First run, 5 points)"}},
        {"progress",
         [&] { GameCenterManagerProbe::progress(gc, true); },
         {"*** HandleProgressReported: success = True"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first removes the sign-in lines and those of the previous case, which the exact
        // comparison would otherwise reject.
        logSink->clear();
        c.call();
        EXPECT_EQ(messages(), c.lines);
    }
    // With no friends only the first line is written.
    s.friends.clear();
    // The handler reads the friends when it is called, so changing the settings of the running
    // service is enough.
    Social::configure(s);
    logSink->clear();
    GameCenterManagerProbe::friends(gc, true);
    EXPECT_EQ(messages(), (std::vector<std::string>{"*** HandleFriendsLoaded: success = True"}));
}
