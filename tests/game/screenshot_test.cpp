// Screenshots in the game scene: the camera button of the game-over panel and F12 show the watermark with
// the run's score, save one picture into the data folder and bring up the message.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/BaseApplication.h"
#include "app/MessageBoxDialog.h"
#include "engine/platform/input.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"
#include "game/gameScript.h"
#include "game_fixture.h"
#include "scenes/ScreenshotContent.h"
#include "util/ToolUtils.h"

using namespace game_testing;
namespace fs = std::filesystem;

namespace {

int picturesIn(const std::string& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".png";
    return n;
}

class TestRoot final : public BaseApplication {
    ENGINE_COMPONENT(TestRoot)
};

class ScreenshotTest : public GameTest {
  protected:
    // As the game runs after start-up: the application root has made the library object (which goes on
    // after the root's scene is gone), and the message-box dialog is there.
    ScreenshotTest() {
        engine::Ref<engine::SceneObject> root = engine::SceneObject::create("Root");
        root->addComponent<TestRoot>();
        frame();
        engine::destroy(root.get());
        frame();
        dialog = MessageBoxDialog::install();
    }
    MessageBoxDialog* dialog = nullptr;
};

TEST_F(ScreenshotTest, CameraButtonOfTheGameOverPanelSavesAWatermarkedPicture) {
    finishFade();
    startRun();
    waitForGameOver();
    ASSERT_EQ(state(), GameState::over);
    ASSERT_TRUE(shown(scenes::kCameraButtonName));
    ASSERT_TRUE(click(scenes::kCameraButtonName));
    // The watermark is shown for its moment, with the run's score.
    EXPECT_TRUE(shown(scenes::kWatermarkName));
    engine::SceneObject* score = object("Score");
    ASSERT_NE(score, nullptr);
    auto* text = score->getComponent<engine::MeshRenderer>()->sharedMaterial()->mainTexture();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->name(), "Text: SCORE " + std::to_string(game().currentScore()));
    EXPECT_EQ(picturesIn(dataDir), 0);
    runFor(0.3);
    EXPECT_FALSE(shown(scenes::kWatermarkName));
    EXPECT_EQ(picturesIn(dataDir), 1);
    ASSERT_TRUE(dialog->isOpen());
    EXPECT_EQ(dialog->title(), "Success!");
    EXPECT_EQ(dialog->message(), "The picture that created has been added into your Photos Album!");
    // OK closes it; the game is still over, waiting for a retry.
    ASSERT_TRUE(click("OkButton"));
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(state(), GameState::over);
}

TEST_F(ScreenshotTest, F12TakesOnePictureAtATimeAndEscapeClosesTheMessageOnly) {
    finishFade();
    engine::Input::tapKey(engine::Key::F12);
    frame();
    engine::Input::tapKey(engine::Key::F12);  // while the watermark is shown: ignored
    frame();
    runFor(0.3);
    EXPECT_EQ(picturesIn(dataDir), 1);
    EXPECT_EQ(dialog->pending(), 1);
    pressEscape();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_FALSE(shown("ExitPanel")) << "the dialog took the back key";
    EXPECT_EQ(state(), GameState::menu);
    // And again, later: a second picture, not the first overwritten.
    engine::Input::tapKey(engine::Key::F12);
    frame();
    runFor(0.3);
    EXPECT_EQ(picturesIn(dataDir), 2);
}

}  // namespace
