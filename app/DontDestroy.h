#pragma once
// Keeps its scene object alive across scene loads.
#include "engine/core/component.h"
#include "engine/core/scene_object.h"

class DontDestroy : public engine::Behaviour {
    ENGINE_COMPONENT(DontDestroy)
  public:
    void awake() override { engine::dontDestroyOnLoad(sceneObject()); }
};
