// Audio sources in a running engine, played through the null device. Most tests move its clock by hand;
// one lets the wall clock run.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/scene_object.h"
#include "tests/engine/audio/wav_fixture.h"
#include "tests/support/test_support.h"

namespace {
using audio_test::options;

using engine::AudioClip;
using engine::AudioSource;
using engine::AudioSystem;
using engine::kMixRate;
using engine::Ref;
using engine::SceneObject;

// Checks what an audio source reports as playing, and where in its clip it stands, as it is
// started, stopped, changed, disabled, copied or left without an audio system. The fixture
// installs a system whose clock reads `now`; elapse() moves `now` on and runs a frame for each
// step, so the tests can say how far a clip must have got. Sources do not keep their clips alive,
// so the fixture or the test has to hold them. The last test builds its own engine and passes no
// clock, which makes playback follow real time.
std::shared_ptr<AudioClip> clipOf(double seconds, float level = 0.5f) {
    std::vector<float> mono(static_cast<size_t>(seconds * kMixRate), level);
    return AudioClip::fromSamples("clip", mono.data(), mono.size(), 1, kMixRate);
}

class SourceTest : public testing_support::EngineTest {
  protected:
    SourceTest() {
        // The clock reads `now` through `this` at each call, so later changes are seen. `now` is
        // already 0 here, as member initialisers run before the constructor's body.
        audio = AudioSystem::install(*engine_, options(false, true, "", [this] { return now; }));
    }
    // Members of this class would be destroyed before the base class's engine_, so without this
    // body the audio system would go while sources still sit in the scenes. The clips are members
    // too and outlast both resets.
    ~SourceTest() override {
        engine_.reset();  // the scenes go first; their sources leave the mixer
        audio.reset();
    }
    AudioSource* makeSource(const std::string& name = "Speaker") {
        // The object stays in its scene after the temporary reference is gone, so the raw pointer
        // holds until the object is destroyed.
        return SceneObject::create(name)->addComponent<AudioSource>();
    }
    // Lets `seconds` of wall time pass in frames of 1/60 s.
    void elapse(double seconds) {
        const double end = now + seconds;
        // The 1e-9 absorbs rounding: thirty steps of 1/60 may add up to a hair under 0.5, which
        // would otherwise cost an extra, almost empty frame. The min cuts the last step short, so
        // elapse(0.02) takes two frames, of about 0.0167 s and 0.0033 s.
        while (now + 1e-9 < end) {
            now = std::min(end, now + 1.0 / 60);
            frames(1);
        }
    }

    double now = 0;
    std::unique_ptr<AudioSystem> audio;
    std::shared_ptr<AudioClip> second = clipOf(1.0), half = clipOf(0.5), fifth = clipOf(0.2);
};

TEST_F(SourceTest, LoopingClipPlaysPastItsEndAndOtherClipsStopThere) {
    AudioSource* looping = makeSource("Music");
    looping->setClip(half.get());
    looping->setLoop(true);
    looping->play();
    AudioSource* once = makeSource("Jingle");
    once->setClip(half.get());
    once->play();

    elapse(0.49);
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_TRUE(once->isPlaying());
    elapse(0.02);
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_FALSE(once->isPlaying());
    elapse(2.0);
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_NEAR(looping->time(), 0.01, 1e-3);  // 2.51 s into a 0.5 s loop
}

TEST_F(SourceTest, PlayRestartsFromTheBeginning) {
    AudioSource* s = makeSource();
    s->setClip(second.get());
    s->play();
    elapse(0.7);
    EXPECT_NEAR(s->time(), 0.7, 1e-3);
    s->play();
    // Exactly 0, because play() itself rewinds, without waiting for a frame.
    EXPECT_EQ(s->time(), 0.0);
    elapse(0.9);
    EXPECT_TRUE(s->isPlaying());  // would have ended at 1.0 without the restart
    elapse(0.2);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(SourceTest, NewOneShotCutsOffThePreviousOneAndLeavesTheClip) {
    AudioSource* s = makeSource();
    s->setClip(half.get());
    s->playOneShot(second.get());
    EXPECT_EQ(s->clip().get(), half.get());
    EXPECT_TRUE(s->isPlaying());
    elapse(0.5);
    s->playOneShot(fifth.get());
    elapse(0.25);
    EXPECT_FALSE(s->isPlaying());  // the first one-shot would still play until 1.0

    // The clip that stayed assigned is what play() plays.
    s->play();
    elapse(0.45);
    EXPECT_TRUE(s->isPlaying());
    elapse(0.1);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(SourceTest, StopEndsTheClipAndTheOneShot) {
    AudioSource* s = makeSource();
    s->setClip(half.get());
    s->setLoop(true);
    s->play();
    s->playOneShot(second.get());
    s->stop();
    // Left alone, the loop would never end and the one-shot would last 1 s, so silence at once
    // shows that stop() reached both.
    EXPECT_FALSE(s->isPlaying());
    elapse(0.1);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(SourceTest, TwoSourcesDoNotAffectEachOther) {
    // As the sound manager uses them: general effects on one source, the ball's falling sound on another.
    AudioSource* effects = makeSource("Effects");
    AudioSource* player = makeSource("Player");
    player->setVolume(0.005f);
    player->playOneShot(second.get());
    effects->stop();
    effects->setVolume(0.1f);
    effects->playOneShot(fifth.get());
    elapse(0.1);
    effects->stop();
    // The first effect still had 0.1 s to go; this one starts afresh at 0.1 s and ends at 0.3 s,
    // before the last check at 0.35 s.
    effects->playOneShot(fifth.get());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FLOAT_EQ(player->volume(), 0.005f);
    player->stop();
    EXPECT_TRUE(effects->isPlaying());
    elapse(0.25);
    EXPECT_FALSE(effects->isPlaying());
}

TEST_F(SourceTest, ChangingTheClipEndsTheOldOne) {
    AudioSource* s = makeSource();
    s->setClip(second.get());
    s->play();
    s->setClip(second.get());  // the same clip: nothing changes
    EXPECT_TRUE(s->isPlaying());
    // A different clip stops playback and is not started in its place; that takes another play().
    s->setClip(half.get());
    EXPECT_FALSE(s->isPlaying());
    s->setClip(nullptr);
    s->play();
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(SourceTest, AbsentOrFreedClipsPlayNothing) {
    AudioSource* s = makeSource();
    s->play();
    s->playOneShot(nullptr);
    EXPECT_FALSE(s->isPlaying());
    auto doomed = clipOf(1.0);
    s->setClip(doomed.get());
    s->playOneShot(doomed.get());
    doomed.reset();
    // The source refers to its clip without owning it, so clip() turns empty when the last
    // shared_ptr goes.
    EXPECT_FALSE(s->clip());
    s->play();  // the clip is gone; the one-shot that shares its samples plays on
    EXPECT_TRUE(s->isPlaying());
    elapse(1.01);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(logSink->entries().size(), 1u);  // the install line only
}

TEST_F(SourceTest, VolumeIsClamped) {
    AudioSource* s = makeSource();
    s->setVolume(1.5f);
    EXPECT_EQ(s->volume(), 1.0f);
    s->setVolume(-0.5f);
    EXPECT_EQ(s->volume(), 0.0f);
}

TEST_F(SourceTest, InactiveOrDestroyedSourcesLeaveTheMixer) {
    auto obj = SceneObject::create("Speaker");
    AudioSource* s = obj->addComponent<AudioSource>();
    // A channel belongs to the source, not to a sound: it is there before anything plays.
    EXPECT_EQ(audio->mixer().channelCount(), 1u);
    s->setClip(second.get());
    s->setLoop(true);
    s->play();

    // The channel goes at once, with no frame in between, and the loop is ended rather than
    // paused.
    obj->setActive(false);
    EXPECT_EQ(audio->mixer().channelCount(), 0u);
    EXPECT_FALSE(s->isPlaying());
    s->play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(logSink->count(engine::LogLevel::Warning, "cannot play a disabled audio source"), 1);

    obj->setActive(true);
    EXPECT_EQ(audio->mixer().channelCount(), 1u);
    EXPECT_FALSE(s->isPlaying());  // coming back does not resume
    s->play();
    s->setEnabled(false);
    EXPECT_EQ(audio->mixer().channelCount(), 0u);
    s->setEnabled(true);

    s->play();
    engine::destroy(obj.get());
    // Destruction is completed at the end of a frame, so the channel count is read after one.
    frames(1);
    EXPECT_EQ(audio->mixer().channelCount(), 0u);
}

TEST_F(SourceTest, CopiesOfATemplateHaveItsSettingsAndPlayOnTheirOwn) {
    auto tmpl = SceneObject::createTemplate("Speaker");
    AudioSource* original = tmpl->addComponent<AudioSource>();
    original->setClip(half.get());
    original->setVolume(0.3f);
    original->setLoop(true);
    original->play();  // a template never plays
    EXPECT_FALSE(original->isPlaying());
    EXPECT_EQ(audio->mixer().channelCount(), 0u);

    auto a = engine::instantiate(*tmpl);
    auto b = engine::instantiate(*tmpl);
    auto* sa = a->getComponent<AudioSource>();
    auto* sb = b->getComponent<AudioSource>();
    // One channel for each copy and none for the template. Both copies refer to the same clip
    // object.
    EXPECT_EQ(audio->mixer().channelCount(), 2u);
    EXPECT_EQ(sa->clip().get(), half.get());
    EXPECT_FLOAT_EQ(sa->volume(), 0.3f);
    EXPECT_TRUE(sa->loop());
    EXPECT_FALSE(sa->isPlaying());
    sa->play();
    EXPECT_TRUE(sa->isPlaying());
    EXPECT_FALSE(sb->isPlaying());
}

TEST_F(SourceTest, SourcesWithoutAnAudioSystemKeepTheirSettingsAndStaySilent) {
    audio.reset();
    AudioSource* s = makeSource();
    s->setClip(half.get());
    s->setVolume(0.4f);
    s->play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FLOAT_EQ(s->volume(), 0.4f);
    // A source made before the system is installed joins it when it is enabled next.
    audio = AudioSystem::install(*engine_, options(false, true, "", [this] { return now; }));
    s->setEnabled(false);
    s->setEnabled(true);
    s->play();
    EXPECT_TRUE(s->isPlaying());
}

TEST(SourceRealTime, NullDeviceFollowsTheWallClock) {
    engine::log::setStderrEnabled(false);
    engine::Engine engine;
    auto audio = AudioSystem::install(engine, options(false, true));
    auto shortClip = clipOf(0.1);
    AudioSource* once = SceneObject::create("Once")->addComponent<AudioSource>();
    AudioSource* looping = SceneObject::create("Loop")->addComponent<AudioSource>();
    once->setClip(shortClip.get());
    looping->setClip(shortClip.get());
    looping->setLoop(true);
    once->play();
    looping->play();
    const auto start = std::chrono::steady_clock::now();
    // 350 ms is three and a half rounds of the 0.1 s clip, which leaves 250 ms of slack for the
    // single play to end on a slow machine.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(350)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine.step(1.0 / 60);  // the frame time does not matter, only the wall clock
    }
    EXPECT_FALSE(once->isPlaying());
    EXPECT_TRUE(looping->isPlaying());
}

}  // namespace
