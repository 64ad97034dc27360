// Application services: language names, folders, reachability.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "tests/support/test_support.h"

using namespace engine;

// The cases fix three rules: what follows a dot or an at sign does not change the answer, "C",
// "POSIX" and an empty name count as English, and a well-formed name with no known language gives
// "Unknown" rather than English. A bare "zh" goes to the simplified script.
TEST(ApplicationTest, LanguageComesFromTheLocaleName) {
    struct Case {
        const char* locale;
        const char* language;
    } cases[] = {{"zh_CN.UTF-8", "ChineseSimplified"},
                 {"zh_TW.UTF-8", "ChineseTraditional"},
                 {"zh", "ChineseSimplified"},
                 {"en_US.UTF-8", "English"},
                 {"C", "English"},
                 {"C.UTF-8", "English"},
                 {"POSIX", "English"},
                 {"de_DE@euro", "German"},
                 {"pt_BR", "Portuguese"},
                 {"xx_YY", "Unknown"},
                 {"", "English"}};
    for (auto& c : cases) EXPECT_EQ(Application::languageFromLocale(c.locale), c.language) << c.locale;
    // LC_ALL overrides the other locale variables, so the answer does not depend on the settings
    // of the machine. It is unset again because the environment is shared by the whole test
    // process.
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(Application::systemLanguage(), "Japanese");
    unsetenv("LC_ALL");
}

TEST(ApplicationTest, FoldersAreMadeAndOfflineForcesNotReachable) {
    // Two levels are missing here, so configure has to make the parent folder as well.
    std::string dir = testing_support::makeTempDir() + "/data/nested";
    Application::configure({dir, "/opt/assets/", true});
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    // The stored path is the canonical one, so a temporary folder reached through a symbolic link
    // still compares equal.
    EXPECT_EQ(Application::persistentDataPath(), std::filesystem::canonical(dir).string());
    EXPECT_EQ(Application::dataPath(), "/opt/assets");
    EXPECT_EQ(Application::streamingAssetsPath(), "/opt/assets/StreamingAssets");
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
    Application::setOffline(false);
    // Without --offline the answer depends on the machine's interfaces; it must at least be one of the two.
    auto r = Application::internetReachability();
    EXPECT_TRUE(r == NetworkReachability::NotReachable ||
                r == NetworkReachability::ReachableViaLocalAreaNetwork);
    // Not even root can create folders in /proc, so this failure does not depend on who runs the
    // test.
    EXPECT_THROW(Application::configure({"/proc/no-such/place", "", false}), std::runtime_error);
}

class InputTest : public testing_support::EngineTest {
  protected:
    InputTest() { Input::install(*engine_); }
};

TEST_F(InputTest, EdgesLastOneFrameAndInjectedEventsArriveNextFrame) {
    Input::pressKey(Key::Space);
    EXPECT_FALSE(Input::getKeyDown(Key::Space));
    frames(1);
    EXPECT_TRUE(Input::getKeyDown(Key::Space));
    EXPECT_TRUE(Input::getKey(Key::Space));
    EXPECT_TRUE(Input::tapDown());
    frames(1);
    // One frame later the edge is gone while the held state stays until the release.
    EXPECT_FALSE(Input::getKeyDown(Key::Space));
    EXPECT_TRUE(Input::getKey(Key::Space));
    Input::releaseKey(Key::Space);
    frames(1);
    EXPECT_TRUE(Input::getKeyUp(Key::Space));
    // A click within one frame still counts as a press at that place.
    Input::click({100, 200});
    frames(1);
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    EXPECT_TRUE(Input::getMouseButtonUp(0));
    EXPECT_FALSE(Input::getMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), (Vector2{100, 200}));
    Input::tapKey(Key::Escape);
    frames(1);
    EXPECT_TRUE(Input::backDown());
}
