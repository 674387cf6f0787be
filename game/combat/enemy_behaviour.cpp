/*
 * Prepares an enemy for play, takes damage off its hit points and carries out its death. start()
 * caches the components and the player that the per-frame code works with, and reports settings
 * that break its rules without changing them. Bullets arrive through ApplyDamage and cars through
 * OnVehicleCollision; a fatal one ends in EnemyDie, which clears _isalive. That flag gates the
 * damage and death paths here as well as the frame code, so a dead enemy neither acts nor dies
 * twice.
 */
#include "game/combat/enemy_behaviour.h"

#include "game/combat/enemy_weapon.h"

#include "game/meta/music_manager.h"
#include "game/player/player_behaviour.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/layers.h"
#include "runtime/core/log.h"

#include <limits>

using rt::physics::Rigidbody;

// ---- registration ---------------------------------------------------------------------------

struct EnemyBehaviourFields {
    // Lives in a friend struct because most of the members named here are private. The method
    // names are looked up as text: ShootAtPlayer schedules "CantLookAtPlayer" by that string, so
    // both places have to change together.
    static void describe(rt::ComponentBuilder<EnemyBehaviour>& t) {
        using E = EnemyBehaviour;
        t.field("AnimatorParameters", &E::AnimatorParameters)
            .field("VisionSettings", &E::VisionSettings)
            .field("PatrollingSettings", &E::PatrollingSettings)
            .field("WeaponSettings", &E::WeaponSettings)
            .field("DeathSettings", &E::DeathSettings)
            .field("AI_Behaviour", &E::AI_Behaviour)
            .field("SettingsIK", &E::SettingsIK)
            .field("ShootRadius", &E::ShootRadius)
            .field("BloodEffect", &E::BloodEffect)
            .field("playerOffset", &E::playerOffset)
            .field("playerOffsetCrouch", &E::playerOffsetCrouch)
            .stateField("_state", &E::_state)
            .stateField("_capsuleCollider", &E::_capsuleCollider)
            .stateField("_characterController", &E::_characterController)
            .stateField("_animator", &E::_animator)
            .stateField("_navmeshAgent", &E::_navmeshAgent)
            .stateField("_playerBehaviour", &E::_playerBehaviour)
            .stateField("_isalive", &E::_isalive)
            .stateField("_HP", &E::_HP)
            .stateField("_forward", &E::_forward)
            .stateField("_strafe", &E::_strafe)
            .stateField("_previousPlayerPosition", &E::_previousPlayerPosition)
            .stateField("_waypointIndex", &E::_waypointIndex)
            .stateField("_currentWaitTime", &E::_currentWaitTime)
            .stateField("_canMoveLeft", &E::_canMoveLeft)
            .stateField("_shootingStrafeTime", &E::_shootingStrafeTime)
            .stateField("_timeLeft", &E::_timeLeft)
            .stateField("_previousFirePlayerPosition", &E::_previousFirePlayerPosition)
            .stateField("_canLookAtPlayer", &E::_canLookAtPlayer)
            .stateField("_vSpeed", &E::_vSpeed)
            .stateField("_moveDirection", &E::_moveDirection)
            .stateField("_gravity", &E::_gravity)
            .stateField("_fieldOfView", &E::_fieldOfView)
            .method("ApplyDamage", &E::ApplyDamage)
            .method("EnemyDie", &E::EnemyDie)
            .method("OnVehicleCollision", &E::OnVehicleCollision)
            .method("CantLookAtPlayer", &E::CantLookAtPlayer)
            .method("State", &E::State)
            .method("IsAlive", &E::IsAlive)
            .method("HP", &E::HP);
    }
};

RT_COMPONENT(EnemyBehaviour) { EnemyBehaviourFields::describe(t); }

// ---- before the first frame -----------------------------------------------------------------

void EnemyBehaviour::start() {
    _navmeshAgent = getComponent<rt::nav::NavMeshAgent>();
    if (rt::nav::NavMeshAgent* agent = _navmeshAgent.get()) {
        // The agent only plans: the walk clips move the body, and the agent follows it.
        agent->speed = 0;
        agent->acceleration = 0;
        agent->updatePosition = false;
        agent->updateRotation = false;
        // Zero counts as not configured. MoveToPosition stops once the remaining distance is no
        // more than this value, and a body carried by walk clips would hardly ever land on exactly
        // 0.
        if (agent->stoppingDistance == 0) agent->stoppingDistance = kDefaultStoppingDistance;
    }
    // The ragdoll stays passive while the enemy lives.
    SetRagdollKinematic(true);
    // May be null at this point; update() asks again for as long as the reference is empty.
    _playerBehaviour = PlayerBehaviour::instance.get();
    _animator = getComponent<rt::anim::Animator>();
    _characterController = getComponent<rt::physics::CharacterController>();
    _capsuleCollider = getComponent<rt::physics::CapsuleCollider>();
    if (rt::physics::CapsuleCollider* capsule = _capsuleCollider.get()) {
        // Bullets meet the hit zones on the bones, not the capsule round the body.
        capsule->isTrigger = true;
        capsule->refresh();
    }

    const EnemyWeapon* weapon = WeaponSettings.Weapon.get();
    // Without a gun only the lower bound means anything.
    const float frequency = weapon ? weapon->ShootFrequency : std::numeric_limits<float>::infinity();
    // ShootAtPlayer freezes the aim ShootFrequency - TimeBeforeShot seconds after a shot. With 2
    // and 0.5 that is 1.5 seconds; with 2 and 2.5 the delay would be negative. The value is only
    // reported, not clamped.
    if (WeaponSettings.TimeBeforeShot < 0 || WeaponSettings.TimeBeforeShot > frequency)
        rt::log::error(
            "EnemyBehaviour: WeaponSettings.timeBeforeShot has to be more or equal 0 and less than "
            "EnemyWeapon.shootFrequency");
    const size_t waypoints = PatrollingSettings.Waypoints.size();
    // An empty list is valid and makes Patrol stand still.
    if (waypoints == 1 || waypoints == 2)
        rt::log::error("EnemyBehaviour: PatrollingSettings amount of waypoints has to be more than 2 or equal 0");
    if (rt::Layers::layerToName(gameObject().layer) != "EnemyBase")
        rt::log::error("EnemyBahaviour: GameObject has to be layered as EnemyBase.");
    // Without eyes the sight ray cannot be cast and the enemy only hears.
    if (!VisionSettings.VisionPosition)
        rt::log::error("EnemyBehaviour: VisionSettings.VisionPosition is not set on {}.", gameObject().name);
}

// Kinematic bodies follow their transforms, so the animation can pose the bones; non-kinematic
// ones are left to the physics. The bodies are collected anew on each call, so those attached
// since start() are switched too.
void EnemyBehaviour::SetRagdollKinematic(bool kinematic) {
    for (Rigidbody* rb : getComponentsInChildren<Rigidbody>(true)) {
        rb->setKinematic(kinematic);
    }
}

// ---- damage ---------------------------------------------------------------------------------

void EnemyBehaviour::ApplyDamage(float damage, rt::Vector3 hitPosition) {
    rt::log::info("Enimy Apply damage");
    // The body stays in the level for EnemyDieTime seconds after death; hits in that time draw no
    // blood.
    if (!_isalive) return;
    if (rt::render::ParticleSystem* blood = BloodEffect.get()) {
        blood->transform().setPosition(hitPosition);
        // The blood counts as a sound effect: it shows only while effects are on.
        if (MusicManager::IsSfx()) {
            // Stopped first, so that a second hit during a running burst shows a fresh one.
            blood->stop();
            blood->play();
        }
    }
    // From 100 hit points, hits of 40 leave 60, 20 and -20: the third one kills.
    _HP -= damage;
    if (_HP <= 0) EnemyDie();
}

void EnemyBehaviour::OnVehicleCollision() {
    if (!_isalive) return;
    const PlayerBehaviour* player = PlayerBehaviour::instance.get();
    if (player && player->IsDrivingVehicle) EnemyDie();
}

// ---- death ----------------------------------------------------------------------------------

void EnemyBehaviour::EnemyDie() {
    // The flag falls before any event is raised, so a listener that damages this enemy again, or a
    // second hit in the same frame, returns here and the death is announced once.
    if (!_isalive) return;
    _isalive = false;

    Shooter::Events::OnEnimyDie.Invoke(&gameObject());
    rt::log::info("Enimy Died");

    // Takes away the upright shapes and the path planning, so that no standing obstacle remains
    // around the fallen body.
    if (auto* cc = _characterController.get()) cc->setEnabled(false);
    if (auto* capsule = _capsuleCollider.get()) capsule->setEnabled(false);
    if (auto* agent = _navmeshAgent.get()) agent->setEnabled(false);

    if (DeathSettings.IsRagdolled) {
        // The animator goes off before the bodies are released, otherwise the clips would go on
        // posing the bones against the physics. In the other branch it has to stay on to play the
        // death.
        if (auto* a = _animator.get()) a->setEnabled(false);
        SetRagdollKinematic(false);
    } else if (auto* a = _animator.get()) {
        a->SetTrigger(AnimatorParameters.DieHash);
    }

    for (const rt::Ref<rt::Transform>& ref : DeathSettings.Items) {
        rt::Transform* item = ref.get();
        if (!item) continue;
        // Detached before its body is released, so the item falls by itself instead of being
        // carried by its former parent. It then needs a removal timer of its own, as it no longer
        // goes with the enemy.
        item->setParent(nullptr, true);
        // Needed with a death animation, where SetRagdollKinematic(false) is not called.
        if (auto* rb = item->gameObject().getComponent<Rigidbody>()) rb->setKinematic(false);
        rt::destroy(&item->gameObject(), DeathSettings.EnemyDieTime);
    }

    // Raised after the body and items are dealt with, because a handler may do a lot:
    // EnemyGenerator can spawn its whole next wave from here.
    DiedEvent.Invoke();

    rt::destroy(&gameObject(), DeathSettings.EnemyDieTime);
    // Timed by the effect's own length, since it need not be part of the enemy's hierarchy.
    if (rt::render::ParticleSystem* blood = BloodEffect.get()) rt::destroy(&blood->gameObject(), blood->duration);
}
