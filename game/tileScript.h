#pragma once
// A path tile (and the start plane): may get a gem when it appears, and sinks and goes once the ball
// has left it.
#include <vector>

#include "app/ManagerBase.h"
#include "engine/core/math.h"
#include "engine/core/scene_object.h"

class tileScript : public ManagerBase {
    ENGINE_COMPONENT(tileScript)
  private:
    engine::Vector3 startMarker;
    engine::Vector3 endMarker;

  public:
    float speed = 3;

  private:
    float journeyLength = 0;

  public:
    std::vector<engine::Ref<engine::SceneObject>> gem;  // the five gem templates
  private:
    bool triggerLeft = false;
    float timer = 0;
    float timerInterval = 0.2f;

  public:
    void awake() override { ++s_alive; }
    void start() override;
    void update() override;
    void onTriggerExit(engine::Collider& other) override;
    void onDestroy() override { --s_alive; }

    bool sinking() const { return triggerLeft; }
    // Tiles (and start planes) in the loaded scenes.
    static long liveCount() { return s_alive; }

  private:
    static inline long s_alive = 0;
};
