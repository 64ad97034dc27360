/*
 * Runs screen fades by animating the alpha of an overlay's material. The static ShowScreenFade
 * calls clone the template and only store the settings; start then lays out the overlay and begins
 * the fade. The member ShowScreenFade goes straight to DoFade and so reuses that layout. A timed
 * fade ends in OnFadeComplete, an instant one goes directly to DelayInvokeCallback, and tween_
 * holds the running fade's id, with 0 for none.
 */
#include "app/ScreenFade.h"

#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/overlay.h"
#include "engine/render/texture.h"

using engine::Color;
using engine::Vector3;

ScreenFade* ScreenFade::ShowScreenFade(FadeMode mode, Color color, float time, OnCompleteDelegate onComplete,
                                       float cameraDepth) {
    return ShowScreenFade(mode, color, nullptr, 0, time, 0, std::move(onComplete), cameraDepth);
}

ScreenFade* ScreenFade::ShowScreenFade(FadeMode mode, Color color, std::shared_ptr<engine::Texture2D> texture,
                                       float rotationZ, float time, float waitTime,
                                       OnCompleteDelegate onComplete, float cameraDepth) {
    // Nothing here starts the fade, so these fields have to be in place before start reads them.
    ScreenFade* fade = CreateScreenFadeObject(cameraDepth);
    fade->m_fadeMode = mode;
    fade->m_fadeColor = color;
    fade->m_texture = std::move(texture);
    fade->m_rotationZ = rotationZ;
    fade->m_fadeTime = time;
    fade->m_waitTime = waitTime;
    fade->m_onComplete = std::move(onComplete);
    return fade;
}

void ScreenFade::ShowScreenFade(FadeMode mode, OnCompleteDelegate onComplete, float time) {
    m_fadeMode = mode;
    // The old callback is replaced even when none is passed. Colour and wait time stay as they
    // were.
    m_onComplete = std::move(onComplete);
    // Only exactly -1 keeps the old length; 0 makes the fade instant.
    if (time != -1) m_fadeTime = time;
    DoFade();
}

// Destroys the whole cloned object, not just this component, so the pointer returned by
// ShowScreenFade must not be used afterwards.
void ScreenFade::Release() {
    engine::destroy(&sceneObject());
}

ScreenFade* ScreenFade::CreateScreenFadeObject(float cameraDepth) {
    auto* tmpl = engine::Resources::load<engine::SceneObject>(TEMPLATE_PATH);
    if (!tmpl)
        throw std::invalid_argument(std::string("ScreenFade: no template \"") + TEMPLATE_PATH +
                                    "\" in the resources");
    engine::Ref<engine::SceneObject> obj = engine::instantiate(*tmpl);
    auto* camera = obj->getComponentInChildren<engine::Camera>(true);
    auto* fade = obj->getComponent<ScreenFade>();
    if (!camera || !fade)
        throw std::invalid_argument(std::string("ScreenFade: the template \"") + TEMPLATE_PATH +
                                    "\" needs a camera and a ScreenFade");
    camera->setDepth(cameraDepth);
    return fade;
}

engine::Material* ScreenFade::overlayMaterial() const {
    engine::SceneObject* overlay = sceneObject().findChild(OVERLAY_NAME);
    auto* renderer = overlay ? overlay->getComponent<engine::MeshRenderer>() : nullptr;
    if (!renderer)
        throw std::logic_error(std::string("ScreenFade: no overlay child \"") + OVERLAY_NAME + "\"");
    return renderer->material();
}

void ScreenFade::start() {
    DoFadeInit();
}

void ScreenFade::DoFadeInit() {
    engine::SceneObject* overlay = sceneObject().findChild(OVERLAY_NAME);
    // Throws when the overlay child is missing, so it must stay ahead of the first use of overlay
    // below.
    engine::Material* material = overlayMaterial();
    engine::Transform& t = overlay->transform();
    if (!m_texture) {
        material->setMainTexture(nullptr);
        t.setLocalScale({20, 20, 1});
    } else {
        material->setMainTexture(m_texture);
        // Only these exact angles swap the sides. Any other angle is measured as if unturned,
        // though the rotation is still applied at the end.
        const bool turned =
            m_rotationZ == 90 || m_rotationZ == -90 || m_rotationZ == 270 || m_rotationZ == -270;
        engine::ScreenSize screen = engine::screenSize();
        const float sw = static_cast<float>(screen.width), sh = static_cast<float>(screen.height);
        const float tw = static_cast<float>(m_texture->width()), th = static_cast<float>(m_texture->height());
        const float a = tw / th;
        float rx, ry, w, h;
        if (!turned) {
            // The larger ratio decides which side fits, so the other overshoots. A 1000x1000
            // picture on a 1920x1080 screen has ratios 1.92 and 1.08: the width fits and the
            // picture becomes 1920x1920.
            rx = sw / tw, ry = sh / th, w = sw, h = sh;
        } else {
            // For a 1000x500 picture turned on a 1920x1080 screen the ratios are 3.84 and 1.08, so
            // the height fits: 3840x1920 before turning, whose height then spans the screen's
            // 1920.
            rx = sw / th, ry = sh / tw, w = sh, h = sw;
        }
        // Turned, the picture's width lies along the screen's height: the side that must fit is the other
        // one, or the picture would not cover the screen.
        const bool fitWidth = turned ? !(rx > ry) : rx > ry;
        float pw, ph;
        if (fitWidth) {
            pw = w, ph = w / a;
        } else {
            pw = a * h, ph = h;
        }
        // Half the overshoot goes on each side, keeping the picture centred: 1920x1920 on
        // 1920x1080 gives dx 0 and dy 420. A turned picture can make these larger, as its size is
        // taken before the turn.
        const float dx = (pw - sw) * 0.5f, dy = (ph - sh) * 0.5f;
        auto* camera = sceneObject().getComponentInChildren<engine::Camera>(true);
        const engine::Transform& root = transform();
        // The corners go from the screen to the world and then into this object's space, because
        // the overlay's scale is local.
        Vector3 p1 = root.inverseTransformPoint(camera->screenToWorldPoint({-dx, -dy, 0}));
        Vector3 p2 = root.inverseTransformPoint(camera->screenToWorldPoint({sw + dx, sh + dy, 0}));
        t.setLocalScale({p2.x - p1.x, p2.y - p1.y, 1});
        t.setLocalRotation(engine::Quaternion::euler({0, 0, m_rotationZ}));
    }
    DoFade();
}

void ScreenFade::DoFade() {
    engine::Material* material = overlayMaterial();
    // A fade still running is stopped first, or two tweens would write the same alpha.
    if (tween_) engine::Tweens::kill(tween_);
    tween_ = 0;
    // The alpha at the end: FadeIn runs from 0 to 1, FadeOut from 1 to 0. The alpha given in
    // m_fadeColor is overwritten either way.
    const float opaque = m_fadeMode == FadeMode::FadeIn ? 1.0f : 0.0f;
    Color c = m_fadeColor;
    if (m_fadeTime > 0) {
        c.a = 1 - opaque;
        material->setColor(c);
        // The overlay's alpha runs to its end value on game time; the material is the renderer's own, so
        // the tween holds on to the fade object and dies with it.
        engine::TweenOptions options;
        options.ease = FADE_EASE;
        options.onComplete = [self = engine::Ref<ScreenFade>(this)] {
            if (self) {
                // Cleared before the callback, which may start another fade and store its id here;
                // clearing afterwards would lose that id.
                self->tween_ = 0;
                self->OnFadeComplete();
            }
        };
        tween_ = engine::Tweens::to(
            engine::Ref<engine::Object>(this), [material] { return material->color().a; },
            [material](float alpha) {
                // The colour is read afresh at each step, so a change to its red, green or blue
                // during the fade is kept.
                Color now = material->color();
                now.a = alpha;
                material->setColor(now);
            },
            opaque, m_fadeTime, std::move(options));
    } else {
        c.a = opaque;
        material->setColor(c);
        startRoutine(DelayInvokeCallback());
    }
}

void ScreenFade::OnFadeComplete() {
    if (!m_onComplete) return;
    if (m_waitTime > 0)
        startRoutine(DelayInvokeCallback());
    else
        m_onComplete(*this);
}

engine::Routine ScreenFade::DelayInvokeCallback() {
    // m_onComplete is read only after the wait, so the callback that runs is the one set at that
    // moment.
    co_await engine::WaitSeconds{m_waitTime};
    if (m_onComplete) {
        // The callback may run another fade on this object, replacing m_onComplete: call a copy.
        OnCompleteDelegate call = m_onComplete;
        call(*this);
    }
}
