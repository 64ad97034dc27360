// "LoadingScene": the stop between two scenes of a transition that releases the old scene first. It says
// that it is loading, loads the transition's target (which it reads from the running transition) and lets
// the transition's overlay fade out.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "scenes/SceneLayout.h"
#include "scenes/Scenes.h"
#include "util/ToolUtils.h"

namespace scenes {

namespace {

class LoadingSceneLoader final : public engine::Behaviour {
    ENGINE_COMPONENT(LoadingSceneLoader)
  public:
    // The label is drawn for one frame before the target's load is asked for.
    void update() override {
        if (++frames_ < 2) return;
        setFrameHooksPaused(true);
        ToolUtils& tools = ToolUtils::SharedInstance();
        const std::string& target = tools.ShowSceneTarget();
        engine::Engine& engine = engine::Engine::get();
        if (target.empty() || target == kLoadingScene || !engine.hasScene(target)) {
            engine::log::error("LoadingScene: no scene \"" + target + "\" to load");
        } else {
            engine.loadScene(target, engine::LoadSceneMode::Single);
        }
        tools.HideSceneLoading();
    }

  private:
    int frames_ = 0;
};

}  // namespace

void buildLoadingScene(engine::Scene&) {
    Ui ui;
    ui.label(ui.canvas(), "LoadingText", "LOADING...", {0.5f, 0.5f}, {0, 0}, {480, 80}, 44);
    engine::SceneObject::create("LoadingSceneLoader")->addComponent<LoadingSceneLoader>();
}

}  // namespace scenes
