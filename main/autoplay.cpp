#include "main/autoplay.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/platform/input.h"
#include "engine/services/ad_screen.h"
#include "engine/ui/rect_transform.h"

namespace cli {

namespace {
// Panels in the order a person would deal with them, and the button to press on each.
struct PanelAction {
    const char* panel;
    const char* button;
};
constexpr PanelAction kActions[] = {
    {"ExitPanel", "ResumeButton"},   {"GameOverPanel", "RetryButton"}, {"RulesPanel", "RulesBackButton"},
    {"BallPanel", "PlayBallButton"}, {"MenuPanel", "PlayButton"},
};
constexpr double kReactionSeconds = 0.4;
constexpr int kVideoTries = 3;

int cell(float v) {
    return static_cast<int>(std::lround(v));
}
}  // namespace

bool Autoplay::clickButton(const char* name) {
    engine::SceneObject* button = engine::SceneObject::find(name);
    if (!button) return false;
    auto rect = engine::screenRect(*button);
    if (!rect) return false;
    engine::Input::click(rect->center());
    ++clicks_;
    return true;
}

bool Autoplay::isPath(int x, int z) const {
    // Looks down at the cell: a tile (or the start plane, tagged like one) under it means path.
    engine::Ray down({static_cast<float>(x), 50.0f, static_cast<float>(z)}, {0, -1, 0});
    for (const auto& hit : engine::Physics::raycastAll(
             down, engine::Physics::kInfinity, engine::kDefaultRaycastLayers, engine::QueryTriggers::Ignore))
        if (hit.sceneObject() && hit.sceneObject()->compareTag("Tile")) return true;
    return false;
}

void Autoplay::afterFrame() {
    // Like a person, wait for the screen to come up out of black before pressing anything.
    if (engine::SceneObject::find("Fader")) return;
    // A video is playing: let it run out (it closes by itself after its reward).
    if (engine::ads::AdScreen::fullScreenAdShowing()) {
        watchedVideo_ = true;
        panelSince_ = engine::Time::realtimeSinceStartup();
        return;
    }
    engine::SceneObject* ball = engine::SceneObject::find("Sphere");
    // A panel on screen: press its button after a short reaction time.
    for (const PanelAction& a : kActions) {
        engine::SceneObject* panel = engine::SceneObject::find(a.panel);
        if (!panel) continue;
        double now = engine::Time::realtimeSinceStartup();
        if (panel_ != a.panel) {
            panel_ = a.panel;
            panelSince_ = now;
            watchedVideo_ = false;
            videoTries_ = 0;
        }
        // Each time the menu comes up, watch a rewarded video first where ads can show (the first press
        // may only start the video's load, so try a few times).
        const char* button = a.button;
        const bool wantsVideo = panel_ == "MenuPanel" && engine::ads::AdScreen::current() && !watchedVideo_ &&
                                videoTries_ < kVideoTries;
        if (wantsVideo) button = "VideoButton";
        if (now - panelSince_ >= kReactionSeconds && clickButton(button)) {
            panelSince_ = now + 1.0;
            if (wantsVideo) ++videoTries_;
        }
        lastBall_.reset();
        return;
    }
    panel_.clear();
    if (ball) steer();
}

void Autoplay::steer() {
    engine::SceneObject* ball = engine::SceneObject::find("Sphere");
    engine::Vector3 p = ball->transform().position();
    if (p.y < -0.3f) return;  // falling: nothing left to steer
    // Every run starts rolling along -x; each tap of ours turns it.
    if (!lastBall_) {
        rollingLeft_ = true;
        lastTapCell_.reset();
        runStartedAt_ = engine::Time::timeAsDouble();
    }
    if (loseAfter_ > 0 && engine::Time::timeAsDouble() - runStartedAt_ > loseAfter_) {
        lastBall_ = p;
        return;  // stop steering: the ball runs off at the next corner
    }
    float step = lastBall_ ? (p - *lastBall_).length() : 0.0f;
    lastBall_ = p;
    int cx = cell(p.x), cz = cell(p.z);
    if (!isPath(cx, cz)) return;
    if (lastTapCell_ && *lastTapCell_ == std::make_pair(cx, cz)) return;  // one turn per corner
    // Tap on the corner tile once the ball reaches its centre; the tap takes a frame to act, so lead by one
    // frame's travel.
    bool tap = false;
    if (rollingLeft_) {
        if (!isPath(cx - 1, cz) && isPath(cx, cz + 1) && p.x - 1.5f * step <= static_cast<float>(cx))
            tap = true;
    } else {
        if (!isPath(cx, cz + 1) && isPath(cx - 1, cz) && p.z + 1.5f * step >= static_cast<float>(cz))
            tap = true;
    }
    if (tap) {
        engine::Input::tapKey(engine::Key::Space);
        ++taps_;
        rollingLeft_ = !rollingLeft_;
        lastTapCell_ = std::make_pair(cx, cz);
    }
}

}  // namespace cli
