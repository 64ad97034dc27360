/*
 * Turns anchors, offsets, pivots and local scale into pixel rectangles. resolveRect climbs from an
 * object to the top of its tree, remembers the outermost enabled canvas, and walks back down from
 * that canvas's root rectangle, handing the result of one level to the next through resolveChild.
 * Nothing is cached here, so a call works from the current values of the whole chain.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"

namespace engine {

void RectTransform::place(Vector2 anchor, Vector2 position, Vector2 size, Vector2 pivot) {
    anchorMin_ = anchorMax_ = anchor;
    anchoredPosition_ = position;
    sizeDelta_ = size;
    pivot_ = pivot;
}

// In a 200x100 parent at unit scale 1, insets (10, 20) and (30, 40) give sizeDelta (-40, -60) and
// position (-10, -10), which resolve to (10, 20)-(170, 60).
void RectTransform::stretch(Vector2 insetMin, Vector2 insetMax) {
    anchorMin_ = {0, 0};
    anchorMax_ = {1, 1};
    pivot_ = {0.5f, 0.5f};
    // The offsets of both edges, expressed as a position of the centre and a change of size.
    sizeDelta_ = {-(insetMin.x + insetMax.x), -(insetMin.y + insetMax.y)};
    anchoredPosition_ = {(insetMin.x - insetMax.x) * 0.5f, (insetMin.y - insetMax.y) * 0.5f};
}

ResolvedRect RectTransform::resolve(const ResolvedRect& parent) const {
    const Rect& p = parent.rect;
    const Vector2 u = parent.unitScale;
    const Vector2 amin{p.min.x + anchorMin_.x * p.width(), p.min.y + anchorMin_.y * p.height()};
    const Vector2 amax{p.min.x + anchorMax_.x * p.width(), p.min.y + anchorMax_.y * p.height()};
    // With both anchors at one point their distance is zero and sizeDelta is the whole size; with
    // anchors apart it is growth or shrinkage.
    const Vector2 size{amax.x - amin.x + sizeDelta_.x * u.x, amax.y - amin.y + sizeDelta_.y * u.y};
    const Vector2 at{amin.x + (amax.x - amin.x) * pivot_.x + anchoredPosition_.x * u.x,
                     amin.y + (amax.y - amin.y) * pivot_.y + anchoredPosition_.y * u.y};
    ResolvedRect r;
    r.rect.min = {at.x - size.x * pivot_.x, at.y - size.y * pivot_.y};
    r.rect.max = {r.rect.min.x + size.x, r.rect.min.y + size.y};
    r.unitScale = u;
    return r;
}

ResolvedRect resolveChild(const SceneObject& object, const ResolvedRect& parent) {
    const auto* rt = object.getComponent<RectTransform>();
    ResolvedRect r = rt ? rt->resolve(parent) : parent;
    const Vector3 s = object.transform().localScale();
    if (s.x != 1 || s.y != 1) {
        const Vector2 pv = rt ? rt->pivot() : Vector2{0.5f, 0.5f};
        const Vector2 at{r.rect.min.x + r.rect.width() * pv.x, r.rect.min.y + r.rect.height() * pv.y};
        auto scaled = [&](Vector2 q) {
            return Vector2{at.x + (q.x - at.x) * s.x, at.y + (q.y - at.y) * s.y};
        };
        Vector2 a = scaled(r.rect.min), b = scaled(r.rect.max);
        // A negative scale mirrors; the rectangle stays ordered.
        r.rect.min = {std::fmin(a.x, b.x), std::fmin(a.y, b.y)};
        r.rect.max = {std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
        // Children's offsets and font sizes follow the scale through this, and the absolute value
        // keeps a mirrored parent from flipping them. Scale -2 about the centre turns 10..30 into
        // 0..40 and doubles the unit scale.
        r.unitScale = {r.unitScale.x * std::fabs(s.x), r.unitScale.y * std::fabs(s.y)};
    }
    return r;
}

std::optional<ResolvedRect> resolveRect(const SceneObject& object) {
    // The outermost canvas above the object decides; a canvas inside another is laid out as a child.
    std::vector<const SceneObject*> chain;
    size_t rootIndex = 0;
    bool found = false;
    for (const SceneObject* o = &object; o; o = o->parent()) {
        chain.push_back(o);
        if (const Canvas* c = o->getComponent<Canvas>(); c && c->enabled()) {
            rootIndex = chain.size() - 1;
            found = true;
        }
    }
    if (!found) return std::nullopt;
    ResolvedRect r = chain[rootIndex]->getComponent<Canvas>()->rootRect();
    // Testing before the decrement keeps the unsigned index from wrapping. When the object is
    // itself the root canvas, the loop does not run and the root rectangle is the answer.
    for (size_t i = rootIndex; i-- > 0;) r = resolveChild(*chain[i], r);
    return r;
}

std::optional<Rect> screenRect(const SceneObject& object) {
    if (auto r = resolveRect(object)) return r->rect;
    return std::nullopt;
}

}  // namespace engine
