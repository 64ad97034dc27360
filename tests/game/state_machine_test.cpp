// The controller's states and panels, driven through the buttons on screen and the back key.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "game/gameScript.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;
using engine::SceneObject;

namespace {

// Which of the five panels are visible. The case table fills this by position, so {true, false,
// false, false, true} means menu and ball panel shown. All fields are bool, so reordering them
// would compile and silently change the meaning of each row.
struct Panels {
    bool menu, rules, exit, over, ball;
};

// Turns the flags into text such as "menu+ rules- exit- over- ball+ ", so a failed comparison
// shows at once which panel is wrong.
std::string describe(const Panels& p) {
    auto one = [](const char* n, bool v) { return std::string(n) + (v ? "+ " : "- "); };
    return one("menu", p.menu) + one("rules", p.rules) + one("exit", p.exit) + one("over", p.over) +
           one("ball", p.ball);
}

Panels panelsNow() {
    return {GameTest::shown("MenuPanel"), GameTest::shown("RulesPanel"), GameTest::shown("ExitPanel"),
            GameTest::shown("GameOverPanel"), GameTest::shown("BallPanel")};
}

// A set makes the comparison independent of the order in which the objects are listed. Two paths
// are equal only if they consist of the very same objects, so a rebuilt path of the same shape
// counts as different.
std::set<SceneObject*> pathSet() {
    auto v = GameTest::pathObjects();
    return {v.begin(), v.end()};
}

// One row of the table: arrange brings the game to the starting point, act performs the single
// operation under test, and the remaining fields are what must hold right after it.
struct PanelCase {
    const char* name;
    std::function<void(GameTest&)> arrange;
    std::function<void(GameTest&)> act;
    Panels expected;
    GameState state;
    float timeScale;
};

void toMenu(GameTest& t) {
    t.finishFade();
}
void toRun(GameTest& t) {
    t.startRun();
}
void toGameOver(GameTest& t) {
    t.startRun();
    t.waitForGameOver();
}
// Builds a step that presses the named button. The ASSERT inside leaves only the lambda, so the
// caller has to check for fatal failures itself.
auto clicking(const char* button) {
    return [button](GameTest& t) { ASSERT_TRUE(t.click(button)); };
}
void escape(GameTest& t) {
    t.pressEscape();
}
// Joins two steps into one. Both are captured by copy because the result lives in the case table
// long after this call has returned. A fatal failure in the first step does not keep the second
// from running.
auto then(std::function<void(GameTest&)> a, std::function<void(GameTest&)> b) {
    return [a, b](GameTest& t) {
        a(t);
        b(t);
    };
}

// Every operation's panel changes, reached as a player reaches it.
const PanelCase kPanelCases[] = {
    {"ShowRules", toMenu, clicking("RulesButton"), {false, true, false, false, false}, GameState::menu, 1},
    {"ExitRules",
     then(toMenu, clicking("RulesButton")),
     clicking("RulesBackButton"),
     {true, false, false, false, false},
     GameState::menu,
     1},
    {"BackKeyInMenu", toMenu, escape, {false, false, true, false, false}, GameState::exit, 1},
    {"BackKeyOverRules",
     then(toMenu, clicking("RulesButton")),
     escape,
     {false, true, true, false, false},
     GameState::exit,
     1},
    {"ResumeAfterBackKeyInMenu",
     then(toMenu, escape),
     clicking("ResumeButton"),
     {false, false, false, false, true},
     GameState::menu,
     1},
    {"BallsButton", toMenu, clicking("BallsButton"), {true, false, false, false, true}, GameState::menu, 1},
    {"RunStartFromMenu",
     toMenu,
     clicking("PlayButton"),
     {false, false, false, false, false},
     GameState::game,
     1},
    {"RunStartFromBallPanel",
     then(toMenu, clicking("BallsButton")),
     clicking("PlayBallButton"),
     {false, false, false, false, false},
     GameState::game,
     1},
    {"GameOver",
     toRun,
     [](GameTest& t) { t.waitForGameOver(); },
     {false, false, false, true, false},
     GameState::over,
     1},
    {"Retry", toGameOver, clicking("RetryButton"), {false, false, false, false, true}, GameState::menu, 1},
    {"BackKeyInRun", toRun, escape, {false, false, true, false, false}, GameState::exit, 0},
    {"ResumePausedRun",
     then(toRun, escape),
     clicking("ResumeButton"),
     {false, false, false, false, false},
     GameState::game,
     1},
    {"BackKeyOnGameOver", toGameOver, escape, {false, false, true, false, false}, GameState::exit, 1},
    {"ResumeAfterGameOver",
     then(toGameOver, escape),
     clicking("ResumeButton"),
     {false, false, false, false, true},
     GameState::menu,
     1},
    {"BackKeyDuringFade",
     [](GameTest& t) { t.frames(30); },
     escape,
     {false, false, true, false, false},
     GameState::exit,
     1},
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in
// place of the raw bytes of the struct.
void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelTest : public GameTest, public ::testing::WithParamInterface<PanelCase> {};

}  // namespace

TEST_P(PanelTest, OperationShowsAndHidesItsPanels) {
    const PanelCase& c = GetParam();
    // A fatal assertion in a step returns from that step only; this wrapper ends the test as well,
    // so the checks below never judge a half-arranged game. For BackKeyInRun the path is toRun,
    // then escape, then exit state with time scale 0.
    ASSERT_NO_FATAL_FAILURE(c.arrange(*this));
    ASSERT_NO_FATAL_FAILURE(c.act(*this));
    EXPECT_EQ(describe(panelsNow()), describe(c.expected));
    EXPECT_EQ(state(), c.state);
    EXPECT_EQ(engine::Time::timeScale(), c.timeScale);
    EXPECT_EQ(game().inGame(), c.state == GameState::game);
}

// The names become part of the test names, so each row needs a unique name made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Operations, PanelTest, ::testing::ValuesIn(kPanelCases),
                         [](const auto& info) { return std::string(info.param.name); });

using StateMachineTest = GameTest;

TEST_F(StateMachineTest, CreationHidesThreePanelsAndLeavesTheSceneVisibilityOfTheOthers) {
    EXPECT_EQ(state(), GameState::fadeblackout);
    EXPECT_EQ(describe(panelsNow()), describe({true, false, false, false, false}));
    EXPECT_TRUE(shown("Fader"));
    EXPECT_TRUE(pathObjects().empty()) << "no path before the first run start";
}

TEST_F(StateMachineTest, FadeFromAlphaOneEndsOnThe101stFrame) {
    engine::Image* fader = object("Fader")->getComponent<engine::Image>();
    ASSERT_EQ(fader->color().a, 1.0f);
    frames(100);
    EXPECT_EQ(state(), GameState::fadeblackout) << "100 steps of 0.01 leave a small rest in float arithmetic";
    EXPECT_GT(fader->color().a, 0.0f);
    EXPECT_LT(fader->color().a, 0.01f);
    EXPECT_TRUE(shown("Fader"));
    // The 101st step uses up the small rest; alpha must then be exactly 0, not slightly negative.
    frame();
    EXPECT_EQ(state(), GameState::menu);
    EXPECT_EQ(fader->color().a, 0.0f);
    EXPECT_FALSE(shown("Fader"));
}

TEST_F(StateMachineTest, FadeCountsFramesNotTime) {
    // Frames ten times as long fade no faster.
    frames(50, 10 * kDt);
    EXPECT_EQ(state(), GameState::fadeblackout);
    // 50 steps of 0.01 take alpha from 1 to 0.5. A fade scaled by frame time would be finished by
    // now. The tolerance absorbs float rounding.
    EXPECT_NEAR(object("Fader")->getComponent<engine::Image>()->color().a, 0.5f, 1e-4f);
}

TEST_F(StateMachineTest, BackKeyDuringFadeKeepsTheFaderAndTheExitQuestionStillAnswers) {
    frames(40);
    engine::Image* fader = object("Fader")->getComponent<engine::Image>();
    float alpha = fader->color().a;
    pressEscape();
    // After 40 steps about 60 are left, so 200 more frames would finish the fade many times over
    // if it were still running.
    frames(200);
    EXPECT_EQ(state(), GameState::exit);
    EXPECT_EQ(fader->color().a, alpha) << "the fade step no longer runs";
    // The half-faded fader must not take the player's clicks: NO closes the question.
    ASSERT_TRUE(click("ResumeButton"));
    EXPECT_EQ(state(), GameState::menu);
    EXPECT_TRUE(shown("BallPanel"));
    EXPECT_FALSE(shown("ExitPanel"));
}

TEST_F(StateMachineTest, PausedRunResumesWithTheSameBallPathAndScore) {
    startRun();
    tapSpace();
    tapSpace();
    frames(10);
    ASSERT_EQ(game().currentScore(), 2);
    // The Ref tells whether the original ball still exists, which the bare pointer comparison
    // further down could not: a new object might reuse the same address.
    engine::Ref<SceneObject> before(ball());
    std::set<SceneObject*> path = pathSet();
    pressEscape();
    // Read after the key press, so that movement before the pause took hold is not counted.
    engine::Vector3 at = ball()->transform().position();
    frames(60);
    EXPECT_TRUE(near(ball()->transform().position(), at, 0)) << "nothing moves while paused";
    ASSERT_TRUE(click("ResumeButton"));
    EXPECT_EQ(state(), GameState::game);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_EQ(game().currentScore(), 2) << "the click on the button is no tap of the ball";
    EXPECT_TRUE(before.valid());
    EXPECT_EQ(ball(), before.get());
    EXPECT_EQ(pathSet(), path);
    frames(10);
    EXPECT_LT(ball()->transform().position().x, at.x) << "the ball rolls on along -x";
    EXPECT_NEAR(ball()->transform().position().z, at.z, 1e-4f);
}

TEST_F(StateMachineTest, BackKeyTwiceInARunIsTheSameAsOnce) {
    startRun();
    frames(10);
    pressEscape();
    engine::Vector3 at = ball()->transform().position();
    // The second press arrives when the state is already exit. It must not make the game forget
    // that a run is paused, or the button would lead to the ball panel instead of back to the run.
    pressEscape();
    EXPECT_EQ(state(), GameState::exit);
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    EXPECT_TRUE(shown("ExitPanel"));
    ASSERT_TRUE(click("ResumeButton"));
    EXPECT_EQ(state(), GameState::game);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(shown("ExitPanel"));
    EXPECT_FALSE(shown("BallPanel"));
    EXPECT_TRUE(near(ball()->transform().position(), at, 0));
}

// What decides is whether a start plane still exists when the question is answered. While the old
// one is sinking, the path and the score of 2 stay; once it is gone, a new path is built and the
// score is 0.
TEST_F(StateMachineTest, ResumeAfterGameOverBuildsANewPathOnlyOnceTheStartPlaneIsGone) {
    struct Case {
        bool waitForPlaneToGo;
        bool newPath;
    };
    for (Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.waitForPlaneToGo ? "plane gone" : "plane still sinking");
        // Each round starts afresh, so the second does not inherit the first one's path, plane or
        // score.
        restart();
        startRun();
        tapSpace();
        tapSpace();
        waitForGameOver();
        if (c.waitForPlaneToGo)
            ASSERT_TRUE(runUntil([] { return SceneObject::find("Plane") == nullptr; }, 10));
        else
            ASSERT_NE(SceneObject::find("Plane"), nullptr);
        // Taken after the wait, so the comparison covers only what the back key and the button do.
        std::set<SceneObject*> path = pathSet();
        pressEscape();
        EXPECT_EQ(engine::Time::timeScale(), 1.0f);
        ASSERT_TRUE(click("ResumeButton"));
        EXPECT_EQ(state(), GameState::menu);
        EXPECT_TRUE(shown("BallPanel"));
        // Holds in both rounds: either the old plane is still there or a new one came with the new
        // path.
        EXPECT_NE(SceneObject::find("Plane"), nullptr);
        EXPECT_EQ(pathSet() != path, c.newPath);
        EXPECT_EQ(game().currentScore(), c.newPath ? 0 : 2);
    }
}

TEST_F(StateMachineTest, ResumeWhileAStartPlaneExistsKeepsThePath) {
    finishFade();
    ASSERT_TRUE(click("BallsButton"));
    std::set<SceneObject*> path = pathSet();
    // Pins the starting point, so the equality below cannot hold merely because both sets are
    // empty.
    ASSERT_EQ(path.size(), 22u);
    pressEscape();
    ASSERT_TRUE(click("ResumeButton"));
    EXPECT_EQ(pathSet(), path);
    EXPECT_TRUE(shown("BallPanel"));
    EXPECT_EQ(state(), GameState::menu);
}

TEST_F(StateMachineTest, RewardStateRunsTheRunningStepLikeGame) {
    finishFade();
    ASSERT_TRUE(click("BallsButton"));
    size_t tiles = pathObjects().size();
    // Set by hand to reach the running step without starting a run.
    game().gameState = GameState::reward;
    EXPECT_FALSE(game().inGame()) << "only the game state is in game";
    // Tiles fall due at 0.3 s and 0.6 s, the next only at 0.9 s. The extra 0.01 s keeps rounding
    // from losing the second one.
    runFor(0.61);
    EXPECT_EQ(pathObjects().size(), tiles + 2) << "a tile every 0.3 s";
    game().gameState = GameState::menu;
    // Long enough for three more tiles at 0.3 s each, had the step still been running.
    runFor(1);
    EXPECT_EQ(pathObjects().size(), tiles + 2) << "and none in the menu";
}
