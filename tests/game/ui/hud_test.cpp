// The combat HUD against a player whose state the tests set: when the crosshair shows and turns
// red, where hit markers point and how long they live, the health fill and the rounds counter.
// The player, its gun and the enemy stay inactive, so that only their state counts.

#include "game/combat/enemy_behaviour.h"
#include "game/combat/enemy_bullet.h"
#include "game/player/player_behaviour.h"
#include "game/player/player_weapon.h"
#include "game/ui/hud.h"
#include "runtime/ui/text.h"
#include "tests/game/ui/ui_fixture.h"

#include <cmath>

namespace {

using Kestrune::Events;

// Sets up a player and its gun as plain data. The tests write fields on them, then step a frame or
// raise an event and read the widget. No widget is handed the player here, so
// PlayerBehaviour::instance has to be in place before the first frame or event.
class Hud : public uitest::LevelCanvas {
protected:
    PlayerBehaviour* player = nullptr;
    PlayerWeapon* gun = nullptr;

    void SetUp() override {
        LevelCanvas::SetUp();
        auto* p = rt::GameObject::create("Player");
        // Switched off before the component is added: on an active object the component would wake
        // and start running its own code over the fields the tests set.
        p->setActive(false);
        player = p->addComponent<PlayerBehaviour>();
        PlayerBehaviour::instance = player;
        auto* g = rt::GameObject::create("Rifle");
        g->setActive(false);
        gun = g->addComponent<PlayerWeapon>();
        player->weaponSettings.CurrentWeapon = gun;
    }
    void TearDown() override {
        // The instance is static and outlives the fixture. It is cleared before the scene goes, so
        // that nothing later finds the player of a finished test.
        PlayerBehaviour::instance.reset();
        LevelCanvas::TearDown();
    }
};

// ---- crosshair ----------------------------------------------------------------------------------

struct AimCase {
    const char* what;
    // hideAim is copied to the gun's scope settings and counts only together with aiming: the
    // standing row has it true and still expects the crosshair.
    bool running, showWhileRunning, unarmed, grenade, driving, aiming, hideAim;
    bool wanted;
};

TEST_F(Hud, CrosshairIsWantedOnlyWhenThePlayerCanShootFreely) {
    // Standing is the baseline. Unarmed, grenade and driving each switch on one flag alone, so a
    // failing row names the condition that broke. Running and the scope take two rows each,
    // because a second setting decides the outcome.
    const AimCase cases[] = {
        {"standing", false, true, false, false, false, false, true, true},
        {"running, shown while running", true, true, false, false, false, false, true, true},
        {"running, not shown while running", true, false, false, false, false, false, true, false},
        {"unarmed", false, true, true, false, false, false, true, false},
        {"throwing a grenade", false, true, false, true, false, false, true, false},
        {"driving", false, true, false, false, true, false, true, false},
        {"scoped, the scope hides the aim", false, true, false, false, false, true, true, false},
        {"scoped, the scope keeps the aim", false, true, false, false, false, true, false, true},
    };
    auto* g = element("Crosshair", 640, 360, 48, 48);
    auto* peaceful = image(element("Peaceful", 0, 0, 48, 48, g));
    auto* enemy = image(element("Enemy", 0, 0, 48, 48, g));
    auto* crosshair = g->addComponent<PlayerCrosshair>();
    crosshair->peacefulCrosshair = peaceful;
    crosshair->enemyCrosshair = enemy;
    // One crosshair serves all the rows, so each pass writes every flag again; a flag left out
    // would carry over from the row before.
    for (const AimCase& c : cases) {
        player->IsRunning = c.running;
        player->IsUnarmedMode = c.unarmed;
        player->IsThrowingGrenade = c.grenade;
        player->IsDrivingVehicle = c.driving;
        player->IsAiming = c.aiming;
        gun->ScopeSettings.HideAim = c.hideAim;
        crosshair->showCrosshairWhileRunning = c.showWhileRunning;
        // The rule is asked directly first and the drawn image is checked after a frame, so a
        // failure tells a wrong rule from a wrong per-frame update.
        EXPECT_EQ(PlayerCrosshair::Wanted(*player, c.showWhileRunning), c.wanted) << c.what;
        host.frame();
        EXPECT_EQ(peaceful->enabled(), c.wanted) << c.what;
        // Nothing is under the aim in these cases, so the enemy image stays off in all of them. In
        // the rows that hide the crosshair, both images are off.
        EXPECT_FALSE(enemy->enabled()) << c.what;
    }
}

TEST_F(Hud, CrosshairTurnsRedOverAnyPartOfASoldierAndBackOverAWall) {
    auto* soldier = rt::GameObject::create("Soldier");
    soldier->setActive(false);
    soldier->addComponent<EnemyBehaviour>();
    // The head carries no EnemyBehaviour of its own; its parent does. The crosshair has to search
    // upwards from the hit transform to see that this is a soldier.
    auto* zone = rt::GameObject::create("Head");
    zone->transform().setParent(&soldier->transform());
    auto* wall = rt::GameObject::create("Wall");

    auto* g = element("Crosshair", 640, 360, 48, 48);
    auto* peaceful = image(element("Peaceful", 0, 0, 48, 48, g));
    auto* enemy = image(element("Enemy", 0, 0, 48, 48, g));
    auto* crosshair = g->addComponent<PlayerCrosshair>();
    crosshair->peacefulCrosshair = peaceful;
    crosshair->enemyCrosshair = enemy;

    player->FireHitObject = &zone->transform();
    host.frame();
    EXPECT_TRUE(enemy->enabled());
    EXPECT_FALSE(peaceful->enabled());
    player->FireHitObject = &wall->transform();
    host.frame();
    EXPECT_FALSE(enemy->enabled());
    EXPECT_TRUE(peaceful->enabled());

    // A dead player's crosshair keeps its last look.
    player->FireHitObject = &zone->transform();
    player->Isalive = false;
    host.frame();
    // With the head under the aim, a living player's crosshair would have turned red, as it did
    // above. The peaceful image still showing proves that the frame changed nothing.
    EXPECT_TRUE(peaceful->enabled());
}

// ---- hit markers --------------------------------------------------------------------------------

struct MarkerCase {
    const char* where;
    rt::Vector3 attacker;
    float angle;  // the marker's turn about the screen axis
    rt::Vector2 tip;  // the direction its tip points on screen
};

TEST_F(Hud, HitMarkerPointsAtTheAttackerWhereItIsDrawn) {
    // The player faces +z from (10, 0, 10); each marker is checked where it is drawn.
    player->transform().setPosition({10, 0, 10});
    // Positive angles turn counter-clockwise and screen y points up, so an attacker to the right
    // takes -90. What counts is the offset from the player: (30, 0, 10) is straight right of (10,
    // 0, 10), but not of the world origin. Standing off the origin therefore catches a marker that
    // uses the attacker's position alone.
    const MarkerCase cases[] = {
        {"ahead", {10, 0, 30}, 0, {0, 1}},
        {"right", {30, 0, 10}, -90, {1, 0}},
        {"left", {-10, 0, 10}, 90, {-1, 0}},
        {"behind", {10, 0, -10}, 180, {0, -1}},
    };
    auto* prefab = element("Marker", 0, 0, 20, 40, nullptr, false);
    // The pivot lies two marker heights below the bottom edge: 2 x 40 = 80 units, or 100 from the
    // middle of the marker. Turning about it swings the marker around the panel's position on a
    // circle of radius 100 instead of spinning it on the spot.
    prefab->getComponent<rt::ui::RectTransform>()->pivot = {0.5f, -2.0f};
    image(prefab);
    auto* panel = element("Hit markers", 640, 360, 0, 0);
    auto* markers = panel->addComponent<PlayerHitMarker>();
    markers->hitMarkerPrefab = prefab;
    host.frame();

    for (const MarkerCase& c : cases) {
        rt::GameObject* m = markers->CreateHitMarkerObject(c.attacker);
        ASSERT_NE(m, nullptr);
        // The remainder folds whole turns away, so the same direction read as 270 or -90 passes:
        // 270 - (-90) = 360, whose remainder by 360 is 0.
        EXPECT_NEAR(std::remainder(m->transform().localEulerAngles().z - c.angle, 360.0f), 0.0f, 1e-3f) << c.where;
        m->setActive(true);
        host.frame();
        auto* r = m->getComponent<rt::ui::RectTransform>();
        const rt::ui::Rect box = r->screenRect();
        // The panel stands at (640, 360), so this is the marker's offset from it. Dividing by its
        // length below leaves the direction alone and does not tie the test to a radius.
        const rt::Vector2 centre = box.center() - rt::Vector2{640, 360};
        EXPECT_NEAR(centre.x / std::hypot(centre.x, centre.y), c.tip.x, 1e-3f) << c.where;
        EXPECT_NEAR(centre.y / std::hypot(centre.x, centre.y), c.tip.y, 1e-3f) << c.where;
    }
    // One marker per case. Four frames have passed, fewer than the nine that markers survive in
    // the next test, so the first is still there.
    EXPECT_EQ(panel->transform().childCount(), 4);
}

TEST_F(Hud, HitMarkerLivesOneSecondOfGameTime) {
    auto* prefab = element("Marker", 0, 0, 20, 40, nullptr, false);
    image(prefab);
    auto* panel = element("Hit markers", 640, 360, 0, 0);
    auto* markers = panel->addComponent<PlayerHitMarker>();
    markers->hitMarkerPrefab = prefab;
    host.frame();
    markers->CreateHitMarkerObject({0, 0, 5});
    markers->CreateHitMarkerObject({0, 0, -5});
    // Nine frames fall short of the second and eleven pass it. The tenth, where rounding in the
    // summed steps could decide either way, is left unchecked.
    host.frames(9);
    EXPECT_EQ(panel->transform().childCount(), 2);
    host.frames(2);
    EXPECT_EQ(panel->transform().childCount(), 0);
}

TEST_F(Hud, AnEnemyBulletHitMakesAMarkerTowardsItsShooter) {
    auto* prefab = element("Marker", 0, 0, 20, 40, nullptr, false);
    image(prefab);
    auto* panel = element("Hit markers", 640, 360, 0, 0);
    panel->addComponent<PlayerHitMarker>()->hitMarkerPrefab = prefab;
    // The marker is asked for by an event here, not by a direct call, so the manager must have
    // subscribed the widget before the event is raised.
    manage();
    auto* shooter = rt::GameObject::create("Shooter");
    shooter->transform().setPosition({-5, 0, 0});
    auto* b = rt::GameObject::create("Bullet");
    b->setActive(false);
    auto* bullet = b->addComponent<EnemyBullet>();
    // The direction comes from the shooter. The bullet itself is left where it was created, so its
    // own position could not give the expected angle.
    bullet->MasterOfBullet = &shooter->transform();
    host.frame();
    Events::PlayerBulletHit.Call(bullet);
    ASSERT_EQ(panel->transform().childCount(), 1);
    // The shooter is at x = -5 and the player was not moved, so the attack comes from the left:
    // 90, as in the table above.
    EXPECT_NEAR(panel->transform().child(0)->localEulerAngles().z, 90.0f, 1e-3f);
}

// ---- health and rounds --------------------------------------------------------------------------

TEST_F(Hud, HealthBarFillsByHitPointsOverOneHundred) {
    auto* g = element("Health", 200, 40, 320, 40);
    auto* bar = image(element("Bar", 0, 0, 320, 40, g));
    bar->type = rt::ui::ImageType::Filled;
    g->addComponent<PlayerHP>()->healthBar = bar;
    manage();
    for (auto [hp, fill] : {std::pair{37.5f, 0.375f}, {100.0f, 1.0f}, {0.0f, 0.0f}}) {
        player->hp = hp;
        // No frame is stepped between the call and the check: the bar reads hp and refills inside
        // the event itself. 37.5 of 100 gives 0.375.
        Events::PlayerChangedHP.Call();
        EXPECT_FLOAT_EQ(bar->fillAmount, fill) << hp;
    }
}

TEST_F(Hud, RoundsCounterShowsReserveThenMagazineAndHidesWithoutAGun) {
    auto* g = element("Bullets", 1200, 40, 200, 50, nullptr, false);
    auto* text = g->addComponent<rt::ui::Text>();
    g->addComponent<PlayerBulletsCount>()->bulletsCountText = text;
    manage();
    host.frame();
    // BulletsAmount is the reserve and stands before the slash; BulletsInMag is the magazine and
    // stands after it.
    gun->BulletsAmount = 90;
    gun->BulletsInMag = 30;
    Events::PlayerShowWeapon.Call();
    EXPECT_TRUE(g->activeSelf());
    EXPECT_EQ(text->text, "90/30");
    gun->BulletsInMag = 29;
    // The shot is played by hand: the magazine is lowered first and the event raised second,
    // because the counter reads the gun while the event runs.
    Events::PlayerFire.Call();
    EXPECT_EQ(text->text, "90/29");

    Events::PlayerGetInVehicle.Call();
    // Hiding ends on a later frame, so each check for a hidden counter steps one first. The checks
    // for a shown counter need none.
    host.frame();
    EXPECT_FALSE(g->activeSelf());
    // Out of the car with no gun in hand: it stays hidden.
    player->weaponSettings.CurrentWeapon = nullptr;
    Events::PlayerGetOutVehicle.Call();
    host.frame();
    EXPECT_FALSE(g->activeSelf());
    player->weaponSettings.CurrentWeapon = gun;
    Events::PlayerGetOutVehicle.Call();
    EXPECT_TRUE(g->activeSelf());
    // CurrentWeapon still holds the gun at this point, so it is the event that hides the counter
    // and not an empty hand.
    Events::PlayerDropWeapon.Call(gun);
    host.frame();
    EXPECT_FALSE(g->activeSelf());
}

}  // namespace
