#pragma once
// The ball: rolls at a constant speed along -x or +z, turns on each tap for a point, and ends the run when
// it has dropped off the path.
#include "app/ManagerBase.h"
#include "engine/core/object.h"

namespace engine {
class RigidBody;
}
class gameScript;

class playerController : public ManagerBase {
    ENGINE_COMPONENT(playerController)
  private:
    engine::Ref<engine::RigidBody> rigidBody;
    bool rollingLeft = true;
    bool fallingDown = false;

  public:
    float speed = 2;

  private:
    engine::Ref<gameScript> gameScriptReference;

  public:
    void start() override;
    void update() override;
    void fixedUpdate() override;

    // A tap of the ball went down in this frame: the space key, or a pointer press that did not land on the
    // UI (a press on a button belongs to the button).
    static bool tapThisFrame();

    bool isRollingLeft() const { return rollingLeft; }
    bool isFallingDown() const { return fallingDown; }
};
