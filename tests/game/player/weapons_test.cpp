// Firing and reloading: the ammunition cases, the rate of fire at several frame rates, dry fire,
// the kick of a scoped shot and its return, where bullets go, the ammunition reward and the
// check of the deviation range.

#include "game/core/events.h"
#include "game/meta/music_manager.h"
#include "runtime/core/log.h"
#include "runtime/core/time.h"
#include "runtime/render/components.h"
#include "runtime/store/settings.h"
#include "tests/game/player/weapon_fixture.h"
#include "tests/support/temp_folder.h"

#include <cmath>

using namespace playertest;
using Names = std::vector<std::string>;

namespace {

// These tests run the player's guns by raising requests on the event bus, or by calling Fire on
// the gun itself, then stepping the headless host's clock and reading the gun, the player and the
// journal. Load fills the gun in hand and makes it ready, so it comes before the shot or request
// it prepares. Event handlers run inside the call that raises them, so results can be read without
// a frame in between, while reloads, cooldowns and easing need time to pass. The closing check of
// the deviation range uses a bare gun with no player.
class WeaponsTest : public WeaponFixture {};

// The fixture has already let 2.5 seconds pass, so the first weapon change is over and the
// swapping flag is down again.
TEST_F(WeaponsTest, StartsWithThePistolInHand) {
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current(), slot(0));
    EXPECT_EQ(current()->gameObject().tag, "Pistol");
    EXPECT_TRUE(current()->gameObject().activeSelf());
    EXPECT_FALSE(slot(1)->gameObject().activeSelf());
    EXPECT_FALSE(slot(2)->gameObject().activeSelf());
    // The fourth entry has to exist and be empty, because slot() reads the list with at(), which
    // throws past the end.
    EXPECT_EQ(slot(3), nullptr);
    EXPECT_FALSE(player->IsUnarmedMode);
    EXPECT_FALSE(player->IsSwapingWeapon);
    EXPECT_EQ(animator().GetInteger("WeaponMode"), 0);
}

// A reload moves the smaller of the magazine's gap and the reserve. With 1 round of 30 and 45 in
// reserve, the shot leaves 0, the gap is 30 and the reserve drops to 15. With 10 of 30 and 5 in
// reserve, the gap is 20 but only 5 go in. In the refused cases ReloadRequested is still in the
// journal, since the test raises that event itself.
TEST_F(WeaponsTest, AmmunitionCases) {
    enum Action { FireOnce, AskReload };
    struct Case {
        const char* what;
        int inMag, capacity, reserve;
        Action action;
        Names raised;  // while the request is handled
        bool reloads;
        int magAfter, reserveAfter, added;
    };
    const Case cases[] = {
        {"last bullet fires and asks for the reload", 1, 30, 45, FireOnce, {"PlayerFire", "ReloadRequested"}, true, 30, 15, 30},
        {"nothing at all asks the level for ammunition", 0, 30, 0, FireOnce, {"onBulletsEmpty"}, false, 0, 0, 0},
        {"reserve smaller than the gap", 10, 30, 5, AskReload, {"ReloadRequested"}, true, 15, 0, 5},
        {"full magazine", 30, 30, 45, AskReload, {"ReloadRequested"}, false, 30, 45, 0},
        {"empty reserve", 29, 30, 0, AskReload, {"ReloadRequested"}, false, 29, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWeapon& w = *current();
        Load(w, c.inMag, c.capacity, c.reserve);
        // All cases share one gun and a refused reload does not touch this count, so the 5 from
        // the third case would otherwise show up in the fourth, which expects 0.
        w._addBulletsCount = 0;
        WeaponJournal journal;
        if (c.action == FireOnce) Kestrune::Events::FireRequested.Call();
        else Kestrune::Events::ReloadRequested.Call();
        EXPECT_EQ(journal.names, c.raised);
        EXPECT_EQ(player->IsReloading, c.reloads);
        EXPECT_EQ(w.IsReloading(), c.reloads);
        if (c.reloads) {
            EXPECT_FALSE(w.CanShoot());
        }

        // The reload lasts until its clip's end, not a moment less.
        host.seconds(1.5);
        EXPECT_EQ(player->IsReloading, c.reloads);
        // Whatever was raised up to now is dropped, so the check below sees only what the end of
        // the clip raises.
        journal.names.clear();
        Settle();
        EXPECT_FALSE(player->IsReloading);
        EXPECT_EQ(journal.names, c.reloads ? Names{"PlayerReloaded"} : Names{});
        EXPECT_EQ(w.BulletsInMag, c.magAfter);
        EXPECT_EQ(w.BulletsAmount, c.reserveAfter);
        EXPECT_EQ(w._addBulletsCount, c.added);
        EXPECT_EQ(w.CanShoot(), c.magAfter > 0);
    }
}

// The shot times are taken from the game clock inside the PlayerFire handler. The lower bound
// allows each shot to wait for the next frame: at 30 frames a second that is 2 / (0.14 + 0.033),
// so at least 11 shots, and at 144 it is at least 13.
TEST_F(WeaponsTest, HeldTriggerNeverFiresFasterThanTheGunAllows) {
    for (float fps : {30.0f, 60.0f, 144.0f}) {
        SCOPED_TRACE(fps);
        host.setFrameTime(1.0f / fps);
        PlayerWeapon& w = *current();
        // Two seconds at 0.14 apart allow 15 shots at most, so 100 rounds never run out and no
        // reload breaks the series.
        Load(w, 100, 100, 0);
        w.ShootFrequency = 0.14f;
        std::vector<double> shots;
        const auto key = Kestrune::Callback::keyed<>(&shots, [&shots] { shots.push_back(rt::Time::time()); });
        Kestrune::Events::PlayerFire += key;
        const double start = rt::Time::time();
        while (rt::Time::time() - start < 2.0) {
            Kestrune::Events::FireRequested.Call();
            host.frame();
        }
        // The handler writes into a vector local to this pass, so it has to be removed before the
        // vector goes.
        Kestrune::Events::PlayerFire -= key;
        host.seconds(0.5);

        ASSERT_FALSE(shots.empty());
        EXPECT_DOUBLE_EQ(shots.front(), start);  // the first request fires at once
        for (size_t i = 1; i < shots.size(); ++i) EXPECT_GE(shots[i] - shots[i - 1], 0.14 - 1e-6) << "shot " << i;
        // And held down it keeps firing: at worst one frame late each time.
        EXPECT_GE(int(shots.size()), int(2.0 / (0.14 + 1.0 / fps)));
        EXPECT_EQ(w.BulletsInMag, 100 - int(shots.size()));
    }
}

// An empty gun still clicks when Fire is called directly, though Load has left it not ready. The
// hold ends between 0.35 and 0.45 seconds later, and _canShoot then turns true with the magazine
// still empty: it tells that the trigger is free, not that there is a round to fire.
TEST_F(WeaponsTest, DryFireClicksAndHoldsTheTriggerForAWhile) {
    PlayerWeapon& w = *current();
    Load(w, 0, 12, 0);
    w.Fire(rt::Vector3(1, 1, 1));
    EXPECT_FALSE(w._canShoot);
    EXPECT_TRUE(w.IdleSound->isPlaying());
    EXPECT_EQ(w.BulletsInMag, 0);
    host.seconds(0.35);
    EXPECT_FALSE(w._canShoot);
    host.seconds(0.1);
    EXPECT_TRUE(w._canShoot);
}

TEST_F(WeaponsTest, ShotPlaysItsSoundAndFlashAndIsLoudUntilReady) {
    PlayerWeapon& w = *current();
    Load(w, 5, 12, 0);
    EXPECT_EQ(player->Noise(), 0);
    Kestrune::Events::FireRequested.Call();
    EXPECT_TRUE(w.FireSound->isPlaying());
    EXPECT_TRUE(w.FireParticleSystem->isEmitting());
    EXPECT_EQ(player->Noise(), 30);
    // The extra 0.05 seconds covers the frame in which the wait is noticed to be over.
    host.seconds(w.ShootFrequency + 0.05f);
    EXPECT_EQ(player->Noise(), 0);
}

// The effects switch silences the gun, not the shooting: with it off the bullet still leaves, the
// magazine still empties and the muzzle still flashes.
TEST_F(WeaponsTest, EffectsMuteSilencesTheShotAndTheDryClick) {
    TempFolder folder;
    // The variable has to be set before the settings are reopened. Locals go in reverse order, so
    // the folder outlives both the variable and the closing of the settings at the end.
    ScopedEnv dataDir{"ARDENTFALL_DATA_DIR", folder.path().c_str()};
    rt::store::Settings::reopen();
    rt::GameObject* music = rt::GameObject::create("Music");
    MusicManager* manager = music->addComponent<MusicManager>();
    struct Case {
        const char* what;
        bool effectsMuted;
        int inMag;
    };
    const Case cases[] = {
        {"shot, effects on", false, 5},
        {"shot, effects off", true, 5},
        {"dry click, effects on", false, 0},
        {"dry click, effects off", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager->ChangeFromSettings(1, false, c.effectsMuted);
        ASSERT_EQ(MusicManager::IsSfx(), !c.effectsMuted);
        PlayerWeapon& w = *current();
        Load(w, c.inMag, 12, 0);
        // A clip from the case before could still be running and would be taken for this case's
        // sound.
        w.FireSound->stop();
        w.IdleSound->stop();
        const bool shot = c.inMag > 0;
        WeaponJournal journal;
        if (shot) {
            Kestrune::Events::FireRequested.Call();
        } else {
            // The player never pulls an empty trigger on the gun itself; the gun still clicks.
            w.Fire(rt::Vector3(1, 1, 1));
        }
        EXPECT_EQ(w.FireSound->isPlaying(), shot && !c.effectsMuted);
        EXPECT_EQ(w.IdleSound->isPlaying(), !shot && !c.effectsMuted);
        EXPECT_FALSE(w._canShoot);
        if (shot) {
            EXPECT_EQ(journal.names, Names{"PlayerFire"});
            EXPECT_EQ(w.BulletsInMag, c.inMag - 1);
            EXPECT_TRUE(w.FireParticleSystem->isEmitting());
            rt::GameObject* bullet = rt::GameObject::find("PlayerBullet(Clone)");
            ASSERT_NE(bullet, nullptr);
            // The bullet is looked up by name, so one left over could be found in place of the
            // next case's.
            rt::Engine::instance().destroyImmediate(bullet);
        }
        host.seconds(0.5);
    }
    rt::Engine::instance().destroyImmediate(music);
    rt::store::Settings::close();
}

TEST_F(WeaponsTest, ScopedShotKicksTheGunAndItEasesBack) {
    SwapTo(2);
    PlayerWeapon& w = *current();
    ASSERT_EQ(w.gameObject().tag, "ScopedRifle");
    Kestrune::Events::AimActivateRequested.Call();
    ASSERT_TRUE(player->IsAiming);
    rt::Transform& pose = *w.ScopeSettings.WeaponLocalPositionRotation;
    // Angles wrap at 360, so the shortest signed difference is used: a gun at 357.3 degrees
    // against a pose at 0 reads as 2.7 off, not 357.3.
    auto offX = [&] { return rt::math::deltaAngle(pose.localEulerAngles().x, w.transform().localEulerAngles().x); };
    EXPECT_NEAR(offX(), 0, 1e-3f);

    Kestrune::Events::FireRequested.Call();
    // The return starts in the shot's own frame: one easing step is already taken.
    float before = offX();
    // The kick is 3 degrees and each step keeps nine tenths of the offset, so 2.7 are left after
    // the first.
    EXPECT_NEAR(before, -3 * 0.9f, 1e-2f);
    int frames = 0;
    // The offset has to become exactly zero for the loop to end early; the limit of 200 frames
    // keeps a gun that never settles from hanging the test.
    while (std::abs(offX()) > 0 && frames < 200) {
        host.frame();
        ++frames;
        const float now = offX();
        // The last step goes straight to zero, so the ratio is checked only while nine tenths of
        // the offset is still about 0.005 or more.
        if (std::abs(before) > 0.0055f) {
            EXPECT_NEAR(now / before, 0.9f, 1e-2f) << "frame " << frames;
        }
        before = now;
    }
    EXPECT_EQ(offX(), 0) << "snapped onto the scoped pose";
    // 3 * 0.9^n falls under 0.005 after about 60 frames.
    EXPECT_GT(frames, 55);
    EXPECT_LT(frames, 65);
}

TEST_F(WeaponsTest, BulletsFlyTowardsWhatTheCrosshairCovers) {
    struct Case {
        const char* what;
        bool wall;
    };
    for (const Case& c : {Case{"nothing ahead: the LookAt point", false}, Case{"a wall ahead: the point hit", true}}) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh player, which has to finish its weapon change before it can fire.
        Respawn({0, 0, 0});
        Settle();
        rt::GameObject* cam = rt::GameObject::create("Camera");
        cam->tag = "MainCamera";
        cam->transform().setPosition({0, 1.6f, -3});
        cam->addComponent<rt::render::Camera>();
        rt::GameObject* wall = c.wall ? Box("Wall", {0, 1.6f, 10.5f}, {20, 4, 1}) : nullptr;
        // The aim point is worked out during a frame, so the camera and the wall must be in place
        // before it runs.
        host.frame();

        // The wall is 1 deep and centred at 10.5, so the camera looking along z meets its near
        // face at 10.
        const rt::Vector3 expected = c.wall ? rt::Vector3(0, 1.6f, 10) : player->IkSettings.LookAt->position();
        EXPECT_NEAR(rt::math::distance(player->FirePoint, expected), 0, 1e-3f);
        EXPECT_EQ(player->FireHitObject.get(), c.wall ? &wall->transform() : nullptr);

        Load(*current(), 5, 12, 0);
        Kestrune::Events::FireRequested.Call();
        rt::GameObject* bullet = rt::GameObject::find("PlayerBullet(Clone)");
        ASSERT_NE(bullet, nullptr);
        rt::Transform& muzzle = *current()->BulletPosition;
        EXPECT_NEAR(rt::math::distance(bullet->transform().position(), muzzle.position()), 0, 1e-5f);
        // The direction is measured from the muzzle, not from the camera, as the two stand apart
        // and only the muzzle's line leads the bullet to the aim point.
        const rt::Vector3 towards = rt::math::normalized(expected - muzzle.position());
        EXPECT_NEAR(rt::math::dot(bullet->transform().forward(), towards), 1, 1e-4f);

        rt::Engine::instance().destroyImmediate(bullet);
        rt::Engine::instance().destroyImmediate(cam);
        if (wall) rt::Engine::instance().destroyImmediate(wall);
    }
}

// The zero vector is not treated as a place to aim at: the muzzle ends up facing world up.
TEST_F(WeaponsTest, AimPointAtTheOriginPointsTheMuzzleStraightUp) {
    PlayerWeapon& w = *current();
    Load(w, 5, 12, 0);
    w.Fire(rt::Vector3(0));
    EXPECT_NEAR(rt::math::dot(w.BulletPosition->forward(), rt::Vector3(0, 1, 0)), 1, 1e-4f);
}

TEST_F(WeaponsTest, AmmunitionRewardSetsTheReserveAndReloads) {
    PlayerWeapon& w = *current();
    // Starting above 100 tells the outcomes apart: adding to the reserve would end at 240 and
    // leaving it alone at 140.
    Load(w, 2, 12, 150);
    rt::LogCapture log;
    WeaponJournal journal;
    Shooter::Events::onBulletsRewarded.Invoke();
    EXPECT_EQ(log.count("Bullets Rewarded"), 1);
    EXPECT_EQ(journal.names, Names{"ReloadRequested"});
    EXPECT_TRUE(player->IsReloading);
    Settle();
    EXPECT_EQ(w.BulletsInMag, 12);
    EXPECT_EQ(w.BulletsAmount, 90);  // set to 100, not added to 150, then 10 went in
}

// The maximum is raised to the minimum, so 0.5 to 0.2 becomes 0.5 to 0.5. Equal ends pass without
// a line, although the logged text says "less".
TEST(PlayerWeaponCheckTest, UpsideDownDeviationRangeIsRepairedWithOneLine) {
    struct Case {
        float min, max, minAfter, maxAfter;
        int lines;
    };
    const Case cases[] = {{0.5f, 0.2f, 0.5f, 0.5f, 1}, {0.1f, 0.3f, 0.1f, 0.3f, 0}, {0.3f, 0.3f, 0.3f, 0.3f, 0}};
    rt::app::HeadlessHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min);
        rt::LogCapture log;
        rt::GameObject* g = rt::GameObject::create("Gun");
        // The check runs when the gun becomes active, so the fields are filled in while it is
        // still inactive.
        g->setActive(false);
        auto* w = g->addComponent<PlayerWeapon>();
        w->MinDeviationAlongY = c.min;
        w->MaxDeviationAlongY = c.max;
        g->setActive(true);
        EXPECT_EQ(w->MinDeviationAlongY, c.minAfter);
        EXPECT_EQ(w->MaxDeviationAlongY, c.maxAfter);
        EXPECT_EQ(log.count("MinDeviationAlongY has to be less than maxDeviationAlongY"), c.lines);
        EXPECT_EQ(int(log.records().size()), c.lines);
    }
}

}  // namespace
