#pragma once
// The presentation of the game scene's UI, kept apart from the game's rules: it fits the canvas into the
// window, fades panels in as they come up, shows the run's score only while no panel is up, bounces the score
// on each point, shows the "TAP TO TURN" hint on the session's first run until the first tap, clicks on each
// tap, marks a beaten best score on the game-over panel, pauses a run into the exit question when the window
// loses the focus, and keeps the ball panel's gem totals, prices and choice up to date. Sits on the canvas.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text_label.h"
#include "game/GameState.h"

class gameScript;

namespace scenes {

class ScreenLayout : public engine::Behaviour {
    ENGINE_COMPONENT(ScreenLayout)
  public:
    // The full-screen panels; while one is up the run's score is hidden.
    std::vector<engine::Ref<engine::SceneObject>> panels;
    engine::Ref<engine::SceneObject> hud;
    engine::Ref<engine::TextLabel> tapHint;
    engine::Ref<engine::TextLabel> newBest;
    engine::Ref<engine::AudioClip> clickSound, newBestSound;
    // Its own source, so that a click never cuts off the game's effects.
    engine::Ref<engine::AudioSource> source;
    // Per ball button: its background, its swatch and its price label. Chosen and affordable balls are
    // marked; the buttons bought with gems (0 to 4) are in the order of gameScript's gem colours.
    struct BallLook {
        engine::Ref<engine::Image> background, swatch;
        engine::Ref<engine::TextLabel> price;
        int gemIndex = -1;  // into gemTotals(); -1: free
        int32_t cost = 0;
        engine::Ref<engine::SceneObject> ball;  // the template it starts
    };
    std::vector<BallLook> balls;
    // The ball panel's gem totals, in the order of gemTotals() (purple, blue, red, yellow, green).
    std::array<engine::Ref<engine::TextLabel>, 5> ballPanelTotals;

    // Canvas units per reference width and height: the column every panel lays out in.
    static constexpr float kReferenceWidth = 540, kReferenceHeight = 960;
    // The canvas blend that fits the reference column into a w x h window: follow the width on windows
    // narrower than 9:16, the height on wider ones.
    static float fitMatch(int width, int height);

    void start() override;
    void lateUpdate() override;

  private:
    void fitCanvas();
    void showScore();
    void feel();
    void refreshBallPanel();
    void pauseWhenUnfocused();
    // A panel that comes up fades in (through its CanvasGroup).
    void fadeIn(engine::SceneObject& panel);
    void play(const engine::Ref<engine::AudioClip>& clip, float volume);

    engine::Ref<gameScript> game_;
    engine::Ref<engine::Canvas> canvas_;
    GameState lastState_ = GameState::fadeblackout;
    int32_t lastScore_ = 0;
    int32_t bestBeforeRun_ = 0;
    bool hintDone_ = false;
    bool runSeen_ = false;
    bool focused_ = true;
    std::vector<bool> shown_;  // per panel: up in the last frame
};

}  // namespace scenes
