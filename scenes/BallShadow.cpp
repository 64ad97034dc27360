#include "scenes/BallShadow.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/render/mesh_renderer.h"

namespace scenes {

std::shared_ptr<engine::Texture2D> BallShadow::softDisc(int size) {
    auto t = engine::Texture2D::create(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            float r = std::sqrt(dx * dx + dy * dy);
            float a = std::clamp(1 - r, 0.0f, 1.0f);
            t->setPixel(x, y, {0, 0, 0, a * a * (3 - 2 * a)});
        }
    t->apply();
    return t;
}

void BallShadow::lateUpdate() {
    if (!renderer_)
        renderer_ = engine::Ref<engine::MeshRenderer>(sceneObject().getComponent<engine::MeshRenderer>());
    if (!renderer_) return;
    engine::MeshRenderer* renderer = renderer_.get();
    // Looked up again only once the ball of the last run has gone.
    if (!ball_) ball_ = engine::Ref<engine::SceneObject>(engine::SceneObject::find("Sphere"));
    engine::SceneObject* ball = ball_ ? ball_.get() : nullptr;
    const float drop = ball ? ballCentre - ball->transform().position().y : 1;
    // Full while the ball rolls; gone once it has sunk a tenth of a unit below its rolling height.
    const float k = std::clamp(1 - drop / 0.1f, 0.0f, 1.0f);
    renderer->setEnabled(k > 0);
    if (k <= 0) return;
    engine::Vector3 p = ball->transform().position();
    transform().setPosition({p.x, tileTop + 0.01f, p.z});
    if (engine::Material* m = renderer->sharedMaterial()) m->setColor({1, 1, 1, opacity * k});
}

}  // namespace scenes
