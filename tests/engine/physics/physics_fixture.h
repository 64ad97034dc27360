#pragma once
// Shared pieces of the physics tests: a running engine stepped one fixed step per frame, and small builders.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "tests/support/test_support.h"

namespace physics_test {

using namespace engine;

inline constexpr double kStep = 0.02;  // one frame = one fixed step

// Records the trigger calls of its object as "enter Other" / "exit Other" lines.
class TriggerLog : public Behaviour {
    ENGINE_COMPONENT(TriggerLog)
  public:
    std::vector<std::string> lines;
    std::vector<Collider*> others;
    void onTriggerEnter(Collider& other) override { record("enter ", other); }
    void onTriggerExit(Collider& other) override { record("exit ", other); }
    int count(const std::string& line) const {
        int n = 0;
        for (auto& l : lines) n += l == line;
        return n;
    }

  private:
    void record(const char* what, Collider& other) {
        lines.push_back(what + other.sceneObject().name());
        others.push_back(&other);
    }
};

// Sets the body's velocity at every fixed step to a horizontal speed plus the gravity's y, as the game's ball
// does.
class Driver : public Behaviour {
    ENGINE_COMPONENT(Driver)
  public:
    Vector3 horizontal;
    bool keepGravityY = true;
    void fixedUpdate() override {
        auto* rb = sceneObject().getComponent<RigidBody>();
        float vy = keepGravityY ? Physics::gravity().y : 0.0f;
        rb->setVelocity({horizontal.x, vy, horizontal.z});
    }
};

class PhysicsTest : public testing_support::EngineTest {
  protected:
    PhysicsTest() { PhysicsWorld::install(*engine_); }
    void steps(int n) { frames(n, kStep); }

    static SceneObject& box(const std::string& name, Vector3 position, Vector3 size = {1, 1, 1},
                            bool trigger = false) {
        Ref<SceneObject> o = SceneObject::create(name);
        o->transform().setPosition(position);
        auto* c = o->addComponent<BoxCollider>();
        c->setSize(size);
        c->setIsTrigger(trigger);
        return *o;
    }
    static SceneObject& sphere(const std::string& name, Vector3 position, float radius = 0.5f,
                               bool trigger = false) {
        Ref<SceneObject> o = SceneObject::create(name);
        o->transform().setPosition(position);
        auto* c = o->addComponent<SphereCollider>();
        c->setRadius(radius);
        c->setIsTrigger(trigger);
        return *o;
    }
    // A dynamic ball: sphere collider plus rigid body.
    static SceneObject& ball(const std::string& name, Vector3 position, float radius = 0.5f,
                             float friction = 0.6f) {
        SceneObject& o = sphere(name, position, radius);
        o.getComponent<SphereCollider>()->setFriction(friction);
        o.addComponent<RigidBody>();
        return o;
    }
};

}  // namespace physics_test
