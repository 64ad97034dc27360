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

    bool isRollingLeft() const { return rollingLeft; }
    bool isFallingDown() const { return fallingDown; }
};
