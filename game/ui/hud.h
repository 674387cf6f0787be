#pragma once
// The combat HUD: the crosshair (red over an enemy), the markers that point at whoever just hit
// the player, the health bar and the ammunition counter. Each is a panel that the level canvas's
// manager subscribes; only the crosshair looks at the player every frame.

#include "game/ui/canvas_element.h"

class PlayerBehaviour;
class PlayerWeapon;
class EnemyBullet;

namespace rt::ui {
class Image;
class Text;
}  // namespace rt::ui

class PlayerCrosshair : public CanvasElement {
public:
    rt::Ref<rt::ui::Image> peacefulCrosshair;
    rt::Ref<rt::ui::Image> enemyCrosshair;
    bool showCrosshairWhileRunning = true;

    // Whether the player's state lets a crosshair show at all.
    static bool Wanted(const PlayerBehaviour& player, bool showWhileRunning);
    void UpdateAim();

    void Subscribe() override;
    void start() override;
    void update() override;

private:
    rt::Ref<PlayerBehaviour> _player;
};

class PlayerHitMarker : public CanvasElement {
public:
    rt::Ref<rt::GameObject> hitMarkerPrefab;

    // 0 straight ahead of the player, +90 to its right, ±180 behind.
    static float AttackerAngle(const rt::Transform& player, const rt::Vector3& enemyPos);
    void OnPlayerBulletHit(EnemyBullet* bullet);
    rt::GameObject* CreateHitMarkerObject(const rt::Vector3& enemyPos);

    void Subscribe() override;
    void start() override;

private:
    rt::Ref<PlayerBehaviour> player;
};

class PlayerHP : public CanvasElement {
public:
    rt::Ref<rt::ui::Image> healthBar;

    void OnPlayerChangedHP();
    void Subscribe() override;
};

class PlayerBulletsCount : public CanvasElement {
public:
    rt::Ref<rt::ui::Text> bulletsCountText;

    void TryShow();
    void UpdateWeaponCountText();
    void PlayerDropWeapon(PlayerWeapon* weapon);
    void OnStartShowing() override;
    void Subscribe() override;
};
