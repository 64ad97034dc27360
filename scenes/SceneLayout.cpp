/*
 * Builds UI objects under one canvas, each with its rect set from an anchor, a position and a
 * size. Labels, images and buttons all pass through element(), which asks holder() where the new
 * child belongs, so callers hand over the panel itself and need not know about its column or card.
 * Panels skip that step and go straight under the parent they are given.
 */
#include "scenes/SceneLayout.h"

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "game/gameScript.h"

using namespace engine;

namespace scenes {

namespace {
const Color kButtonColor{0.96f, 0.74f, 0.2f, 1};
const Color kButtonText{0.12f, 0.1f, 0.08f, 1};
constexpr float kColumnWidth = 540;
}  // namespace

Ui::Ui() {
    Ref<SceneObject> c = SceneObject::create("Canvas");
    c->addComponent<Canvas>()->setReferenceResolution({540, 960});
    c->addComponent<RectTransform>()->stretch();
    canvas_ = c.get();
}

// Finds the containers by the names "Column" and "Card", which panel() and card() give them.
// Renaming them in one place only would put new elements directly under the panel, and an element
// of one's own with such a name would be taken for a container.
SceneObject& Ui::holder(SceneObject& parent) {
    SceneObject* column = parent.findChild("Column");
    if (!column) return parent;
    SceneObject* card = column->findChild("Card");
    return card ? *card : *column;
}

SceneObject& Ui::element(SceneObject& parent, const std::string& name, Vector2 anchor, Vector2 position,
                         Vector2 size) {
    SceneObject* o = holder(parent).addChild(name);
    o->addComponent<RectTransform>()->place(anchor, position, size);
    return *o;
}

SceneObject& Ui::panel(SceneObject& parent, const std::string& name, Color background, bool passThrough) {
    SceneObject* o = parent.addChild(name);
    o->addComponent<RectTransform>()->stretch();
    Image* img = o->addComponent<Image>();
    img->setColor(background);
    // Only passThrough decides this; the alpha of the background is not looked at.
    img->setRaycastTarget(!passThrough);
    SceneObject* column = o->addChild("Column");
    auto* rect = column->addComponent<RectTransform>();
    // The anchors meet in x and span the parent in y, so the size delta means a fixed width across
    // and nothing added to the parent's height.
    rect->setAnchors({0.5f, 0}, {0.5f, 1});
    rect->setPivot({0.5f, 0});
    rect->setSizeDelta({kColumnWidth, 0});
    rect->setAnchoredPosition({0, 0});
    return *o;
}

// Call this before adding the panel's elements: those added earlier stay in the column, and only
// later ones go into the card.
SceneObject& Ui::card(SceneObject& panel, Color color, Vector2 size) {
    SceneObject& column = holder(panel);
    SceneObject* o = column.addChild("Card");
    o->addComponent<RectTransform>()->place({0.5f, 0.5f}, {0, 0}, size);
    o->addComponent<Image>()->setColor(color);
    return *o;
}

TextLabel* Ui::label(SceneObject& parent, const std::string& name, const std::string& text, Vector2 anchor,
                     Vector2 position, Vector2 size, float fontSize, bool wrap) {
    SceneObject& o = element(parent, name, anchor, position, size);
    TextLabel* t = o.addComponent<TextLabel>();
    t->setText(text);
    t->setFontSize(fontSize);
    t->setColor({1, 1, 1, 1});
    t->setAlignment(HorizontalAlign::Center, VerticalAlign::Middle);
    t->setWordWrap(wrap);
    // Labels and images do not take the pointer, so a caption or swatch lying over a button leaves
    // the press to the button.
    t->setRaycastTarget(false);
    return t;
}

Image* Ui::image(SceneObject& parent, const std::string& name, Color color, Vector2 anchor, Vector2 position,
                 Vector2 size) {
    Image* img = element(parent, name, anchor, position, size).addComponent<Image>();
    img->setColor(color);
    img->setRaycastTarget(false);
    return img;
}

Button* Ui::button(SceneObject& parent, const std::string& name, const std::string& caption, Vector2 anchor,
                   Vector2 position, Vector2 size, gameScript& target, void (gameScript::*operation)()) {
    SceneObject& o = element(parent, name, anchor, position, size);
    o.addComponent<Image>()->setColor(kButtonColor);
    Button* b = o.addComponent<Button>();
    b->onClick().addPersistentListener(target, operation);
    // The caption's font follows the button's height: a button 80 units high gets a size of 36.
    TextLabel* t = label(o, "Caption", caption, {0.5f, 0.5f}, {0, 0}, size, size.y * 0.45f);
    t->setColor(kButtonText);
    return b;
}

SceneObject& Ui::ballButton(SceneObject& parent, const std::string& name, const std::string& title,
                            Color color, const std::string& price, Vector2 position) {
    // Unlike button(), this wires no listener; the caller adds one to the Button of the returned
    // object.
    SceneObject& o = element(parent, name, {0.5f, 0.5f}, position, {140, 170});
    o.addComponent<Image>()->setColor({1, 1, 1, 0.12f});
    o.addComponent<Button>();
    image(o, "Swatch", color, {0.5f, 1}, {0, -50}, {70, 70});
    label(o, "Name", title, {0.5f, 0}, {0, 62}, {140, 30}, 22);
    label(o, "scoreText", price, {0.5f, 0}, {0, 24}, {140, 34}, 26)->setColor(kButtonColor);
    return o;
}

}  // namespace scenes
