/*
 * Collects overlay quads in one process-wide queue, made on first use: submit() appends,
 * drawOrder() sorts a copy, and the queue itself keeps its submission order until clear() empties
 * it.
 */
#include "engine/render/overlay.h"

#include <algorithm>

namespace engine {

namespace {
std::vector<OverlayQuad>& queue() {
    static std::vector<OverlayQuad> q;
    return q;
}
}  // namespace

void Overlay::submit(const OverlayQuad& quad) {
    queue().push_back(quad);
}
const std::vector<OverlayQuad>& Overlay::pending() {
    return queue();
}
void Overlay::clear() {
    queue().clear();
}

std::vector<OverlayQuad> Overlay::drawOrder() {
    std::vector<OverlayQuad> out = queue();
    std::stable_sort(out.begin(), out.end(),
                     [](const OverlayQuad& a, const OverlayQuad& b) { return a.sortOrder < b.sortOrder; });
    return out;
}

}  // namespace engine
