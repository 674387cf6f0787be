// The helicopter's circuit as someone watching it sees it: where it is and which way it faces
// while frames of 1/60 s go by, over three check points A, B and C with move times 4, 5 and 6 s.

#include "game/core/events.h"
#include "game/vehicles/helicopter.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/time.h"
#include "runtime/data/loader.h"
#include "runtime/math/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class HelicopterTest : public ::testing::Test {
protected:
    // A, B and C on a triangle 20 m up; a leg's time belongs to the point it ends at.
    Helicopter* Fly(std::vector<float> moveTimes = {4, 5, 6}) {
        const rt::Vector3 at[] = {{0, 20, 0}, {40, 20, 0}, {20, 20, 30}};
        rt::GameObject* g = rt::GameObject::create("Helicopter");
        g->setActive(false);
        auto* h = g->addComponent<Helicopter>();
        for (std::size_t i = 0; i < moveTimes.size(); ++i) {
            rt::GameObject* p = rt::GameObject::create("Check point");
            p->transform().setPosition(at[i]);
            points.push_back(&p->transform());
            h->points.push_back({&p->transform(), moveTimes[i]});
        }
        g->transform().setPosition({-5, 3, -5});
        g->setActive(true);
        return h;
    }

    // Degrees between the helicopter's heading and the way from `from` to `to`.
    static float HeadingError(const Helicopter& h, rt::Vector3 from, rt::Vector3 to) {
        const rt::Vector3 f = h.transform().forward();
        const float c = rt::math::dot(f, rt::math::normalized(to - from));
        return glm::degrees(std::acos(std::clamp(c, -1.0f, 1.0f)));
    }

    rt::app::HeadlessHost host{1.0f / 60.0f};
    std::vector<rt::Transform*> points;
};

TEST_F(HelicopterTest, FliesEachLegInItsEndPointsTimeAndTurnsForTwoSecondsOnEachPoint) {
    Helicopter& h = *Fly();
    const rt::Vector3 A = points[0]->position(), B = points[1]->position(), C = points[2]->position();
    EXPECT_LT(rt::math::magnitude(h.transform().position() - A), 1e-4f);
    EXPECT_LT(HeadingError(h, A, B), 0.01f);

    // Eased in and out: a quarter of the way through the first leg it has come an eighth of it,
    // at half way half of it.
    host.seconds(1.25f);
    EXPECT_LT(rt::math::magnitude(h.transform().position() - (A + (B - A) * 0.125f)), 0.01f);
    host.seconds(1.25f);
    EXPECT_LT(rt::math::magnitude(h.transform().position() - (A + (B - A) * 0.5f)), 0.01f);
    EXPECT_LT(HeadingError(h, A, B), 0.01f);  // no turning on the way

    // When it reaches each point and when it has turned to face the next, in seconds from the
    // start. A leg starts on the frame after the one before it ended: a frame may be added per leg.
    struct Event {
        const char* what;
        float expected;
        rt::Vector3 at;
        rt::Vector3 faceFrom, faceTo;
    };
    const Event events[] = {
        {"reaches B", 5, B, A, B},  {"faces C", 7, B, B, C},   {"reaches C", 13, C, B, C},
        {"faces A", 15, C, C, A},   {"reaches A", 19, A, C, A}, {"faces B", 21, A, A, B},
        {"reaches B again", 26, B, A, B},
    };
    const float frame = 1.0f / 60.0f;
    float t = 2.5f;
    for (const Event& e : events) {
        const bool arrival = e.what[0] == 'r';
        float seen = -1;
        for (int i = 0; i < 60 * 10 && seen < 0; ++i) {
            host.frame();
            t += frame;
            const bool there = rt::math::magnitude(h.transform().position() - e.at) < 1e-3f;
            const bool facing = HeadingError(h, e.faceFrom, e.faceTo) < 0.05f;
            if (there && (arrival || facing)) seen = t;
        }
        EXPECT_NEAR(seen, e.expected, 4 * frame) << e.what;
        // Still facing along the leg on arrival: the turn comes after it.
        EXPECT_LT(HeadingError(h, e.faceFrom, e.faceTo), 0.05f) << e.what;
    }
}

TEST_F(HelicopterTest, PauseHoldsTheFlightAndSilencesTheMotorAndResumeGoesOn) {
    Helicopter& h = *Fly();
    rt::GameObject* sound = rt::GameObject::create("Motor");
    h.motorSound = sound->addComponent<rt::audio::AudioSource>();
    host.seconds(2);
    const rt::Vector3 held = h.transform().position();
    rt::Time::setTimeScale(0);
    Kestrune::Events::GamePaused.Call();
    EXPECT_FALSE(h.motorSound->isPlaying());
    host.seconds(3);
    EXPECT_EQ(h.transform().position(), held);
    rt::Time::setTimeScale(1);
    Kestrune::Events::GameResumed.Call();
    EXPECT_TRUE(h.motorSound->isPlaying() || !h.motorSound->clip);
    host.seconds(3);  // 5 s of flight: at B
    EXPECT_LT(rt::math::magnitude(h.transform().position() - points[1]->position()), 0.1f);
}

TEST_F(HelicopterTest, OnePointIsAnErrorAndStaysWhereItIsAsWithNone) {
    struct Case {
        std::vector<float> times;
        int errors;
    };
    const Case cases[] = {{{4}, 1}, {{}, 0}};
    for (const Case& c : cases) {
        rt::LogCapture log;
        Helicopter& h = *Fly(c.times);
        host.seconds(3);
        EXPECT_EQ(log.count("Helicopter: points count must be more than 1."), c.errors);
        EXPECT_EQ(h.transform().position(), rt::Vector3(-5, 3, -5));
        EXPECT_EQ(h.nextPointIndex, 0);
    }
}

TEST_F(HelicopterTest, TheTemplatesRotorSpinsAtItsRateAboutItsMast) {
    std::string error;
    rt::GameObject* original = rt::data::loadTemplate("templates/vehicles/helicopter.json", &error);
    ASSERT_NE(original, nullptr) << error;
    Helicopter& h = *rt::instantiate(*original, {0, 10, 0}, rt::math::identity())->getComponent<Helicopter>();
    ASSERT_NE(h.rotor.get(), nullptr);
    ASSERT_NE(h.motorSound.get(), nullptr);
    const rt::Vector3 mast = h.rotor->position();
    host.frames(6);  // 0.1 s: 44 degrees
    EXPECT_NEAR(h.rotor->localEulerAngles().y, 44.0f, 0.5f);
    EXPECT_LT(rt::math::magnitude(h.rotor->position() - mast), 1e-5f);
}

}  // namespace
