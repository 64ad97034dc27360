/*
 * Runs after the frame's updates to fit the canvas to the window and to add feedback around the
 * game: panel fades, the pause on lost focus, the tap hint, the score bounce, the new-best notice
 * and the colours of the ball panel. It reads the controller's state and score each frame and
 * compares them with the values kept from the frame before, so events are found as changes. Apart
 * from the lost-focus pause, it leaves the controller's state alone.
 */
#include "scenes/ScreenLayout.h"

#include "engine/core/time.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#include "engine/render/render_system.h"
#include "engine/services/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"
#include "game/gameScript.h"

using namespace engine;

namespace scenes {

namespace {
const Color kGold{0.96f, 0.74f, 0.2f, 1};
const Color kShort{1, 0.45f, 0.4f, 1};
constexpr float kBounceScale = 1.3f;
constexpr float kBounceSeconds = 0.25f;
constexpr float kFadeSeconds = 0.2f;
}  // namespace

// Returns 0 (fit the width) for a window narrower than the reference, otherwise 1 (fit the
// height). Against 540 x 960, a 1080 x 2400 window compares 1036800 with 1296000 and gives 0.
// Multiplying crosswise avoids a division by the height.
float ScreenLayout::fitMatch(int width, int height) {
    return static_cast<float>(width) * kReferenceHeight < static_cast<float>(height) * kReferenceWidth ? 0.0f
                                                                                                       : 1.0f;
}

void ScreenLayout::start() {
    SceneObject* controller = SceneObject::find("GameController");
    // Without a controller game_ stays empty, and lateUpdate() then does no more than fit the
    // canvas.
    game_ = Ref<gameScript>(controller ? controller->getComponent<gameScript>() : nullptr);
    if (newBest) newBest->sceneObject().setActive(false);
    if (tapHint) tapHint->sceneObject().setActive(false);
    fitCanvas();
}

void ScreenLayout::lateUpdate() {
    fitCanvas();
    if (!game_) return;
    showScore();
    pauseWhenUnfocused();
    feel();
    refreshBallPanel();
    // Stored last, because feel() needs the previous frame's values to notice a change. The focus
    // check runs before feel(), so a pause made in this frame is already seen there.
    lastState_ = game_->gameState;
    lastScore_ = game_->currentScore();
}

void ScreenLayout::fitCanvas() {
    if (!canvas_) canvas_ = Ref<Canvas>(sceneObject().getComponent<Canvas>());
    if (!canvas_) return;
    Canvas* canvas = canvas_.get();
    const ScreenSize screen = screenSize();
    if (screen.width > 0 && screen.height > 0)
        canvas->setMatchWidthOrHeight(fitMatch(screen.width, screen.height));
}

void ScreenLayout::showScore() {
    bool panelUp = false;
    // New entries start as not shown, so a panel that is up on the first frame fades in as well.
    shown_.resize(panels.size(), false);
    for (size_t i = 0; i < panels.size(); ++i) {
        const bool up = panels[i] && panels[i]->activeInHierarchy();
        if (up && !shown_[i]) fadeIn(*panels[i]);
        shown_[i] = up;
        panelUp |= up;
    }
    if (hud && hud->activeSelf() == panelUp) hud->setActive(!panelUp);
}

void ScreenLayout::fadeIn(SceneObject& panel) {
    auto* group = panel.getComponent<CanvasGroup>();
    // Has to come before the alpha is cleared: with no tween to raise it again, the panel would
    // stay invisible. In that case it simply appears at once.
    if (!group || !Tweens::initialised()) return;
    group->setAlpha(0);
    TweenOptions options;
    options.ease = Ease::OutQuad;
    options.ignoreTimeScale = true;  // the exit question comes up over a paused run
    options.property = "panelFade";
    Tweens::to(
        Ref<Object>(group), [group] { return group->alpha(); }, [group](float a) { group->setAlpha(a); },
        1.0f, kFadeSeconds, options);
}

void ScreenLayout::pauseWhenUnfocused() {
    const bool focused = Application::isFocused();
    // Another window took the keyboard: a run waits in the exit question, as after the back key.
    if (!focused && focused_ && game_->gameState == GameState::game) {
        Time::setTimeScale(0);
        game_->gameState = GameState::exit;
        game_->exitGame();
    }
    // Kept every frame so that only the moment of losing focus pauses the run. Regaining focus
    // resumes nothing here.
    focused_ = focused;
}

void ScreenLayout::feel() {
    const GameState state = game_->gameState;
    const int32_t score = game_->currentScore();

    // A run begins: remember the best it has to beat.
    if (state == GameState::game && lastState_ != GameState::game && lastState_ != GameState::exit &&
        lastState_ != GameState::reward) {
        // A return from exit or reward continues the same run, so the test above leaves those out
        // and the remembered best stays as it was.
        bestBeforeRun_ = Preferences::getInt("HiScore");
        if (newBest) newBest->sceneObject().setActive(false);
        if (tapHint && !hintDone_) tapHint->sceneObject().setActive(true);
        runSeen_ = true;
    }

    if (state == GameState::game) {
        bool pointerTap = Input::getMouseButtonDown(0) && !UiSystem::pressWasOnUi();
        if ((Input::getKeyDown(Key::Space) || pointerTap) && SceneObject::find("Sphere")) {
            play(clickSound, 0.3f);
            if (!hintDone_) {
                // Once set, the hint is not shown at later runs. If no start of a run has been
                // seen yet, the tap hides the hint but does not use it up.
                hintDone_ = runSeen_;
                if (tapHint) tapHint->sceneObject().setActive(false);
            }
        }
    }

    // Every point bounces the score.
    if (score != lastScore_ && game_->scoreText) {
        Transform& t = game_->scoreText->sceneObject().transform();
        // Only a frame that is drawn shows the bounce; without pictures the label is not laid out anew.
        const RenderSystem* render = RenderSystem::current();
        if (score > lastScore_ && Tweens::initialised() && render && render->drawsPixels()) {
            Ref<Object> target(game_->scoreText.get());
            // The label jumps to 1.3 and eases back to 1; OutBack carries it slightly below 1
            // before it settles.
            t.setLocalScale({kBounceScale, kBounceScale, 1});
            TweenOptions options;
            options.ease = Ease::OutBack;
            options.property = "scoreBounce";
            Tweens::to(
                target, [&t] { return t.localScale().x; },
                [&t](float s) {
                    t.setLocalScale({s, s, 1});
                },
                1.0f, kBounceSeconds, options);
        } else {
            // Also reached when the score falls, as on a reset, so that the label is back at its
            // normal size.
            t.setLocalScale({1, 1, 1});
        }
    }

    // The run ended above the best it started with.
    if (state == GameState::over && lastState_ != GameState::over && score > bestBeforeRun_) {
        // Runs only on the frame the state turns to over. Equalling the best is not enough: with
        // 12 remembered, 12 stays silent and 13 shows the notice.
        if (newBest) newBest->sceneObject().setActive(true);
        play(newBestSound, 0.4f);
    }
}

void ScreenLayout::play(const Ref<AudioClip>& clip, float volume) {
    if (!source || !clip) return;
    // Both sounds share this source, so the volume is set anew for each play.
    source->setVolume(volume);
    source->playOneShot(clip);
}

void ScreenLayout::refreshBallPanel() {
    if (!game_->ballPanel || !game_->ballPanel->activeInHierarchy()) return;
    // ballPanelTotals is indexed by these totals and needs an entry for each of them, though an
    // entry may be empty.
    const auto totals = game_->gemTotals();
    for (size_t i = 0; i < totals.size(); ++i)
        if (ballPanelTotals[i]) ballPanelTotals[i]->setText(gameScript::formatPlain(totals[i]));
    for (const BallLook& b : balls) {
        // A negative gemIndex marks a ball that needs no gems, and testing it first keeps it from
        // being used as an index. A total equal to the cost is enough.
        const bool affordable = b.gemIndex < 0 || totals.at(b.gemIndex) >= b.cost;
        // The test of b.ball keeps an entry without a ball from matching an empty sphere.
        const bool chosen = b.ball && game_->sphere.get() == b.ball.get();
        if (b.background)
            b.background->setColor(chosen ? Color{kGold.r, kGold.g, kGold.b, 0.55f} : Color{1, 1, 1, 0.12f});
        if (b.swatch) {
            // Only the alpha changes, so a ball out of reach is dimmed but keeps its own colour.
            Color c = b.swatch->color();
            c.a = affordable ? 1.0f : 0.3f;
            b.swatch->setColor(c);
        }
        if (b.price) b.price->setColor(affordable ? kGold : kShort);
    }
}

}  // namespace scenes
