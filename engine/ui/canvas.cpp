/*
 * Scales canvases to the screen and keeps track of the active ones. onEnable() and onDisable()
 * maintain a shared registry, from which rootCanvases() picks the outermost canvases in drawing
 * order. rootRect() combines the screen size, the scale factor and a top inset shared by all
 * canvases into the area a canvas lays out in.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/screen.h"
#include "engine/render/overlay.h"

namespace engine {

namespace {
// Canvases in the order they became active and enabled; main thread only.
Registry<Canvas>& registry() {
    static Registry<Canvas> canvases;
    return canvases;
}
}  // namespace

// registered_ is not copied: the copy enters the registry through its own onEnable().
Canvas::Canvas(const Canvas& o)
    : Component(o),
      scaleMode_(o.scaleMode_),
      referenceResolution_(o.referenceResolution_),
      match_(o.match_),
      constantScale_(o.constantScale_),
      sortOrder_(o.sortOrder_) {}

Canvas::~Canvas() {
    if (registered_) registry().remove(this);
}

void Canvas::setReferenceResolution(Vector2 r) {
    // Written as a negated comparison so that NaN is refused too; scaleFactorFor() divides by both
    // sides.
    if (!(r.x > 0) || !(r.y > 0))
        throw std::invalid_argument("reference resolution must be above 0 on both sides");
    referenceResolution_ = r;
}

float Canvas::scaleFactorFor(int w, int h) const {
    if (scaleMode_ == CanvasScaleMode::ConstantPixelSize) return constantScale_;
    if (w <= 0 || h <= 0) return 1;
    const float lw = std::log2(w / referenceResolution_.x);
    const float lh = std::log2(h / referenceResolution_.y);
    // Blends in logarithms, so doubling and halving cancel out. For a reference of 800x600 on a
    // 1600x600 screen, lw is 1 and lh is 0: match 0 gives 2, match 1 gives 1, match 0.5 about
    // 1.41.
    return std::exp2(lw + (lh - lw) * match_);
}

float Canvas::scaleFactor() const {
    const ScreenSize screen = screenSize();
    return scaleFactorFor(screen.width, screen.height);
}

namespace {
float g_topInset = 0;
}  // namespace

void Canvas::setScreenTopInset(float pixels) {
    g_topInset = pixels > 0 ? pixels : 0;
}

float Canvas::screenTopInset() {
    return g_topInset;
}

ResolvedRect Canvas::rootRect() const {
    const ScreenSize screen = screenSize();
    int w = screen.width, h = screen.height;
    // Capped so that at least one row of pixels remains on a screen that has any height.
    const int inset = std::min(static_cast<int>(std::lround(g_topInset)), std::max(h - 1, 0));
    // What the canvas shows on the whole screen shrinks to fit in what the inset leaves.
    float s = scaleFactorFor(w, h);
    // On a height of 1080 an inset of 108 scales by 0.9 and leaves a rect 972 high, starting at
    // the origin.
    if (inset > 0) s *= static_cast<float>(h - inset) / static_cast<float>(h);
    h = std::max(h - inset, 0);
    return {{{0, 0}, {static_cast<float>(std::max(w, 0)), static_cast<float>(h)}}, {s, s}};
}

void Canvas::onEnable() {
    if (registered_) return;
    registry().add(this);
    registered_ = true;
}

void Canvas::onDisable() {
    if (!registered_) return;
    registry().remove(this);
    registered_ = false;
}

std::vector<Canvas*> Canvas::rootCanvases() {
    std::vector<Canvas*> out;
    for (Canvas* c : registry()) {
        if (!c->isActiveAndEnabled()) continue;
        bool nested = false;
        // An outer canvas counts only while enabled; under a disabled one the inner canvas is a
        // root itself.
        for (const SceneObject* o = c->sceneObject().parent(); o && !nested; o = o->parent())
            if (const Canvas* outer = o->getComponent<Canvas>(); outer && outer->enabled()) nested = true;
        if (!nested) out.push_back(c);
    }
    // Stable, so canvases of equal sort order stay in the order they were enabled.
    std::stable_sort(out.begin(), out.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder() < b->sortOrder(); });
    return out;
}

}  // namespace engine
