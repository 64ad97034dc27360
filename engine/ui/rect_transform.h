#pragma once
// RectTransform: the layout of a UI object inside its parent's rectangle.
//
// Screen rectangles are in pixels with the origin at the bottom left, y up (as Input reports the pointer).
// A rectangle is resolved from the canvas down: the anchors pick two points of the parent's rectangle as
// fractions of it ((0, 0) its bottom-left corner, (1, 1) its top-right one); sizeDelta is added to the
// distance between them; the pivot (a fraction of the object's own rectangle) sits at the anchors' pivot
// point moved by anchoredPosition. Offsets are in canvas units, which the canvas scales to pixels.
// A UI object without a RectTransform fills its parent. The object's local scale (x, y) scales its
// rectangle about the pivot, and everything below it with it; the rest of the Transform is not used.
#include <optional>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class SceneObject;
class Canvas;

struct Rect {
    Vector2 min, max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vector2 size() const { return {width(), height()}; }
    Vector2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    // Edges included on the bottom and left, excluded on the top and right, so neighbours never share a
    // pixel.
    bool contains(Vector2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
    bool operator==(const Rect&) const = default;
};

// A resolved rectangle and the pixels per canvas unit that apply inside it.
struct ResolvedRect {
    Rect rect;
    Vector2 unitScale{1, 1};
};

class RectTransform final : public Component {
    ENGINE_COMPONENT(RectTransform)
  public:
    RectTransform() = default;

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void setAnchorMin(Vector2 a) { anchorMin_ = a; }
    void setAnchorMax(Vector2 a) { anchorMax_ = a; }
    void setAnchors(Vector2 min, Vector2 max) {
        anchorMin_ = min;
        anchorMax_ = max;
    }
    void setPivot(Vector2 p) { pivot_ = p; }
    void setAnchoredPosition(Vector2 p) { anchoredPosition_ = p; }
    void setSizeDelta(Vector2 s) { sizeDelta_ = s; }

    // Shorthands for the two common layouts.
    // A box of `size` canvas units whose pivot sits `position` units from the anchor point `anchor`.
    void place(Vector2 anchor, Vector2 position, Vector2 size, Vector2 pivot = {0.5f, 0.5f});
    // Fills the parent, inset by the given margins (left, bottom) and (right, top) in canvas units.
    void stretch(Vector2 insetMin = {}, Vector2 insetMax = {});

    // This object's rectangle inside a parent's resolved rectangle.
    ResolvedRect resolve(const ResolvedRect& parent) const;

  private:
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{};
    Vector2 sizeDelta_{100, 100};
};

// The rectangle of a UI object, resolved through its parents up to the canvas it belongs to.
// Empty when the object is under no canvas.
ResolvedRect resolveChild(const SceneObject& object, const ResolvedRect& parent);
std::optional<ResolvedRect> resolveRect(const SceneObject& object);
std::optional<Rect> screenRect(const SceneObject& object);

}  // namespace engine
