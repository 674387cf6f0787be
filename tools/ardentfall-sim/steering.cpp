#include "tools/ardentfall-sim/steering.h"

#include "game/combat/enemy_behaviour.h"
#include "game/player/player_behaviour.h"
#include "game/player/player_weapon.h"
#include "game/ui/desktop_input.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/layers.h"
#include "runtime/core/transform.h"
#include "runtime/physics/components.h"

#include <limits>

namespace sim::steer {

namespace {

// The soldier template's head bone, whose hit zone takes the most damage.
constexpr std::string_view kHeadBone = "Hips/Spine/Chest/Neck/Head";

PlayerBehaviour* livePlayer() {
    PlayerBehaviour* p = PlayerBehaviour::instance.get();
    return p && p->Isalive ? p : nullptr;
}

}  // namespace

std::optional<rt::Vector3> playerPosition() {
    if (PlayerBehaviour* p = livePlayer()) return p->transform().position();
    return std::nullopt;
}

std::optional<Sight> nearestInSight(const rt::Vector3& eye) {
    const PlayerBehaviour* player = livePlayer();
    if (!player) return std::nullopt;
    // The view's ray finds the aim point, the first thing it meets on the guns' layers (a
    // soldier's outer capsule as well as its hit zones), and the shot flies from the muzzle
    // through that point. A soldier is in sight when the lines from the eye and from the muzzle
    // to its head meet nothing before it: no wall, no other soldier in front. The view then aims
    // where the muzzle's line enters the soldier, the line just found clear, rather than at the
    // head itself: at a few metres the muzzle sits well off the view.
    const rt::LayerMask layers = player->weaponSettings.shootingLayers;
    const PlayerWeapon* gun = player->weaponSettings.CurrentWeapon.get();
    const rt::Transform* muzzle = gun ? gun->BulletPosition.get() : nullptr;
    auto reaches = [&](const rt::Vector3& from, const rt::Transform& head, const rt::Transform& soldier, rt::Vector3& at) {
        rt::physics::HitInfo hit;
        at = head.position();
        if (!rt::physics::Physics::linecast(from, at, &hit, layers)) return true;
        at = hit.point;
        return hit.transform && (hit.transform == &soldier || hit.transform->isChildOf(soldier));
    };
    std::optional<Sight> nearest;
    float nearestDistance = std::numeric_limits<float>::infinity();
    rt::Engine::instance().forEachObject([&](rt::GameObject& g) {
        const EnemyBehaviour* enemy = g.getComponent<EnemyBehaviour>();
        if (!enemy || !enemy->IsAlive()) return;
        const rt::Transform* head = g.transform().find(kHeadBone);
        if (!head) return;
        const float distance = rt::math::distance(eye, head->position());
        if (distance >= nearestDistance) return;
        rt::Vector3 seen, aim;
        if (!reaches(eye, *head, g.transform(), seen)) return;
        if (muzzle && !reaches(muzzle->position(), *head, g.transform(), aim)) return;
        nearest = Sight{&g.transform(), muzzle ? aim : head->position()};
        nearestDistance = distance;
    }, false);
    return nearest;
}

bool onTarget(const rt::Transform& soldier, const rt::Vector3& eye, const rt::Vector3& look) {
    // The soldier's outer capsule is wider than its body: the view's ray must rest on a hit zone.
    static const rt::LayerMask struck = rt::Layers::getMask({"Default", "Ground", "Vehicle", "EnemyDamagable"});
    rt::physics::HitInfo hit;
    if (!rt::physics::Physics::raycast(eye, look, std::numeric_limits<float>::infinity(), &hit, struck,
                                       rt::physics::QueryTriggers::Ignore))
        return false;
    return hit.transform && hit.transform->isChildOf(soldier);
}

std::optional<rt::input::Key> reloadKeyWanted(bool inSight) {
    PlayerBehaviour* p = livePlayer();
    if (!p || p->IsReloading) return std::nullopt;
    const PlayerWeapon* w = p->weaponSettings.CurrentWeapon.get();
    if (!w || w->BulletsAmount == 0 || w->BulletsInMag == w->MagCapacity) return std::nullopt;
    // Empty, or less than half full while nobody is there to shoot at.
    if (w->BulletsInMag > 0 && (inSight || 2 * w->BulletsInMag >= w->MagCapacity)) return std::nullopt;
    const DesktopInput* input = rt::Engine::instance().findObjectOfType<DesktopInput>();
    return input ? input->reloadKeyCode : rt::input::Key::R;
}

}  // namespace sim::steer
