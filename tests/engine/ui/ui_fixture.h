#pragma once
// A running engine with input, a 540 x 960 screen and a UI system, and builders for small canvases.
#include <memory>
#include <string>

#include "engine/core/scene_object.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_label.h"
#include "engine/ui/ui_system.h"
#include "tests/support/test_support.h"

namespace ui_test {

inline constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class UiTest : public testing_support::EngineTest {
  protected:
    UiTest() {
        engine::Input::install(*engine_);
        engine::Application::setScreen(540, 960, 160);
        ui = engine::UiSystem::install(*engine_);
    }

    // A canvas at the scene's root with the default reference resolution (540 x 960).
    engine::SceneObject& makeCanvas(const std::string& name = "Canvas", int sortOrder = 0) {
        engine::Ref<engine::SceneObject> o = engine::SceneObject::create(name);
        o->addComponent<engine::Canvas>()->setSortOrder(sortOrder);
        return *o;
    }
    // A child that fills its parent (a panel); without an image it takes no pointer.
    engine::SceneObject& addPanel(engine::SceneObject& parent, const std::string& name) {
        engine::SceneObject* o = parent.addChild(name);
        o->addComponent<engine::RectTransform>()->stretch();
        return *o;
    }
    engine::SceneObject& addImage(engine::SceneObject& parent, const std::string& name,
                                  engine::Vector2 center, engine::Vector2 size,
                                  engine::Color color = engine::Color::white()) {
        engine::SceneObject* o = parent.addChild(name);
        o->addComponent<engine::RectTransform>()->place({0, 0}, center, size);
        o->addComponent<engine::Image>()->setColor(color);
        return *o;
    }
    // A button with an image, centred at `center` (canvas units from the bottom-left), with a caption.
    engine::Button& addButton(engine::SceneObject& parent, const std::string& name, engine::Vector2 center,
                              engine::Vector2 size = {200, 80}, const std::string& caption = "") {
        engine::SceneObject& o = addImage(parent, name, center, size);
        auto* b = o.addComponent<engine::Button>();
        if (!caption.empty()) {
            engine::SceneObject* t = o.addChild("scoreText");
            t->addComponent<engine::RectTransform>()->stretch();
            t->addComponent<engine::TextLabel>()->setText(caption);
        }
        return *b;
    }
    // A click (move, down and up) in one frame, as the autoplay gives it.
    void clickAt(engine::Vector2 p) {
        engine::Input::click(p);
        frames(1);
    }

    std::unique_ptr<engine::UiSystem> ui;
};

}  // namespace ui_test
