// The splash scene has the game scene's sounds read on the audio system's worker while it shows, and the
// game scene gets them from there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "app/SoundManager.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics_world.h"
#include "scenes/Scenes.h"
#include "tests/engine/audio/wav_fixture.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

class SplashPreloadTest : public testing_support::EngineTest {
  protected:
    ~SplashPreloadTest() override {
        audio.reset();
        std::filesystem::remove_all(dir);
    }
    std::string dir = testing_support::makeTempDir();
    std::unique_ptr<AudioSystem> audio;
};

std::vector<uint8_t> tone(double seconds) {
    std::vector<double> s(static_cast<size_t>(seconds * 22050));
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.4 * std::sin(0.05 * static_cast<double>(i));
    return audio_test::makeWav(16, 1, 22050, s);
}

TEST_F(SplashPreloadTest, GameSoundsAreReadWhileTheSplashShows) {
    std::filesystem::create_directories(dir + "/sounds");
    for (const char* f : {"game_music", "game_over_music", "shatter", "gem", "falling", "click", "new_best"})
        audio_test::writeFile(dir + "/sounds/" + f + ".wav", tone(0.2));
    // The menu music is a pipe: whoever opens it to read shows the test that it has been asked for.
    const std::string menuMusic = dir + "/sounds/menu_music.wav";
    ASSERT_EQ(::mkfifo(menuMusic.c_str(), 0600), 0);
    audio = AudioSystem::install(*engine_, audio_test::options(false, true, dir));
    PhysicsWorld::install(*engine_);
    scenes::registerAll(*engine_);

    engine_->loadSceneNow(scenes::kSplashScene);
    const int fd = audio_test::openWriterOnceRead(menuMusic);
    ASSERT_GE(fd, 0) << "the splash scene did not start reading the game's sounds";
    const auto bytes = tone(1);
    EXPECT_TRUE(audio_test::writeAll(fd, bytes));
    ::close(fd);

    frames(240, 1.0 / 60);  // on to the game scene after 3 s
    SceneObject* controller = SceneObject::find("GameController");
    ASSERT_NE(controller, nullptr);
    auto* sounds = controller->getComponent<SoundManager>();
    ASSERT_TRUE(sounds->menuMusic);
    EXPECT_EQ(sounds->menuMusic->data()->samples,
              AudioClip::loadFromMemory("menu_music", bytes.data(), bytes.size())->data()->samples);
    ASSERT_TRUE(sounds->gemCollectSound);
    EXPECT_EQ(sounds->gemCollectSound->name(), "gem");
    EXPECT_EQ(logSink->count(LogLevel::Error, "audio clip", false), 0);
}

}  // namespace
