#pragma once
// The UI system: pointer events to buttons, and the canvases' quads to the renderer's overlay.
//
// Pointer (the engine's Ui phase, before update): the pointer's target is the topmost raycast target under
// it (a graphic that takes the pointer, or a button) among the active objects of the active canvases; the
// press goes to the nearest button at or above that object, if it is clickable, else to nothing. A click
// is a press and a release of the primary pointer over the same button; it fires on the release. A press
// and release in one frame (Input::click, a quick tap) is a click too. A button on a hidden panel (an
// inactive object or ancestor) is no target, and a target above a button shields it.
//
// Drawing (the engine's PreRender phase, after every update, late update and tween of the frame and before
// the renderer draws): each root canvas, in draw order, submits its quads in hierarchy order.
//
// The engine context installs one UiSystem (tests may install their own); canvases draw and buttons click
// only while one is installed. The queries (raycast, buttonAt, isPointerOverUi, drawList) work without one.
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/render/overlay.h"

namespace engine {

class Button;
class SceneObject;

class UiSystem {
  public:
    // Throws std::logic_error when a UI system is installed already.
    static std::unique_ptr<UiSystem> install(Engine& engine);
    static UiSystem* current();
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // The topmost raycast target under a screen point (pixels, origin bottom-left), or nullptr.
    static SceneObject* raycast(Vector2 screenPoint);
    // The button a press at the point would reach, or nullptr.
    static Button* buttonAt(Vector2 screenPoint);
    static bool isOverUi(Vector2 screenPoint) { return raycast(screenPoint) != nullptr; }
    // The pointer is over the UI now.
    static bool isPointerOverUi();
    // This frame's pointer press landed on the UI, as the UI step saw it before any click listener ran. This
    // is the test for a game that leaves presses on buttons to the UI rather than count them as taps: a
    // listener may already have hidden the button's panel by the time the game's update asks.
    static bool pressWasOnUi();

    // The quads of every root canvas in draw order, as the PreRender phase submits them.
    static std::vector<OverlayQuad> drawList();

    // The button pressed and not yet released, if any.
    Button* pressedButton() const;
    // The button the pointer was over at this frame's pointer step, if any.
    Button* hoveredButton() const;
    // Clicks delivered since the install (reports, tests).
    long clickCount() const { return clicks_; }

  private:
    // Gives every button its looks and, with populate, gathers the quads of every canvas.
    static std::vector<OverlayQuad> walk(bool populate);
    explicit UiSystem(Engine& engine);
    void pointerStep();
    void submit();

    Engine* engine_;
    Engine::SystemId pointerSystem_ = 0, drawSystem_ = 0;
    Ref<Button> pressed_, hovered_;
    bool pressOnUi_ = false;
    long clicks_ = 0;
};

}  // namespace engine
