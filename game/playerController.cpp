#include "game/playerController.h"

#include "app/SoundManager.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/input.h"
#include "engine/ui/ui_system.h"
#include "game/gameScript.h"

bool playerController::tapThisFrame() {
    // The click on the exit question's NO that resumes a run, say, is no turn of the ball.
    bool pointerTap = engine::Input::getMouseButtonDown(0) && !engine::UiSystem::pressWasOnUi();
    return engine::Input::getKeyDown(engine::Key::Space) || pointerTap;
}

void playerController::start() {
    rigidBody = engine::Ref<engine::RigidBody>(sceneObject().getComponent<engine::RigidBody>());
    rollingLeft = true;
    fallingDown = false;
    engine::SceneObject* controller = engine::SceneObject::find("GameController");
    gameScriptReference =
        engine::Ref<gameScript>(controller ? controller->getComponent<gameScript>() : nullptr);
    if (!gameScriptReference)
        engine::log::warning(
            "playerController: no active GameController with a gameScript; the ball will not move", this);
}

void playerController::update() {
    if (!gameScriptReference || gameScriptReference->gameState != GameState::game) return;
    if (tapThisFrame()) {
        gameScriptReference->addScore(1);
        rollingLeft = !rollingLeft;
    }
    float y = transform().position().y;
    if (y < -10) {
        gameScriptReference->gameOver();
        sceneObject().destroy();
    }
    if (!fallingDown && y < -0.3f) {
        fallingDown = true;
        if (SoundManager* s = soundManagerToPlay("falling")) {
            s->playFallingSound();
            s->PlayGameOverMusic();
        }
    }
}

void playerController::fixedUpdate() {
    if (!gameScriptReference || gameScriptReference->gameState != GameState::game) return;
    // The vertical speed is reset to gravity's at every step instead of growing: the tiles hold the ball,
    // off the path it sinks at a steady rate.
    engine::Vector3 g = engine::Physics::gravity();
    rigidBody->setVelocity(rollingLeft ? engine::Vector3{-speed, g.y, 0} : engine::Vector3{0, g.y, speed});
}
