#pragma once
// Small helpers that build the UI of a scene: a canvas, full-screen panels, labels, images and buttons
// placed in canvas units from an anchor. The canvas fits a 540 x 960 column into any window (ScreenLayout
// keeps it so); a panel's backdrop covers the whole window and its elements go into the panel's column,
// which is 540 units wide and as high as the window (below a banner, which the canvas leaves free).
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text_label.h"

class gameScript;

namespace scenes {

class Ui {
  public:
    Ui();
    engine::SceneObject& canvas() { return *canvas_; }

    // A panel that fills its parent, with a background colour. A clear panel lets the pointer through.
    // Elements added to the panel go into its column.
    engine::SceneObject& panel(engine::SceneObject& parent, const std::string& name, engine::Color background,
                               bool passThrough = false);
    // A box of the given colour in the middle of a panel, which then holds the panel's elements (a question
    // over a dimmed screen).
    engine::SceneObject& card(engine::SceneObject& panel, engine::Color color, engine::Vector2 size);
    engine::TextLabel* label(engine::SceneObject& parent, const std::string& name, const std::string& text,
                             engine::Vector2 anchor, engine::Vector2 position, engine::Vector2 size,
                             float fontSize, bool wrap = false);
    engine::Image* image(engine::SceneObject& parent, const std::string& name, engine::Color color,
                         engine::Vector2 anchor, engine::Vector2 position, engine::Vector2 size);
    // A button with a caption that calls an operation of the controller (a listener wired in the scene).
    engine::Button* button(engine::SceneObject& parent, const std::string& name, const std::string& caption,
                           engine::Vector2 anchor, engine::Vector2 position, engine::Vector2 size,
                           gameScript& target, void (gameScript::*operation)());
    // A ball button: a swatch of the ball's colour, its name, and its price in a child named "scoreText".
    engine::SceneObject& ballButton(engine::SceneObject& parent, const std::string& name,
                                    const std::string& title, engine::Color color, const std::string& price,
                                    engine::Vector2 position);

    // The object that holds the elements of a panel: its card, its column, or the object itself.
    static engine::SceneObject& holder(engine::SceneObject& parent);

  private:
    engine::SceneObject& element(engine::SceneObject& parent, const std::string& name, engine::Vector2 anchor,
                                 engine::Vector2 position, engine::Vector2 size);
    engine::SceneObject* canvas_ = nullptr;
};

}  // namespace scenes
