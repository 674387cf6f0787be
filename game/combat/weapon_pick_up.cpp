/*
 * Moves a gun between the level and the player's hand. Touching the trigger collider leads to
 * PickUpWeapon, which gives the PlayerWeapon to the player, turns the collider off and hangs the
 * gun on a bone; DropWeapon detaches it and turns the collider on again. Each ends by raising its
 * own list of callbacks, when the gun is already in its new place.
 */
#include "game/combat/weapon_pick_up.h"

#include "game/player/player_behaviour.h"
#include "game/player/player_weapon.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"

struct WeaponPickUpFields {
    static void describe(rt::ComponentBuilder<WeaponPickUp>& t) {
        using W = WeaponPickUp;
        t.field("parentBone", &W::parentBone)
            .field("localPosition", &W::localPosition)
            .field("localEulerAngles", &W::localEulerAngles)
            .stateField("_collider", &W::_collider)
            .stateField("_playerWeapon", &W::_playerWeapon)
            .method("DropWeapon", &W::DropWeapon);
    }
};

RT_COMPONENT(WeaponPickUp) { WeaponPickUpFields::describe(t); }

namespace {
// How far ahead of the player a dropped gun lands, metres.
constexpr float kDropDistance = 3;

void raise(const std::vector<Kestrune::Handler<>>& list) {
    // A copy: a callback may subscribe or leave while the list runs.
    const std::vector<Kestrune::Handler<>> callbacks = list;
    for (const Kestrune::Handler<>& h : callbacks)
        if (h.alive()) h();
}
}  // namespace

void WeaponPickUp::awake() {
    _collider = getComponent<rt::physics::Collider>();
    if (rt::physics::Collider* c = _collider.get()) c->isTrigger = true;
    _playerWeapon = getComponent<PlayerWeapon>();
}

void WeaponPickUp::onTriggerEnter(rt::physics::Collider& other) {
    if (PlayerBehaviour* player = other.gameObject().getComponent<PlayerBehaviour>()) PickUpWeapon(player);
}

void WeaponPickUp::PickUpWeapon(PlayerBehaviour* playerBehaviour) {
    PlayerWeapon* weapon = _playerWeapon.get();
    // Checked before anything changes, so a refused gun stays where it lies with its trigger still
    // on.
    if (!playerBehaviour || !weapon || !playerBehaviour->CanPickUpWeapon()) return;

    rt::Transform* bone = parentBone.get();
    // A bone of a template is not the picking player's: take that player's hand instead.
    if (bone && bone->gameObject().isTemplate()) bone = nullptr;
    if (!bone) {
        if (rt::anim::Animator* a = playerBehaviour->getComponent<rt::anim::Animator>())
            bone = a->GetBoneTransform(rt::anim::Bone::RightHand);
    }
    if (!bone) bone = &playerBehaviour->transform();

    playerBehaviour->PickUpWeapon(weapon);
    if (rt::physics::Collider* c = _collider.get()) c->setEnabled(false);
    transform().setParent(bone, false);
    // Set after the parent, because both values are relative to the bone.
    transform().setLocalPosition(localPosition);
    transform().setLocalEulerAngles(localEulerAngles);
    weapon->UpdateParent();
    raise(OnWeaponPickedUpEvent);
}

void WeaponPickUp::DropWeapon() {
    // The player is looked up through the parents, so this has to come before the gun is detached.
    if (PlayerBehaviour* player = getComponentInParent<PlayerBehaviour>(true)) {
        transform().setPosition(transform().position() + player->transform().forward() * kDropDistance);
    }
    if (rt::Transform* holder = transform().parent()) {
        rt::Vector3 p = transform().position();
        // Taking the parent's height cancels any rise or fall that a tilted forward direction
        // added to the move.
        p.y = holder->position().y;
        transform().setPosition(p);
    }
    transform().setParent(nullptr, true);
    // Turned on only after the move, as a trigger enabled at the hand could touch the player and
    // be picked up again at once.
    if (rt::physics::Collider* c = _collider.get()) c->setEnabled(true);
    raise(OnWeaponDroppedEvent);
}
