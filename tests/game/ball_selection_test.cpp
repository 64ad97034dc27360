// Choosing a ball: the prices on the buttons, the gem total each one needs, and what a run start sets up.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/ui/text_label.h"
#include "game/gameScript.h"
#include "game/playerController.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;
using engine::SceneObject;

namespace {

// One row per coloured button: how to add gems of its colour, where their total is kept and what a
// refusal says. The totals are not in button order: button 0 is red, whose total is at index 2.
struct Colour {
    void (gameScript::*add)(int);
    int total;  // index into gemTotals
    const char* message;
};
// Buttons 0 to 4, in order.
const Colour kColours[] = {{&gameScript::AddRedScore, 2, "red diamonds are not enough"},
                           {&gameScript::AddBlueScore, 1, "blue diamonds are not enough"},
                           {&gameScript::AddGreenScore, 4, "green diamonds are not enough"},
                           {&gameScript::AddYellowScore, 3, "yellow diamonds are not enough"},
                           {&gameScript::AddPurpleScore, 0, "purple diamonds are not enough"}};

// Reads the price from the button's own label with the game's parser, so the tests hold for
// whatever prices the scene has. A label that can't be parsed fails here and gives -1, which the
// caller's check for a positive price stops.
int32_t priceOf(int button) {
    auto* label = GameTest::object("BallButton" + std::to_string(button))
                      ->findChild("scoreText")
                      ->getComponent<engine::TextLabel>();
    int32_t price = -1;
    EXPECT_TRUE(gameScript::parsePrice(label->text(), price)) << label->text();
    return price;
}

// Returns the label itself, so a test can change its text while the scene is being reloaded.
engine::TextLabel& priceLabel(int button) {
    return *GameTest::object("BallButton" + std::to_string(button))
                ->findChild("scoreText")
                ->getComponent<engine::TextLabel>();
}

// Shared checks for a run just started from button `index`, to be called before further frames
// move the ball. The ASSERT leaves this helper alone; the calling test goes on.
void expectRunStartedWith(GameTest& t, int index) {
    EXPECT_EQ(t.state(), GameState::game);
    EXPECT_FALSE(GameTest::shown("BallPanel"));
    EXPECT_FALSE(GameTest::shown("MenuPanel"));
    // Compares the chosen template, not the rolling ball, which is a copy of it.
    EXPECT_TRUE(t.game().sphere == t.game().sphereBalls[index]);
    SceneObject* ball = GameTest::ball();
    ASSERT_NE(ball, nullptr);
    EXPECT_TRUE(near(ball->transform().position(), {0, -0.1f, 0}, 0));
    EXPECT_TRUE(near(ball->transform().eulerAngles(), {45, 63, 23}, 1e-3f));
    EXPECT_TRUE(near(engine::Camera::main()->transform().position(), {5, 5, -5}, 0));
    EXPECT_EQ(t.game().dayLight->intensity(), 1.0f);
}

// The parameter is the button number, which is also the row in kColours.
class PriceTest : public GameTest, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(PriceTest, BallNeedsItsColourToReachThePriceAndSpendsNothing) {
    const int index = GetParam();
    const Colour& c = kColours[index];
    const int32_t price = priceOf(index);
    ASSERT_GT(price, 0);
    finishFade();
    (game().*c.add)(price - 1);
    // The total is now one gem short, for example 49 for a price of 50, the highest that must
    // still be refused.
    ASSERT_TRUE(click("BallsButton"));
    ASSERT_TRUE(click("BallButton" + std::to_string(index)));
    EXPECT_EQ(game().tipText->text(), c.message);
    EXPECT_EQ(state(), GameState::menu);
    EXPECT_TRUE(shown("BallPanel"));
    EXPECT_TRUE(shown("MenuPanel"));
    EXPECT_EQ(ball(), nullptr);
    EXPECT_EQ(game().gemTotals()[c.total], price - 1);

    (game().*c.add)(1);
    // The refusal left the ball panel open, so the button can be clicked again without
    // BallsButton.
    ASSERT_TRUE(click("BallButton" + std::to_string(index)));
    expectRunStartedWith(*this, index);
    EXPECT_EQ(game().gemTotals()[c.total], price) << "the price is a threshold";
    EXPECT_EQ(game().tipText->text(), c.message) << "the message stays until another replaces it";
}

// Range leaves out its end, so this gives 0 to 4, one for each row of kColours. Button 5 has no
// row and is tested below.
INSTANTIATE_TEST_SUITE_P(ColouredButtons, PriceTest, ::testing::Range(0, 5));

using BallSelectionTest = GameTest;

TEST_F(BallSelectionTest, ButtonsFromTheSixthOnTakeNoGemsWhateverThePrice) {
    reloadBallWith([] { priceLabel(5).setText("X9999"); });
    finishFade();
    ASSERT_TRUE(click("BallsButton"));
    ASSERT_TRUE(click("BallButton5"));
    expectRunStartedWith(*this, 5);
    EXPECT_EQ(game().tipText->text(), "");
}

TEST_F(BallSelectionTest, PlayTakesTheFirstBallWithoutAPriceCheck) {
    finishFade();
    // With no red gems at all, PLAY can't have passed a price check by having enough.
    ASSERT_EQ(game().gemTotals()[2], 0);
    ASSERT_TRUE(click("PlayButton"));
    expectRunStartedWith(*this, 0);
    EXPECT_EQ(game().tipText->text(), "");
    // The first ball button makes a copy of the same template, but only after the price check.
    waitForGameOver();
    ASSERT_TRUE(click("RetryButton"));
    // RETRY comes back with the ball panel open, so no click on BallsButton is needed.
    ASSERT_TRUE(click("BallButton0"));
    EXPECT_EQ(game().tipText->text(), "red diamonds are not enough");
    EXPECT_EQ(state(), GameState::menu);
}

TEST_F(BallSelectionTest, PriceIsReadFromTheLabelAfterItsFirstX) {
    // Blanks around the number are allowed; a label without a number leaves its ball out of reach.
    reloadBallWith([] {
        priceLabel(0).setText("X 120 ");
        priceLabel(1).setText("X");
    });
    EXPECT_EQ(logSink->count(engine::LogLevel::Warning, "ball button 1 has no price", false), 1);
    finishFade();
    game().AddRedScore(119);
    // Plenty of blue gems, so that button 1 is refused for its missing price and not for a low
    // total.
    game().AddBlueScore(1000);
    ASSERT_TRUE(click("BallsButton"));
    ASSERT_TRUE(click("BallButton0"));
    EXPECT_EQ(game().tipText->text(), "red diamonds are not enough");
    ASSERT_TRUE(click("BallButton1"));
    EXPECT_EQ(state(), GameState::menu);
    EXPECT_EQ(ball(), nullptr);
    // The 120th red gem: 119 were refused above, which shows that the blanks in the label did not
    // change the number.
    game().AddRedScore(1);
    ASSERT_TRUE(click("BallButton0"));
    expectRunStartedWith(*this, 0);

    struct Case {
        const char* label;
        bool ok;
        int32_t price;
    };
    // Reading stops at a second X, so X12X34 gives 12, but a second number after a blank makes X1
    // 2 fail. X99999999999 does not fit in 32 bits, and a small x does not count as the mark.
    for (Case c : {Case{"X50", true, 50}, Case{"X 120", true, 120}, Case{"\tX\t7 ", true, 7},
                   Case{"X12X34", true, 12}, Case{"X", false, 0}, Case{"50", false, 0},
                   Case{"X1 2", false, 0}, Case{"X99999999999", false, 0}, Case{"x50", false, 0}}) {
        int32_t price = 0;
        EXPECT_EQ(gameScript::parsePrice(c.label, price), c.ok) << c.label;
        if (c.ok) {
            EXPECT_EQ(price, c.price) << c.label;
        }
    }
}
