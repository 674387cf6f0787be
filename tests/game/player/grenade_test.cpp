// Grenades: the velocity they leave with, the previewed path and its bound, the blast's reach
// over enemies, loose bodies and cars, the countdown and its label, the authored effect objects,
// and the player's take-and-throw through the throw clip and its two events.

#include "game/combat/enemy_behaviour.h"
#include "game/player/grenade_explosion_delay.h"
#include "game/player/player_grenade.h"
#include "game/player/player_grenade_projectile.h"
#include "game/vehicles/vehicle_hp.h"
#include "runtime/audio/audio_source.h"
#include "runtime/core/log.h"
#include "runtime/core/time.h"
#include "runtime/render/components.h"
#include "runtime/render/particles.h"
#include "runtime/ui/pass.h"
#include "runtime/ui/text.h"
#include "tests/game/player/weapon_fixture.h"

#include <cmath>

using namespace playertest;

namespace {

// A thousandth of a unit: room for float rounding, yet far below the distances the tests tell
// apart.
constexpr float kTol = 1e-3f;

void ExpectNear(rt::Vector3 actual, rt::Vector3 expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// A template that does not load is reported here without ending the test, and null is returned, so
// a caller that goes on has to check the pointer.
rt::GameObject* Clone(const char* path, rt::Vector3 at, float yaw = 0) {
    std::string error;
    rt::GameObject* original = rt::data::loadTemplate(path, &error);
    EXPECT_NE(original, nullptr) << error;
    return original ? rt::instantiate(*original, at, rt::math::euler({0, yaw, 0})) : nullptr;
}

// Being kinematic stops the fall but not the countdown: a grenade made here still goes off by
// itself after five seconds of game time.
PlayerGrenade* Grenade(rt::Vector3 at) {
    rt::GameObject* g = Clone("templates/weapons/grenade.json", at);
    if (!g) return nullptr;
    // Held still where it is put, as in the hand.
    g->getComponent<rt::physics::Rigidbody>()->setKinematic(true);
    return g->getComponent<PlayerGrenade>();
}

// A camera tagged as the main one, at `at`, looking along yaw and pitch (positive looks down).
rt::render::Camera* MainCamera(rt::Vector3 at, float pitch, float yaw) {
    rt::GameObject* g = rt::GameObject::create("Main Camera");
    g->tag = "MainCamera";
    g->transform().setPosition(at);
    g->transform().setEulerAngles({pitch, yaw, 0});
    return g->addComponent<rt::render::Camera>();
}

// ---- velocity -------------------------------------------------------------------------------

struct VelocityCase {
    float pitch, yaw;
    rt::Vector3 expected;
};

class GrenadeVelocityTest : public PlayerFixture, public ::testing::WithParamInterface<VelocityCase> {};

// The expected vector is the camera's forward direction times 10, plus 7 on y. Pitch 30 looks
// down, so forward is (0, -0.5, 0.866) and the result (0, 2, 8.66). Pitch -20 looks up and adds
// 3.42 to the 7. Yaw 90 turns the 10 from z to x.
TEST_P(GrenadeVelocityTest, IsTheViewTimesTenPlusSevenUp) {
    const VelocityCase& c = GetParam();
    rt::render::Camera* camera = MainCamera({0, 2, -3}, c.pitch, c.yaw);
    // The player faces elsewhere: the camera decides.
    player->transform().setEulerAngles({0, 135, 0});
    host.frame();
    ExpectNear(player->GetGreandeVelocity(), c.expected);
    (void)camera;
}

INSTANTIATE_TEST_SUITE_P(Views, GrenadeVelocityTest,
                         ::testing::Values(VelocityCase{0, 0, {0, 7, 10}},
                                           VelocityCase{30, 0, {0, 2, 8.660254f}},
                                           VelocityCase{-20, 0, {0, 10.420201f, 9.396926f}},
                                           VelocityCase{0, 90, {10, 7, 0}}),
                         [](const auto& info) {
                             // A test name may not contain a minus sign, so 90 is added to the
                             // pitch: -20 gives Pitch70Yaw0.
                             return "Pitch" + std::to_string(int(info.param.pitch) + 90) + "Yaw" +
                                    std::to_string(int(info.param.yaw));
                         });

// ---- the path -------------------------------------------------------------------------------

class GrenadePathTest : public ::testing::Test {
protected:
    // Made on first use and then kept, so repeated calls in a test give the same component. The
    // frame lets the new object start before it is asked for a path.
    PlayerGrenadeProjectile& projectile() {
        if (!projectile_) {
            rt::GameObject* g = rt::GameObject::create("Path");
            g->addComponent<rt::render::LineRenderer>();
            projectile_ = g->addComponent<PlayerGrenadeProjectile>();
            host.frame();
        }
        return *projectile_;
    }
    static rt::Vector3 At(rt::Vector3 start, rt::Vector3 v, float t) {
        return PlayerGrenadeProjectile::CalculatePositionInTime(start, v, t);
    }

    rt::app::HeadlessHost host{1.0f / 60.0f};
    PlayerGrenadeProjectile* projectile_ = nullptr;
};

TEST_F(GrenadePathTest, PositionInTimeFollowsTheWorldsGravity) {
    projectile();
    ExpectNear(At({1, 2, 3}, {0, 7, 10}, 0), {1, 2, 3});
    // Half of 9.81 times one second squared is the 4.905 taken off the height; x and z move in a
    // straight line.
    ExpectNear(At({1, 2, 3}, {0, 7, 10}, 1), {1, 2 + 7 - 4.905f, 13});
    // Changing the world's gravity must change the result, which a constant built into the formula
    // would not do: half of -2 times 2 squared is -4.
    rt::physics::Physics::world()->setGravity({0, -2, 0});
    ExpectNear(At({0, 0, 0}, {0, 0, 0}, 2), {0, -4, 0});
}

TEST_F(GrenadePathTest, SamplesEveryTenthOfASecondUntilTheFloor) {
    // Box takes a centre and full sizes, so a box one unit thick centred at -0.5 has its top at y
    // = 0.
    Box("Floor", {0, -0.5f, 0}, {200, 1, 200});
    const rt::Vector3 start{0, 1.5f, 0}, v{0, 7, 10};
    const std::vector<rt::Vector3> points = projectile().CalculateGrenadePositions(start, v);
    // Down again after 1.616 s: 16 samples in the air, then the point on the floor.
    ASSERT_EQ(points.size(), 18u);
    // The loop leaves out the last point, which comes from the cast against the floor and not from
    // the formula.
    for (size_t i = 0; i + 1 < points.size(); ++i) ExpectNear(points[i], At(start, v, 0.1f * float(i)));
    const rt::Vector3 last = points.back();
    EXPECT_NEAR(last.y, 0, kTol);
    // On the segment between the last sample in the air and the next one.
    EXPECT_GT(last.z, At(start, v, 1.6f).z);
    // The last point lies on the straight line between two samples and not on the curve. The
    // height goes from 0.143 at 1.6 s to -0.775 at 1.7 s, so the line meets the floor at about z =
    // 16.16.
    EXPECT_LT(last.z, At(start, v, 1.7f).z);
}

TEST_F(GrenadePathTest, EndsOnTheFirstObstacle) {
    Box("Floor", {0, -0.5f, 0}, {200, 1, 200});
    Box("Wall", {0, 2, 6}, {10, 4, 0.2f});  // its face towards the thrower at z = 5.9
    const std::vector<rt::Vector3> points = projectile().CalculateGrenadePositions({0, 1.5f, 0}, {0, 7, 10});
    // The path meets the wall at a height of about 3.92, just under its top at 4. A slightly
    // higher start or a lower wall would let it pass over.
    ASSERT_EQ(points.size(), 7u);  // six samples reach z = 5.0; the seventh would be behind the wall
    EXPECT_NEAR(points.back().z, 5.9f, kTol);
}

TEST_F(GrenadePathTest, OverNothingItStopsAfterFourSecondsOfFlight) {
    const rt::Vector3 start{0, 1.5f, 0}, v{0, 7, 10};
    const std::vector<rt::Vector3> points = projectile().CalculateGrenadePositions(start, v);
    // 40 steps of a tenth of a second, plus the start, make 41 points. The bound is what ends the
    // path when there is nothing to hit.
    ASSERT_EQ(points.size(), size_t(PlayerGrenadeProjectile::kMaxSteps) + 1);
    EXPECT_EQ(PlayerGrenadeProjectile::kMaxSteps, 40);
    ExpectNear(points.back(), At(start, v, 4.0f));
    // The same end worked out by hand: 7 times 4 is 28 up, and 4.905 times 16 is 78.48 down.
    ExpectNear(points.back(), {0, 1.5f + 28 - 78.48f, 40});
}

TEST_F(GrenadePathTest, CastsOnlyAgainstTheGivenLayers) {
    rt::GameObject* glass = Box("Glass", {0, 2, 3}, {10, 4, 0.2f});
    // The glass is moved off the default layer, so the two masks below give different paths from
    // the same throw.
    glass->layer = rt::Layers::nameToLayer("Weapon");
    std::vector<rt::Vector3> points;
    projectile().CalculateGrenadePositions({0, 1.5f, 0}, {0, 7, 10}, rt::Layers::getMask({"Default"}), points);
    EXPECT_EQ(points.size(), 41u);
    projectile().CalculateGrenadePositions({0, 1.5f, 0}, {0, 7, 10}, rt::Layers::getMask({"Weapon"}), points);
    // Now the glass counts, and the path ends on its near face, 0.1 in front of its centre at z =
    // 3.
    EXPECT_NEAR(points.back().z, 2.9f, kTol);
}

// ---- the blast ------------------------------------------------------------------------------

class GrenadeBlastTest : public ::testing::Test {
protected:
    void SetUp() override { Box("Floor", {0, -0.5f, 0}, {200, 1, 200}); }

    rt::app::HeadlessHost host{1.0f / 60.0f};
};

// How far the nearest collider of each thing is from the blast: the enemy's outer capsule
// (radius 0.35) and a loose crate's face.
struct ReachCase {
    // Also chooses the branch of the test: "enemy" places an enemy, and any other text a crate.
    const char* what;
    float surfaceDistance;
    bool caught;
};

class GrenadeReachTest : public GrenadeBlastTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(GrenadeReachTest, CatchesWhatHasAColliderInsideFiveMetres) {
    const ReachCase& c = GetParam();
    // The blast is level with the crate's centre and within the height of the enemy's capsule, so
    // the shortest way to either is straight along z and equals the distance in the case.
    const rt::Vector3 blast{0, 0.9f, 0};
    // The object is put further away by its own half depth, 0.35 for the capsule and 0.25 for the
    // crate. For 4.9 the enemy stands at 5.25: inside the reach by its surface though its centre
    // is outside.
    if (std::string(c.what) == "enemy") {
        // Facing the blast, so that the capsule is the nearest part.
        rt::GameObject* g = Clone("templates/enemies/target.json", {0, 0, c.surfaceDistance + 0.35f}, 180);
        ASSERT_NE(g, nullptr);
        host.frame();
        PlayerGrenade* grenade = Grenade(blast);
        grenade->Explode();
        EXPECT_EQ(!g->getComponent<EnemyBehaviour>()->IsAlive(), c.caught) << c.surfaceDistance;
    } else {
        // Floating, so that only the blast can move it.
        rt::GameObject* crate = Box("Crate", {0, 0.9f, c.surfaceDistance + 0.25f}, {0.5f, 0.5f, 0.5f});
        auto* body = crate->addComponent<rt::physics::Rigidbody>();
        // A light body makes even a weak push near the edge of the blast show clearly in the
        // velocity.
        body->mass = 0.1f;
        body->useGravity = false;
        host.frame();
        Grenade(blast)->Explode();
        host.frame();
        host.frame();
        // The crate stands straight ahead on z, so a push away from the blast gives a positive z
        // velocity, and the next check allows none to the side.
        EXPECT_EQ(body->velocity().z > 1e-4f, c.caught) << c.surfaceDistance << " " << body->velocity().z;
        EXPECT_NEAR(body->velocity().x, 0, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, GrenadeReachTest,
                         ::testing::Values(ReachCase{"enemy", 4.9f, true}, ReachCase{"enemy", 5.2f, false},
                                           ReachCase{"enemy", 0.5f, true}, ReachCase{"crate", 4.9f, true},
                                           ReachCase{"crate", 5.2f, false}),
                         [](const auto& info) {
                             // Rounded and not cut off, because 4.9f times 10 may come out a
                             // little under 49.
                             return std::string(info.param.what) + "At" +
                                    std::to_string(int(std::lround(info.param.surfaceDistance * 10))) + "Decimetres";
                         });

// Counts the game registry's enemy deaths while it lives.
struct Deaths {
    // Subscribes for as long as the object lives. The handler holds this object's address, so it
    // must be removed before the object goes, and a copy would not be the one subscribed; hence
    // the deleted copy operations.
    Deaths() { Shooter::Events::OnEnimyDie += handler(); }
    ~Deaths() { Shooter::Events::OnEnimyDie -= handler(); }
    Deaths(const Deaths&) = delete;
    Deaths& operator=(const Deaths&) = delete;
    // Handlers are matched by their key, here the object's address. The one built anew in the
    // destructor therefore removes the one added in the constructor.
    Shooter::Handler<rt::GameObject*> handler() {
        return Shooter::Callback::keyed<rt::GameObject*>(this, [this](rt::GameObject*) { ++count; });
    }
    int count = 0;
};

// The two near enemies stand about 2.7 and 2.2 away and the car 3.5 along z, all within the reach
// of five; the one at 9 is the control that must survive.
TEST_F(GrenadeBlastTest, TwoEnemiesAndACarGoInTheSameFrame) {
    rt::GameObject* a = Clone("templates/enemies/target.json", {-2.5f, 0, 1});
    rt::GameObject* b = Clone("templates/enemies/target.json", {2, 0, -1});
    rt::GameObject* far = Clone("templates/enemies/target.json", {0, 0, 9});
    rt::GameObject* car = Clone("templates/vehicles/car.json", {0, 0.6f, 3.5f}, 90);
    ASSERT_TRUE(a && b && far && car);
    host.seconds(0.5);
    // Created after the half second of running, so that it counts just the deaths the blast
    // causes.
    Deaths deaths;
    PlayerGrenade* grenade = Grenade({0, 0.3f, 0});
    // The id is kept because the grenade's pointer must not be used once the object is destroyed,
    // while a lookup by id simply finds nothing.
    const rt::ObjectId id = grenade->gameObject().id();
    const int64_t frame = rt::Time::frameCount();
    grenade->Explode();
    // No frame has passed, so the checks below see what Explode did within the call itself: deaths
    // and the car's explosion do not wait for an update.
    EXPECT_EQ(rt::Time::frameCount(), frame);
    EXPECT_FALSE(a->getComponent<EnemyBehaviour>()->IsAlive());
    EXPECT_FALSE(b->getComponent<EnemyBehaviour>()->IsAlive());
    EXPECT_TRUE(far->getComponent<EnemyBehaviour>()->IsAlive());
    EXPECT_TRUE(car->getComponent<VehicleHP>()->WasExplode());
    // Each dies once, though the blast caught its capsule and several of its hit zones.
    EXPECT_EQ(deaths.count, 2);
    host.frame();
    EXPECT_EQ(rt::Object::find(id), nullptr);
}

TEST_F(GrenadeBlastTest, LetsTheBlastAndTheBangPlayOutAfterItIsGone) {
    PlayerGrenade* grenade = Grenade({0, 0.3f, 0});
    host.frame();
    // Both pointers are read before the explosion, since the grenade that holds them is gone one
    // frame later.
    rt::GameObject* blast = grenade->_explosionParticle.get();
    rt::GameObject* bang = grenade->_explosionSound.get();
    ASSERT_TRUE(blast && bang);
    grenade->Explode();
    host.frame();
    ASSERT_NE(rt::Object::find(blast->id()), nullptr);
    // An object is destroyed together with its children, so the effects must have left the grenade
    // to outlive it.
    EXPECT_EQ(blast->transform().parent(), nullptr);
    EXPECT_TRUE(blast->getComponent<rt::render::ParticleSystem>()->isPlaying());
    ASSERT_NE(rt::Object::find(bang->id()), nullptr);
    EXPECT_EQ(bang->transform().parent(), nullptr);
    // Gone once the effect's duration (1.5 s) and the clip (1.8 s) have passed.
    const rt::ObjectId blastId = blast->id(), bangId = bang->id();
    // A little over 1.6 s is past the effect's end but before the clip's; the further 0.3 s passes
    // that too. This shows that each object goes by its own duration.
    host.seconds(1.6);
    EXPECT_EQ(rt::Object::find(blastId), nullptr);
    EXPECT_NE(rt::Object::find(bangId), nullptr);
    host.seconds(0.3);
    EXPECT_EQ(rt::Object::find(bangId), nullptr);
}

TEST_F(GrenadeBlastTest, EffectObjectsWithoutTheirEffectAreClearedWithTheFixedSentences) {
    rt::LogCapture log;
    rt::GameObject* g = rt::GameObject::create("Grenade");
    // Kept inactive while the component is added and its fields are filled, so that its check of
    // the effects runs on activation and finds them set.
    g->setActive(false);
    auto* grenade = g->addComponent<PlayerGrenade>();
    grenade->_explosionParticle = rt::GameObject::create("Not a blast");
    grenade->_explosionSound = rt::GameObject::create("Not a bang");
    g->setActive(true);
    EXPECT_EQ(log.count("Grenade: ExplosionEffect GameObject has to have ParticleSystem component."), 1);
    EXPECT_EQ(log.count("Grenade: ExplosionSound GameObject has to have AudioSource component."), 1);
    // The fields are emptied as well as logged, which is what lets the explosion below go on
    // without them.
    EXPECT_FALSE(grenade->_explosionParticle);
    EXPECT_FALSE(grenade->_explosionSound);
    // Still explodes, just without them.
    const rt::ObjectId id = g->id();
    grenade->Explode();
    host.frame();
    EXPECT_EQ(rt::Object::find(id), nullptr);
}

// ---- countdown and label --------------------------------------------------------------------

TEST_F(GrenadeBlastTest, CountsDownFiveSecondsWithItsLabel) {
    PlayerGrenade* grenade = Grenade({0, 0.3f, 0});
    auto* label = grenade->getComponent<GrenadeExplosionDelay>();
    const rt::ObjectId id = grenade->gameObject().id();
    struct Step {
        double seconds;  // advanced before the check
        const char* text;
    };
    // The label shows the whole seconds left, rounded down. The checks fall at about 0.02, 1.00,
    // 1.05, 3.05, 4.05 and 4.95 s; at the second 4.003 s remain, still 4, and at the third 3.95 s,
    // now 3.
    const Step steps[] = {{1.0 / 60, "Explode in 4"}, {0.98, "Explode in 4"}, {0.05, "Explode in 3"},
                          {2.0, "Explode in 1"},      {1.0, "Explode in 0"},  {0.9, "Explode in 0"}};
    double elapsed = 0;
    for (const Step& s : steps) {
        host.seconds(s.seconds);
        elapsed += s.seconds;
        // This has to come before the label is read: the label belongs to the grenade, and its
        // pointer would be dead if the grenade had gone off early.
        ASSERT_NE(rt::Object::find(id), nullptr) << elapsed;
        EXPECT_EQ(label->Text(), s.text) << elapsed << " s, delay " << grenade->Delay();
        ASSERT_NE(label->_delayText.get(), nullptr);
        EXPECT_EQ(label->_delayText->text, s.text) << "the label on the grenade";
    }
    // Brings the total to about 5.05 s, just past the end of the countdown.
    host.seconds(0.1);
    EXPECT_EQ(rt::Object::find(id), nullptr);
}

// The label is drawn over the grenade, through the camera, upright whatever the grenade's turn.
TEST_F(GrenadeBlastTest, TheLabelStandsOverTheGrenadeFacingTheCamera) {
    rt::render::Camera* camera = MainCamera({0, 1, -4}, 0, 0);
    PlayerGrenade* grenade = Grenade({0.5f, 0.3f, 0});
    // Turned about all three axes, so a label that took over any of the grenade's rotation would
    // not come out upright.
    grenade->transform().setEulerAngles({40, 120, 75});
    host.frame();
    const rt::ui::Text* text = grenade->getComponent<GrenadeExplosionDelay>()->_delayText.get();
    ASSERT_NE(text, nullptr);
    const rt::ui::Element* drawn = nullptr;
    // Looks through what the interface would really draw, so a text that is set but not shown
    // fails the test.
    for (const rt::ui::Element& e : rt::ui::layoutPass())
        if (e.graphic == text) drawn = &e;
    ASSERT_NE(drawn, nullptr) << "the label is not drawn";
    const rt::Vector3 ball = camera->worldToScreenPoint(grenade->transform().position());
    // The centre of the text's own rectangle, carried by its placement to screen pixels, where the
    // camera's projection of the grenade can be compared with it.
    const rt::Vector2 centre = drawn->placement.apply(drawn->local.center());
    EXPECT_NEAR(centre.x, ball.x, 1.0f);
    EXPECT_GT(centre.y, ball.y + 10) << "above the grenade on the screen";
    // These are the two mixed terms of the placement, which a rotation or a slant would fill; both
    // at zero leave just scale and position.
    EXPECT_NEAR(drawn->placement.b, 0.0f, 1e-4f) << "upright";
    EXPECT_NEAR(drawn->placement.c, 0.0f, 1e-4f) << "upright";
}

TEST_F(GrenadeBlastTest, APausedGameHoldsTheCountdown) {
    PlayerGrenade* grenade = Grenade({0, 0.3f, 0});
    const rt::ObjectId id = grenade->gameObject().id();
    host.seconds(1);
    const float before = grenade->Delay();
    rt::Time::setTimeScale(0);
    // Ten seconds is twice the whole countdown, so a timer that ignored the time scale would have
    // set the grenade off.
    host.seconds(10);
    EXPECT_FLOAT_EQ(grenade->Delay(), before);
    rt::Time::setTimeScale(1);
    // With the second before the pause this makes 5.1 s of game time, so the countdown goes on
    // from where it stood.
    host.seconds(4.1);
    EXPECT_EQ(rt::Object::find(id), nullptr);
}

// ---- taking and throwing --------------------------------------------------------------------

// The player's grenade notifications, and the grenade's state at the moment it leaves the hand.
class ThrowJournal {
public:
    // Adds a name for each notification, so a test can check both their number and their order. At
    // the finish it also reads the grenade inside the call, before a physics step can change its
    // velocity.
    ThrowJournal() {
        E::PlayerStartGrenadeThrow += Kestrune::Callback::keyed<>(this, [this] { names.emplace_back("start"); });
        E::PlayerFinishGreandeThrow += Kestrune::Callback::keyed<>(this, [this] {
            names.emplace_back("finish");
            PlayerBehaviour* p = PlayerBehaviour::instance.get();
            rt::GameObject* g = p ? p->CurrentGrenade() : nullptr;
            // The name has been added by now, so a finish without a grenade is still seen in the
            // journal; the released state then keeps its starting values.
            if (!g) return;
            releasedParent = g->transform().parent();
            auto* body = g->getComponent<rt::physics::Rigidbody>();
            releasedKinematic = body->isKinematic;
            releasedVelocity = body->velocity();
        });
    }
    ~ThrowJournal() {
        // An empty function will do here, as removal goes by the key and not by what the handler
        // does.
        E::PlayerStartGrenadeThrow -= Kestrune::Callback::keyed<>(this, [] {});
        E::PlayerFinishGreandeThrow -= Kestrune::Callback::keyed<>(this, [] {});
    }
    ThrowJournal(const ThrowJournal&) = delete;
    ThrowJournal& operator=(const ThrowJournal&) = delete;

    std::vector<std::string> names;
    rt::Transform* releasedParent = nullptr;
    // Starts as the opposite of what a release must show, so a release that was not recorded fails
    // the check.
    bool releasedKinematic = true;
    rt::Vector3 releasedVelocity{0};

private:
    using E = Kestrune::Events;
};

class GrenadeThrowTest : public WeaponFixture {
protected:
    // The base sets up first. The camera then looks level along z, which gives a throw the
    // velocity (0, 7, 10) until a test turns it.
    void SetUp() override {
        WeaponFixture::SetUp();
        camera = MainCamera({0.5f, 2, -3}, 0, 0);
    }
    rt::render::LineRenderer& line() { return *player->getComponentInChildren<rt::render::LineRenderer>(); }
    rt::Vector3 hand() { return player->weaponSettings.GrenadePosition->position(); }
    void Start() { Kestrune::Events::GrenadeStartThrowRequest.Call(); }
    void Finish() { Kestrune::Events::GrenadeFinishThrowRequest.Call(); }
    // Frames until `done`, at most `limit` seconds; false when it never came.
    template <class F> bool Until(F done, double limit = 2) {
        // The condition is tested before each frame, so one that already holds costs no time, and
        // once more after the last. The default limit of 2 s is about 120 frames.
        for (double t = 0; t < limit; t += 1.0 / 60) {
            if (done()) return true;
            host.frame();
        }
        return done();
    }

    rt::render::Camera* camera = nullptr;
    // Made with the fixture, before SetUp runs, so it hears the whole test. It removes its
    // handlers when the fixture is destroyed.
    ThrowJournal journal;
};

TEST_F(GrenadeThrowTest, TakesALiveGrenadeIntoTheHandAndShowsItsPath) {
    ASSERT_TRUE(player->weaponSettings.GrenadePrefab);
    player->IsAiming = false;
    Start();
    EXPECT_TRUE(player->IsThrowingGrenade);
    rt::GameObject* grenade = player->CurrentGrenade();
    ASSERT_NE(grenade, nullptr);
    EXPECT_EQ(grenade->transform().parent(), player->weaponSettings.GrenadeArmParent.get());
    ExpectNear(grenade->transform().position(), hand());
    // While held, the grenade must follow the arm and not fall, so physics may not move it yet.
    EXPECT_TRUE(grenade->getComponent<rt::physics::Rigidbody>()->isKinematic);
    EXPECT_EQ(journal.names, std::vector<std::string>{"start"});

    // Once the hold pose is reached the hand stays still, so that the line, built before the
    // frame's animation, starts where the hand is.
    host.seconds(0.3);
    // An assertion that ends the test, because the lines below read the second and the last point.
    ASSERT_GT(line().positionCount(), 2);
    ExpectNear(line().positions[0], hand());
    ExpectNear(line().positions[1],
               PlayerGrenadeProjectile::CalculatePositionInTime(hand(), player->GetGreandeVelocity(), 0.1f));
    // On the floor at the end.
    EXPECT_NEAR(line().positions.back().y, 0, kTol);

    // It follows the view: looking down shortens it.
    const size_t level = line().positions.size();
    camera->transform().setEulerAngles({30, 0, 0});
    host.frame();
    // Looking 30 degrees down cuts the upward speed from 7 to 2, so the path reaches the floor
    // sooner and needs fewer samples.
    EXPECT_LT(line().positions.size(), level);
    ExpectNear(line().positions[1],
               PlayerGrenadeProjectile::CalculatePositionInTime(hand(), player->GetGreandeVelocity(), 0.1f));

    // Pressing again while holding changes nothing.
    Start();
    // The same object is still in the hand, and the journal has no second start: the press was
    // refused and did not swap the grenade for a fresh one.
    EXPECT_EQ(player->CurrentGrenade(), grenade);
    EXPECT_EQ(journal.names, std::vector<std::string>{"start"});
}

TEST_F(GrenadeThrowTest, TheThrowClipLetsItGoAlongTheViewAndEndsTheThrow) {
    Start();
    host.seconds(0.3);
    rt::GameObject* grenade = player->CurrentGrenade();
    ASSERT_NE(grenade, nullptr);
    Finish();
    // The request just begins the throw clip; the grenade leaves the hand when the clip reaches
    // its event, so the test has to wait for the second notification.
    ASSERT_TRUE(Until([&] { return journal.names.size() == 2; }));
    EXPECT_EQ(journal.names, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(journal.releasedParent, nullptr);
    EXPECT_FALSE(journal.releasedKinematic);
    ExpectNear(journal.releasedVelocity, {0, 7, 10}, 1e-3f);
    // The preview is cleared at the release, while the throw itself still runs on to the end of
    // the clip.
    EXPECT_EQ(line().positionCount(), 0);
    EXPECT_TRUE(player->IsThrowingGrenade);  // until the clip's end
    ASSERT_TRUE(Until([&] { return !player->IsThrowingGrenade; }));
    // The physics system flies it away from the player.
    host.seconds(0.5);
    // The player still refers to the thrown grenade after the throw has ended, so a grenade in
    // CurrentGrenade does not mean that one is in the hand. IsThrowingGrenade tells that a throw
    // is under way.
    ASSERT_NE(player->CurrentGrenade(), nullptr);
    // At 10 units a second along z, half a second covers about 5, so 3 leaves a margin.
    EXPECT_GT(grenade->transform().position().z, hand().z + 3);
    // And a second grenade may follow.
    Start();
    EXPECT_NE(player->CurrentGrenade(), grenade);
    EXPECT_TRUE(player->IsThrowingGrenade);
}

TEST_F(GrenadeThrowTest, RequestsAreRefusedOutsideTheirState) {
    // A release with nothing in the hand does nothing.
    Finish();
    // Time enough for a clip started by mistake to reach its events and show up in the checks.
    host.seconds(1);
    EXPECT_FALSE(player->IsThrowingGrenade);
    EXPECT_EQ(player->CurrentGrenade(), nullptr);
    // Nor does a press during a reload, or without a grenade template.
    player->IsReloading = true;
    Start();
    EXPECT_FALSE(player->IsThrowingGrenade);
    player->IsReloading = false;
    // Every other condition for a throw is met again by now, so the missing template alone must
    // stop it.
    player->weaponSettings.GrenadePrefab = nullptr;
    Start();
    EXPECT_FALSE(player->IsThrowingGrenade);
    EXPECT_EQ(player->CurrentGrenade(), nullptr);
    // Covers the three refused requests together: not one of them raised a notification.
    EXPECT_TRUE(journal.names.empty());
}

TEST_F(GrenadeThrowTest, TakingOneLeavesTheScope) {
    SwapTo(2);  // the scoped rifle
    Kestrune::Events::AimActivateRequested.Call();
    host.frame();
    ASSERT_TRUE(player->IsAiming);
    Start();
    // Checked with no frame in between, so taking the grenade must end aiming within the request
    // itself.
    EXPECT_FALSE(player->IsAiming);
}

TEST_F(GrenadeThrowTest, HeldTooLongItGoesOffInTheHandAndTheReleaseFindsNothing) {
    // Close enough to the hand to be inside the blast's reach, which proves that the grenade
    // explodes there and does not merely vanish.
    rt::GameObject* target = Clone("templates/enemies/target.json", {1, 0, 3});
    Start();
    // The countdown runs from the moment the grenade is taken, so it is destroyed during the 5.1 s
    // below, and its id is what can still be looked up.
    const rt::ObjectId id = player->CurrentGrenade()->id();
    host.seconds(5.1);
    EXPECT_EQ(rt::Object::find(id), nullptr);
    EXPECT_EQ(player->CurrentGrenade(), nullptr);
    EXPECT_FALSE(target->getComponent<EnemyBehaviour>()->IsAlive());
    // The player is not harmed by its own grenade.
    EXPECT_EQ(player->hp, 100);
    EXPECT_TRUE(player->Isalive);
    Finish();
    // The release still has to bring the throw to its end, or the player would stay in the
    // throwing state and could not take another grenade.
    ASSERT_TRUE(Until([&] { return !player->IsThrowingGrenade; }));
    // No finish is recorded, because nothing left the hand.
    EXPECT_EQ(journal.names, std::vector<std::string>{"start"});

    // Its path was never told to stop; the next grenade's release must still clear the line
    // for good, not leave the first preview drawing on.
    Start();
    host.seconds(0.3);
    Finish();
    // The three are the start of the lost grenade, then the start and finish of the second.
    ASSERT_TRUE(Until([&] { return journal.names.size() == 3; }));
    // About twelve more frames, in which a preview that was still running would fill the line
    // again.
    host.seconds(0.2);
    EXPECT_EQ(line().positionCount(), 0);
}

}  // namespace
