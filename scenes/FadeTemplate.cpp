// The fade template "_CameraScreenFade": an orthographic camera that only clears depth and sees only the
// fade layer, with the overlay quad "_ScreenFade" in front of it, alpha-blended over what the scene drew.
#include "app/ScreenFade.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "scenes/Scenes.h"

namespace scenes {

void registerFadeTemplate() {
    using namespace engine;
    Ref<SceneObject> root = SceneObject::createTemplate(ScreenFade::TEMPLATE_PATH);
    // Far from anything a scene camera looks at: their masks usually take every layer.
    root->transform().setPosition({0, kFadeRigHeight, 0});
    root->setLayer(kFadeLayer);
    auto* camera = root->addComponent<Camera>();
    camera->setOrthographic(true);
    camera->setOrthographicSize(5);  // 10 units high: the 20 x 20 overlay covers screens up to 2:1 wide
    camera->setNearClipPlane(0.01f);
    camera->setFarClipPlane(10);
    camera->setClearFlags(ClearFlags::DepthOnly);
    camera->setCullingMask(static_cast<int32_t>(1u << kFadeLayer));
    camera->setDepth(100);
    root->addComponent<ScreenFade>();

    SceneObject* overlay = root->addChild(ScreenFade::OVERLAY_NAME);
    overlay->setLayer(kFadeLayer);
    overlay->transform().setLocalPosition({0, 0, 1});
    overlay->addComponent<MeshFilter>(Mesh::quad());
    overlay->addComponent<MeshRenderer>(Material::create("transparent", Color::black()));
    Resources::add(ScreenFade::TEMPLATE_PATH, *root);
}

}  // namespace scenes
