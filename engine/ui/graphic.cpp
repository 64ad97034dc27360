#include "engine/ui/graphic.h"

namespace engine {

void DrawList::add(const Rect& r, Color c, const Texture2D* texture, Vector2 uvMin, Vector2 uvMax) {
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

Color Graphic::drawColor() const {
    return {color_.r * tint_.r, color_.g * tint_.g, color_.b * tint_.b, color_.a * tint_.a};
}

void Image::populate(const ResolvedRect& rect, DrawList& out) {
    out.add(rect.rect, drawColor(), texture_.get(), uvMin_, uvMax_);
}

}  // namespace engine
