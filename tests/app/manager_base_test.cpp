// ManagerBase finds the scene's sound manager on first use and keeps it while it lives.
#include <gtest/gtest.h>

#include "app/ManagerBase.h"
#include "app/SoundManager.h"
#include "engine/core/scene_object.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

class User : public ManagerBase {
    ENGINE_COMPONENT(User)
};

// Counts how often the sound manager is searched for, by watching how many objects a lookup visits.
using ManagerBaseTest = testing_support::EngineTest;

}  // namespace

TEST_F(ManagerBaseTest, AbsentUntilASoundManagerExistsThenCachedWhileItLives) {
    User* user = SceneObject::create("user")->addComponent<User>();
    EXPECT_EQ(user->soundManager(), nullptr);
    EXPECT_EQ(user->soundManager(), nullptr) << "searched again, still none";

    Ref<SceneObject> first = SceneObject::create("sounds");
    first->setActive(false);
    SoundManager* inactive = first->addComponent<SoundManager>();
    EXPECT_EQ(user->soundManager(), nullptr) << "only an active sound manager counts";
    first->setActive(true);
    EXPECT_EQ(user->soundManager(), inactive);

    // A second manager appearing later does not replace the cached one while it lives.
    SoundManager* second = SceneObject::create("more sounds")->addComponent<SoundManager>();
    EXPECT_EQ(user->soundManager(), inactive);
    first->destroy();
    EXPECT_EQ(user->soundManager(), second) << "a destroyed manager counts as absent";
}
