#include "engine/render/overlay_plan.h"

#include <algorithm>

#include "engine/render/texture.h"

namespace engine {

namespace {

struct Box {
    float x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Box boxOf(const OverlayQuad& q) {
    return {q.min.x, q.min.y, q.max.x, q.max.y};
}

bool contains(const Box& outer, const Box& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
}

bool plain(const OverlayQuad& q) {
    return q.texture == nullptr;
}

bool opaquePlain(const OverlayQuad& q) {
    return plain(q) && q.color.a == 1;
}

// Whether an opaque plain quad from `from` on covers all of the box.
bool coveredFrom(const std::vector<OverlayQuad>& quads, size_t from, const Box& box) {
    if (box.empty()) return true;
    for (size_t j = from; j < quads.size(); ++j)
        if (opaquePlain(quads[j]) && contains(boxOf(quads[j]), box)) return true;
    return false;
}

// Whether what of `outer` lies outside `inner` is covered by opaque plain quads from `from` on (one of them
// for each strip left, right, below and above `inner`).
bool restCoveredFrom(const std::vector<OverlayQuad>& quads, size_t from, const Box& outer, const Box& inner) {
    const float midX0 = std::clamp(inner.x0, outer.x0, outer.x1),
                midX1 = std::clamp(inner.x1, outer.x0, outer.x1);
    const Box strips[] = {
        {outer.x0, outer.y0, midX0, outer.y1},
        {midX1, outer.y0, outer.x1, outer.y1},
        {midX0, outer.y0, midX1, std::min(inner.y0, outer.y1)},
        {midX0, std::max(inner.y1, outer.y0), midX1, outer.y1},
    };
    return std::all_of(std::begin(strips), std::end(strips),
                       [&](const Box& s) { return coveredFrom(quads, from, s); });
}

// The blend of the overlay: the colour over what is there, by its alpha (the alpha channel adds up).
Color over(const Color& top, const Color& under) {
    const float a = top.a;
    return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a),
            a + under.a * (1 - a)};
}

// The colour of a layer seen through the fade: its own colour moved towards the fade's by the fade's alpha.
Color faded(const Color& c, const Color& fade) {
    const float a = fade.a;
    return {c.r * (1 - a) + fade.r * a, c.g * (1 - a) + fade.g * a, c.b * (1 - a) + fade.b * a, c.a};
}

bool black(const Color& c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}

}  // namespace

OverlayPlan planOverlay(const std::vector<OverlayQuad>& quads, ScreenSize screen,
                        std::optional<Color> background) {
    OverlayPlan plan;
    plan.background = background;
    std::vector<OverlayQuad>& shown = plan.quads;
    shown.reserve(quads.size());
    for (size_t i = 0; i < quads.size(); ++i)
        if (quads[i].color.a != 0 && !coveredFrom(quads, i + 1, boxOf(quads[i]))) shown.push_back(quads[i]);
    if (!background || background->a != 1) return plan;
    Color& ground = *plan.background;
    const Box whole{0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};

    // Fades, from the top down: a plain translucent quad over all that is under it.
    for (size_t i = shown.size(); i-- > 0;) {
        const OverlayQuad fade = shown[i];
        if (!plain(fade) || fade.color.a >= 1) continue;
        const Box area = boxOf(fade);
        if (!restCoveredFrom(shown, i + 1, whole, area)) continue;
        bool foldable = true;
        for (size_t j = 0; j < i && foldable; ++j) {
            const OverlayQuad& q = shown[j];
            const bool tintAlone =
                plain(q) || q.texture->format() == TextureFormat::Alpha8 || black(fade.color);
            foldable = tintAlone && restCoveredFrom(shown, i + 1, boxOf(q), area);
        }
        if (!foldable) continue;
        for (size_t j = 0; j < i; ++j) shown[j].color = faded(shown[j].color, fade.color);
        ground = faded(ground, fade.color);
        shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // Plain quads at the bottom that cover the screen (or all of it that is not covered later) become part of
    // the colour it is cleared to.
    size_t folded = 0;
    while (folded < shown.size() && plain(shown[folded]) &&
           restCoveredFrom(shown, folded + 1, whole, boxOf(shown[folded]))) {
        ground = over(shown[folded].color, ground);
        ++folded;
    }
    shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(folded));
    return plan;
}

}  // namespace engine
