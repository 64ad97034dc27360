#pragma once
// A soft round shadow on the path under the ball: a flat disc just over the tops of the tiles that follows
// the ball, and fades as soon as the ball drops below the tops (off the path there is nothing to fall on).
#include <memory>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"

namespace scenes {

class BallShadow : public engine::Behaviour {
    ENGINE_COMPONENT(BallShadow)
  public:
    float tileTop = -0.35f;    // height of the tops of the tiles
    float ballCentre = -0.1f;  // height of the ball's centre while it rolls on them
    float opacity = 0.5f;

    // A square of the shadow's texture: dark in the middle, clear at the rim.
    static std::shared_ptr<engine::Texture2D> softDisc(int size = 64);

    void lateUpdate() override;

  private:
    engine::Ref<engine::MeshRenderer> renderer_;
    engine::Ref<engine::SceneObject> ball_;
};

}  // namespace scenes
