// Particle bursts (CPU simulation) and the lighting environment.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/particle_system.h"
#include "render_fixture.h"

using namespace engine;

namespace {

// Runs particle bursts and ambient lighting through their public state, without comparing pixels.
// A burst starts when its component is added to a live object or copied from a template, and is
// then advanced either by simulate directly or by the render system's frames. The tests compare
// each step with a hand calculation or with a snapshot taken before it. The light tests change the
// sun, the camera's background and the global RenderSettings, whose environment ambient has to be
// refreshed before such changes show.
class ParticleTest : public render_testing::RenderTest {};

TEST_F(ParticleTest, CopyOfATemplatePlaysABurstWhereItIsMade) {
    auto tmpl = SceneObject::createTemplate("Sparkle");
    auto* ps = tmpl->addComponent<ParticleSystem>();
    // Set on the template alone; the copy's count of 12 below shows that settings travel with
    // instantiate.
    ps->settings().burstCount = 12;
    EXPECT_FALSE(ps->isPlaying()) << "a template never plays";

    auto copy = instantiate(*tmpl, {3, 1, -2}, Quaternion::identity());
    auto* live = copy->getComponent<ParticleSystem>();
    ASSERT_EQ(live->particleCount(), 12);
    for (const auto& p : live->particles()) {
        // Exact equality holds because no time has passed: the particles still sit at the point
        // where the copy was placed.
        EXPECT_EQ(p.position, Vector3(3, 1, -2));
        EXPECT_GE(p.velocity.y, 0) << "the burst flies out upwards";
        EXPECT_GT(p.velocity.length(), 0);
    }
    // A second copy is a new burst of its own, with other directions.
    auto other = instantiate(*tmpl, {3, 1, -2}, Quaternion::identity())->getComponent<ParticleSystem>();
    // Two copies made at the same place would look identical if their bursts shared a random
    // sequence from its start.
    EXPECT_NE(other->particles()[0].velocity, live->particles()[0].velocity);
}

TEST_F(ParticleTest, ParticlesMoveShrinkFadeAndDie) {
    auto o = SceneObject::create("Fx");
    auto* ps = o->addComponent<ParticleSystem>();
    ps->settings().gravity = 10;
    ps->settings().drag = 0;
    ps->settings().size = 0.2f;
    ps->settings().endSize = 0;
    ps->settings().startColor = {1, 0.5f, 0, 1};
    ps->settings().endColor = {1, 0.5f, 0, 0};
    ps->settings().lifetime = 1;
    // Adding the component already started a burst with the default settings. Stopping and playing
    // again makes one that uses the values above.
    ps->stop();
    ps->play();
    auto start = ps->particles();
    // In 0.1 s a gravity of 10 takes 1 off the upward speed.
    ps->simulate(0.1f);
    ASSERT_EQ(ps->particleCount(), static_cast<int>(start.size()));
    for (size_t i = 0; i < start.size(); ++i) {
        const auto& p = ps->particles()[i];
        // Explicit Euler with gravity, no drag.
        Vector3 v = start[i].velocity - Vector3{0, 1, 0};
        // The new speed moves the particle, not the old one: starting upwards at 2, it rises by (2
        // - 1) * 0.1 = 0.1 rather than 0.2.
        EXPECT_NEAR(p.position.y, start[i].position.y + v.y * 0.1f, 1e-5f);
        // Size and alpha run linearly over the particle's own lifetime. With a lifetime of 0.8, an
        // age of 0.1 leaves 1 - 0.125 = 0.875 of each, so a size of 0.175.
        EXPECT_NEAR(ps->sizeAt(p), 0.2f * (1 - 0.1f / p.lifetime), 1e-5f);
        EXPECT_NEAR(ps->colorAt(p).a, 1 - 0.1f / p.lifetime, 1e-5f);
        EXPECT_TRUE(ps->bounds().contains(p.position));
    }
    // Lifetimes lie between 0.75 and 1 of the setting: all gone after 1 s, none before 0.75 s.
    ps->simulate(0.6f);
    // The age is now 0.1 + 0.6 = 0.7, just short of the shortest lifetime.
    EXPECT_EQ(ps->particleCount(), static_cast<int>(start.size()));
    // This brings the age to 1.01, just past the longest lifetime; the margin keeps rounding from
    // deciding the result.
    ps->simulate(0.31f);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    ps->simulate(1);  // nothing left to do
    // With no particles left to enclose, the box falls back to the object's position.
    EXPECT_EQ(ps->bounds().center, o->transform().position());
}

TEST_F(ParticleTest, RenderSystemAdvancesBurstsWithGameTime) {
    installNull();
    makeCamera({0, 0, -5});
    auto* ps = SceneObject::create("Fx")->addComponent<ParticleSystem>();
    ASSERT_TRUE(ps->isPlaying());
    frames(1);
    EXPECT_EQ(render->stats().particleSystemsDrawn, 1);
    EXPECT_EQ(render->stats().batches, 1) << "one batch for the whole burst";
    Time::setTimeScale(0);
    // Five seconds is far longer than the 1.1 that end the burst below, so a burst that ignored
    // the time scale would be over by now.
    runFor(5);
    EXPECT_TRUE(ps->isPlaying()) << "paused game, frozen sparkle";
    Time::setTimeScale(1);
    runFor(1.1);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(render->stats().particleSystemsDrawn, 0);
}

// Draws five numbers, rewinds the seed, starts three bursts and draws again. If a burst took even
// one number from the engine's generator, the second series would be shifted, and adding an effect
// would change how a seeded game plays out.
TEST_F(ParticleTest, EffectsLeaveTheGameRandomDrawsAlone) {
    engine_->random().setSeed(42);
    int expected[5];
    for (int& v : expected) v = engine_->random().range(0, 1000);
    engine_->random().setSeed(42);
    for (int i = 0; i < 3; ++i) SceneObject::create("Fx")->addComponent<ParticleSystem>();
    for (int v : expected) EXPECT_EQ(engine_->random().range(0, 1000), v);
}

class LightTest : public render_testing::RenderTest {};

TEST_F(LightTest, DirectionComesFromTheRotation) {
    auto o = SceneObject::create("Sun");
    auto* l = o->addComponent<Light>();
    EXPECT_EQ(l->direction(), Vector3(0, 0, 1));
    // A pitch of 90 degrees turns the default direction +z into -y.
    o->transform().setEulerAngles({90, 0, 0});  // pitched straight down
    Vector3 d = l->direction();
    EXPECT_NEAR(d.y, -1, 1e-5f);
    EXPECT_NEAR(d.z, 0, 1e-5f);
    EXPECT_EQ(Light::allLights(), std::vector<Light*>{l});
    // A disabled light leaves the list, so whoever walks allLights sees enabled ones only.
    l->setEnabled(false);
    EXPECT_TRUE(Light::allLights().empty());
}

TEST_F(LightTest, EnvironmentAmbientChangesOnlyWhenRefreshed) {
    // The settings are static and outlive a test; the refresh count checked below also relies on
    // starting from zero.
    RenderSettings::reset();
    Camera* cam = makeCamera({});
    // In environment mode the camera's background serves as the sky colour.
    cam->setBackgroundColor({0.8f, 0.6f, 0.4f, 1});
    auto* sun = SceneObject::create("Sun")->addComponent<Light>();
    sun->setIntensity(1);

    // Flat: the colour times the intensity, at once.
    RenderSettings::setAmbientLight({0.5f, 0.5f, 0.5f, 1});
    RenderSettings::setAmbientIntensity(0.5f);
    // 0.5 * 0.5 = 0.25 for each colour channel; the intensity leaves alpha at 1.
    EXPECT_EQ(RenderSettings::effectiveAmbient(), Color(0.25f, 0.25f, 0.25f, 1));

    RenderSettings::setAmbientMode(AmbientMode::Environment);
    RenderSettings::refreshAmbient();
    const Color day = RenderSettings::effectiveAmbient();
    EXPECT_GT(day.r, day.b) << "the warm sky tints the ambient light";
    sun->setIntensity(0);
    cam->setBackgroundColor({0, 0, 0, 1});
    EXPECT_EQ(RenderSettings::effectiveAmbient(), day) << "unchanged until refreshed";
    RenderSettings::refreshAmbient();
    EXPECT_EQ(RenderSettings::effectiveAmbient(), Color(0, 0, 0, 1)) << "night: no sky, no light";
    // Two explicit refreshes so far: reading the ambient or changing the sun does not add one.
    EXPECT_EQ(RenderSettings::refreshCount(), 2);
    // Brighter light, brighter ambient; negative intensities count as none.
    sun->setIntensity(2);
    // The sky is still black, so whatever light this refresh finds comes from the sun.
    RenderSettings::refreshAmbient();
    Color bright = RenderSettings::effectiveAmbient();
    sun->setIntensity(-3);
    RenderSettings::refreshAmbient();
    EXPECT_GT(bright.g, 0);
    EXPECT_EQ(RenderSettings::effectiveAmbient(), Color(0, 0, 0, 1));
}

}  // namespace
