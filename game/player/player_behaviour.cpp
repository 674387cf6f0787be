/*
 * Moves and animates the player each frame and answers requests between frames. awake caches the
 * capsule and the animator, prepares the guns and subscribes to the events; the handlers then set
 * flags that the frame steps read. A living player on foot goes through ground probe, input
 * smoothing and run decision before the fall and the walk reach the capsule, and lateUpdate turns
 * the spine afterwards. Animation clips report back through methods such as StartJumping and
 * FinishedJumping. Capsule and animator are checked before each use, so a player without one of
 * them skips just the steps that need it.
 */
#include "game/player/player_behaviour.h"

#include "game/combat/enemy_bullet.h"
#include "game/core/events.h"
#include "game/player/player_weapon.h"
#include "game/ui/input_controller.h"
#include "runtime/core/game_object.h"
#include "runtime/core/layers.h"
#include "runtime/core/log.h"
#include "runtime/core/time.h"

#include <algorithm>
#include <cmath>

using Kestrune::Callback;
using Kestrune::Events;

// A friend of PlayerBehaviour, which lets the private fields be registered here by member pointer.
struct PlayerBehaviourFields {
    static void describe(rt::ComponentBuilder<PlayerBehaviour>& t) {
        using P = PlayerBehaviour;
        t.inherit<Base>()
            .field("IsAiming", &P::IsAiming)
            .field("animationsParameters", &P::animationsParameters)
            .field("weaponSettings", &P::weaponSettings)
            .field("sounds", &P::sounds)
            .field("IkSettings", &P::IkSettings)
            .field("crouchSettings", &P::crouchSettings)
            .field("movementSettings", &P::movementSettings)
            .stateField("_characterController", &P::_characterController)
            .stateField("_animator", &P::_animator)
            .field("Isalive", &P::Isalive)
            .field("IsThrowingGrenade", &P::IsThrowingGrenade)
            .stateField("_currentGrenade", &P::_currentGrenade)
            .field("hp", &P::hp)
            .field("IsRunning", &P::IsRunning)
            .field("IsCrouching", &P::IsCrouching)
            .field("IsJumping", &P::IsJumping)
            .field("IsGrounded", &P::IsGrounded)
            .stateField("_characterControllerInitialHeight", &P::_characterControllerInitialHeight)
            .stateField("_characterControllerInitialCenter", &P::_characterControllerInitialCenter)
            .stateField("_forward", &P::_forward)
            .stateField("_strafe", &P::_strafe)
            .field("_movementLerpSpeed", &P::_movementLerpSpeed)
            .stateField("_resetGravity", &P::_resetGravity)
            .stateField("_gravity", &P::_gravity)
            .field("_gravityModifier", &P::_gravityModifier)
            .field("_baseGravity", &P::_baseGravity)
            .field("_resetGravityValue", &P::_resetGravityValue)
            .stateField("_jumpingTriggered", &P::_jumpingTriggered)
            .field("IsDrivingVehicle", &P::IsDrivingVehicle)
            .field("IsFire", &P::IsFire)
            .field("IsReloading", &P::IsReloading)
            .field("IsSwapingWeapon", &P::IsSwapingWeapon)
            .field("IsUnarmedMode", &P::IsUnarmedMode)
            .field("FirePoint", &P::FirePoint)
            .field("FireHitObject", &P::FireHitObject)
            .field("CurrentWeaponIndex", &P::CurrentWeaponIndex)
            .field("maxWeaponCount", &P::maxWeaponCount)
            .stateField("_hideFirstTime", &P::_hideFirstTime)
            .stateField("_changeGunTaken", &P::_changeGunTaken)
            .method("Noise", &P::Noise)
            .method("GetNoise", &P::GetNoise)
            .method("GetMaxHP", &P::GetMaxHP)
            .method("GetCurrentHP", &P::GetCurrentHP)
            .method("AddDeltaHP", &P::AddDeltaHP)
            .method("DecreaseHP", &P::DecreaseHP)
            .method("IncreaseHP", &P::IncreaseHP)
            .method("Die", &P::Die)
            .method("OnJumpRequested", &P::OnJumpRequested)
            .method("OnCrouchRequested", &P::OnCrouchRequested)
            .method("GetInVehicle", &P::GetInVehicle)
            .method("GetOutVehicle", &P::GetOutVehicle)
            .method("Crouch", &P::Crouch)
            .method("Stand", &P::Stand)
            .method("StartJumping", &P::StartJumping)
            .method("FinishedJumping", &P::FinishedJumping)
            .method("LandSound", &P::LandSound)
            .method("OnFireRequested", &P::OnFireRequested)
            .method("Fire", &P::Fire)
            .method("OnReloadRequested", &P::OnReloadRequested)
            .method("Reload", &P::Reload)
            .method("FinishedReloading", &P::FinishedReloading)
            .method("OnBulletsRewarded", &P::OnBulletsRewarded)
            .method("OnAimActivateRequested", &P::OnAimActivateRequested)
            .method("ActivateAiming", &P::ActivateAiming)
            .method("DeactivateAiming", &P::DeactivateAiming)
            .method("OnSwapWeaponRequested", &P::OnSwapWeaponRequested)
            .method("OnDropWeaponRequested", &P::OnDropWeaponRequested)
            .method("SetCurrentWeapon", &P::SetCurrentWeapon)
            .method("ChangeWeaponUtility", &P::ChangeWeaponUtility)
            .method("StartChangingWeapon", &P::StartChangingWeapon)
            .method("UnequipEvent", &P::UnequipEvent)
            .method("FinishChangingWeapon", &P::FinishChangingWeapon)
            .method("DropWeapon", &P::DropWeapon)
            .method("CanPickUpWeapon", &P::CanPickUpWeapon)
            .method("HideCurrentWeapon", &P::HideCurrentWeapon)
            .method("SetCurrentWeaponUtiliy", &P::SetCurrentWeaponUtiliy)
            .method("OnGrenadeStartThrowRequest", &P::OnGrenadeStartThrowRequest)
            .method("GrenadeStartThrow", &P::GrenadeStartThrow)
            .method("OnGrenadeFinishThrowRequest", &P::OnGrenadeFinishThrowRequest)
            .method("GrenadeFinishThrow", &P::GrenadeFinishThrow)
            .method("GrenadeStartFlying", &P::GrenadeStartFlying)
            .method("GrenadeThrown", &P::GrenadeThrown)
            .method("GetGreandeVelocity", &P::GetGreandeVelocity);
    }
};

RT_COMPONENT(PlayerBehaviour) { PlayerBehaviourFields::describe(t); }

namespace {
// Below this length the walk direction counts as no direction at all.
constexpr float kMinDirectionLength = 0.00001f;
// The share of the capsule's height the ground probe reaches below its start.
constexpr float kGroundProbeShare = 0.6f;
}  // namespace

// ---- creation -------------------------------------------------------------------------------

void PlayerBehaviour::awake() {
    // Set first, so that code reached from the weapon setup or the subscriptions below already
    // finds this player through GetInstance.
    instance = this;

    _characterController = getComponent<rt::physics::CharacterController>();
    _animator = getComponent<rt::anim::Animator>();
    if (rt::anim::Animator* a = _animator.get()) a->applyRootMotion = movementSettings.ApplyRootMotion;

    // A wrong layer is only reported; the setup goes on.
    if (rt::Layers::layerToName(gameObject().layer) != "Player")
        rt::log::error("PlayerBehaviour: Player has to be layered as Player.");

    InitWeapons();

    if (rt::physics::CharacterController* cc = _characterController.get()) {
        // Crouch overwrites both measures, so the standing ones are kept here for Stand to put
        // back.
        _characterControllerInitialHeight = cc->height;
        _characterControllerInitialCenter = cc->center;
    }

    // Comes last, so that a request finds the components cached and the guns set up.
    subscribe();
}

void PlayerBehaviour::subscribe() {
    subscribeWeapons();
    subscriptions.add(Events::JumpRequested, Callback::bind(this, &PlayerBehaviour::OnJumpRequested));
    subscriptions.add(Events::CrouchRequested, Callback::bind(this, &PlayerBehaviour::OnCrouchRequested));
    subscribeWeaponRequests();
    subscribeGrenadeRequests();
    subscriptions.add(Events::PlayerGetInVehicle, Callback::bind(this, &PlayerBehaviour::GetInVehicle));
    subscriptions.add(Events::PlayerGetOutVehicle, Callback::bind(this, &PlayerBehaviour::GetOutVehicle));
}

// ---- the frame ------------------------------------------------------------------------------

void PlayerBehaviour::update() {
    // While dead or driving the player skips all of this, and IsGrounded, IsRunning and the
    // smoothed input keep their last values. The order inside matters: RunDecision reads the
    // _forward just smoothed, and both movement steps read the IsGrounded just probed.
    if (Isalive && !IsDrivingVehicle) {
        GroundCheck();
        WalkInputSmoothing();
        RunDecision();
        // The fall and then the walk, through the capsule in one move.
        const rt::Vector3 fall = Gravity();
        const rt::Vector3 walk = HorizontalMovement();
        if (rt::physics::CharacterController* cc = _characterController.get()) cc->move(fall, walk);
    }
    UpdateAimPoint();
}

void PlayerBehaviour::lateUpdate() { SpineAiming(); }

// ---- locomotion steps -----------------------------------------------------------------------

void PlayerBehaviour::GroundCheck() {
    // The sphere starts one unit above the position and travels down 0.6 of the capsule's current
    // height. With height 2 and radius 0.3 it travels 1.2, so its lowest point ends 0.5 below the
    // position. The reach follows the height that Crouch and Stand set. Without a capsule the
    // player counts as airborne.
    if (rt::physics::CharacterController* cc = _characterController.get()) {
        const rt::Transform& tr = transform();
        // The probe starts inside the player's own capsule, which a cast does not report.
        IsGrounded = rt::physics::Physics::sphereCast(tr.position() + tr.up(), cc->radius, -rt::math::kUp,
                                                      kGroundProbeShare * cc->height);
    } else {
        IsGrounded = false;
    }
    if (rt::anim::Animator* a = _animator.get()) {
        a->SetBool(animationsParameters.groundedBool, IsGrounded);
        a->SetBool(animationsParameters.jumpBool, IsJumping);
    }
}

void PlayerBehaviour::WalkInputSmoothing() {
    // A fixed rate per second, so the smoothing does not depend on the frame rate. At the default
    // 15 and a frame of 0.02 s the step is 0.3, and full input is reached from rest in four
    // frames: 0.3, 0.6, 0.9, 1.
    const float step = _movementLerpSpeed * rt::Time::deltaTime();
    _forward = rt::math::moveTowards(_forward, InputController::VerticalMovement(), step);
    _strafe = rt::math::moveTowards(_strafe, InputController::HorizontalMovement(), step);
    if (rt::anim::Animator* a = _animator.get()) {
        a->SetFloat(animationsParameters.verticalMovementFloat, _forward);
        a->SetFloat(animationsParameters.horizontalMovementFloat, _strafe);
    }
}

void PlayerBehaviour::RunDecision() {
    // Decided afresh every frame, so a reload, shot, jump, crouch, aim or grenade ends the run
    // without further code. An armed player must be moving forward, by the smoothed value and not
    // the raw input; an unarmed one may run in any direction.
    IsRunning = InputController::IsRun() && (IsUnarmedMode || _forward > 0.3f) && !IsReloading &&
                !IsThrowingGrenade && !IsFire && !IsJumping && !IsCrouching && !IsAiming;
    if (rt::anim::Animator* a = _animator.get()) a->SetBool(animationsParameters.runBool, IsRunning);
}

rt::Vector3 PlayerBehaviour::Gravity() {
    const float dt = rt::Time::deltaTime();
    if (IsGrounded) {
        // _gravity is a downward speed. On the ground it stays at the large base value, which
        // presses the capsule down.
        _gravity = _baseGravity;
        _resetGravity = false;
    } else {
        // The first airborne frame swaps the ground value for the small starting one, or stepping
        // off a ledge would begin at full base speed. With the defaults and a frame of 0.02 s, 50
        // becomes 1.2 and then about 1.396, a fall of about 0.028 in that frame. _resetGravity
        // makes the swap happen once per time in the air.
        if (!_resetGravity) {
            _gravity = _resetGravityValue;
            _resetGravity = true;
        }
        _gravity += dt * _gravityModifier;
    }
    // The jump push replaces the fall instead of adding to it, but _gravity keeps growing
    // underneath once the player is off the ground. After 0.3 s in the air it stands near 4.1, and
    // the fall starts from there when the push ends.
    const float vertical = _jumpingTriggered ? movementSettings.JumpSpeed : -_gravity;
    return {0, vertical * dt, 0};
}

rt::Vector3 PlayerBehaviour::HorizontalMovement() {
    rt::Vector3 direction(_strafe, 0, _forward);
    const float length = rt::math::magnitude(direction);
    // Normalised so that a diagonal is not faster: 1 and 1 become about 0.707 each. It also means
    // that partly smoothed input already moves at full speed, since 0.3 forward alone becomes 1.
    // The length test avoids dividing by zero at rest.
    direction = length > kMinDirectionLength ? direction / length : rt::Vector3(0);

    const PlayerMovementSettings& m = movementSettings;
    float sideways, forward;
    // Tested first, so air speed applies in the air even with root motion on or while crouching.
    // Root motion covers the ground only, where returning zero keeps the player from being moved
    // twice.
    if (!IsGrounded) {
        sideways = m.AirSpeed;
        forward = m.AirSpeed;
    } else if (m.ApplyRootMotion) {
        return rt::Vector3(0);  // the animation carries the player on the ground
    } else if (IsCrouching) {
        sideways = m.CrouchStrafeSpeed;
        forward = m.CrouchForwardSpeed;
    } else {
        sideways = m.StrafeSpeed;
        forward = IsRunning ? m.SprintSpeed : m.ForwardSpeed;
    }
    // The speeds apply per axis in the player's own frame, before the turn into world space. A
    // diagonal of 0.707 and 0.707 with strafe 2 and forward 4 gives about 1.41 sideways and 2.83
    // forward.
    const rt::Vector3 local(direction.x * sideways, 0, direction.z * forward);
    const rt::Vector3 world = transform().rotation() * local;
    return world * rt::Time::deltaTime();
}

void PlayerBehaviour::onAnimatorMove(const rt::Vector3& deltaPosition, const rt::Quaternion& deltaRotation) {
    // Root motion goes through the capsule, so that walls still stop the player.
    if (rt::physics::CharacterController* cc = _characterController.get()) cc->move(deltaPosition);
    // The turn is multiplied on the left, so it is applied in world space on top of the current
    // rotation. It needs no capsule.
    transform().setRotation(deltaRotation * transform().rotation());
}

// ---- jump and crouch ------------------------------------------------------------------------

void PlayerBehaviour::OnJumpRequested() {
    // A jump request while crouched is used up by standing; jumping takes another request.
    if (IsCrouching) {
        Stand();
        return;
    }
    // Aiming ends even if the next line then refuses the jump.
    if (IsAiming) DeactivateAiming();
    if (_jumpingTriggered || !IsGrounded) return;
    sounds.PlaySound(sounds.JumpSound.get());
    // Holds off further jumps and makes Gravity push upwards until JumpPush clears it after
    // JumpTime seconds. IsJumping is separate and follows the clip's events.
    _jumpingTriggered = true;
    startRoutine(JumpPush(movementSettings.JumpTime));
}

rt::Routine PlayerBehaviour::JumpPush(float seconds) {
    co_await rt::waitSeconds(seconds);
    _jumpingTriggered = false;
}

void PlayerBehaviour::OnCrouchRequested() {
    if (IsCrouching) Stand();
    else Crouch();
}

void PlayerBehaviour::Crouch() {
    IsCrouching = true;
    if (rt::anim::Animator* a = _animator.get()) a->SetBool(animationsParameters.crouchBool, true);
    if (rt::physics::CharacterController* cc = _characterController.get()) {
        cc->setCenter(crouchSettings.CharacterCenterCrouching);
        cc->setHeight(crouchSettings.CharacterHeightCrouching);
    }
    // Raised after the flag and the capsule have changed, so listeners see the crouched state;
    // Stand keeps the same order.
    Events::PlayerCrouch.Call();
}

void PlayerBehaviour::Stand() {
    IsCrouching = false;
    if (rt::anim::Animator* a = _animator.get()) a->SetBool(animationsParameters.crouchBool, false);
    // No test for room above the head: standing up under a low ceiling is allowed.
    if (rt::physics::CharacterController* cc = _characterController.get()) {
        cc->setCenter(_characterControllerInitialCenter);
        cc->setHeight(_characterControllerInitialHeight);
    }
    Events::PlayerStand.Call();
}

// While set, this keeps RunDecision from starting a run, and GroundCheck passes it on to the
// animator.
void PlayerBehaviour::StartJumping() { IsJumping = true; }
void PlayerBehaviour::FinishedJumping() { IsJumping = false; }
void PlayerBehaviour::LandSound() { sounds.PlaySound(sounds.LandSound.get()); }

// ---- spine aiming ---------------------------------------------------------------------------

void PlayerBehaviour::SpineAiming() {
    // IsAiming is not a condition: an armed player's spine follows the target without the scope
    // too, and aiming only selects a different offset below.
    const bool aims =
        Isalive && !IsRunning && !IsReloading && !IsThrowingGrenade && !IsUnarmedMode && !IsDrivingVehicle;
    if (rt::anim::Animator* a = _animator.get()) a->SetBool(animationsParameters.aimingBool, aims);
    if (!aims) return;
    rt::Transform* spine = IkSettings.Spine.get();
    rt::Transform* lookAt = IkSettings.LookAt.get();
    if (!spine || !lookAt) return;
    // lateUpdate runs after the animation has posed the bones, so this wins over the clip.
    spine->lookAt(lookAt->position());
    // The offset must follow lookAt, which sets the bone's rotation anew and would wipe out an
    // offset applied before it.
    spine->rotate(IsAiming ? scopedSpineRotation() : IkSettings.SpineRotation, rt::Space::Self);
}

// ---- noise ----------------------------------------------------------------------------------

float PlayerBehaviour::Noise() const {
    // The first match decides, so the values do not add up: a noisy gun gives 30 even when
    // crouched, and walking during a jump push gives 5, not 7. Movement is read from the smoothed
    // animator values, so it stays audible until they have returned to zero.
    if (IsDrivingVehicle) return 30;
    if (currentWeaponIsNoisy()) return 30;
    if (const rt::anim::Animator* a = _animator.get()) {
        if (a->GetFloat(animationsParameters.verticalMovementFloat) != 0 ||
            a->GetFloat(animationsParameters.horizontalMovementFloat) != 0)
            return IsCrouching ? 3 : 5;
    }
    return _jumpingTriggered ? 7 : 0;
}

// ---- hit points and death -------------------------------------------------------------------

void PlayerBehaviour::AddDeltaHP(float deltaHP) {
    // Clamped at both ends: 20 less 35 gives 0, and 90 plus 25 gives 100. The event is raised even
    // when the value stays the same. Death is not decided here but in OnBulletHit.
    hp = std::clamp(hp + deltaHP, 0.0f, MaxHP);
    Events::PlayerChangedHP.Call();
}

void PlayerBehaviour::DecreaseHP(float amount) { AddDeltaHP(-amount); }
void PlayerBehaviour::IncreaseHP(float deltaHP) { AddDeltaHP(deltaHP); }

void PlayerBehaviour::OnBulletHit(EnemyBullet* bullet) {
    if (!bullet) return;
    sounds.PlaySound(sounds.HitSound.get());
    // The damage is taken before the hit is announced, so listeners to PlayerBulletHit read the
    // reduced hit points.
    AddDeltaHP(-bullet->damage);
    Events::PlayerBulletHit.Call(bullet);
    // Also when already dead: the death steps run again and PlayerDied is raised again.
    if (hp <= 0) Die();
}

void PlayerBehaviour::Die() {
    Isalive = false;
    if (rt::physics::CharacterController* cc = _characterController.get()) cc->setEnabled(false);
    if (rt::anim::Animator* a = _animator.get()) {
        // At the wheel the die trigger is left out, so no death clip is requested over the driving
        // pose.
        if (!IsDrivingVehicle) a->SetTrigger(animationsParameters.dieTrigger);
        a->SetBool(animationsParameters.aimingBool, false);
    }
    if (IsAiming) DeactivateAiming();
    Events::PlayerDied.Call();
}

// ---- cars -----------------------------------------------------------------------------------

void PlayerBehaviour::GetInVehicle() {
    if (rt::anim::Animator* a = _animator.get()) a->SetBool(animationsParameters.vehicleBool, true);
    if (IsAiming) DeactivateAiming();
    // The driving pose plays over what the arms were playing, whose clips then never reach their
    // end events: a change of gun is finished here, with the chosen gun taken, and a reload is
    // called off as a change of gun calls it off, or the player could never change, reload or aim
    // again. The guns are put away just below, and shown again on getting out.
    if (IsSwapingWeapon) {
        // If the clip had already put the chosen gun in the hands, taking it again is skipped and
        // only the finish remains.
        if (!_changeGunTaken) TakeChosenGun();
        FinishChangingWeapon();
    }
    CancelReload();
    // Covers every gun, not just the current one, and must come after the change is finished,
    // because that may have brought another gun into the hands. Empty slots are passed over.
    for (auto& w : weaponSettings.AllWeapons)
        if (PlayerWeapon* gun = w.get()) gun->gameObject().setActive(false);
    // Only collision detection is switched off; the capsule stays enabled, unlike in Die.
    if (rt::physics::CharacterController* cc = _characterController.get()) cc->setDetectCollisions(false);
}

void PlayerBehaviour::GetOutVehicle() {
    if (rt::anim::Animator* a = _animator.get()) a->SetBool(animationsParameters.vehicleBool, false);
    // Only the current gun comes back; the others stay put away, and with no current gun nothing
    // is shown.
    if (PlayerWeapon* gun = weaponSettings.CurrentWeapon.get()) gun->gameObject().setActive(true);
    // In real time, so that a paused game does not keep the capsule inside the car it left.
    DelayAction(
        2 * rt::Time::fixedDeltaTime(),
        [this] {
            // Runs two physics steps later, 0.04 s at a step of 0.02 s. The capsule is looked up
            // again at that moment, so one that has gone meanwhile is skipped.
            if (rt::physics::CharacterController* cc = _characterController.get()) cc->setDetectCollisions(true);
        },
        true);
}
