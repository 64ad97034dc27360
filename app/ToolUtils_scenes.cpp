// ToolUtils: scene transitions behind a screen fade. They live with the application shell because they
// stand on its ScreenFade.
#include "app/ScreenFade.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/render/texture.h"
#include "util/ToolUtils.h"

// Changes scenes behind a full-screen fade. The static ShowScene overloads fill in defaults and
// forward to _ShowScene on one shared instance, which stores the request and starts the fade-in.
// When that completes, OnScreenFadeInComplete loads a scene, and HideSceneLoading starts the
// fade-out, whose completion clears m_fade. m_fade thus marks a transition in progress from the
// first step to the last.
ToolUtils* ToolUtils::s_instance = nullptr;

ToolUtils& ToolUtils::SharedInstance() {
    if (!s_instance) s_instance = new ToolUtils();  // lives for the process, as the rest of the static state
    return *s_instance;
}

void ToolUtils::ShowScene(const std::string& sceneName, float time, float waitTime, bool releaseScene) {
    SharedInstance()._ShowScene(sceneName, time, waitTime, Color{0, 0, 0, 1}, nullptr, 0, false,
                                releaseScene);
}

void ToolUtils::ShowScene(const std::string& sceneName, Color loadingColor, float time, float waitTime,
                          bool releaseScene) {
    SharedInstance()._ShowScene(sceneName, time, waitTime, loadingColor, nullptr, 0, false, releaseScene);
}

void ToolUtils::ShowScene(const std::string& sceneName, std::shared_ptr<engine::Texture2D> loadingTexture,
                          float time, float waitTime, bool releaseScene) {
    SharedInstance()._ShowScene(sceneName, time, waitTime, Color{1, 1, 1, 1}, std::move(loadingTexture), 0,
                                false, releaseScene);
}

void ToolUtils::ShowScene(const std::string& sceneName, const std::string& loadingTexture, float time,
                          float waitTime, bool releaseScene) {
    auto picture = engine::Resources::loadShared<engine::Texture2D>(loadingTexture);
    // A picture that fails to load cancels the whole request: no fade starts and the current scene
    // stays.
    if (!picture) return;
    SharedInstance()._ShowScene(sceneName, time, waitTime, Color{1, 1, 1, 1}, std::move(picture), 0, false,
                                releaseScene);
}

// Exposes rotationZ and additive, which the overloads above fix at 0 and false.
void ToolUtils::ShowScene(const std::string& sceneName, float time, float waitTime, Color loadingColor,
                          std::shared_ptr<engine::Texture2D> loadingTexture, float rotationZ, bool additive,
                          bool releaseScene) {
    SharedInstance()._ShowScene(sceneName, time, waitTime, loadingColor, std::move(loadingTexture), rotationZ,
                                additive, releaseScene);
}

void ToolUtils::_ShowScene(const std::string& sceneName, float time, float waitTime, Color color,
                           std::shared_ptr<engine::Texture2D> texture, float rotationZ, bool additive,
                           bool releaseScene) {
    // A request made during a transition is dropped, not queued, and the caller gets no sign of
    // it.
    if (m_fade) return;  // one transition at a time
    // Kept in members because the scene is loaded later, from the fade's callback, which receives
    // only the fade.
    m_showSceneName = sceneName;
    m_showSceneAdditive = additive;
    m_showSceneReleaseSceneFirst = releaseScene;
    // The fade-in gets half of time, so a time of 1 gives it 0.5; waitTime is passed on unscaled.
    ScreenFade* fade = ScreenFade::ShowScreenFade(
        ScreenFade::FadeMode::FadeIn, color, std::move(texture), rotationZ, time * 0.5f, waitTime,
        [this](ScreenFade& f) { OnScreenFadeInComplete(f); }, 100);
    m_fade = engine::Ref<ScreenFade>(fade);
    // A Single load replaces the current scene, and the overlay has to outlive it to cover the
    // change and then fade out.
    engine::dontDestroyOnLoad(fade->sceneObject());
}

void ToolUtils::OnScreenFadeInComplete(ScreenFade& fade) {
    engine::Engine& engine = engine::Engine::get();
    // Additive is tested first, so releaseScene has no effect when both are set.
    if (m_showSceneAdditive) {
        engine.loadScene(m_showSceneName, engine::LoadSceneMode::Additive);
        HideSceneLoading(&fade);
    } else if (m_showSceneReleaseSceneFirst) {
        // The overlay stays opaque over the loading scene until its content calls HideSceneLoading().
        engine.loadScene("LoadingScene", engine::LoadSceneMode::Single);
    } else {
        engine.loadScene(m_showSceneName, engine::LoadSceneMode::Single);
        HideSceneLoading(&fade);
    }
}

void ToolUtils::HideSceneLoading(ScreenFade* fade) {
    engine::Ref<ScreenFade> use(fade);
    // A null argument means the transition in progress, so a caller without the fade at hand can
    // still end it; with none running, the call does nothing.
    if (!use && m_fade) use = m_fade;
    if (!use) return;
    use->ShowScreenFade(ScreenFade::FadeMode::FadeOut, [this](ScreenFade& f) { OnScreenFadeOutComplete(f); });
}

void ToolUtils::OnScreenFadeOutComplete(ScreenFade& fade) {
    fade.Release();
    // Lets _ShowScene accept the next request.
    m_fade.reset();
}
