#pragma once
// ObjectCircle: lays the children of its object out on a circle in the parent's x-z plane while a scene is
// being edited; in a running game the children keep the places the scene gives them.
#include "engine/core/component.h"

class ObjectCircle : public engine::Behaviour {
    ENGINE_COMPONENT(ObjectCircle)
  public:
    float Radius = 10;         // in the parent's local units
    float AngleInterval = 10;  // degrees between consecutive children
    float StartAngle = 0;      // degrees, of the first child

    void update() override;
};
