/*
 * Turns the ball's touch on a gem into a sound, points, a count for its colour and a sparkle, then
 * switches the gem off. start() looks up the scoring component once and keeps the reference for
 * the trigger handler. Without it a pickup still sounds, sparkles and vanishes, but nothing is
 * scored.
 */
#include "game/gemScript.h"

#include "app/SoundManager.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/render/particle_system.h"
#include "game/gameScript.h"

void gemScript::start() {
    engine::SceneObject* controller = engine::SceneObject::find("GameController");
    gameScriptReference =
        engine::Ref<gameScript>(controller ? controller->getComponent<gameScript>() : nullptr);
    if (!gameScriptReference)
        engine::log::warning(
            "gemScript: no active GameController with a gameScript; this gem's pickup scores nothing", this);
}

void gemScript::onTriggerEnter(engine::Collider& other) {
    if (other.sceneObject().name() != "Sphere") return;
    if (SoundManager* s = soundManagerToPlay("gem")) s->playGemSound();
    if (gameScriptReference) gameScriptReference->addScore(5);
    if (sparkle)
        engine::instantiate(sparkle->sceneObject(), transform().position(), engine::Quaternion::identity());
    // Deactivated, the gem takes no further part; it goes with its tile.
    sceneObject().setActive(false);
    if (!gameScriptReference) return;
    // A Tag outside 1 to 5, such as the default 0, counts for no colour; the 5 points above have
    // been given by then.
    switch (Tag) {
        case 1:
            gameScriptReference->AddPurpleScore(1);
            break;
        case 2:
            gameScriptReference->AddBlueScore(1);
            break;
        case 3:
            gameScriptReference->AddRedScore(1);
            break;
        case 4:
            gameScriptReference->AddYellowScore(1);
            break;
        case 5:
            gameScriptReference->AddGreenScore(1);
            break;
        default:
            break;
    }
}
