#include "main/web_page.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/platform/application.h"
#include "engine/platform/web_loader.h"
#include "engine/ui/rect_transform.h"
#include "game/gameScript.h"
#include "game/playerController.h"
#include "util/ToolUtils.h"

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

// A JSON string of the text (UTF-8); control characters are written as \u00xx.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::map<int, std::unique_ptr<engine::WebLoader>>& loads() {
    static std::map<int, std::unique_ptr<engine::WebLoader>> list;
    return list;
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

// The web loader, for the page's script: starts a load of an address (a body limit or time limit of 0:
// the loader's own) and answers its number for switchback_fetched.
extern "C" EMSCRIPTEN_KEEPALIVE int switchback_fetch(const char* url, int maxBytes, double timeoutSeconds) {
    static int next = 0;
    engine::WebLoadOptions options;
    if (maxBytes > 0) options.maxBytes = static_cast<size_t>(maxBytes);
    if (timeoutSeconds > 0) options.timeoutSeconds = timeoutSeconds;
    cli::loads()[++next] = std::make_unique<engine::WebLoader>(url ? url : "", options);
    return next;
}

// {"done":false} while the load runs, then its status, error, size and first bytes; {"known":false} for a
// number that was never given or whose load was disposed.
extern "C" EMSCRIPTEN_KEEPALIVE const char* switchback_fetched(int id) {
    auto it = cli::loads().find(id);
    if (it == cli::loads().end()) return cli::reply().assign("{\"known\":false}").c_str();
    const engine::WebLoader& l = *it->second;
    if (!l.isDone()) return cli::reply().assign("{\"known\":true,\"done\":false}").c_str();
    const auto& b = l.bytes();
    cli::reply() = "{\"known\":true,\"done\":true,\"code\":" + std::to_string(l.responseCode()) +
                   ",\"error\":" + cli::quoted(l.error()) + ",\"bytes\":" + std::to_string(b.size()) +
                   ",\"head\":" +
                   cli::quoted(std::string_view(reinterpret_cast<const char*>(b.data()),
                                                std::min<size_t>(b.size(), 64))) +
                   "}";
    return cli::reply().c_str();
}

// Drops a load, pending or not.
extern "C" EMSCRIPTEN_KEEPALIVE void switchback_fetch_dispose(int id) {
    cli::loads().erase(id);
}

// A file or address read as the framework reads it (waiting on this thread up to its limit):
// {"text":...}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* switchback_read_text(const char* address) {
    return cli::reply()
        .assign("{\"text\":" + cli::quoted(ToolUtils::ReadFileAllText(address ? address : "")) + "}")
        .c_str();
}
