/*
 * Turns UI graphics into overlay quads on a draw list, and keeps a shared list of enabled groups
 * from which an object's fade factor is computed.
 */
#include "engine/ui/graphic.h"

#include <vector>

#include "engine/core/scene_object.h"

namespace engine {

void DrawList::add(const Rect& r, Color c, const Texture2D* texture, Vector2 uvMin, Vector2 uvMax) {
    // Fading comes before the test, so a list alpha of 0 adds no quad.
    c.a *= alpha;
    if (r.width() <= 0 || r.height() <= 0 || c.a <= 0) return;
    OverlayQuad q;
    q.min = r.min;
    q.max = r.max;
    q.color = c;
    q.texture = texture;
    q.uvMin = uvMin;
    q.uvMax = uvMax;
    q.sortOrder = sortOrder;
    quads.push_back(q);
}

namespace {
// The enabled groups; few, so a look through them is cheaper than asking each object for one.
std::vector<const CanvasGroup*>& groups() {
    static std::vector<const CanvasGroup*> all;
    return all;
}
}  // namespace

CanvasGroup::~CanvasGroup() {
    if (registered_) std::erase(groups(), this);
}

void CanvasGroup::onEnable() {
    // Without this a second enable would list the group twice, and alphaOn would apply its alpha
    // twice.
    if (registered_) return;
    groups().push_back(this);
    registered_ = true;
}

void CanvasGroup::onDisable() {
    if (!registered_) return;
    std::erase(groups(), this);
    registered_ = false;
}

// Counts only groups on this very object, not its ancestors: two at 0.5 give 0.25, none gives 1.
float CanvasGroup::alphaOn(const SceneObject& object) {
    float a = 1;
    for (const CanvasGroup* g : groups())
        if (&g->sceneObject() == &object) a *= g->alpha();
    return a;
}

Color Graphic::drawColor() const {
    return {color_.r * tint_.r, color_.g * tint_.g, color_.b * tint_.b, color_.a * tint_.a};
}

void Image::populate(const ResolvedRect& rect, DrawList& out) {
    out.add(rect.rect, drawColor(), texture_.get(), uvMin_, uvMax_);
}

}  // namespace engine
