// Bullet flight: the hit frame at several frame rates, pausing, the lifetime, and what a hit
// does to rigid bodies.

#include "combat_fixture.h"

#include "game/player/player_behaviour.h"

#include <cmath>

namespace combattest {
namespace {

// Flies bullets through a headless runtime stepped frame by frame and checks when they end and
// what they do to the things they meet. Tests that ask whether a bullet is still there hold an
// rt::Ref to its object, which turns false once the object is gone, whether by a hit or by an
// expired lifetime. Expected positions are speed times the time elapsed on rt::Time::time(), the
// clock the flight follows.
class BulletTest : public CombatFixture {};

TEST_F(BulletTest, HitsAWallFiftyMetresAwayWhenHalfASecondHasPassedAtAnyFrameRate) {
    for (int fps : {30, 60, 144}) {
        SCOPED_TRACE(fps);
        // Steps by 1/fps in this pass, in place of the fixture's 1/60 s.
        rt::app::HeadlessHost run{1.0f / float(fps)};
        // Its face is at z = 50.
        rt::GameObject* wall = Wall("Wall", {0, 0, 50.5f}, {10, 10, 1}, "Concrete");
        rt::GameObject* hole = rt::Engine::instance().createObject("Hole", true);
        rt::GameObject* tableObject = rt::GameObject::create("Decals");
        auto* table = tableObject->addComponent<BulletDecals>();
        table->decalProperties.push_back({"Concrete", "Concrete", {hole}});
        run.frame();

        PlayerBullet* bullet = Fire<PlayerBullet>({0, 0, 0}, {0, 0, 1}, 100, 10, table);
        rt::Ref<rt::GameObject> ref = &bullet->gameObject();
        const double shot = rt::Time::time();
        double elapsed = 0;
        // At 30 fps the fourteenth frame ends at about 0.467 s with the bullet near z = 46.7,
        // still alive; the fifteenth reaches 0.5 s and the wall. The checks come before each step,
        // so the loop ends without applying them to the frame that should hit.
        while (elapsed < 0.5) {
            ASSERT_TRUE(ref) << "hit early, at " << elapsed << " s";
            EXPECT_LE(ref->transform().position().z, 50.0f);
            run.frame();
            elapsed = rt::Time::time() - shot;
        }
        // The frame on which half a second first passed is the one that hits.
        EXPECT_FALSE(ref);
        ASSERT_EQ(wall->transform().childCount(), 1);
        rt::Transform* decal = wall->transform().child(0);
        EXPECT_NEAR(decal->position().z, 50.0f, 1e-3f);
        // Its up faces back along the shot.
        EXPECT_NEAR(glm::dot(decal->up(), rt::Vector3(0, 0, -1)), 1.0f, 1e-4f);
    }
}

TEST_F(BulletTest, HangsWhilePausedAndResumesWhereItWas) {
    host.frame();
    PlayerBullet* bullet = Fire<PlayerBullet>({0, 1, 0}, {1, 0, 0}, 100, 1);
    rt::Ref<rt::GameObject> ref = &bullet->gameObject();
    const double shot = rt::Time::time();
    host.frames(6);
    const rt::Vector3 at = bullet->transform().position();
    EXPECT_GT(at.x, 0.0f);

    rt::Time::setTimeScale(0);
    host.seconds(2);  // longer than its lifetime: paused time does not count
    ASSERT_TRUE(ref);
    EXPECT_EQ(bullet->transform().position(), at);

    rt::Time::setTimeScale(1);
    host.frames(3);
    ASSERT_TRUE(ref);
    // Nine unpaused frames make about 0.15 s, so x is near 15. The clock stood still during the
    // pause, so the same formula holds across it.
    EXPECT_NEAR(bullet->transform().position().x, float(100 * (rt::Time::time() - shot)), 1e-3f);
    EXPECT_NEAR(bullet->transform().position().y, 1.0f, 1e-6f);
}

TEST_F(BulletTest, ABulletThatHitsNothingIsGoneAfterItsLifetime) {
    host.frame();
    rt::Ref<rt::GameObject> ref = &Fire<PlayerBullet>({0, 0, 0}, {0, 0, 1}, 100, 0.3f)->gameObject();
    const double shot = rt::Time::time();
    // In steps of 1/60 s the last pass starts at about 0.267 s and ends at 0.283 s, still short of
    // 0.3. The 0.05 s after the loop carry the clock to about 0.333 s, past the lifetime.
    while (rt::Time::time() - shot < 0.28) {
        host.frame();
        ASSERT_TRUE(ref);
    }
    host.seconds(0.05);
    EXPECT_FALSE(ref);
}

TEST_F(BulletTest, AHitLeavesTheShotOnlyOnItsLayers) {
    // A thin plate on a layer the bullet does not test is passed through; the wall behind stops it.
    rt::GameObject* plate = Wall("Plate", {0, 0, 5}, {4, 4, 0.01f});
    plate->layer = rt::Layers::nameToLayer("Vehicle");
    rt::GameObject* wall = Wall("Wall", {0, 0, 10.5f}, {4, 4, 1});
    auto* rb = wall->addComponent<rt::physics::Rigidbody>();
    rb->isKinematic = true;
    host.frame();
    rt::Ref<rt::GameObject> ref =
        &Fire<PlayerBullet>({0, 0, 0}, {0, 0, 1}, 100, 10, nullptr, rt::Layers::getMask({"Default"}))->gameObject();
    // The wall's face at z = 10 is 0.1 s away at this speed, so 0.12 s is enough, and the lifetime
    // of 10 s cannot be what ends the bullet.
    host.seconds(0.12);
    EXPECT_FALSE(ref);
    EXPECT_EQ(wall->transform().position(), rt::Vector3(0, 0, 10.5f));
}

TEST_F(BulletTest, APlayerBulletPushesDynamicBodiesForOneStepAndKinematicOnesNotAtAll) {
    struct Case {
        const char* what;
        bool kinematic;
        float speedAfter;  // m/s: 1800 N for one 0.02 s step on 2 kg
    } cases[] = {
        {"dynamic", false, 1800 * 0.02f / 2},
        {"kinematic", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::app::HeadlessHost run{1.0f / 60.0f};
        rt::GameObject* box = Wall("Box", {0, 0, 3}, {1, 1, 1});
        auto* rb = box->addComponent<rt::physics::Rigidbody>();
        rb->mass = 2;
        rb->useGravity = false;
        run.frame();
        rb->setKinematic(c.kinematic);
        Fire<PlayerBullet>({0, 0, 0}, {0, 0, 1});
        run.seconds(0.1);
        // The run spans several physics steps, so a force kept for a second one would read 36 m/s
        // here instead of 18.
        EXPECT_NEAR(glm::length(rb->velocity()), c.speedAfter, 0.05f);
        if (c.kinematic) EXPECT_EQ(box->transform().position(), rt::Vector3(0, 0, 3));
        else EXPECT_GT(box->transform().position().z, 3.0f);
    }
}

TEST_F(BulletTest, AnEnemyBulletHurtsThePlayerAndOnlyLeavesDecalsOnAnythingElse) {
    std::string error;
    rt::GameObject* original = rt::data::loadTemplate("templates/player.json", &error);
    ASSERT_NE(original, nullptr) << error;
    auto* player = rt::instantiate(*original, {0, 0, 5}, rt::math::identity())->getComponent<PlayerBehaviour>();
    // Spans x from 3 to 7, clear of the shot at x = 0, with its face at z = 5, which the other
    // bullet reaches in 0.05 s.
    rt::GameObject* wall = Wall("Wall", {5, 1, 5.5f}, {4, 4, 1}, "Wood");
    auto* rb = wall->addComponent<rt::physics::Rigidbody>();
    rb->useGravity = false;
    rt::GameObject* hole = rt::Engine::instance().createObject("Hole", true);
    auto* table = rt::GameObject::create("Decals")->addComponent<BulletDecals>();
    table->decalProperties.push_back({"Wood", "Wood", {hole}});
    host.frame();
    std::vector<EnemyBullet*> hits;
    // The lambda refers to the local hits, so the handler has to be removed by this same key
    // before the test returns.
    auto key = Kestrune::Callback::keyed<EnemyBullet*>(this, [&](EnemyBullet* b) { hits.push_back(b); });
    Kestrune::Events::PlayerBulletHit += key;

    EnemyBullet* atPlayer = Fire<EnemyBullet>({0, 1, 0}, {0, 0, 1}, 100, 10, table);
    EnemyBullet* atWall = Fire<EnemyBullet>({5, 1, 0}, {0, 0, 1}, 100, 10, table);
    // Replaces the 10 that Fire set, before any frame has moved the bullet; 93 is then 100 less 7.
    atPlayer->damage = 7;
    host.seconds(0.1);
    Kestrune::Events::PlayerBulletHit -= key;

    EXPECT_EQ(hits, std::vector<EnemyBullet*>{atPlayer});
    EXPECT_FLOAT_EQ(player->GetCurrentHP(), 93);
    EXPECT_EQ(wall->transform().childCount(), 1);
    EXPECT_EQ(rb->velocity(), rt::Vector3(0));  // enemy bullets push nothing
    (void)atWall;
}

}  // namespace
}  // namespace combattest
