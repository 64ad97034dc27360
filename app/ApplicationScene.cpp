/*
 * Shows the banner and starts the splash delay, after which callByName runs the load of the game
 * scene.
 */
#include "app/ApplicationScene.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "util/ToolUtils.h"

void ApplicationScene::OnApplicationStart() {
    invoke("LoadFirstScene", SPLASH_WAIT_TIME);
    ToolUtils::ShowBanner();
}

void ApplicationScene::LoadFirstScene() {
    // Single mode replaces the splash scene and this root with it; the ad service lives on in the
    // library object.
    engine::Engine::get().loadScene("Ball", engine::LoadSceneMode::Single);
}

void ApplicationScene::SaveImageToPhotosAlbumCallBack(const std::string& msg) {
    engine::log::info(" -- msg: " + msg);
}

bool ApplicationScene::callByName(std::string_view name, const std::optional<std::string>& arg) {
    if (name == "LoadFirstScene") {
        LoadFirstScene();
        return true;
    }
    if (name == "SaveImageToPhotosAlbumCallBack") {
        // A message without an argument is logged as an empty text.
        SaveImageToPhotosAlbumCallBack(arg.value_or(""));
        return true;
    }
    return BaseApplication::callByName(name, arg);
}
