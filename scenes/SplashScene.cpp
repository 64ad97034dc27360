// The splash scene: the application root, and the game's name on screen while the game scene loads.
#include "app/ApplicationScene.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/ui/text_label.h"
#include "scenes/SceneLayout.h"
#include "scenes/Scenes.h"
#include "scenes/ScreenLayout.h"

namespace scenes {

void buildSplashScene(engine::Scene&) {
    preloadBallSceneSounds();
    auto root = engine::SceneObject::create("ApplicationScene");
    root->addComponent<ApplicationScene>();

    Ui ui;
    ui.canvas().addComponent<ScreenLayout>();  // fits the canvas to the window
    engine::SceneObject& splash = ui.panel(ui.canvas(), "SplashPanel", {0.08f, 0.1f, 0.14f, 1});
    ui.label(splash, "SplashTitle", "SWITCHBACK", {0.5f, 0.5f}, {0, 40}, {520, 100}, 72);
    ui.label(splash, "SplashLine", "ONE TAP. ONE PATH.", {0.5f, 0.5f}, {0, -40}, {520, 50}, 30)
        ->setColor({0.96f, 0.74f, 0.2f, 1});
}

}  // namespace scenes
