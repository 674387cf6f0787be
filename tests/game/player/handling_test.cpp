// Weapon handling: swapping, dropping and aiming as a table of transitions, picking up by walking
// into a lying gun, the start-up choice of gun in gameplay and in the home scene, and the left
// hand on the grip.

#include "game/combat/weapon_pick_up.h"
#include "game/meta/pref_keys.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "runtime/store/settings.h"
#include "tests/game/player/weapon_fixture.h"
#include "tests/support/temp_folder.h"

#include <functional>

using namespace playertest;
using Names = std::vector<std::string>;
using E = Kestrune::Events;

namespace {

// Drives the player's guns through the public requests, as input would, and checks the outcome
// twice where timing matters: at once after the request, and again after Settle has let the clips
// end. Slots 0 to 2 start with the pistol, the automatic rifle and the scoped rifle, slot 3 is
// empty. A WeaponJournal records the events raised while it exists, so where it is created decides
// which events a test sees.
class HandlingTest : public WeaponFixture {
protected:
    // Gives null when the hands are empty. The pointer reaches into the gun's own tag, so use it
    // at once and don't keep it past the gun.
    const char* inHand() {
        PlayerWeapon* w = current();
        return w ? w->gameObject().tag.c_str() : nullptr;
    }
    // The request is a toggle: a second call leaves the scope again, which several tests below
    // rely on.
    void Aim() { E::AimActivateRequested.Call(); }
};

TEST_F(HandlingTest, Transitions) {
    // The fields belong to two moments: index and unarmed are checked right after the request,
    // held and aiming only once the clips have ended.
    struct Case {
        const char* what;
        std::function<void()> before;
        std::function<void()> request;
        Names atOnce;      // raised while the request is handled
        Names afterClip;   // raised until the clips have ended
        int index;         // CurrentWeaponIndex at once
        bool unarmed;      // at once
        const char* held;  // after the clips
        bool aiming;
    };
    auto none = []() {};
    // The inner lambda copies i, because the request runs long after this call has returned.
    auto swap = [](int i) { return [i]() { E::SwapWeaponRequested.Call(i); }; };
    auto drop = [](int i) { return [i]() { E::DropWeaponRequested.Call(i); }; };
    auto aim = [this]() { Aim(); };
    auto scoped = [this]() { SwapTo(2); };
    auto scopedAiming = [this]() {
        SwapTo(2);
        Aim();
    };
    // Leaves the reload running on purpose, with no Settle. The numbers are rounds in the
    // magazine, magazine size and reserve: 1 of 5 with 10 to spare, so there is both room and
    // ammunition for a reload to start.
    auto reloading = [this]() {
        Load(*current(), 1, 5, 10);
        E::ReloadRequested.Call();
    };
    // Only slot 0 is given up. The player ends up unarmed although slots 1 and 2 still hold guns;
    // no other gun is drawn in its place.
    auto unarmed = [this]() {
        E::DropWeaponRequested.Call(0);
        Settle();
    };
    // An accepted swap moves the index at once but raises PlayerShowWeapon only from the clip,
    // while a drop is complete at once. Leaving the scope comes first: dropping slot 2 while
    // aiming gives PlayerAimDeactivated, then PlayerDropWeapon, then index -1. Slot 7 stands for
    // an index out of range and must act like the empty slot 3.
    const Case cases[] = {
        {"swap to a loaded slot", none, swap(1), {}, {"PlayerShowWeapon"}, 1, false, "AutomaticRifle", false},
        {"swap to the slot in hand plays the change again", none, swap(0), {}, {"PlayerShowWeapon"}, 0, false, "Pistol", false},
        {"swap to the empty slot", none, swap(3), {}, {}, 0, false, "Pistol", false},
        {"swap past the slots", none, swap(7), {}, {}, 0, false, "Pistol", false},
        {"swap during a reload", reloading, swap(1), {}, {"PlayerReloaded"}, 0, false, "Pistol", false},
        {"drop the gun in hand", none, drop(0), {"PlayerDropWeapon"}, {}, -1, true, nullptr, false},
        {"drop another slot", none, drop(1), {"PlayerDropWeapon"}, {}, 0, false, "Pistol", false},
        {"drop the empty slot", none, drop(3), {}, {}, 0, false, "Pistol", false},
        {"drop while unarmed", unarmed, drop(1), {}, {}, -1, true, nullptr, false},
        {"swap while unarmed", unarmed, swap(1), {}, {"PlayerShowWeapon"}, 1, false, "AutomaticRifle", false},
        {"aim without a scope", none, aim, {}, {}, 0, false, "Pistol", false},
        {"aim through the scope", scoped, aim, {"PlayerAimActivated"}, {}, 2, false, "ScopedRifle", true},
        {"aim again leaves the scope", scopedAiming, aim, {"PlayerAimDeactivated"}, {}, 2, false, "ScopedRifle", false},
        {"aim during a reload", [&]() { scoped(), reloading(); }, aim, {}, {"PlayerReloaded"}, 2, false,
         "ScopedRifle", false},
        {"jump while aiming", scopedAiming, []() { E::JumpRequested.Call(); }, {"PlayerAimDeactivated"}, {}, 2,
         false, "ScopedRifle", false},
        {"swap while aiming", scopedAiming, swap(0), {"PlayerAimDeactivated"}, {"PlayerShowWeapon"}, 0, false, "Pistol",
         false},
        {"drop while aiming", scopedAiming, drop(2), {"PlayerAimDeactivated", "PlayerDropWeapon"}, {}, -1, true, nullptr,
         false},
        {"reload while aiming", scopedAiming, reloading, {"ReloadRequested", "PlayerAimDeactivated"}, {"PlayerReloaded"}, 2,
         false, "ScopedRifle", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Respawn({0, 0, 0});
        // Ends the change of gun that a new player starts with; otherwise its events would land in
        // the journal, and requests would be refused for that change.
        Settle();
        c.before();
        PlayerWeapon* before = current();
        // Created after the preparation, so the events of getting into the scope or dropping a gun
        // first are not counted against the request.
        WeaponJournal journal;
        c.request();
        EXPECT_EQ(journal.names, c.atOnce);
        EXPECT_EQ(player->CurrentWeaponIndex, c.index);
        EXPECT_EQ(player->IsUnarmedMode, c.unarmed);
        EXPECT_EQ(animator().GetInteger("WeaponMode"), c.unarmed ? -1 : 0);
        // Until the change clip's middle the old gun stays in the hands.
        if (!c.unarmed) {
            // This also covers the swap while unarmed: before is null there, so the hands must
            // still be empty although the index already says 1.
            EXPECT_EQ(current(), before);
        }

        // Splits the record in two, so the next comparison holds only what the clips raised. A
        // refused request must add nothing here either, which shows that it was not kept for
        // later.
        journal.names.clear();
        Settle();
        EXPECT_EQ(journal.names, c.afterClip);
        if (c.held) {
            // Guards the dereference below. A failure here leaves the whole test, so the remaining
            // cases are not run.
            ASSERT_NE(current(), nullptr);
            EXPECT_STREQ(inHand(), c.held);
            EXPECT_TRUE(current()->gameObject().activeSelf());
        } else {
            EXPECT_EQ(current(), nullptr);
        }
        EXPECT_EQ(player->IsAiming, c.aiming);
        EXPECT_FALSE(player->IsSwapingWeapon);
        // Of the guns still in slots only the one in the hands may be active. A dropped gun has
        // left its slot and is not looked at here.
        for (int i = 0; i < 4; ++i) {
            PlayerWeapon* w = slot(i);
            if (w && w != current()) {
                EXPECT_FALSE(w->gameObject().activeSelf()) << "slot " << i;
            }
        }
    }
}

// The refusal lasts no longer than the reload: the first request leaves the index at 0, the same
// request after Settle moves it to 1.
TEST_F(HandlingTest, SwapRefusedDuringAReloadWorksAfterIt) {
    Load(*current(), 1, 12, 10);
    E::ReloadRequested.Call();
    E::SwapWeaponRequested.Call(1);
    EXPECT_EQ(player->CurrentWeaponIndex, 0);
    Settle();
    E::SwapWeaponRequested.Call(1);
    EXPECT_EQ(player->CurrentWeaponIndex, 1);
    Settle();
    EXPECT_STREQ(inHand(), "AutomaticRifle");
}

// Leaving the scope must not depend on the jump being accepted. The first jump has to come before
// Aim, since a jump request also ends aiming; its push is still running when the second one
// arrives.
TEST_F(HandlingTest, RefusedJumpStillLeavesTheScopeWithTheZoomOut) {
    SwapTo(2);
    E::JumpRequested.Call();  // the push is on: a second request is refused
    Aim();
    // The source's clip shows which sound was set last, so it serves to tell zooming in from
    // zooming out.
    EXPECT_EQ(player->sounds.AudioSource->clip.get(), player->sounds.ZoomInSound.get());
    E::JumpRequested.Call();
    EXPECT_FALSE(player->IsAiming);
    EXPECT_EQ(player->sounds.AudioSource->clip.get(), player->sounds.ZoomOutSound.get());
}

TEST_F(HandlingTest, ScopeMovesTheGunIntoTheScopeHandsAndBack) {
    SwapTo(2);
    PlayerWeapon& w = *current();
    // Parent and local position are noted before aiming, because aiming replaces both and the
    // second request has to restore them.
    rt::Transform* rest = w.transform().parent();
    const rt::Vector3 restPosition = w.transform().localPosition();
    Aim();
    EXPECT_EQ(w.transform().parent(), w.ScopeSettings.WeaponParent.get());
    EXPECT_EQ(w.transform().localPosition(), w.ScopeSettings.WeaponLocalPositionRotation->localPosition());
    EXPECT_TRUE(w.ScopeSettings.Hands->activeSelf());
    Aim();
    EXPECT_EQ(w.transform().parent(), rest);
    EXPECT_EQ(w.transform().localPosition(), restPosition);
    EXPECT_FALSE(w.ScopeSettings.Hands->activeSelf());
}

TEST_F(HandlingTest, DroppedGunLiesAheadAtHandHeightAndWalkingInPicksItUpAgain) {
    PlayerWeapon* rifle = slot(1);
    // Hand and position must be read before the drop, which detaches the rifle and moves it. The
    // rifle is only carried in slot 1 here; the pistol is in the hands.
    rt::Transform* hand = rifle->transform().parent();
    const rt::Vector3 inHandAt = rifle->transform().position();
    WeaponJournal journal;
    E::DropWeaponRequested.Call(1);
    EXPECT_EQ(journal.weapons, std::vector<PlayerWeapon*>{rifle});
    EXPECT_EQ(slot(1), nullptr);
    EXPECT_TRUE(rifle->gameObject().activeSelf());
    EXPECT_EQ(rifle->transform().parent(), nullptr);
    const rt::Vector3 lies = rifle->transform().position();
    // Only x and z come from the point three units ahead; the height is taken from the hand the
    // gun hung on, not from the gun itself.
    const rt::Vector3 ahead = inHandAt + player->transform().forward() * 3.0f;
    EXPECT_NEAR(lies.x, ahead.x, 1e-4f);
    EXPECT_NEAR(lies.z, ahead.z, 1e-4f);
    EXPECT_NEAR(lies.y, hand->position().y, 1e-4f);
    // The collider is on only while the gun lies in the world, and as a trigger, so the player
    // walks into it instead of being stopped by it.
    auto* collider = rifle->getComponent<rt::physics::Collider>();
    EXPECT_TRUE(collider->enabled());
    EXPECT_TRUE(collider->isTrigger);
    EXPECT_TRUE(player->CanPickUpWeapon());

    // Walk into it: it goes back into the free slot, in the hand, and is chosen.
    journal.names.clear();
    journal.weapons.clear();
    SetInput(1, 0, false);
    // Stops in the frame the slot is filled, so the checks below see the state right after the
    // pick-up. The 120 frames are only a limit: at 60 a second they are 2 s, and at a walk of 4
    // m/s the gun is reached in under one.
    for (int i = 0; i < 120 && slot(1) != rifle; ++i) host.frame();
    ClearInput();
    EXPECT_EQ(slot(1), rifle);
    EXPECT_EQ(journal.weapons, std::vector<PlayerWeapon*>{rifle});
    EXPECT_EQ(player->CurrentWeaponIndex, 1);
    EXPECT_EQ(rifle->transform().parent(), hand);
    EXPECT_FALSE(collider->enabled());
    // Slot, index and parent are already set by the pick-up itself, but the rifle counts as the
    // gun in hand only after the change clip.
    Settle();
    EXPECT_EQ(current(), rifle);
}

TEST_F(HandlingTest, FullHandsLeaveAGunLyingUntilASlotIsFree) {
    std::string error;
    rt::GameObject* original = rt::data::loadTemplate("templates/pickups/automatic_rifle.json", &error);
    ASSERT_NE(original, nullptr) << error;
    // Behind the player, so that what it drops ahead stays out of its way.
    PlayerWeapon* lying = rt::instantiate(*original, {0, 0.1f, -1.5f}, rt::math::euler(0, 0, 90))->getComponent<PlayerWeapon>();
    PlayerWeapon* second = rt::instantiate(*original, {0, 0.1f, -3.0f}, rt::math::euler(0, 0, 90))->getComponent<PlayerWeapon>();
    host.frame();

    // The pause after ClearInput lets the smoothed input run down to zero, so one walk does not
    // carry over into the next.
    auto walk = [&](float forward, float seconds) {
        SetInput(forward, 0, false);
        host.seconds(seconds);
        ClearInput();
        host.seconds(0.2);
    };
    // At 4 m/s, 0.6 s covers about 2.4 m: past the first gun at 1.5 m, short of the second at 3 m.
    walk(-1, 0.6f);  // into the first: fills the empty slot
    EXPECT_EQ(slot(3), lying);
    EXPECT_FALSE(player->CanPickUpWeapon());
    // The pick-up has started a change of gun. It must be over before the drop further down, as a
    // drop during a change is refused.
    Settle();
    walk(-1, 0.5f);  // into the second with every slot full
    EXPECT_EQ(second->transform().parent(), nullptr);
    EXPECT_TRUE(second->getComponent<rt::physics::Collider>()->enabled());

    // Frees slot 0 while the gun from slot 3 is in the hands. The player then walks out and in
    // again, so that the pick-up is tested on a fresh entry into the gun.
    E::DropWeaponRequested.Call(0);
    EXPECT_TRUE(player->CanPickUpWeapon());
    walk(1, 0.6f);   // out of it
    walk(-1, 0.7f);  // and in again
    EXPECT_EQ(slot(0), second);
    EXPECT_EQ(player->CurrentWeaponIndex, 0);
}

// The change clip plays over the reload clip, whose end then never comes: without calling the
// reload off the player would stay reloading, or the gun blocked, for good.
TEST_F(HandlingTest, ChangeOfGunDuringAReloadCallsTheReloadOff) {
    std::string error;
    rt::GameObject* original = rt::data::loadTemplate("templates/pickups/automatic_rifle.json", &error);
    ASSERT_NE(original, nullptr) << error;
    struct Case {
        const char* what;
        bool pickUp;  // otherwise the gun in the hands is dropped
    };
    for (const Case& c : {Case{"picking up a gun", true}, Case{"dropping the gun", false}}) {
        SCOPED_TRACE(c.what);
        Respawn({0, 0, 0});
        Settle();
        PlayerWeapon& pistol = *current();
        Load(pistol, 1, 12, 10);
        E::ReloadRequested.Call();
        // Without a reload under way the checks below would pass without proving anything.
        ASSERT_TRUE(player->IsReloading);
        if (c.pickUp) {
            // Placed out of the player's way and picked up by a direct call, so that no time
            // passes and the reload is certain to be still running.
            PlayerWeapon* lying = rt::instantiate(*original, {5, 0.1f, 5}, rt::math::identity())->getComponent<PlayerWeapon>();
            lying->getComponent<WeaponPickUp>()->PickUpWeapon(player);
            EXPECT_EQ(slot(3), lying);
        } else {
            E::DropWeaponRequested.Call(0);
        }
        // The player and the gun each keep their own reload state, and both must be cleared at
        // once. The pistol can be checked even after the drop, since it stays in the world as an
        // object.
        EXPECT_FALSE(player->IsReloading);
        EXPECT_FALSE(pistol.IsReloading());
        EXPECT_TRUE(pistol.CanShoot());
        EXPECT_TRUE(pistol.CanReload());
        // Gives a reload that was not really called off the time to finish and show up in the
        // counts below.
        Settle();
        EXPECT_FALSE(player->IsReloading);
        EXPECT_EQ(pistol.BulletsInMag, 1);  // called off, not finished
        EXPECT_EQ(pistol.BulletsAmount, 10);
        if (c.pickUp) {
            SwapTo(0);
            E::ReloadRequested.Call();
            EXPECT_TRUE(player->IsReloading);
            Settle();
            // The magazine has room for 11 but the reserve holds 10, so 1 + 10 = 11 and not the
            // full 12.
            EXPECT_EQ(pistol.BulletsInMag, 11);
        }
    }
}

// While the change clip runs, the gun in the hands and CurrentWeaponIndex name different guns:
// a reload, an aim or a drop asked for then is refused, at any moment of the change, and once it
// has ended both guns work as before and the request can be made again.
TEST_F(HandlingTest, RequestsDuringAChangeAreRefusedAndLeaveBothGunsWhole) {
    struct Request {
        const char* what;
        std::function<void()> ask;
        // Runs with the pistol back in the hands and nothing in progress. It makes the same
        // request again to show that the earlier refusal left no block behind.
        std::function<void(PlayerWeapon& pistol)> worksAfter;
    };
    const Request requests[] = {
        {"reload", []() { E::ReloadRequested.Call(); },
         [this](PlayerWeapon& pistol) {
             E::ReloadRequested.Call();
             EXPECT_TRUE(player->IsReloading);
             Settle();
             EXPECT_EQ(pistol.BulletsInMag, 12);
         }},
        {"aim", [this]() { Aim(); },
         [this](PlayerWeapon&) {
             // The pistol has no scope, so aiming can only be shown to work with the rifle from
             // slot 2.
             SwapTo(2);
             Aim();
             EXPECT_TRUE(player->IsAiming);
             EXPECT_TRUE(current()->ScopeSettings.Hands->activeSelf());
         }},
        {"drop", [this]() { E::DropWeaponRequested.Call(player->CurrentWeaponIndex); },
         [this](PlayerWeapon& pistol) {
             E::DropWeaponRequested.Call(player->CurrentWeaponIndex);
             EXPECT_EQ(slot(0), nullptr);
             EXPECT_EQ(pistol.transform().parent(), nullptr);
         }},
    };
    struct Moment {
        const char* what;
        double after;  // seconds from the swap request
    };
    const Moment moments[] = {
        {"in the frame of the swap request", 0},
        {"before the hands are empty", 0.3},
        {"with the new gun in the hands", 0.8},
    };
    for (const Request& r : requests) {
        for (const Moment& m : moments) {
            SCOPED_TRACE(std::string(r.what) + " " + m.what);
            Respawn({0, 0, 0});
            Settle();
            // The scoped rifle is the gun being put away, so an aim during the change is refused
            // because of the change and not for want of a scope.
            SwapTo(2);
            PlayerWeapon& rifle = *current();
            PlayerWeapon& pistol = *slot(0);
            rt::Transform* rifleRest = rifle.transform().parent();
            // Both magazines are part full with rounds in reserve, so either gun could reload. The
            // counts 2 and 3 differ, so a reload or shot charged to the wrong gun would show.
            Load(rifle, 2, 5, 20);
            Load(pistol, 3, 12, 48);

            WeaponJournal journal;
            E::SwapWeaponRequested.Call(0);
            // With 0 no frame runs at all between the swap and the request that follows it.
            if (m.after > 0) host.seconds(m.after);
            if (m.after > 0.6) {
                // Makes sure the last moment really lies behind the exchange of guns; otherwise it
                // would only repeat the one at 0.3 s.
                ASSERT_EQ(current(), &pistol);
            }
            r.ask();
            Settle();

            // Only the change itself is heard of: no reload, aim or drop.
            std::erase(journal.names, "ReloadRequested");  // the request itself
            EXPECT_EQ(journal.names, Names{"PlayerShowWeapon"});
            EXPECT_EQ(current(), &pistol);
            EXPECT_EQ(player->CurrentWeaponIndex, 0);
            EXPECT_EQ(slot(0), &pistol);
            EXPECT_EQ(slot(2), &rifle);
            EXPECT_TRUE(pistol.gameObject().activeSelf());
            EXPECT_FALSE(rifle.gameObject().activeSelf());
            EXPECT_FALSE(player->IsAiming);
            EXPECT_FALSE(player->IsReloading);
            EXPECT_FALSE(rifle.ScopeSettings.Hands->activeSelf());
            // A refused aim must not have moved the rifle to the scope hands, or it would hang
            // there the next time it is drawn.
            EXPECT_EQ(rifle.transform().parent(), rifleRest);
            for (PlayerWeapon* w : {&pistol, &rifle}) {
                EXPECT_TRUE(w->CanShoot()) << w->gameObject().tag;
                EXPECT_TRUE(w->CanReload()) << w->gameObject().tag;
                EXPECT_FALSE(w->IsReloading()) << w->gameObject().tag;
            }
            EXPECT_EQ(pistol.BulletsInMag, 3);
            EXPECT_EQ(rifle.BulletsInMag, 2);
            EXPECT_EQ(player->Noise(), 0);

            // The gun that was put away fires from its own magazine and goes quiet again.
            SwapTo(2);
            // One shot takes the rifle from 2 to 1. The pistol's 3 rounds stay as they are, and
            // the reload in worksAfter later fills them up to 12.
            E::FireRequested.Call();
            EXPECT_EQ(rifle.BulletsInMag, 1);
            Settle();
            EXPECT_EQ(player->Noise(), 0);
            // Puts the pistol back in the hands, which the steps in worksAfter take for granted.
            SwapTo(0);

            r.worksAfter(pistol);
        }
    }
}

TEST_F(HandlingTest, LeftHandFollowsTheGrip) {
    using rt::anim::IKGoal;
    struct Case {
        const char* what;
        std::function<void()> setUp;
        bool holds;
        // Only read when holds is true; with no grip there is no goal position to compare.
        bool scopeHand;
    };
    const Case cases[] = {
        {"armed", []() {}, true, false},
        {"reloading", [this]() { Load(*current(), 1, 12, 10), E::ReloadRequested.Call(); }, false, false},
        {"unarmed", []() { E::DropWeaponRequested.Call(0); }, false, false},
        {"changing guns", [this]() { E::SwapWeaponRequested.Call(1), host.seconds(0.2); }, false, false},
        {"scoped", [this]() { SwapTo(2), Aim(); }, true, true},
        {"scoped rifle, not aiming", [this]() { SwapTo(2); }, true, false},
        {"dead", [this]() { player->Die(); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Respawn({0, 0, 0});
        // The spine turns after the IK pass and carries the gun with it; keep it still so the
        // grip is where it was when the goal was set.
        player->IkSettings.Spine = nullptr;
        Settle();
        c.setUp();
        // One frame is enough for the IK pass to see the new state. Settling instead would let the
        // reload and the change of guns end, and the hand would be back on the grip.
        host.frame();
        EXPECT_EQ(animator().GetIKPositionWeight(IKGoal::LeftHand), c.holds ? 1 : 0);
        if (!c.holds) continue;
        PlayerWeapon& w = *current();
        // Aiming uses a second set of hands with a grip point of its own; the scoped rifle held
        // normally still uses the ordinary one.
        rt::Transform& goal = c.scopeHand ? *w.ScopeSettings.LeftHandIk : *w.LeftHandIk;
        EXPECT_NEAR(rt::math::distance(animator().GetIKPosition(IKGoal::LeftHand), goal.position()), 0, 1e-4f);
    }
}

// ---- start-up -------------------------------------------------------------------------------

TEST(WeaponStartUpTest, GameplaySceneTakesTheStoredChoice) {
    struct Case {
        int stored;
        const char* held;
        Names raised;
    };
    // A stored slot that is empty (3) or does not exist (9) starts the player unarmed with index
    // -1, rather than falling back to another gun.
    const Case cases[] = {
        {2, "ScopedRifle", {"PlayerShowWeapon"}},
        {0, "Pistol", {"PlayerShowWeapon"}},
        {3, nullptr, {"PlayerHideWeapon"}},  // an empty slot
        {9, nullptr, {"PlayerHideWeapon"}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        rt::app::HeadlessHost host;
        rt::store::Settings::reopen(folder.path());
        // Must be written before the scene is loaded, because the player reads the choice as it
        // starts.
        rt::store::Settings::setInt(PrefKeys::WEAPON_KEY, c.stored);
        rt::SceneManager::setBuildList({rt::SceneEntry{"Menu", "", [] {}}, rt::SceneEntry{"World", "", [] {
                                            Box("Floor", {0, -0.5f, 0}, {50, 1, 50});
                                            rt::instantiate(*rt::data::loadTemplate("templates/player.json"));
                                        }}});
        rt::LogCapture log;
        // Log and journal have to exist before the load, or they would miss what the start-up
        // itself reports.
        WeaponJournal journal;
        rt::SceneManager::loadScene(1);
        // Carries out the requested load now, so that the frames run below already belong to the
        // new scene.
        rt::SceneManager::flushPendingLoad();
        host.seconds(2.5);
        EXPECT_EQ(log.count("Weapons init in gameplay with index = " + std::to_string(c.stored)), 1);
        PlayerBehaviour* p = PlayerBehaviour::GetInstance();
        ASSERT_NE(p, nullptr);
        PlayerWeapon* w = p->weaponSettings.CurrentWeapon.get();
        if (c.held) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->gameObject().tag, c.held);
            EXPECT_EQ(p->CurrentWeaponIndex, c.stored);
        } else {
            EXPECT_EQ(w, nullptr);
            EXPECT_TRUE(p->IsUnarmedMode);
            EXPECT_EQ(p->CurrentWeaponIndex, -1);
        }
        EXPECT_EQ(journal.names, c.raised);
        EXPECT_EQ(p->weaponSettings.AllWeapons.size(), 4u);
        // Closed in each round, so the next one can reopen the same folder and overwrite the
        // choice.
        rt::store::Settings::close();
    }
}

TEST(WeaponStartUpTest, HomeSceneShowsTheConfiguredKindAndSizesTheSlots) {
    struct Case {
        int maxWeaponCount;
        size_t slotsAfter;
        int maxAfter;
    };
    // With room for 4, the three guns are padded with one empty slot. With a maximum of 2 no gun
    // is thrown away: the maximum is raised to 3 instead.
    for (const Case& c : {Case{4, 4, 4}, Case{2, 3, 3}}) {
        SCOPED_TRACE(c.maxWeaponCount);
        rt::app::HeadlessHost host;
        rt::GameObject* body = rt::GameObject::create("Player");
        // Kept inactive while it is put together, so the player's start-up does not run until the
        // guns and the maximum are set. Activating it below sets that off.
        body->setActive(false);
        auto* p = body->addComponent<PlayerBehaviour>();
        const char* tags[] = {"Rifle", "Pistol", "Pistol"};
        std::vector<PlayerWeapon*> guns;
        for (const char* tag : tags) {
            rt::GameObject* g = rt::GameObject::create(tag);
            g->tag = tag;
            g->transform().setParent(&body->transform());
            guns.push_back(g->addComponent<PlayerWeapon>());
            p->weaponSettings.AllWeapons.push_back(guns.back());
        }
        // Only the kind of this gun counts. Slots 1 and 2 are both tagged Pistol, and the search
        // ends at 2, not at the slot configured here.
        p->weaponSettings.CurrentWeapon = guns[1];
        p->maxWeaponCount = c.maxWeaponCount;
        body->setActive(true);

        EXPECT_EQ(p->weaponSettings.AllWeapons.size(), c.slotsAfter);
        if (c.slotsAfter == 4) {
            EXPECT_EQ(p->weaponSettings.AllWeapons[3].get(), nullptr);
        }
        EXPECT_EQ(p->maxWeaponCount, c.maxAfter);
        for (PlayerWeapon* g : guns) EXPECT_FALSE(g->gameObject().activeSelf());
        // The last slot of the configured kind is chosen; the clip's event shows it.
        EXPECT_EQ(p->CurrentWeaponIndex, 2);
        // Called by hand in place of the clip. Until then all guns are hidden and only the index
        // has been chosen.
        p->UnequipEvent();
        EXPECT_EQ(p->weaponSettings.CurrentWeapon.get(), guns[2]);
        EXPECT_TRUE(guns[2]->gameObject().activeSelf());
    }
}

}  // namespace
