/*
 * Checks that the ObjectCircle component arranges its object's children on a circle in the editor
 * and leaves them alone during play. The fixture builds a root with three children placed off the
 * circle; a test sets the editor flag, runs frames and reads the local transforms back. The flag
 * is shared by the application, so the fixture clears it at the end.
 */
#include "util/ObjectCircle.h"

#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/platform/application.h"
#include "tests/support/test_support.h"

namespace {

using engine::Quaternion;
using engine::Vector3;

class ObjectCircleTest : public testing_support::EngineTest {
  protected:
    ObjectCircleTest() {
        root = engine::SceneObject::create("circle");
        for (int i = 0; i < 3; ++i) {
            engine::SceneObject* c = root->addChild("child" + std::to_string(i));
            // The heights 1, 2 and 3 differ, so a layout that wrote y would be noticed.
            c->transform().setLocalPosition({100, static_cast<float>(i + 1), 100});
        }
        circle = root->addComponent<ObjectCircle>();
    }
    ~ObjectCircleTest() override { engine::Application::setEditor(false); }

    void expectChild(size_t i, float x, float z, float yawDegrees) {
        SCOPED_TRACE(i);
        engine::Transform& t = root->child(i)->transform();
        EXPECT_NEAR(t.localPosition().x, x, 1e-2);
        EXPECT_EQ(t.localPosition().y, static_cast<float>(i + 1));  // the height is left alone
        EXPECT_NEAR(t.localPosition().z, z, 1e-2);
        EXPECT_LT(engine::angleBetween(t.localRotation(), Quaternion::euler(0, yawDegrees, 0)), 0.05f);
    }

    engine::Ref<engine::SceneObject> root;
    ObjectCircle* circle = nullptr;
};

TEST_F(ObjectCircleTest, LaysChildrenOutWhileEditing) {
    engine::Application::setEditor(true);
    frames(1);
    expectChild(0, 10, 0, 0);
    // Child 1 sits at 10 degrees on radius 10: x = 10 cos 10 = 9.85, z = 10 sin 10 = 1.74, with a
    // yaw of -10.
    expectChild(1, 9.85f, 1.74f, -10);
    expectChild(2, 9.40f, 3.42f, -20);

    // Field changes show at once; the start angle moves the places but not the turns.
    circle->Radius = 5;
    circle->StartAngle = 90;
    circle->AngleInterval = 90;
    frames(1);
    expectChild(0, 0, 5, 0);
    // The place uses 90 + 90 = 180 degrees, the yaw only the interval.
    expectChild(1, -5, 0, -90);
    expectChild(2, 0, -5, -180);
}

TEST_F(ObjectCircleTest, LeavesChildrenAloneWhilePlaying) {
    engine::Application::setEditor(false);
    frames(3);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(root->child(i)->transform().localPosition(), Vector3(100, static_cast<float>(i + 1), 100));
        EXPECT_EQ(root->child(i)->transform().localRotation(), Quaternion::identity());
    }
}

}  // namespace
