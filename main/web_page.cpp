#include "main/web_page.h"

#include <emscripten/emscripten.h>

#include <cstdio>

#include "engine/core/scene_object.h"
#include "engine/platform/application.h"
#include "engine/ui/rect_transform.h"
#include "game/gameScript.h"
#include "game/playerController.h"

namespace cli {

namespace {

std::function<std::string()>& reportSource() {
    static std::function<std::string()> source;
    return source;
}

std::string& reply() {
    static std::string text;
    return text;
}

}  // namespace

void publishReport(std::function<std::string()> report) {
    reportSource() = std::move(report);
}

}  // namespace cli

// Called by the page (Module.ccall); the text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* switchback_report() {
    cli::reply() = cli::reportSource() ? cli::reportSource()() : "{}";
    return cli::reply().c_str();
}

// The game scene's state, score and ball: {"scene":false} before the game scene is up.
extern "C" EMSCRIPTEN_KEEPALIVE const char* switchback_state() {
    engine::SceneObject* controller = engine::SceneObject::find("GameController");
    gameScript* gs = controller ? controller->getComponent<gameScript>() : nullptr;
    if (!gs) return cli::reply().assign("{\"scene\":false}").c_str();
    engine::SceneObject* ball = engine::SceneObject::find("Sphere");
    playerController* player = engine::findObjectOfType<playerController>();
    engine::Vector3 p = ball ? ball->transform().position() : engine::Vector3{};
    char text[320];
    std::snprintf(text, sizeof text,
                  "{\"scene\":true,\"state\":%d,\"score\":%d,\"ball\":%s,\"x\":%.4f,\"y\":%.4f,\"z\":%.4f,"
                  "\"rollingLeft\":%s,\"falling\":%s}",
                  static_cast<int>(gs->gameState), static_cast<int>(gs->currentScore()),
                  ball ? "true" : "false", p.x, p.y, p.z,
                  player && player->isRollingLeft() ? "true" : "false",
                  player && player->isFallingDown() ? "true" : "false");
    return cli::reply().assign(text).c_str();
}

// The centre of a named object on the screen (a button), in pixels of the canvas from its top left:
// {"found":false} when it is not up.
extern "C" EMSCRIPTEN_KEEPALIVE const char* switchback_button(const char* name) {
    engine::SceneObject* o = name ? engine::SceneObject::find(name) : nullptr;
    auto rect = o ? engine::screenRect(*o) : std::nullopt;
    if (!rect) return cli::reply().assign("{\"found\":false}").c_str();
    engine::Vector2 c = rect->center();
    char text[96];
    std::snprintf(text, sizeof text, "{\"found\":true,\"x\":%.1f,\"y\":%.1f}", c.x,
                  engine::Application::screenHeight() - c.y);
    return cli::reply().assign(text).c_str();
}
