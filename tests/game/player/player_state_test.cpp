// Hit points and death, noise, the player's sounds, the wiring check, the live instance and
// the spine turned towards the aim point after the animation.

#include "game/combat/enemy_bullet.h"
#include "game/meta/music_manager.h"
#include "runtime/core/layers.h"
#include "runtime/core/log.h"
#include "runtime/store/settings.h"
#include "tests/game/player/player_fixture.h"
#include "tests/support/temp_folder.h"

using namespace playertest;
using Names = std::vector<std::string>;

namespace {

// Drives a cloned player through its calls, fields and static events, then reads the outcome from
// its state, the Journal, the captured log, the audio source and the animator. The fixture gives
// each test a new player on a floor with the input cleared. Table tests put the state back per
// row, either by assigning fields or by Respawn when too much would carry over. A Journal records
// only what is raised after its construction, so it is made once the starting state is set. The
// plays helper asks for the right clip and a running source, so a stopped clip does not count.
class PlayerStateTest : public PlayerFixture {
protected:
    rt::audio::AudioSource& source() { return *player->sounds.AudioSource; }
    bool plays(const rt::Ref<rt::audio::AudioClip>& clip) {
        return source().clip.get() == clip.get() && source().isPlaying();
    }
};

TEST_F(PlayerStateTest, FatalBulletRaisesChangedHitThenDied) {
    host.frame();
    player->hp = 20;
    EnemyBullet bullet;
    // More than the 20 points left: 20 - 30 would be -10, and the result is held at 0.
    bullet.damage = 30;
    Journal journal;
    player->OnBulletHit(&bullet);

    // The order matters to listeners: the new hit points are announced first, then the bullet, and
    // death comes last. No PlayerAimDeactivated appears because the player was not aiming.
    EXPECT_EQ(journal.names, (Names{"PlayerChangedHP", "PlayerBulletHit", "PlayerDied"}));
    EXPECT_EQ(journal.bullets, std::vector<EnemyBullet*>{&bullet});
    EXPECT_FLOAT_EQ(player->GetCurrentHP(), 0);
    EXPECT_FALSE(player->Isalive);
    EXPECT_TRUE(plays(player->sounds.HitSound));
    EXPECT_FALSE(capsule().enabled());
    EXPECT_FALSE(animator().GetBool("IsAiming"));

    // Dead for good: the death clip plays and the input no longer moves the player.
    SetInput(1, 0, true);
    // Half a second is 30 frames at the fixture's 1/60 step, all with forward run input. The
    // comparison is exact, so even a slight slide or fall of the body fails.
    const rt::Vector3 at = position();
    host.seconds(0.5);
    EXPECT_EQ(position(), at);
    EXPECT_TRUE(animator().GetCurrentAnimatorStateInfo(0).isName("Die"));

    // A hit while dead plays the sound again and runs the death steps again.
    source().stop();
    // The source has just been stopped, so a playing HitSound below can only come from the second
    // hit. Clearing the names leaves that hit's events alone in the list; bullets is not cleared.
    journal.names.clear();
    player->OnBulletHit(&bullet);
    EXPECT_EQ(journal.names, (Names{"PlayerChangedHP", "PlayerBulletHit", "PlayerDied"}));
    EXPECT_TRUE(plays(player->sounds.HitSound));
    EXPECT_FLOAT_EQ(player->hp, 0);
}

TEST_F(PlayerStateTest, HitPointsStayWithinRangeAndAlwaysAnnounceTheChange) {
    // Plain functions rather than pointers to members: with a local table of member-function
    // pointers, GCC 12's sanitizer build was seen to lose the fixture's `this` here.
    auto heal = [](PlayerBehaviour& p, float a) { p.IncreaseHP(a); };
    // AddDeltaHP takes a signed change and DecreaseHP a positive amount to subtract, so -25 and 25
    // respectively both bring 10 down to 0.
    auto add = [](PlayerBehaviour& p, float a) { p.AddDeltaHP(a); };
    auto hurt = [](PlayerBehaviour& p, float a) { p.DecreaseHP(a); };
    struct Case {
        const char* what;
        float start;
        // A lambda without captures converts to this plain function pointer, so the three above
        // must not capture anything.
        void (*change)(PlayerBehaviour&, float);
        float amount;
        float hp;
    };
    // Both ends are clamped: 90 + 30 gives 100 rather than 120, and 10 - 25 gives 0 rather than
    // -15.
    const Case cases[] = {
        {"heal above the maximum", 90, heal, 30, 100},
        {"heal at the maximum", 100, add, 5, 100},
        {"no change", 50, add, 0, 50},
        {"damage", 50, hurt, 20, 30},
        {"damage below zero", 10, hurt, 25, 0},
        {"negative delta", 10, add, -25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written straight to the field, and before the Journal exists, so the single event
        // expected below belongs to the change under test.
        player->hp = c.start;
        Journal journal;
        c.change(*player, c.amount);
        EXPECT_FLOAT_EQ(player->hp, c.hp);
        // Exactly one event, even where the value stays put, as with 100 + 5 or 50 + 0. A listener
        // can't take the event as proof that the number moved.
        EXPECT_EQ(journal.names, Names{"PlayerChangedHP"});
        EXPECT_TRUE(player->Isalive);  // only a bullet or Die kills
    }
    EXPECT_FLOAT_EQ(player->GetMaxHP(), 100);
}

TEST_F(PlayerStateTest, DyingWhileAimingLeavesTheScope) {
    host.frame();
    player->IsAiming = true;
    Journal journal;
    player->Die();
    // Aiming ends before the death is announced, so PlayerDied listeners find the player already
    // out of the scope. Calling Die directly raises neither the hit point event nor the bullet
    // event.
    EXPECT_EQ(journal.names, (Names{"PlayerAimDeactivated", "PlayerDied"}));
    EXPECT_FALSE(player->IsAiming);
    EXPECT_TRUE(plays(player->sounds.ZoomOutSound));
}

TEST_F(PlayerStateTest, NoiseTable) {
    struct Case {
        const char* what;
        bool driving;
        float forward, strafe;
        bool crouched, jump;
        float noise;
    };
    // The rows fix the precedence as well as the values: walking during a jump push gives 5, not
    // the louder 7. The size and sign of the movement don't matter, since a strafe of -0.2 is as
    // loud as a full step forward.
    const Case cases[] = {
        {"standing still", false, 0, 0, false, false, 0},
        {"walking", false, 1, 0, false, false, 5},
        {"strafing slowly", false, 0, -0.2f, false, false, 5},
        {"crouched and walking", false, 1, 0, true, false, 3},
        {"crouched and still", false, 0, 0, true, false, 0},
        {"jump push", false, 0, 0, false, true, 7},
        {"walking during a jump push", false, 1, 0, false, true, 5},
        {"driving", true, 0, 0, false, false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Crouching, a jump push and driving would otherwise carry over into the next row. The
        // input is static and survives the respawn, so each row sets it again.
        Respawn({0, 0, 0});
        host.frame();
        if (c.crouched) player->Crouch();
        SetInput(c.forward, c.strafe, false);
        host.frames(5);
        // Requested after the frames and read with no frame in between, so the push can't have run
        // out yet. The driving flag is likewise set just before the reading.
        if (c.jump) player->OnJumpRequested();
        player->IsDrivingVehicle = c.driving;
        EXPECT_FLOAT_EQ(player->GetNoise(), c.noise);
        EXPECT_FLOAT_EQ(player->Noise(), c.noise);
    }
    // The push is over after JumpTime: quiet again.
    host.seconds(0.5);
    // The last row left its player driving, which would read 30. Its input was zero and still is,
    // so the jump push is the only source of noise here.
    Respawn({0, 0, 0});
    host.frame();
    player->OnJumpRequested();
    host.seconds(0.3);
    EXPECT_FLOAT_EQ(player->GetNoise(), 0);
}

TEST_F(PlayerStateTest, SoundsPlayOnlyWithEffectsOnAndComplainAboutMissingClips) {
    TempFolder folder;
    ScopedEnv dataDir{"ARDENTFALL_DATA_DIR", folder.path().c_str()};
    // Reopened after the variable is set, so the settings work from the temporary folder. They are
    // closed at the end of the test, before the locals restore the variable and remove the folder.
    rt::store::Settings::reopen();
    struct Case {
        const char* what;
        bool effectsMuted, clipMissing;
        int errors;
        bool plays;
    };
    // The mute is decided before the clip is looked at: a missing clip logs one error with effects
    // on and none with effects off.
    const Case cases[] = {
        {"effects on", false, false, 0, true},
        {"effects off", true, false, 0, false},
        {"clip missing", false, true, 1, false},
        {"clip missing, effects off", true, true, 0, false},
    };
    rt::GameObject* music = rt::GameObject::create("Music");
    MusicManager* manager = music->addComponent<MusicManager>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager->ChangeFromSettings(1, false, c.effectsMuted);
        source().stop();
        // The same player serves all the rows, so the clip is kept here and put back at the end of
        // each one.
        const rt::Ref<rt::audio::AudioClip> land = player->sounds.LandSound;
        if (c.clipMissing) player->sounds.LandSound = nullptr;
        rt::LogCapture log;
        player->LandSound();
        EXPECT_EQ(log.count("PlayerBehaviour: AudioClip is not settuped."), c.errors);
        EXPECT_EQ(source().isPlaying(), c.plays);
        if (c.plays) {
            EXPECT_EQ(source().clip.get(), land.get());
        }
        player->sounds.LandSound = land;
    }
    // A new sound cuts off the one playing.
    manager->ChangeFromSettings(1, false, false);
    player->sounds.PlaySound(player->sounds.JumpSound.get());
    player->sounds.PlaySound(player->sounds.HitSound.get());
    EXPECT_TRUE(plays(player->sounds.HitSound));
    // Destroyed at once rather than at the end of a frame, so the manager is gone before the
    // settings close.
    rt::Engine::instance().destroyImmediate(music);
    rt::store::Settings::close();
}

TEST_F(PlayerStateTest, LayerCheck) {
    struct Case {
        const char* layer;
        int errors;
    };
    const Case cases[] = {{"Player", 0}, {"Default", 1}, {"Vehicle", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        rt::LogCapture log;
        rt::GameObject* g = rt::GameObject::create("Bare player");
        // Has to come before addComponent: the check runs inside that call, and the log is read
        // below without a frame in between.
        g->layer = rt::Layers::nameToLayer(c.layer);
        // No capsule, no animator: the check still runs, and frames go on without them.
        PlayerBehaviour* p = g->addComponent<PlayerBehaviour>();
        EXPECT_EQ(log.count("PlayerBehaviour: Player has to be layered as Player."), c.errors);
        // The fixture's player is still alive, yet the newer component takes over as the instance.
        EXPECT_EQ(PlayerBehaviour::GetInstance(), p);
        host.frames(2);
        EXPECT_FALSE(p->IsGrounded);
        rt::Engine::instance().destroyImmediate(g);
    }
}

TEST_F(PlayerStateTest, LatestPlayerIsTheInstanceAndEachRemovesItsOwnSubscriptions) {
    auto& jump = Kestrune::Events::JumpRequested;
    auto& crouch = Kestrune::Events::CrouchRequested;
    // Taken with the fixture's player already subscribed, so the second player shows up as exactly
    // one more.
    const size_t jumps = jump.subscriberCount(), crouches = crouch.subscriberCount();
    PlayerBehaviour* first = player;
    EXPECT_EQ(PlayerBehaviour::GetInstance(), first);

    PlayerBehaviour* second = Spawn({5, 0, 0});
    EXPECT_EQ(PlayerBehaviour::GetInstance(), second);
    EXPECT_EQ(PlayerBehaviour::instance.get(), second);
    EXPECT_EQ(jump.subscriberCount(), jumps + 1);

    // This destruction is deferred; the frame that follows carries it out.
    rt::destroy(&second->gameObject());
    host.frame();
    // The instance reads as none once its player is gone; the first one is not put back.
    EXPECT_EQ(PlayerBehaviour::GetInstance(), nullptr);
    EXPECT_EQ(jump.subscriberCount(), jumps);
    EXPECT_EQ(crouch.subscriberCount(), crouches);

    // The remaining player still hears its requests, and only once.
    Journal journal;
    // The counts alone can't tell whose subscription was removed. One PlayerCrouch and a crouching
    // first player show that it was the second player's.
    crouch.Call();
    EXPECT_EQ(journal.names, Names{"PlayerCrouch"});
    EXPECT_TRUE(first->IsCrouching);
}

TEST_F(PlayerStateTest, SpineTurnsTowardsLookAtAfterTheAnimation) {
    struct Case {
        const char* what;
        rt::Vector3 spineRotation;
        bool unarmed = false, reloading = false, throwing = false, driving = false, dead = false, running = false;
        float angle;  // between the spine's forward and the direction to LookAt; -1: turned away
    };
    // The aim point is later placed level with the spine, so an extra turn of 30 degrees about the
    // upright axis shows up in full as a 30 degree angle. Each of the other rows sets one state
    // that has to switch the turning off.
    const Case cases[] = {
        {.what = "aiming", .spineRotation = {0, 0, 0}, .angle = 0},
        {.what = "aiming with an extra turn", .spineRotation = {0, 30, 0}, .angle = 30},
        {.what = "running", .spineRotation = {0, 0, 0}, .running = true, .angle = -1},
        {.what = "unarmed", .spineRotation = {0, 0, 0}, .unarmed = true, .angle = -1},
        {.what = "reloading", .spineRotation = {0, 0, 0}, .reloading = true, .angle = -1},
        {.what = "throwing", .spineRotation = {0, 0, 0}, .throwing = true, .angle = -1},
        {.what = "driving", .spineRotation = {0, 0, 0}, .driving = true, .angle = -1},
        {.what = "dead", .spineRotation = {0, 0, 0}, .dead = true, .angle = -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Respawn({0, 0, 0});
        player->IkSettings.SpineRotation = c.spineRotation;
        player->IsUnarmedMode = c.unarmed;
        player->IsReloading = c.reloading;
        player->IsThrowingGrenade = c.throwing;
        player->IsDrivingVehicle = c.driving;
        if (c.dead) player->Die();
        SetInput(c.running ? 1.0f : 0.0f, 0, c.running);
        host.frames(10);
        // Guards the table itself: without it, the running row could pass or fail for a player
        // that never ran.
        EXPECT_EQ(player->IsRunning, c.running);

        // Move the aim point to the player's right: a spine left over from an earlier frame
        // would not point there.
        rt::Transform& lookAt = *player->IkSettings.LookAt;
        rt::Transform& spine = *player->IkSettings.Spine;
        lookAt.setPosition(spine.position() + player->transform().right() * 4.0f);
        host.frame();
        const float angle = rt::math::angle(spine.forward(), lookAt.position() - spine.position());
        if (c.angle >= 0) {
            EXPECT_NEAR(angle, c.angle, 0.5f);
        } else {
            // The aim point is 4 units to the side, so a spine still facing ahead is about 90
            // degrees off. The limit of 45 leaves room for the pose of the animation.
            EXPECT_GT(angle, 45);
        }
        // The animator's flag has to follow the same conditions as the spine, so the aiming pose
        // and the turn go together.
        EXPECT_EQ(animator().GetBool("IsAiming"), c.angle >= 0);
    }
}

}  // namespace
