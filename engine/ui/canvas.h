#pragma once
// Canvas: the root of a screen-space UI. Its object's subtree holds the UI objects (plain scene objects with
// a RectTransform and graphics); it covers the whole screen and is drawn over every camera, in hierarchy
// order (parents before children, later siblings on top). Canvases are drawn in sortOrder, then in the order
// they became active. A canvas below another canvas is part of the outer one's tree.
//
// Scaling. With ScaleWithScreenSize (the default) the canvas is laid out in units of a reference resolution
// (540 x 960) and scaled to the screen by one factor for both axes: the width ratio and the height ratio
// blended by matchWidthOrHeight (0: follow the width, 1: follow the height, 0.5: between them), blended in
// log space so that a screen twice as wide and half as high gives 1 at 0.5. With ConstantPixelSize a unit
// is `constantScale` pixels whatever the screen.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/rect_transform.h"

namespace engine {

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize };

class Canvas final : public Component {
    ENGINE_COMPONENT(Canvas)
  public:
    Canvas() = default;
    Canvas(const Canvas& other);
    ~Canvas() override;

    CanvasScaleMode scaleMode() const { return scaleMode_; }
    void setScaleMode(CanvasScaleMode m) { scaleMode_ = m; }
    Vector2 referenceResolution() const { return referenceResolution_; }
    // Throws std::invalid_argument unless both sides are above 0.
    void setReferenceResolution(Vector2 r);
    float matchWidthOrHeight() const { return match_; }
    void setMatchWidthOrHeight(float m) { match_ = clamp01(m); }
    float constantScale() const { return constantScale_; }
    void setConstantScale(float s) { constantScale_ = s > 0 ? s : 1; }
    int sortOrder() const { return sortOrder_; }
    void setSortOrder(int order) { sortOrder_ = order; }

    // Pixels per canvas unit on a screen of this size, and on the current screen.
    float scaleFactorFor(int screenWidth, int screenHeight) const;
    float scaleFactor() const;
    // Pixels at the top of the screen that root canvases leave free, for a strip that the platform draws
    // there (a banner); the canvases scale to what is left. Negative values count as 0.
    static void setScreenTopInset(float pixels);
    static float screenTopInset();
    // The whole screen below the top inset, with this canvas's scale.
    ResolvedRect rootRect() const;

    // The active and enabled canvases that no other canvas contains, in draw order (bottom first).
    static std::vector<Canvas*> rootCanvases();

    void onEnable() override;
    void onDisable() override;

  private:
    CanvasScaleMode scaleMode_ = CanvasScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution_{540, 960};
    float match_ = 0.5f;
    float constantScale_ = 1;
    int sortOrder_ = 0;
    bool registered_ = false;
};

}  // namespace engine
