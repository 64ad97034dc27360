// The ads and the leaderboard as a new user meets them, in pictures drawn by the headless GL device: the
// banner above the menu, +100 playing a rewarded video with its countdown, one colour's total grown by 100
// at its end (shown and stored at once), nothing for a video closed early, SCORES opening the leaderboard
// with the best score once signed in, and Escape closing it without reaching the game.
#include <gtest/gtest.h>

#include "ads/AdsManager.h"
#include "ads/GameCenterManager.h"
#include "app/BaseApplication.h"
#include "engine/audio/audio_system.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/services/ad_network.h"
#include "engine/services/ad_screen.h"
#include "engine/services/social.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_label.h"
#include "engine/ui/ui_system.h"
#include "game/gameScript.h"
#include "scenes/Scenes.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Plays through a new user's first minutes in the real scenes and judges the result by the pixels
// drawn as well as by the game's state. The fixture installs the services on one engine, loads the
// splash scene and lets simulated time carry it to the menu. Clicks go in at screen positions as a
// user's would, and colour tests count matching pixels in boxes of the last frame. The single test
// is one continuous session, so each part starts from the totals and the menu that the part before
// it left.
constexpr int kW = 540, kH = 960;
// A fixed step makes the waits below a known number of frames, whatever the speed of the machine:
// run(1) is about 60 of them.
constexpr double kDt = 1.0 / 60;

class NewUserTest : public testing_support::EngineTest {
  protected:
    // The splash scene is loaded last, when all the services its objects may look for are in
    // place. The ad and social settings are likewise set before the service that uses them is
    // installed.
    NewUserTest() {
        data = testing_support::makeTempDir();
        Application::configure({data, SWITCHBACK_TEST_ASSET_DIR, false});
        // Fixes the reported network state, so the ads do not depend on the connection of the
        // machine running the test.
        Application::overrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        Application::setScreen(kW, kH, 160);
        Input::reset();
        Input::install(*engine_);
        Preferences::open(data + "/preferences.db");
        render = RenderSystem::install(*engine_, RenderConfig::headless(kW, kH));
        AudioOptions audioOptions;
        // The null output lets the test run where there is no sound device.
        audioOptions.forceNull = true;
        audioOptions.assetFolder = Application::dataPath();
        audio = AudioSystem::install(*engine_, audioOptions);
        ui = UiSystem::install(*engine_);
        ads::AdNetworkSettings network;
        // The waits in the test are chosen around this length; changing it means changing them
        // too.
        network.videoSeconds = 3;
        ads::AdNetwork::configure(network);
        adScreen = ads::AdScreen::install(*engine_);
        social::SocialSettings s;
        s.userName = "player1";
        social::Social::configure(s);
        socialService = social::Social::install(*engine_);
        PhysicsWorld::install(*engine_);
        scenes::registerAll(*engine_);
        engine_->loadSceneNow(scenes::kSplashScene);
    }
    // Releases the services in the reverse order of their installation and before the engine they
    // were installed on. The preferences close last, when nothing is left that could still write
    // to them.
    ~NewUserTest() override {
        socialService.reset();
        adScreen.reset();
        ui.reset();
        audio.reset();
        render.reset();
        engine_.reset();
        Preferences::close();
    }
    bool drawsPixels() const { return render->drawsPixels(); }
    void run(double seconds) { runFor(seconds, kDt); }
    // The last frame as drawn (origin bottom left).
    Texture2D picture() {
        Texture2D p(kW, kH, TextureFormat::RGB24);
        EXPECT_TRUE(p.readPixels(0, 0, kW, kH));
        return p;
    }
    // Pixels of the box (pixels from the top left) that pass the test.
    static int countIn(const Texture2D& p, int x0, int top0, int x1, int top1, bool (*test)(Color)) {
        int n = 0;
        // The box excludes its right and bottom edges. Pictures have their origin at the bottom,
        // so rows are flipped: row 0 from the top is read at y = 959, and row 90 at y = 869.
        for (int t = top0; t < top1; ++t)
            for (int x = x0; x < x1; ++x) n += test(p.getPixel(x, kH - 1 - t));
        return n;
    }
    // A failed assertion here leaves only this helper, and the calling test goes on. On success
    // one frame has already run when it returns.
    void clickButton(const char* name) {
        SceneObject* o = SceneObject::find(name);
        ASSERT_NE(o, nullptr) << name;
        auto rect = screenRect(*o);
        ASSERT_TRUE(rect);
        // Asks the UI which button lies at that point. If an ad or a panel covered the button, the
        // test fails here instead of clicking the wrong thing.
        ASSERT_EQ(UiSystem::buttonAt(rect->center()), o->getComponent<Button>()) << name;
        Input::click(rect->center());
        frames(1, kDt);
    }
    // Looks the object up afresh on every call and uses the result unchecked, so it may be called
    // only once the game scene is loaded.
    gameScript& game() { return *SceneObject::find("GameController")->getComponent<gameScript>(); }

    std::string data;
    std::unique_ptr<RenderSystem> render;
    std::unique_ptr<AudioSystem> audio;
    std::unique_ptr<UiSystem> ui;
    std::unique_ptr<ads::AdScreen> adScreen;
    std::unique_ptr<social::Social> socialService;
};

// The upper limit on green and the low blue keep white text from counting as yellow.
bool yellow(Color c) {
    return c.r > 0.9f && c.g > 0.8f && c.g < 0.92f && c.b < 0.35f;
}
bool white(Color c) {
    return c.r > 0.85f && c.g > 0.85f && c.b > 0.85f;
}
// The bounds leave out white by its red and the dark video background by its green, so what
// remains on the video screen is the progress bar.
bool accent(Color c) {
    return c.g > 0.75f && c.r < 0.45f && c.b > 0.4f && c.b < 0.6f;
}
bool videoBack(Color c) {
    return c.r < 0.1f && c.g < 0.1f && c.b < 0.12f;
}

// The order must match that of gemTotals() and of the labels in the test, since one index is used
// for all three.
const char* const kGemKeys[] = {"PurpleScore", "BlueScore", "RedScore", "YellowScore", "GreenScore"};

}  // namespace

TEST_F(NewUserTest, TheBannerTheRewardedVideoAndTheLeaderboard) {
    if (!drawsPixels()) GTEST_SKIP() << "no OpenGL on this machine";
    // Past the splash, the fade-in and the timed loads (6 s after the SDK's start).
    run(7.5);
    ASSERT_EQ(game().gameState, GameState::menu);
    Texture2D menu = picture();
    // 80% of 540 x 90 is 38880 pixels; the rest is left for whatever the banner draws on top of
    // its background.
    EXPECT_GT(countIn(menu, 0, 0, kW, 90, yellow), kW * 90 * 8 / 10) << "the banner fills the top 90 px";
    // Rows 90 and 91 are left out, so a slightly soft lower edge does not count as an overlap.
    EXPECT_EQ(countIn(menu, 0, 92, kW, 100, yellow), 0);
    EXPECT_GT(countIn(menu, 100, 100, 440, 320, white), 500) << "score and title below the banner";

    // +100: a rewarded video with its countdown.
    const auto before = game().gemTotals();
    clickButton("VideoButton");
    // clickButton has already run one frame; this second one gives the ad screen time to appear.
    frames(1, kDt);
    ASSERT_TRUE(ads::AdScreen::fullScreenAdShowing());
    run(1);
    Texture2D early = picture();
    EXPECT_GT(countIn(early, 0, 300, kW, 600, videoBack), 100000) << "the video covers the screen";
    EXPECT_GT(countIn(early, 0, 600, kW, 700, white), 300) << "the countdown";
    // Serves as the reference for the bar one second later. Comparing two frames avoids fixing the
    // exact width of the bar.
    const int barEarly = countIn(early, 0, 0, kW, kH, accent);
    run(1);
    EXPECT_GT(countIn(picture(), 0, 0, kW, kH, accent), barEarly + 1000) << "the progress bar grows";
    EXPECT_EQ(game().gemTotals(), before) << "nothing before the end";
    // This brings the time since the click to about 4.5 s, well past the end of the 3 s video.
    run(2.5);
    EXPECT_FALSE(ads::AdScreen::fullScreenAdShowing());
    const auto after = game().gemTotals();
    // The test does not know in advance which colour is rewarded, so it finds it by comparing the
    // totals. Requiring exactly one change also guarantees that grown is a valid index below.
    int grown = -1, changed = 0;
    for (int i = 0; i < 5; ++i)
        if (after[i] != before[i]) {
            ++changed;
            grown = i;
        }
    ASSERT_EQ(changed, 1);
    EXPECT_EQ(after[grown], before[grown] + 100);
    EXPECT_EQ(Preferences::getInt(kGemKeys[grown]), after[grown]) << "stored at once";
    const Ref<TextLabel> labels[] = {game().purpleText, game().blueText, game().redText, game().yellowText,
                                     game().greenText};
    // The total is checked in three places: the game's own value, the stored one and the label on
    // screen.
    EXPECT_EQ(labels[grown]->text(), std::to_string(after[grown]));

    // Closed early: nothing.
    clickButton("VideoButton");
    frames(1, kDt);
    ASSERT_TRUE(ads::AdScreen::fullScreenAdShowing());
    run(1);
    auto [cmin, cmax] = ads::AdScreen::closeButton();
    Input::click({(cmin.x + cmax.x) / 2, (cmin.y + cmax.y) / 2});
    // The wait runs to about 5 s after the start, past the point where the full video would have
    // ended, so a reward that still arrived late would be noticed.
    run(4);
    EXPECT_FALSE(ads::AdScreen::fullScreenAdShowing());
    // Compared with the totals after the first reward, which must stay as they are.
    EXPECT_EQ(game().gemTotals(), after);
    EXPECT_EQ(game().gameState, GameState::menu);

    // SCORES: the leaderboard with the best score; Escape closes it and the game does not see the key.
    GameCenterManager::Instance()->ReportScore(GameCenterManager::LEADERBOARD_ID, 37);
    // These frames let the report be answered and stored before the view opens. The sign-in itself
    // was completed long ago, during the first wait.
    frames(2, kDt);
    clickButton("LeaderboardButton");
    frames(1, kDt);
    ASSERT_TRUE(social::Social::leaderboardShowing());
    // Looks only at the rows from 340 to 539. The low blue separates the gold of the score from
    // white text.
    EXPECT_GT(
        countIn(picture(), 0, 340, kW, 540, [](Color c) { return c.r > 0.9f && c.g > 0.75f && c.b < 0.4f; }),
        500)
        << "the best score, in gold";
    Input::tapKey(Key::Escape);
    frames(2, kDt);
    EXPECT_FALSE(social::Social::leaderboardShowing());
    EXPECT_EQ(game().gameState, GameState::menu) << "the back key went to the view only";
    EXPECT_FALSE(SceneObject::find("ExitPanel"));
}
