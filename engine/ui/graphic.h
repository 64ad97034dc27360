#pragma once
// Graphics of the UI: what a UI object draws inside its rectangle. Image is a flat colour or a texture
// tinted by the colour; TextLabel (text_label.h) draws text. A graphic that is a raycast target takes the
// pointer: a press on it goes to the nearest button at or above its object, or to nothing, and never to a
// graphic below it.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/overlay.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class SceneObject;
class Texture2D;

// The quads of one canvas for this frame, in draw order.
struct DrawList {
    std::vector<OverlayQuad> quads;
    int sortOrder = 0;
    float alpha = 1;  // the product of the groups' alphas around what is being added
    void add(const Rect& r, Color c, const Texture2D* texture = nullptr, Vector2 uvMin = {0, 0},
             Vector2 uvMax = {1, 1});
};

class Graphic : public Component {
  public:
    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }
    bool raycastTarget() const { return raycastTarget_; }
    void setRaycastTarget(bool r) { raycastTarget_ = r; }

    // The multiplier a button's looks put on its target graphic; not part of color().
    Color tint() const { return tint_; }
    void setTint(Color t) { tint_ = t; }
    // color() times tint(), as drawn.
    Color drawColor() const;

    // Adds this graphic's quads for its resolved rectangle.
    virtual void populate(const ResolvedRect& rect, DrawList& out) = 0;

  protected:
    Graphic() = default;
    Graphic(const Graphic&) = default;
    Color color_ = Color::white();
    Color tint_ = Color::white();
    bool raycastTarget_ = true;
};

// Fades a UI object and everything below it together: its alpha multiplies the alpha of every graphic of
// the subtree (nested groups multiply). Pointer handling is not affected.
class CanvasGroup final : public Component {
    ENGINE_COMPONENT(CanvasGroup)
  public:
    CanvasGroup() = default;
    CanvasGroup(const CanvasGroup& other) : Component(other), alpha_(other.alpha_) {}
    ~CanvasGroup() override;
    float alpha() const { return alpha_; }
    void setAlpha(float a) { alpha_ = clamp01(a); }

    // The alpha that the enabled groups on this object put on it (1 without one). Cheap: the UI asks it
    // for every object it draws.
    static float alphaOn(const SceneObject& object);

    void onEnable() override;
    void onDisable() override;

  private:
    float alpha_ = 1;
    bool registered_ = false;
};

class Image final : public Graphic {
    ENGINE_COMPONENT(Image)
  public:
    Image() = default;

    // The texture shown, tinted by the colour; none: a flat colour. Shared, so that it lives while shown.
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    void setTexture(std::shared_ptr<Texture2D> texture) { texture_ = std::move(texture); }
    // The part of the texture shown (texture coordinates, v = 0 at the bottom row).
    void setUvRect(Vector2 uvMin, Vector2 uvMax) {
        uvMin_ = uvMin;
        uvMax_ = uvMax;
    }
    Vector2 uvMin() const { return uvMin_; }
    Vector2 uvMax() const { return uvMax_; }

    void populate(const ResolvedRect& rect, DrawList& out) override;

  private:
    std::shared_ptr<Texture2D> texture_;
    Vector2 uvMin_{0, 0}, uvMax_{1, 1};
};

}  // namespace engine
