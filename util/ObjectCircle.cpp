#include "util/ObjectCircle.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/platform/application.h"

void ObjectCircle::update() {
    if (!engine::Application::isEditor()) return;
    engine::SceneObject& self = sceneObject();
    for (size_t i = 0; i < self.childCount(); ++i) {
        engine::Transform& child = self.child(i)->transform();
        float step = static_cast<float>(i);
        float a = StartAngle * 0.017453292f + (AngleInterval * 0.017453292f) * step;
        engine::Vector3 local = child.localPosition();
        child.setLocalPosition({std::cos(a) * Radius, local.y, std::sin(a) * Radius});
        // The turn leaves the start angle out, so the first child always faces the parent's forward.
        child.setLocalRotation(engine::Quaternion::euler(0, -(AngleInterval * step), 0));
    }
}
