// The enemy's brain as a player meets it: what it notices and what it does not, searching and
// attacking by distance, strafing, patrolling its waypoints, the aim lag before each shot, the
// start-up checks, and the body standing on the ground. Soldiers are cloned from their template
// onto a flat ground with a navigation mesh; the player is the player template.

#include "combat_fixture.h"

#include "game/combat/enemy_weapon.h"
#include "game/player/player_behaviour.h"
#include "game/player/player_weapon.h"
#include "runtime/core/log.h"
#include "runtime/core/random.h"
#include "runtime/nav/components.h"

#include <cmath>

namespace combattest {
namespace {

// SetUp lays the ground and the navigation settings. A case that loops makes its own host for each
// round and calls SetUp again to build them anew; from there on it has to step `run`, not the
// fixture's `host`.
class EnemyAITest : public CombatFixture {
protected:
    void SetUp() override {
        // One metre thick and centred at -0.5, so the top is at y = 0, the height at which players
        // and soldiers are spawned.
        Wall("Ground", {0, -0.5f, 0}, {100, 1, 100});
        rt::GameObject* nav = rt::GameObject::create("Navigation");
        nav->addComponent<rt::nav::NavMeshSettings>()->cellSize = 0.3f;
    }

    // Clones the player template, so what a case changes on the player stays on that clone.
    PlayerBehaviour* SpawnPlayer(rt::Vector3 at) {
        std::string error;
        rt::GameObject* original = rt::data::loadTemplate("templates/player.json", &error);
        EXPECT_NE(original, nullptr) << error;
        return rt::instantiate(*original, at, rt::math::identity())->getComponent<PlayerBehaviour>();
    }

    // A soldier facing +z, not yet started, so a case can change its configuration first.
    EnemyBehaviour* SpawnSoldier(rt::Vector3 at = {0, 0, 0}, float yaw = 0) {
        // The yaw is in degrees about the y axis: 0 faces +z and 180 faces back along -z. The
        // result is null if the template cannot be loaded.
        std::string error;
        rt::GameObject* original = rt::data::loadTemplate("templates/enemies/soldier.json", &error);
        EXPECT_NE(original, nullptr) << error;
        if (!original) return nullptr;
        return rt::instantiate(*original, at, rt::math::euler(0, yaw, 0))->getComponent<EnemyBehaviour>();
    }

    // Appends to the list the enemy already has, so repeated calls build one route. A waypoint
    // refers to a transform, which is why each point gets an object of its own.
    static void AddWaypoints(EnemyBehaviour& e, std::initializer_list<rt::Vector3> points, float wait = 0) {
        for (rt::Vector3 p : points) {
            rt::GameObject* g = rt::GameObject::create("Waypoint");
            g->transform().setPosition(p);
            e.PatrollingSettings.Waypoints.push_back({&g->transform(), wait});
        }
    }

    // Steps whole frames for `seconds` and counts the shots of the enemy's gun. The player, if
    // given, is kept alive: a dead player is no longer attacked.
    static int Shots(rt::app::HeadlessHost& run, EnemyBehaviour& e, float seconds, PlayerBehaviour* player = nullptr) {
        // A shot is seen as the gun going from ready to not ready over one frame. A gun still
        // cooling down when the count begins adds nothing until it has been ready again, so the
        // shot that started the cooldown is not counted here.
        int shots = 0;
        bool ready = Gun(e).CanShoot();
        // The step is read after the frame has run, so the time is that of the frames really
        // played. At 60 frames a second, 0.02 s gives two whole frames.
        for (float t = 0; t < seconds; t += rt::Time::deltaTime()) {
            if (player) player->hp = PlayerBehaviour::MaxHP;
            run.frame();
            const bool now = Gun(e).CanShoot();
            if (ready && !now) ++shots;
            ready = now;
        }
        return shots;
    }

    static EnemyWeapon& Gun(EnemyBehaviour& e) { return *e.WeaponSettings.Weapon; }

    // Makes the player loud (30 m) the way a gun between shots does.
    static void MakeNoisy(PlayerBehaviour& p) { p.weaponSettings.CurrentWeapon->_canShoot = false; }
};

// ---- noticing -------------------------------------------------------------------------------

TEST_F(EnemyAITest, ACrouchedStillPlayerOutsideTheConeAndOutOfEarshotIsNeverNoticed) {
    // The pairs at 78 and 82 degrees, both crouched at 6 m, hold the edge of the cone between
    // them. The player standing still at 150 degrees shows that standing alone makes no noise the
    // enemy hears at 2 m.
    struct Case {
        const char* what;
        float bearing;  // degrees from the enemy's forward axis to the player
        float distance;
        bool crouched;
        bool noticed;
    } cases[] = {
        {"right behind, touching", 180, 0.8f, true, false},
        {"behind, 3 m", 180, 3, true, false},
        {"behind, 20 m", 180, 20, true, false},
        {"just outside the cone", 82, 6, true, false},
        {"behind and standing still", 150, 2, false, false},
        {"just inside the cone", 78, 6, true, true},
        {"in front", 0, 10, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::app::HeadlessHost run{1.0f / 60.0f};
        SetUp();
        // The bearing is measured from +z towards +x, hence sine for x and cosine for z: 180
        // degrees at 3 m gives (0, 0, -3), and 82 degrees at 6 m about (5.9, 0, 0.8).
        const float a = c.bearing * rt::math::kDeg2Rad;
        PlayerBehaviour* player = SpawnPlayer({std::sin(a) * c.distance, 0, std::cos(a) * c.distance});
        EnemyBehaviour* enemy = SpawnSoldier();
        if (c.crouched) player->Crouch();
        bool everNoticed = false;
        int shots = 0;
        for (int i = 0; i < 30; ++i) {
            shots += Shots(run, *enemy, 0.1f, player);
            // Kept once set, so an enemy that noticed the player and then lost it again would
            // still show. The state is sampled about every 0.1 s for some 3 s.
            everNoticed = everNoticed || enemy->State() != EnemyState::Patrol;
        }
        EXPECT_EQ(everNoticed, c.noticed);
        EXPECT_EQ(shots > 0, c.noticed) << "shots";
        if (!c.noticed) {
            // The angle is wrapped first, so that a yaw of 359.99 counts as close to 0.
            EXPECT_NEAR(rt::math::wrapAngle(enemy->transform().eulerAngles().y), 0, 0.01f) << "never turns";
        }
    }
}

// The wall spans x from -3 to 3 halfway between the two, so sight is blocked in both rounds and
// only the noise differs. The 12 m between them lie within the 30 m at which a noisy player is
// heard.
TEST_F(EnemyAITest, AWallHidesThePlayerAndAHeardPlayerIsSearchedForNotShot) {
    for (bool noisy : {false, true}) {
        SCOPED_TRACE(noisy ? "heard" : "quiet");
        rt::app::HeadlessHost run{1.0f / 60.0f};
        SetUp();
        Wall("Wall", {0, 1.5f, 6}, {6, 3, 0.4f});
        PlayerBehaviour* player = SpawnPlayer({0, 0, 12});
        EnemyBehaviour* enemy = SpawnSoldier();
        run.frame();
        if (noisy) MakeNoisy(*player);
        EXPECT_EQ(Shots(run, *enemy, 0.5f, player), 0);
        EXPECT_EQ(enemy->State(), noisy ? EnemyState::Search : EnemyState::Patrol);
        if (!noisy) continue;
        const rt::Vector3 at = player->transform().position();
        // Exact equality holds because the player has not moved since it was heard.
        EXPECT_EQ(enemy->LastKnownPlayerPosition(), at);
        // It walks round the wall towards where it heard the player.
        const float start = rt::math::distance(enemy->transform().position(), at);
        run.seconds(4);
        // The distance is measured in a straight line, so the way round the wall has to bring the
        // enemy at least 3 m closer, not merely set it walking.
        EXPECT_LT(rt::math::distance(enemy->transform().position(), at), start - 3);
    }
}

// The shoot radius is 25 m: the cases at 25.5 and 24 lie on either side of it, and 30 adds a
// longer approach.
TEST_F(EnemyAITest, ANoticedPlayerBeyondTheShootRadiusIsSearchedForAndWithinItAttacked) {
    struct Case {
        float distance;
        EnemyState state;
    } cases[] = {{30, EnemyState::Search}, {25.5f, EnemyState::Search}, {24, EnemyState::Attack}, {10, EnemyState::Attack}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        rt::app::HeadlessHost run{1.0f / 60.0f};
        SetUp();
        PlayerBehaviour* player = SpawnPlayer({0, 0, c.distance});
        EnemyBehaviour* enemy = SpawnSoldier();
        // Without a motion of its own the attacking enemy stands, so its distance stays the one
        // the case sets.
        enemy->AI_Behaviour.AttackMotion = AttackMotion::None;
        const int shots = Shots(run, *enemy, 0.2f, player);
        EXPECT_EQ(enemy->State(), c.state);
        EXPECT_EQ(enemy->LastKnownPlayerPosition(), player->transform().position());
        if (c.state == EnemyState::Attack) {
            EXPECT_GT(shots, 0);
            EXPECT_EQ(enemy->ForwardValue(), 0);
            EXPECT_LT(rt::math::distance(enemy->transform().position(), {0, 0, 0}), 0.1f) << "stands";
            continue;
        }
        EXPECT_EQ(shots, 0);
        EXPECT_GT(enemy->ForwardValue(), 0.9f);
        // It walks towards the player, and once it is inside the radius it stops and shoots.
        Shots(run, *enemy, 4, player);
        EXPECT_EQ(enemy->State(), EnemyState::Attack);
        const float d = rt::math::distance(enemy->transform().position(), player->transform().position());
        // From 30 m it has to cover at least 5 m in the 4 s. Ending between 24 and 25 m shows that
        // it stops soon after crossing the radius instead of walking up to the player.
        EXPECT_LT(d, 25);
        EXPECT_GT(d, 24);
    }
}

TEST_F(EnemyAITest, ALostPlayerIsSearchedForAtItsLastPlaceAndTheEnemyNeverPatrolsAgain) {
    PlayerBehaviour* player = SpawnPlayer({0, 0, 15});
    EnemyBehaviour* enemy = SpawnSoldier();
    // The route lies far behind the enemy, away from the player's last place, so going back to
    // patrol would show in the position checked at the end.
    AddWaypoints(*enemy, {{-20, 0, -20}, {-25, 0, -20}, {-25, 0, -25}});
    Shots(host, *enemy, 0.3f, player);
    ASSERT_EQ(enemy->State(), EnemyState::Attack);
    // Taken before the player is moved, as this is the place the enemy must remember.
    const rt::Vector3 seen = player->transform().position();
    // Out of sight behind a long wall, and quiet.
    Wall("Wall", {10, 2, 15}, {0.4f, 4, 40});
    // The wall stands at x = 10 and reaches from z = -5 to 35, so it cuts the line between the
    // enemy near x = 0 and the player's new place at x = 20.
    player->transform().setPosition({20, 0, 15});
    host.frames(2);
    EXPECT_EQ(enemy->State(), EnemyState::Search);
    EXPECT_EQ(enemy->LastKnownPlayerPosition(), seen);
    // Time enough to walk the 15 m to the last place and come to rest there.
    host.seconds(12);
    EXPECT_EQ(enemy->State(), EnemyState::Search);
    EXPECT_LT(rt::math::distance(enemy->transform().position(), seen), 2.0f) << "at the last known place";
    EXPECT_LT(enemy->ForwardValue(), 0.05f) << "and standing there";
}

// One enemy has a route and the other has none, since a dead player leaves them with different
// things to do: walking the waypoints or standing still.
TEST_F(EnemyAITest, WhileThePlayerIsDeadEveryEnemyPatrolsAndKeepsItsState) {
    PlayerBehaviour* player = SpawnPlayer({0, 0, 10});
    EnemyBehaviour* walker = SpawnSoldier();
    AddWaypoints(*walker, {{-10, 0, 0}, {-10, 0, -10}, {0, 0, -10}});
    EnemyBehaviour* stander = SpawnSoldier({4, 0, 0});
    stander->AI_Behaviour.AttackMotion = AttackMotion::Strafe;
    Shots(host, *walker, 0.3f, player);
    ASSERT_EQ(walker->State(), EnemyState::Attack);
    ASSERT_EQ(stander->State(), EnemyState::Attack);
    ASSERT_NE(stander->StrafeValue(), 0);
    player->Die();
    // No player is passed this time: Shots would otherwise refill its hit points after its death.
    EXPECT_EQ(Shots(host, *walker, 3), 0);
    // The state stays at Attack although the enemy patrols, so the state alone does not tell what
    // it is doing while the player is dead.
    EXPECT_EQ(walker->State(), EnemyState::Attack);
    EXPECT_EQ(stander->State(), EnemyState::Attack);
    // The first waypoint is at x = -10, so walking there takes it well past -3 in 3 s.
    EXPECT_LT(walker->transform().position().x, -3) << "walks its patrol";
    // Without waypoints it stands, instead of going on with its last strafe.
    EXPECT_EQ(stander->StrafeValue(), 0);
    EXPECT_EQ(stander->ForwardValue(), 0);
    const rt::Vector3 at = stander->transform().position();
    host.seconds(1);
    EXPECT_LT(rt::math::distance(stander->transform().position(), at), 0.01f);
}

// ---- attacking ------------------------------------------------------------------------------

TEST_F(EnemyAITest, AStrafingEnemyChangesSidesEveryHalfToOneAndAFifthSecondsAndNeverWalksForward) {
    // The same limits have to hold at each of three frame rates, so the length of a leg must come
    // from time and not from a count of frames.
    for (float dt : {1.0f / 30, 1.0f / 60, 1.0f / 144}) {
        SCOPED_TRACE(dt);
        rt::app::HeadlessHost run{dt};
        SetUp();
        // The lengths of the legs are random; a fixed seed gives every run the same ones.
        rt::Random::seed(7);
        PlayerBehaviour* player = SpawnPlayer({0, 0, 15});
        EnemyBehaviour* enemy = SpawnSoldier();
        enemy->AI_Behaviour.AttackMotion = AttackMotion::Strafe;
        // A side of 0 means that no strafe has been seen yet. Real values are -1 and 1.
        float side = 0, legStart = 0, t = 0;
        std::vector<float> legs;
        int shots = 0;
        bool wasReady = true;
        float nearest = 1e9f;
        while (t < 8) {
            player->hp = PlayerBehaviour::MaxHP;
            run.frame();
            t += dt;
            ASSERT_EQ(enemy->State(), EnemyState::Attack);
            EXPECT_EQ(enemy->ForwardValue(), 0);
            const float s = enemy->StrafeValue();
            ASSERT_TRUE(s == 1 || s == -1) << s;
            if (side == 0) {
                EXPECT_EQ(s, -1) << "the first leg goes to -1";
            }
            if (s != side) {
                // The change from 0 to the first side ends no leg, so it is not recorded. The leg
                // still running when the 8 s are over is left out too.
                if (side != 0) legs.push_back(t - legStart);
                side = s;
                legStart = t;
            }
            const bool ready = Gun(*enemy).CanShoot();
            if (wasReady && !ready) ++shots;
            wasReady = ready;
            nearest = std::min(nearest, rt::math::distance(enemy->transform().position(), {0, 0, 15}));
        }
        // Even if each leg took the full 1.2 s, 8 s would hold six complete ones.
        ASSERT_GE(legs.size(), 5u);
        for (float leg : legs) {
            EXPECT_GE(leg, 0.5f - 1e-4f);
            // The side can only change on a frame, so a leg may overrun its time by up to one
            // step.
            EXPECT_LE(leg, 1.2f + dt + 1e-4f);
        }
        // With 0.3 s between shots, 8 s have room for about 26; the lower limit allows for waits
        // rounded up to whole frames.
        EXPECT_GT(shots, 20) << "it shoots while it strafes";
        // Sideways only: the distance to the player hardly shrinks (a sideways step lengthens it).
        EXPECT_GT(nearest, 15 - 0.3f);
    }
}

TEST_F(EnemyAITest, TheAimFollowsForHalfTheIntervalAfterEachShotAndFreezesBeforeTheNext) {
    // The player walks sideways at 2 m/s, moved by hand so that only the aim is under test.
    PlayerBehaviour* player = SpawnPlayer({-3, 0, 12});
    EnemyBehaviour* enemy = SpawnSoldier();
    enemy->AI_Behaviour.AttackMotion = AttackMotion::None;
    auto aimAtPlayer = [&] { return player->transform().position() + enemy->playerOffset; };
    // The first shot goes at the player at once, on the enemy's first frame.
    host.frame();
    // Not ready after the first frame means that the gun has just fired. The times below count
    // from this shot, which is why lastShot starts at 0 and ready at false.
    ASSERT_FALSE(Gun(*enemy).CanShoot());
    EXPECT_EQ(enemy->AimPoint(), aimAtPlayer());
    // The windows below rest on these two values: 0.3 - 0.15 leaves 0.15 s of following after a
    // shot, then 0.15 s of frozen aim before the next.
    ASSERT_EQ(enemy->WeaponSettings.TimeBeforeShot, 0.15f);
    ASSERT_EQ(Gun(*enemy).ShootFrequency, 0.3f);

    const float dt = 1.0f / 60;
    auto moveOn = [&] { player->transform().setPosition(player->transform().position() + rt::Vector3(2 * dt, 0, 0)); };

    float t = 0, lastShot = 0, frozeAt = -1;
    rt::Vector3 frozenOn{0};
    int shots = 0;
    bool ready = false;
    while (t < 3) {
        player->hp = PlayerBehaviour::MaxHP;
        // The player moves before the frame, so an aim that still follows already sees the new
        // place. Reading CanLookAtPlayer here as well lets the change to frozen be caught in the
        // very frame it happens.
        moveOn();
        const bool looked = enemy->CanLookAtPlayer();
        host.frame();
        t += dt;
        if (looked && !enemy->CanLookAtPlayer()) {
            // Frozen: the aim has followed since the shot, and stays where the player was.
            frozeAt = t;
            frozenOn = enemy->AimPoint();
            EXPECT_EQ(frozenOn, aimAtPlayer());
            EXPECT_GE(frozeAt - lastShot, 0.15f - 1e-4f);
            EXPECT_LE(frozeAt - lastShot, 0.15f + dt + 1e-4f);
        }
        const bool nowReady = Gun(*enemy).CanShoot();
        if (ready && !nowReady) {
            ++shots;
            // This frame's shot went at the frozen point, though the player has moved on.
            ASSERT_GE(frozeAt, 0);
            // The freeze and the shot each fall on a frame, so the time between them may be a step
            // shorter or longer than 0.15 s.
            EXPECT_GE(t - frozeAt, 0.15f - dt - 1e-4f);
            EXPECT_LE(t - frozeAt, 0.15f + dt + 1e-4f);
            EXPECT_EQ(enemy->AimPoint(), frozenOn);
            // At 2 m/s the player covers about 0.3 m during the freeze, so an aim that had gone on
            // following would fail this.
            EXPECT_GT(rt::math::distance(aimAtPlayer(), frozenOn), 0.15f);
            lastShot = t;
        }
        ready = nowReady;
    }
    // Three seconds at 0.3 s a shot give about ten; fewer are accepted because waits end on whole
    // frames.
    EXPECT_GT(shots, 7);
}

TEST_F(EnemyAITest, ACrouchedPlayerIsAimedAtLower) {
    for (bool crouched : {false, true}) {
        SCOPED_TRACE(crouched ? "crouched" : "standing");
        rt::app::HeadlessHost run{1.0f / 60.0f};
        SetUp();
        PlayerBehaviour* player = SpawnPlayer({0, 0, 10});
        EnemyBehaviour* enemy = SpawnSoldier();
        run.frame();
        if (crouched) player->Crouch();
        // The crouch comes after a frame of standing, so the aim has to change over to the lower
        // offset instead of starting with it.
        run.frames(3);
        EXPECT_EQ(enemy->AimPoint(), player->transform().position() +
                                         (crouched ? enemy->playerOffsetCrouch : enemy->playerOffset));
        // The spine, aimed after the animation, points at the aim point.
        rt::Transform* spine = enemy->SettingsIK.Spine.get();
        ASSERT_NE(spine, nullptr);
        const rt::Vector3 to = rt::math::normalized(enemy->AimPoint() - spine->position());
        // A dot product of 0.999 allows about 2.5 degrees between the spine and the line to the
        // aim point.
        EXPECT_GT(rt::math::dot(spine->forward(), to), 0.999f);
    }
}

// ---- patrol ---------------------------------------------------------------------------------

TEST_F(EnemyAITest, PatrolsItsWaypointsInALoopAndWarnsOfOneOrTwo) {
    const char* kError = "EnemyBehaviour: PatrollingSettings amount of waypoints has to be more than 2 or equal 0";
    struct Case {
        std::vector<rt::Vector3> points;
        int errors;
    } cases[] = {
        {{}, 0},
        {{{0, 0, 8}}, 1},
        {{{0, 0, 8}, {8, 0, 8}}, 1},
        {{{0, 0, 8}, {8, 0, 8}, {8, 0, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points.size());
        rt::app::HeadlessHost run{1.0f / 60.0f};
        SetUp();
        EnemyBehaviour* enemy = SpawnSoldier({0, 0, 0});
        for (rt::Vector3 p : c.points) AddWaypoints(*enemy, {p}, 0.5f);
        // The capture has to exist before the first frame, because that is when the waypoints are
        // checked.
        rt::LogCapture log;
        run.frame();
        EXPECT_EQ(log.count(kError), c.errors);

        // Holds the index each time it changes, not once a frame, so a route of three reads 0, 1,
        // 2, 0 and so on.
        std::vector<int> visited;
        for (int i = 0; i < 60 * 25; ++i) {
            run.frame();
            if (visited.empty() || visited.back() != enemy->WaypointIndex()) visited.push_back(enemy->WaypointIndex());
        }
        EXPECT_EQ(enemy->State(), EnemyState::Patrol);
        if (c.points.empty()) {
            EXPECT_LT(rt::math::distance(enemy->transform().position(), {0, 0, 0}), 0.05f) << "stands";
            EXPECT_EQ(enemy->ForwardValue(), 0);
            continue;
        }
        if (c.points.size() == 1) {
            // With one waypoint the index has nowhere else to go, so the list keeps its first
            // entry alone.
            EXPECT_EQ(visited, std::vector<int>{0});
            EXPECT_LT(rt::math::distance(enemy->transform().position(), c.points[0]), 1.5f) << "stands at it";
            continue;
        }
        // Round the loop in order, at least once.
        ASSERT_GE(visited.size(), c.points.size() + 1);
        for (size_t i = 0; i < visited.size(); ++i) EXPECT_EQ(visited[i], int(i % c.points.size()));
    }
}

// ---- start-up and body ----------------------------------------------------------------------

TEST_F(EnemyAITest, TheTimeBeforeAShotMustLieWithinTheGunsInterval) {
    const char* kError =
        "EnemyBehaviour: WeaponSettings.timeBeforeShot has to be more or equal 0 and less than "
        "EnemyWeapon.shootFrequency";
    struct Case {
        float before;
        int errors;
    } cases[] = {{-0.01f, 1}, {0, 0}, {0.15f, 0}, {0.3f, 0}, {0.31f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        rt::app::HeadlessHost run{1.0f / 60.0f};
        SetUp();
        EnemyBehaviour* enemy = SpawnSoldier();
        // Set before the first frame, in which the check runs.
        enemy->WeaponSettings.TimeBeforeShot = c.before;
        rt::LogCapture log;
        run.frame();
        EXPECT_EQ(log.count(kError), c.errors);
        // Not fatal: it still runs.
        SpawnPlayer({0, 0, 10});
        run.seconds(0.5);
        EXPECT_EQ(enemy->State(), EnemyState::Attack);
    }
}

TEST_F(EnemyAITest, StartUpLeavesTheAgentPlanningOnlyAndTheCapsuleATrigger) {
    EnemyBehaviour* enemy = SpawnSoldier();
    auto* agent = enemy->getComponent<rt::nav::NavMeshAgent>();
    auto* capsule = enemy->getComponent<rt::physics::CapsuleCollider>();
    // These values are deliberately unlike the ones expected below, so the checks pass only if
    // start-up writes each of them. With no speed, no acceleration and no position updates, the
    // agent does not move the body itself.
    agent->speed = 3.5f;
    agent->acceleration = 8;
    agent->stoppingDistance = 0;
    agent->updatePosition = true;
    capsule->isTrigger = false;
    host.frame();
    EXPECT_EQ(agent->speed, 0);
    EXPECT_EQ(agent->acceleration, 0);
    EXPECT_FLOAT_EQ(agent->stoppingDistance, 1.3f);
    EXPECT_FALSE(agent->updatePosition);
    EXPECT_TRUE(capsule->isTrigger);
}

TEST_F(EnemyAITest, AnEnemyDroppedAboveTheGroundLandsAndStaysOnIt) {
    EnemyBehaviour* enemy = SpawnSoldier({0, 2, 0});
    host.seconds(2);
    const float y = enemy->transform().position().y;
    EXPECT_LT(y, 0.1f);
    // A slight sinking into the ground is allowed. The second wait then shows that the body
    // neither creeps down nor bounces.
    EXPECT_GT(y, -0.05f);
    host.seconds(2);
    EXPECT_NEAR(enemy->transform().position().y, y, 0.01f);
}

TEST_F(EnemyAITest, ADeadEnemyNeitherTurnsNorShoots) {
    SpawnPlayer({0, 0, 10});
    // Turned 45 degrees, the enemy still has the player inside its cone, so if it were alive it
    // would turn towards it and shoot.
    EnemyBehaviour* enemy = SpawnSoldier({0, 0, 0}, 45);
    host.frame();
    enemy->EnemyDie();
    const float yaw = enemy->transform().eulerAngles().y;
    host.frames(10);  // the gun cools down from a shot of the first frame
    EXPECT_EQ(Shots(host, *enemy, 1), 0);
    EXPECT_NEAR(rt::math::deltaAngle(enemy->transform().eulerAngles().y, yaw), 0, 0.01f);
}

// ---- dying under fire -----------------------------------------------------------------------

TEST_F(EnemyAITest, ThePlayerShootingEverySoldierRaisesOneDeathForEach) {
    PlayerBehaviour* player = SpawnPlayer({0, 0, 0});
    // Seen from the player at the origin the three stand in different directions, so a bullet
    // meant for one head does not pass through another.
    const rt::Vector3 posts[] = {{-4, 0, 10}, {0, 0, 12}, {4, 0, 10}};
    std::vector<EnemyBehaviour*> soldiers;
    for (rt::Vector3 p : posts) {
        EnemyBehaviour* e = SpawnSoldier(p, 180);
        e->AI_Behaviour.AttackMotion = AttackMotion::None;  // standing, so the head stays put
        soldiers.push_back(e);
    }
    // Created before the first bullet, so that no death goes by uncounted.
    DeathCounter deaths;
    host.seconds(1.5);  // the pistol comes into the hands
    PlayerWeapon* pistol = player->weaponSettings.CurrentWeapon.get();
    ASSERT_NE(pistol, nullptr);
    for (EnemyBehaviour* e : soldiers) {
        const rt::Vector3 head = e->transform().position() + rt::Vector3(0, 1.67f, 0);
        // One shot more than it takes: the last one finds a fallen body or nothing.
        for (int shot = 0; shot < 5; ++shot) {
            // Refilled before each shot so that a reload never comes in between.
            pistol->BulletsInMag = 12;
            // Waiting through Shots also keeps the player's hit points up while the soldiers fire
            // back. The limit of 100 rounds ends the wait if the gun never becomes ready, and the
            // assertion below then reports it.
            for (int wait = 0; wait < 100 && !pistol->CanShoot(); ++wait) Shots(host, *e, 0.02f, player);
            ASSERT_TRUE(pistol->CanShoot());
            pistol->Fire(head);
            Shots(host, *e, 0.3f, player);
        }
        EXPECT_FALSE(e->IsAlive());
    }
    std::vector<rt::GameObject*> expected;
    for (EnemyBehaviour* e : soldiers) expected.push_back(&e->gameObject());
    // The soldiers are shot in the order they were spawned, so the deaths must come in that order.
    // A second death for one of them would make the list too long.
    EXPECT_EQ(deaths.dead, expected);
}

}  // namespace
}  // namespace combattest

