#pragma once
// ScreenFade: a full-screen overlay with a camera of its own, drawn over everything else, that fades in
// (becomes opaque) or out (becomes transparent). The overlay is a flat colour or a picture tinted by it,
// scaled to cover the screen and possibly turned by a quarter turn. A timed fade is run by the tweening
// service on game time with an ease-in-out sine curve; at its end OnFadeComplete calls back, after the wait.
#include <functional>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/services/tween.h"

namespace engine {
class Texture2D;
class Material;
class SceneObject;
}  // namespace engine

class ScreenFade : public engine::Behaviour {
    ENGINE_COMPONENT(ScreenFade)
  public:
    enum class FadeMode : int32_t { FadeIn = 0, FadeOut = 1 };
    using OnCompleteDelegate = std::function<void(ScreenFade& fade)>;

    // Path of the fade template in the application's resources, and the name of its overlay child.
    static constexpr const char* TEMPLATE_PATH = "_CameraScreenFade";
    static constexpr const char* OVERLAY_NAME = "_ScreenFade";
    static constexpr engine::Ease FADE_EASE = engine::Ease::InOutSine;

    static ScreenFade* ShowScreenFade(FadeMode mode, engine::Color color, float time,
                                      OnCompleteDelegate onComplete, float cameraDepth = 100);
    static ScreenFade* ShowScreenFade(FadeMode mode, engine::Color color,
                                      std::shared_ptr<engine::Texture2D> texture, float rotationZ, float time,
                                      float waitTime, OnCompleteDelegate onComplete, float cameraDepth = 100);
    // Another fade on this overlay, with its colour, picture and layout; time -1 keeps the length.
    void ShowScreenFade(FadeMode mode, OnCompleteDelegate onComplete = nullptr, float time = -1);
    void Release();

    void start() override;
    void OnFadeComplete();

    engine::Color m_fadeColor = engine::Color::black();
    std::shared_ptr<engine::Texture2D> m_texture;
    float m_rotationZ = 0;
    float m_fadeTime = 0;
    float m_waitTime = 0;
    FadeMode m_fadeMode = FadeMode::FadeIn;
    OnCompleteDelegate m_onComplete;

  private:
    static ScreenFade* CreateScreenFadeObject(float cameraDepth);
    void DoFadeInit();
    void DoFade();
    engine::Routine DelayInvokeCallback();
    engine::Material* overlayMaterial() const;

    engine::TweenId tween_ = 0;
};
