#include "scenes/ScreenshotContent.h"

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_texture.h"
#include "game/gameScreenshot.h"
#include "game/gameScript.h"

using namespace engine;

namespace scenes {

namespace {

constexpr float kDistance = 2;            // in front of the camera, well inside its near and far planes
constexpr float kTitleHeight = 0.8f;      // world units; the camera shows 11 units of height
constexpr float kBottom = -5.5f + 0.35f;  // the view's lower edge, with a margin

// A camera-facing quad with a text texture, its height in world units and its width by the text's.
MeshRenderer* textLine(SceneObject& parent, const std::string& name, const std::string& text, float height,
                       float y) {
    SceneObject* line = parent.addChild(name);
    line->addComponent<MeshFilter>(Mesh::quad());
    auto* r = line->addComponent<MeshRenderer>(Material::create("transparent", Color::white()));
    float width = height;
    if (auto t = renderTextTexture(text, 64, Color::white())) {
        r->material()->setMainTexture(t);
        width = height * static_cast<float>(t->width()) / static_cast<float>(t->height());
    }
    line->transform().setLocalPosition({0, y, kDistance});
    line->transform().setLocalScale({width, height, 1});
    return r;
}

Image* rect(SceneObject& parent, const std::string& name, Color color, Vector2 position, Vector2 size) {
    SceneObject* o = parent.addChild(name);
    o->addComponent<RectTransform>()->place({0.5f, 0.5f}, position, size);
    Image* img = o->addComponent<Image>();
    img->setColor(color);
    img->setRaycastTarget(false);
    return img;
}

}  // namespace

void addScreenshotContent(SceneObject& mainCamera, SceneObject& gameOverPanel, gameScript& game) {
    SceneObject* controller = &game.sceneObject();
    auto* shot = controller->addComponent<gameScreenshot>();
    shot->game = Ref<gameScript>(&game);

    // The watermark: the game's name over the run's score, at the bottom of the view.
    SceneObject* mark = mainCamera.addChild(kWatermarkName);
    const float scoreY = kBottom + gameScreenshot::SCORE_LINE_HEIGHT * 0.5f;
    textLine(*mark, "Title", "SWITCHBACK", kTitleHeight,
             scoreY + gameScreenshot::SCORE_LINE_HEIGHT * 0.5f + kTitleHeight * 0.5f);
    shot->scoreLine =
        Ref<MeshRenderer>(textLine(*mark, "Score", "SCORE 0", gameScreenshot::SCORE_LINE_HEIGHT, scoreY));
    mark->setActive(false);
    shot->watermark = Ref<SceneObject>(mark);

    // The camera button: a small picture of a camera in the panel's top right corner.
    SceneObject* button = gameOverPanel.addChild(kCameraButtonName);
    button->addComponent<RectTransform>()->place({1, 1}, {-64, -64}, {84, 68});
    button->addComponent<Image>()->setColor({0.96f, 0.74f, 0.2f, 1});
    button->addComponent<Button>()->onClick().addPersistentListener(*shot, &gameScreenshot::TakeScreenshot);
    rect(*button, "Body", {0.12f, 0.1f, 0.08f, 1}, {0, -4}, {56, 36});
    rect(*button, "Top", {0.12f, 0.1f, 0.08f, 1}, {-10, 17}, {20, 8});
    rect(*button, "Lens", {0.96f, 0.74f, 0.2f, 1}, {0, -4}, {22, 22});
    rect(*button, "Glass", {0.3f, 0.5f, 0.7f, 1}, {0, -4}, {12, 12});
}

}  // namespace scenes
