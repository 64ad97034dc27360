/*
 * Draws debug lines as temporary scene objects, each a thin cube stretched between two points and
 * destroyed after its time. One state shared by all callers holds the switch, the cube mesh and
 * references to the lines. drawLine() does nothing until setEnabled(true) has been called.
 * References to destroyed lines are cleared out whenever a line is added or the lines are counted.
 */
#include "engine/render/debug_lines.h"

#include <cmath>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"

namespace engine {

namespace {

struct State {
    bool enabled = false;
    std::vector<Ref<SceneObject>> lines;
    std::shared_ptr<Mesh> bar;
};

State& state() {
    static State s;
    return s;
}

// The turn that takes +z to the unit direction d.
Quaternion towards(Vector3 d) {
    const Vector3 z{0, 0, 1};
    const float c = dot(z, d);
    // Close to parallel the cross product is almost zero and gives no usable axis. For the
    // opposite direction a half turn about y, which is perpendicular to z, does the job.
    if (c > 0.99999f) return Quaternion::identity();
    if (c < -0.99999f) return Quaternion::angleAxis(180, {0, 1, 0});
    const float degrees = std::acos(c) * 57.29578f;
    return Quaternion::angleAxis(degrees, cross(z, d).normalized());
}

}  // namespace

void DebugLines::setEnabled(bool enabled) {
    state().enabled = enabled;
}

bool DebugLines::enabled() {
    return state().enabled;
}

void DebugLines::drawLine(Vector3 from, Vector3 to, Color color, float seconds) {
    State& s = state();
    if (!s.enabled) return;
    const Vector3 d = to - from;
    const float length = d.length();
    if (length <= 0) return;
    if (!s.bar) s.bar = Mesh::cube();
    // A unit cube stretched along the line: one shared mesh, an unlit material of the line's colour.
    Ref<SceneObject> line = SceneObject::create(kObjectName);
    // The cube is placed by its middle: a line from (0, 0, 0) to (0, 0, 4) sits at (0, 0, 2) with
    // a z scale of 4.
    line->transform().setPosition(from + d * 0.5f);
    line->transform().setRotation(towards(d * (1 / length)));
    line->transform().setLocalScale({kWidth, kWidth, length});
    line->addComponent<MeshFilter>(s.bar);
    line->addComponent<MeshRenderer>(Material::create("unlit", color));
    destroy(line.get(), seconds > 0 ? seconds : 0.0001f);
    std::erase_if(s.lines, [](const Ref<SceneObject>& r) { return !r; });
    s.lines.push_back(std::move(line));
}

int DebugLines::count() {
    State& s = state();
    std::erase_if(s.lines, [](const Ref<SceneObject>& r) { return !r; });
    return static_cast<int>(s.lines.size());
}

}  // namespace engine
