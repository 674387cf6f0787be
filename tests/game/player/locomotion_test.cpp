// Walking, running and crouching speeds, input smoothing, the run rules, jumping, crouching and
// falling, on a player cloned from its template.

#include "game/player/player_weapon.h"
#include "game/ui/desktop_input.h"
#include "runtime/input/input.h"
#include "runtime/data/loader.h"
#include "tests/game/player/player_fixture.h"


#include <cmath>

using namespace playertest;

namespace {

class LocomotionTest : public PlayerFixture {
protected:
    // Replaces the player with one placed by a scene whose root-motion switches differ from the
    // template's: the settings' and the animator's own.
    void RespawnWithRootMotion(bool settings, bool animator) {
        rt::Engine::instance().destroyImmediate(&player->gameObject());
        player = nullptr;
        const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
        const std::string scene =
            R"({"objects": [{"template": "templates/player.json", "components": [)"
            R"({"type": "Animator", "fields": {"applyRootMotion": )" + flag(animator) + "}},"
            R"({"type": "PlayerBehaviour", "fields": {"movementSettings": {"ApplyRootMotion": )" + flag(settings) +
            "}}}]}]}";
        const rt::data::BuildResult built = rt::data::buildSceneFromText(scene, "root_motion.json");
        ASSERT_TRUE(built.ok()) << built.error;
        ASSERT_EQ(built.roots.size(), 1u);
        player = built.roots[0]->getComponent<PlayerBehaviour>();
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(player->movementSettings.ApplyRootMotion, settings);
    }
};

TEST_F(LocomotionTest, GroundSpeedsDoNotDependOnStickDeflection) {
    struct Case {
        const char* what;
        float vertical, horizontal;
        bool run, crouch;
        float speed;
    };
    const Case cases[] = {
        {"walk forward", 1, 0, false, false, 4},
        {"walk forward, half stick", 0.5f, 0, false, false, 4},
        {"walk back", -1, 0, false, false, 4},
        {"strafe right, half stick", 0, 0.5f, false, false, 4},
        {"walk diagonally", 1, 1, false, false, 4},
        {"run", 1, 0, true, false, 7},
        {"run, half stick", 0.5f, 0, true, false, 7},
        {"run asked while walking back", -1, 0, true, false, 4},
        {"crouch forward", 1, 0, false, true, 2.5f},
        {"crouch forward, half stick", 0.5f, 0, false, true, 2.5f},
        {"crouch and ask to run", 1, 0, true, true, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerBehaviour* p = Respawn({0, 0, 0});
        if (c.crouch) p->Crouch();
        SetInput(c.vertical, c.horizontal, c.run);
        host.seconds(0.5);  // past the smoothing
        const rt::Vector3 from = position();
        host.seconds(1.0);
        const rt::Vector3 moved = position() - from;
        EXPECT_NEAR(std::hypot(moved.x, moved.z), c.speed, 1e-3f);
        EXPECT_NEAR(moved.y, 0, 1e-3f);
        EXPECT_TRUE(p->IsGrounded);
        // Only the animation sees how far the stick is pushed.
        EXPECT_FLOAT_EQ(animator().GetFloat("Forward"), c.vertical);
        EXPECT_FLOAT_EQ(animator().GetFloat("Strafe"), c.horizontal);
    }
}

TEST_F(LocomotionTest, SmoothedInputReachesTheStickInOneFifteenthOfASecond) {
    SetInput(1, -1, false);
    const float forward[] = {0.25f, 0.5f, 0.75f, 1, 1};
    for (float expected : forward) {
        host.frame();
        EXPECT_FLOAT_EQ(field("_forward"), expected);
        EXPECT_FLOAT_EQ(field("_strafe"), -expected);
        EXPECT_FLOAT_EQ(animator().GetFloat("Forward"), expected);
    }
    // At a coarse frame time the step is bounded by the distance left: no overshoot.
    SetInput(0.1f, 0, false);
    host.setFrameTime(0.2f);
    host.frame();
    EXPECT_FLOAT_EQ(field("_forward"), 0.1f);
}

TEST_F(LocomotionTest, RunRules) {
    struct Case {
        const char* what;
        float vertical;
        bool run;
        bool unarmed = false, reloading = false, throwing = false, jumping = false, crouching = false,
             aiming = false;
        bool running;
    };
    const Case cases[] = {
        {.what = "run forward", .vertical = 1, .run = true, .running = true},
        {.what = "no run asked", .vertical = 1, .run = false, .running = false},
        {.what = "just above the threshold", .vertical = 0.31f, .run = true, .running = true},
        {.what = "at the threshold", .vertical = 0.3f, .run = true, .running = false},
        {.what = "standing still, armed", .vertical = 0, .run = true, .running = false},
        {.what = "backwards, armed", .vertical = -1, .run = true, .running = false},
        {.what = "standing still, unarmed", .vertical = 0, .run = true, .unarmed = true, .running = true},
        {.what = "backwards, unarmed", .vertical = -1, .run = true, .unarmed = true, .running = true},
        {.what = "reloading", .vertical = 1, .run = true, .reloading = true, .running = false},
        {.what = "throwing", .vertical = 1, .run = true, .throwing = true, .running = false},
        {.what = "jumping", .vertical = 1, .run = true, .jumping = true, .running = false},
        {.what = "crouching", .vertical = 1, .run = true, .crouching = true, .running = false},
        {.what = "aiming", .vertical = 1, .run = true, .aiming = true, .running = false},
        {.what = "unarmed but crouching", .vertical = 1, .run = true, .unarmed = true, .crouching = true, .running = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetInput(c.vertical, 0, c.run);
        player->IsUnarmedMode = c.unarmed;
        player->IsReloading = c.reloading;
        player->IsThrowingGrenade = c.throwing;
        player->IsJumping = c.jumping;
        player->IsCrouching = c.crouching;
        player->IsAiming = c.aiming;
        host.frames(6);
        EXPECT_EQ(player->IsRunning, c.running);
        EXPECT_EQ(animator().GetBool("IsRun"), c.running);
    }
}

// Firing reaches the run rule only as the flag each fire request raises until the end of its
// frame. Played as in the levels: the keyboard and mouse input updates before the player and
// asks to fire in every frame the button is held.
TEST_F(LocomotionTest, HoldingFireStopsTheRunInEveryFrameItIsHeld) {
    using rt::input::InputFeed;
    using rt::input::Key;
    struct Case {
        const char* what;
        int inMag, reserve;
        bool gun = true;
    };
    const Case cases[] = {
        {"loaded gun", 12, 0},
        {"empty gun and no reserve", 0, 0},
        {"empty gun with a reserve", 0, 24},
        {"no gun in hand", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::GameObject* input = rt::GameObject::create("Input");
        input->addComponent<DesktopInput>();
        PlayerBehaviour* p = Respawn({0, 0, 0});
        host.seconds(2.5);  // the change-weapon clip of the start is over
        if (PlayerWeapon* w = p->weaponSettings.CurrentWeapon.get()) {
            w->BulletsInMag = c.inMag;
            w->BulletsAmount = c.reserve;
            w->_canShoot = c.inMag > 0;
        }
        if (!c.gun) p->weaponSettings.CurrentWeapon = nullptr;
        InputFeed::keyDown(Key::W);
        InputFeed::keyDown(Key::LeftShift);
        host.frames(10);
        ASSERT_TRUE(p->IsRunning);

        InputFeed::mouseButton(0, true);
        for (int frame = 0; frame < 12; ++frame) {
            host.frame();
            EXPECT_FALSE(p->IsRunning) << "frame " << frame;
            EXPECT_FALSE(animator().GetBool("IsRun")) << "frame " << frame;
            EXPECT_FALSE(p->IsFire) << "the flag lasts to the end of its frame";
        }
        // Released: running again in the very next frame.
        InputFeed::mouseButton(0, false);
        host.frame();
        EXPECT_TRUE(p->IsRunning);
        EXPECT_TRUE(animator().GetBool("IsRun"));

        InputFeed::keyUp(Key::W);
        InputFeed::keyUp(Key::LeftShift);
        host.frame();
        rt::Engine::instance().destroyImmediate(input);
    }
}

TEST_F(LocomotionTest, JumpRequests) {
    struct Case {
        const char* what;
        bool crouched, airborne, pushing, aiming;
        bool pushes;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"on the ground", false, false, false, false, true, {}},
        {"crouched: only stands up", true, false, false, false, false, {"PlayerStand"}},
        {"crouched and aiming: only stands up", true, false, false, true, false, {"PlayerStand"}},
        {"in the air", false, true, false, false, false, {}},
        {"during a push", false, false, true, false, true, {}},
        {"aiming on the ground", false, false, false, true, true, {"PlayerAimDeactivated"}},
        {"aiming in the air: aiming is left all the same", false, true, false, true, false, {"PlayerAimDeactivated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerBehaviour* p = Respawn({0, c.airborne ? 10.0f : 0.0f, 0});
        host.frame();
        ASSERT_EQ(p->IsGrounded, !c.airborne);
        if (c.crouched) p->Crouch();
        if (c.pushing) p->OnJumpRequested();
        p->IsAiming = c.aiming;
        const bool wasPushing = Field<bool>(*p, "_jumpingTriggered");

        Journal journal;
        Kestrune::Events::JumpRequested.Call();
        EXPECT_EQ(journal.names, c.events);
        EXPECT_EQ(Field<bool>(*p, "_jumpingTriggered"), c.pushes);
        EXPECT_FALSE(p->IsCrouching);
        EXPECT_EQ(p->IsAiming, c.aiming && c.crouched);
        if (c.pushes && !wasPushing) {
            // The push ends JumpTime later; a second request during it does not lengthen it.
            const rt::Ref<rt::audio::AudioSource> source = p->sounds.AudioSource;
            EXPECT_EQ(source->clip.get(), p->sounds.JumpSound.get());
            EXPECT_TRUE(source->isPlaying());
            host.frames(3);
            Kestrune::Events::JumpRequested.Call();
            host.frames(11);
            EXPECT_TRUE(Field<bool>(*p, "_jumpingTriggered"));
            host.frames(2);
            EXPECT_FALSE(Field<bool>(*p, "_jumpingTriggered"));
        }
    }
}

TEST_F(LocomotionTest, JumpPushLiftsAtJumpSpeedForJumpTime) {
    host.frame();
    const float y0 = position().y;
    player->OnJumpRequested();
    host.frames(15);  // 0.25 s of push at 8 m/s
    EXPECT_NEAR(position().y - y0, 2.0f, 1e-3f);
    EXPECT_FALSE(Field<bool>(*player, "_jumpingTriggered"));
    // The fall speed kept growing during the push and takes over now.
    EXPECT_GT(field("_gravity"), 1.2f + 9.81f / 60);
    const float before = position().y;
    host.frame();
    EXPECT_NEAR(position().y - before, -field("_gravity") / 60, 1e-4f);
    // And the player comes down onto the floor again.
    host.seconds(2);
    EXPECT_TRUE(player->IsGrounded);
    EXPECT_NEAR(position().y, capsule().skinWidth, 0.01f);
    EXPECT_FLOAT_EQ(field("_gravity"), 50);
}

TEST_F(LocomotionTest, JumpClipEventsMarkTheAirborneJumpAndPlayTheLanding) {
    host.frame();
    player->OnJumpRequested();
    int airborneFrames = 0;
    bool landed = false;
    for (int i = 0; i < 180 && !landed; ++i) {
        host.frame();
        if (player->IsJumping) ++airborneFrames;
        landed = airborneFrames > 0 && !player->IsJumping;
    }
    ASSERT_TRUE(landed);
    EXPECT_GT(airborneFrames, 20);  // up 2 m and down again takes about half a second
    EXPECT_TRUE(player->IsGrounded);
    host.frames(10);
    const rt::audio::AudioSource& source = *player->sounds.AudioSource;
    EXPECT_EQ(source.clip.get(), player->sounds.LandSound.get());
    EXPECT_TRUE(source.isPlaying());
}

TEST_F(LocomotionTest, WalkingOffALedgeStartsTheFallSlowly) {
    rt::destroy(floor);
    Box("Ledge", {0, -0.5f, -4}, {4, 1, 8});  // ends at z = 0
    PlayerBehaviour* p = Respawn({0, 0, -0.5f});
    host.frame();
    ASSERT_TRUE(p->IsGrounded);

    SetInput(1, 0, false);
    int frames = 0;
    while (p->IsGrounded && frames < 120) {
        host.frame();
        ++frames;
    }
    ASSERT_FALSE(p->IsGrounded);
    EXPECT_NEAR(field("_gravity"), 1.2f + 9.81f / 60, 1e-4f);

    // One second later it drops at about 11 m/s.
    host.frames(58);
    const float before = position().y;
    host.frame();
    const float dropSpeed = (before - position().y) * 60;
    EXPECT_NEAR(dropSpeed, 11.0f, 0.05f);
    EXPECT_NEAR(field("_gravity"), 1.2f + 9.81f, 1e-3f);
    // The air speed carries it on horizontally.
    const float z = position().z;
    host.frame();
    EXPECT_NEAR((position().z - z) * 60, 5.0f, 1e-3f);
}

// The fall and the walk of a frame go through the capsule as one move: its velocity holds the
// whole step of the frame, and its flags are that move's: on the ground while walking on it, off
// it while the jump lifts. Walked off a ledge, then jumping once down on the ground.
TEST_F(LocomotionTest, EachFrameIsOneMoveOfTheCapsule) {
    rt::destroy(floor);
    Box("Ledge", {0, 1.5f, -4}, {4, 1, 8});  // its top 2 m up, ending at z = 0
    Box("Ground", {0, -0.5f, 0}, {200, 1, 200});
    PlayerBehaviour* p = Respawn({0, 2, -1});
    host.frame();
    ASSERT_TRUE(p->IsGrounded);
    const float dt = 1.0f / 60;
    int airborne = 0, pushed = 0;
    SetInput(1, 0.5f, false);
    for (int frame = 0; frame < 150; ++frame) {
        if (frame == 120) p->OnJumpRequested();
        const rt::Vector3 before = position();
        host.frame();
        const rt::Vector3 step = position() - before;
        ASSERT_LT(rt::math::magnitude(capsule().velocity() * dt - step), 1e-5f) << "frame " << frame;
        if (step.y < -1e-3f && std::hypot(step.x, step.z) > 1e-3f) ++airborne;
        if (step.y > 1e-3f) ++pushed;
        // Walking on the ledge, walking on the ground below, lifted by the jump.
        if (frame < 10 || (frame >= 80 && frame < 120)) {
            EXPECT_TRUE(capsule().isGrounded()) << "frame " << frame;
        }
        if (frame > 120 && frame < 130) {
            EXPECT_FALSE(capsule().isGrounded()) << "frame " << frame;
        }
    }
    EXPECT_GT(airborne, 10) << "fell off the ledge walking on";
    EXPECT_GT(pushed, 10) << "jumped";
}

TEST_F(LocomotionTest, CrouchAndStandChangeTheCapsule) {
    host.frame();
    Journal journal;
    Kestrune::Events::CrouchRequested.Call();
    EXPECT_TRUE(player->IsCrouching);
    EXPECT_TRUE(animator().GetBool("IsCrouch"));
    EXPECT_FLOAT_EQ(capsule().height, 1.2f);
    EXPECT_EQ(capsule().center, rt::Vector3(0, 0.6f, 0));
    host.frames(10);
    EXPECT_TRUE(player->IsGrounded);  // the shorter probe still finds the floor

    Kestrune::Events::CrouchRequested.Call();
    EXPECT_FALSE(player->IsCrouching);
    EXPECT_FALSE(animator().GetBool("IsCrouch"));
    EXPECT_FLOAT_EQ(capsule().height, 1.8f);
    EXPECT_EQ(capsule().center, rt::Vector3(0, 0.9f, 0));
    EXPECT_EQ(journal.names, (std::vector<std::string>{"PlayerCrouch", "PlayerStand"}));

    // Crouching is allowed in the air and stops a run.
    SetInput(1, 0, true);
    host.frames(6);
    ASSERT_TRUE(player->IsRunning);
    player->transform().setPosition({0, 10, 0});
    host.frame();
    Kestrune::Events::CrouchRequested.Call();
    host.frame();
    EXPECT_TRUE(player->IsCrouching);
    EXPECT_FALSE(player->IsRunning);
}

// The player's movement settings decide whether the animation carries it: the animator's own
// switch, as authored, is overwritten when the player is created.
TEST_F(LocomotionTest, RootMotionSettingReachesTheAnimatorWhenCreated) {
    struct Case {
        const char* what;
        bool settings, animator;
    };
    const Case cases[] = {
        {"the settings ask for it, the animator is authored without", true, false},
        {"the settings do not, the animator is authored with it", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearInput();
        ASSERT_NO_FATAL_FAILURE(RespawnWithRootMotion(c.settings, c.animator));
        EXPECT_EQ(animator().applyRootMotion, c.settings);

        host.frame();
        SetInput(1, 0, false);
        host.seconds(0.5);
        const rt::Vector3 before = position();
        host.frame();
        const rt::Vector3 moved = position() - before;
        if (c.settings) {
            // The walk clip carries the player; the movement step adds nothing.
            EXPECT_GT(animator().deltaPosition().z, 0.02f);
            EXPECT_NEAR(rt::math::distance(moved, animator().deltaPosition()), 0, 1e-4f);
        } else {
            EXPECT_NEAR(moved.z * 60, 4.0f, 1e-3f);
        }
    }
}

TEST_F(LocomotionTest, RootMotionMovesThroughTheCapsule) {
    Box("Wall", {0, 1.5f, 3.5f}, {10, 3, 1});  // its face at z = 3
    ASSERT_NO_FATAL_FAILURE(RespawnWithRootMotion(true, false));
    host.frame();
    SetInput(1, 0, false);
    host.seconds(2.5);
    EXPECT_NEAR(position().z, 3 - capsule().radius - capsule().skinWidth, 0.01f);
}

TEST_F(LocomotionTest, GroundProbeIgnoresThePlayersOwnCapsule) {
    struct Case {
        const char* what;
        float height;
        bool grounded;
    };
    const Case cases[] = {
        {"standing on the floor", 0, true},
        {"a little above it", 0.3f, true},
        {"beyond the probe's reach", 0.6f, false},
        {"high above", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Held in place so the probe sees the same height each time.
        player->IsDrivingVehicle = true;
        player->transform().setPosition({0, c.height, 0});
        host.frame();
        player->IsDrivingVehicle = false;
        host.frame();
        EXPECT_EQ(player->IsGrounded, c.grounded);
        EXPECT_EQ(animator().GetBool("IsGrounded"), c.grounded);
    }
}

TEST_F(LocomotionTest, WhileDrivingTheMovementStepsAreSuspended) {
    host.frame();
    player->IsDrivingVehicle = true;
    player->transform().setPosition({3, 5, 3});
    SetInput(1, 1, true);
    host.seconds(0.5);
    EXPECT_EQ(position(), rt::Vector3(3, 5, 3));
    EXPECT_FLOAT_EQ(field("_forward"), 0);
    EXPECT_TRUE(player->IsGrounded);  // the last check before getting in
}

}  // namespace
