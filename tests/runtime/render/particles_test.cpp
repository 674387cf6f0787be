// Particle simulation over time, without a window: bursts, emission rates, lifetimes, gravity,
// stopping, the particle cap, colour over life and scaled time.

#include "runtime/app/headless_host.h"
#include "runtime/core/game_object.h"
#include "runtime/core/time.h"
#include "runtime/render/particles.h"

#include <gtest/gtest.h>

namespace {

using rt::GameObject;
using rt::render::ParticleSystem;

class Particles : public ::testing::Test {
protected:
    // Each frame is 0.05 s of game time, the figure behind the times in these tests.
    rt::app::HeadlessHost host{0.05f};

    // Takes a plain function pointer, so the lambdas passed in cannot capture anything.
    ParticleSystem* make(void (*configure)(ParticleSystem&)) {
        GameObject* g = GameObject::create("Effect");
        // Inactive before the component is added, so that awake waits until the fields are set.
        g->setActive(false);
        auto* ps = g->addComponent<ParticleSystem>();
        // No steady emission unless a test asks for it, and a fixed seed, so that counts and
        // directions repeat from run to run.
        ps->emissionRate = 0;
        ps->randomSeed = 7;
        configure(*ps);
        g->setActive(true);  // awake reads the configuration
        return ps;
    }
};

TEST_F(Particles, BurstLivesItsLifetimeThenTheSystemStops) {
    ParticleSystem* ps = make([](ParticleSystem& p) {
        p.burstCount = 10;
        p.duration = 0.2f;
        p.startLifetime = 1;
    });
    host.frame();
    EXPECT_EQ(ps->particleCount(), 10);
    host.seconds(0.85);  // 0.9 s in
    EXPECT_EQ(ps->particleCount(), 10);
    // The duration of 0.2 s ended long ago, but living particles keep the system playing.
    EXPECT_TRUE(ps->isPlaying());
    host.seconds(0.2);  // 1.1 s in
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    host.seconds(1);
    EXPECT_EQ(ps->particleCount(), 0) << "a cycle that does not loop bursts once";
}

TEST_F(Particles, RateEmitsOverTheDurationOnly) {
    struct Case {
        float rate, duration;
        bool looping;
        double after;
        int expected;
    };
    // With a lifetime of 10 s nothing dies within these runs, so the count is the number emitted:
    // 20 × 1, the same after emission ends, 20 × 1.5 when looping, and 7 × 0.5 cut to 3.
    const Case cases[] = {
        {20, 1, false, 1.0, 20},
        {20, 1, false, 1.5, 20},   // emission ended at 1 s; lifetime 10 s keeps them all
        {20, 1, true, 1.5, 30},
        {7, 0.5f, false, 2.0, 3},  // 3.5 particles' worth: whole ones only
    };
    for (const Case& c : cases) {
        rt::app::HeadlessHost fresh{0.05f};
        GameObject* g = GameObject::create("Effect");
        // Done by hand rather than with make(), whose function pointer could not carry the values
        // of the case.
        g->setActive(false);
        auto* ps = g->addComponent<ParticleSystem>();
        ps->emissionRate = c.rate;
        ps->duration = c.duration;
        ps->looping = c.looping;
        ps->startLifetime = 10;
        g->setActive(true);
        fresh.seconds(c.after);
        EXPECT_EQ(ps->particleCount(), c.expected)
            << c.rate << "/s for " << c.duration << " s, looping " << c.looping << ", after " << c.after << " s";
    }
}

TEST_F(Particles, LoopingBurstsAtEveryCycle) {
    ParticleSystem* ps = make([](ParticleSystem& p) {
        p.burstCount = 4;
        p.duration = 0.5f;
        p.looping = true;
        p.startLifetime = 10;
    });
    // Three bursts of 4, with lifetimes long enough that all 12 are still there.
    host.seconds(1.2);  // cycles start at 0, 0.5 and 1.0
    EXPECT_EQ(ps->particleCount(), 12);
}

TEST_F(Particles, GravityPullsAndSpeedPushesAlongForward) {
    ParticleSystem* falling = make([](ParticleSystem& p) {
        p.burstCount = 1;
        p.startSpeed = 0;
        p.gravityModifier = 1;
        p.startLifetime = 5;
    });
    ParticleSystem* flying = make([](ParticleSystem& p) {
        p.burstCount = 5;
        p.startSpeed = 4;
        // No spread sends each particle exactly along forward, which allows the tight tolerance
        // below.
        p.spreadAngle = 0;
        p.startLifetime = 5;
    });
    // Turned after waking but before the first frame, so the burst already leaves in the new
    // direction.
    flying->transform().setEulerAngles({0, 90, 0});  // forward is +X
    // The burst happens in the first frame; the particles then move for the next ones.
    host.frame();
    host.seconds(1);
    float t = 1.0f;
    float y = falling->particles().at(0).position.y;
    // Exact fall in 1 s is 4.905. Moving in steps of 0.05 s can differ from it by g × t × step /
    // 2, about 0.245, which the tolerance of 0.3 covers.
    EXPECT_NEAR(y, -0.5f * 9.81f * t * t, 0.3f) << "free fall";
    EXPECT_LT(y, -4.5f);
    for (const auto& p : flying->particles()) {
        EXPECT_NEAR(p.position.x, 4.0f * t, 1e-3f);
        EXPECT_NEAR(p.position.z, 0, 1e-3f);
    }
}

TEST_F(Particles, StopEndsEmissionButParticlesLiveOut) {
    ParticleSystem* ps = make([](ParticleSystem& p) {
        p.emissionRate = 20;
        p.looping = true;
        p.startLifetime = 0.5f;
    });
    host.seconds(1);
    int before = ps->particleCount();
    EXPECT_GT(before, 0);
    ps->stop();
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isPlaying()) << "particles still out";
    // Old particles may die during this frame, so the count may fall but must not rise.
    host.frame();
    EXPECT_LE(ps->particleCount(), before) << "no new particles after stop";
    // With the frame above this makes 0.55 s since the stop, longer than the 0.5 s that the
    // youngest particle can live.
    host.seconds(0.5);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    ps->play();
    host.seconds(0.3);
    EXPECT_GT(ps->particleCount(), 0) << "play starts again";
}

TEST_F(Particles, CapLimitsBurstsAndEmits) {
    ParticleSystem* ps = make([](ParticleSystem& p) {
        p.burstCount = 50;
        p.maxParticles = 8;
        p.startLifetime = 10;
    });
    host.frame();
    EXPECT_EQ(ps->particleCount(), 8);
    // The system is already full at 8, so a direct emit adds nothing.
    ps->emit(5);
    EXPECT_EQ(ps->particleCount(), 8);
}

TEST_F(Particles, ColourRunsFromStartToEndOverEachLife) {
    ParticleSystem* ps = make([](ParticleSystem& p) {
        p.burstCount = 1;
        p.startLifetime = 1;
        p.startColor = {1, 0, 0, 1};
        p.endColor = {0, 0, 1, 0};
    });
    host.frame();
    // Half of a life of 1 s. The frame of the burst does not age the particle, so red, blue and
    // alpha all stand at 0.5.
    host.seconds(0.5);
    rt::Color c = ps->colorOf(ps->particles().at(0));
    EXPECT_NEAR(c.r, 0.5f, 1e-4f);
    EXPECT_NEAR(c.b, 0.5f, 1e-4f);
    EXPECT_NEAR(c.a, 0.5f, 1e-4f);
}

TEST_F(Particles, FrozenWhileTheGameIsPaused) {
    ParticleSystem* ps = make([](ParticleSystem& p) {
        p.burstCount = 3;
        p.startLifetime = 0.5f;
        p.startSpeed = 2;
    });
    host.frame();
    // Set after the burst, so that there are particles to freeze. The 2 s that follow are four
    // times their lifetime, yet none may die or move.
    rt::Time::setTimeScale(0);
    rt::Vector3 at = ps->particles().at(0).position;
    host.seconds(2);
    ASSERT_EQ(ps->particleCount(), 3);
    EXPECT_EQ(ps->particles().at(0).position, at);
}

TEST_F(Particles, SameSeedSameParticles) {
    auto config = [](ParticleSystem& p) {
        p.burstCount = 6;
        p.spreadAngle = 60;
        p.startLifetime = 5;
        p.randomSeed = 1234;
    };
    // Two systems alive at once and stepped in turn: equal velocities show that neither disturbs
    // the other's random numbers.
    ParticleSystem* a = make(config);
    ParticleSystem* b = make(config);
    host.frames(3);
    ASSERT_EQ(a->particleCount(), 6);
    bool spread = false;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(a->particles()[i].velocity, b->particles()[i].velocity);
        rt::Vector3 v = glm::normalize(a->particles()[i].velocity);
        // Forward is +Z here, so z of the unit velocity is the cosine of the angle to it. The
        // spread is measured from the axis to the rim: 60 degrees gives at least 0.5.
        EXPECT_GE(v.z, std::cos(60 * rt::math::kDeg2Rad) - 1e-4f) << "inside the cone";
        // One particle more than about 8 degrees off the axis is enough.
        spread = spread || v.z < 0.99f;
    }
    EXPECT_TRUE(spread) << "a 60 degree cone does not send everything straight ahead";
}

}  // namespace
