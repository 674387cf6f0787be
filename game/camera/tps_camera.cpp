/*
 * Drives a third-person view along one of two per-frame paths chosen in lateUpdate, on foot or in
 * a vehicle, followed by the zoom. Look input accumulates in wanted angles that the pivot
 * approaches with damping; the wall check then uses the pivot's new rotation to place the camera
 * container on foot, or the pivot itself when driving. Game events change the same state between
 * frames: they kick the angles, switch the scope flag and start routines that ease the pivot,
 * container or roll. start() has to record the rest poses before those handlers can restore them.
 */
#include "game/camera/tps_camera.h"

#include "game/core/events.h"
#include "game/core/game_manager.h"
#include "game/player/player_behaviour.h"
#include "game/player/player_weapon.h"
#include "game/ui/input_controller.h"
#include "runtime/core/application.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/random.h"
#include "runtime/core/time.h"
#include "runtime/physics/components.h"
#include "runtime/render/components.h"

#include <cmath>

// ---- registration ---------------------------------------------------------------------------

RT_RECORD(PlayerCameraSettings) {
    using S = PlayerCameraSettings;
    r.field("wallLayers", &S::wallLayers)
        .field("normalFieldOfView", &S::normalFieldOfView)
        .field("standMinAngle", &S::standMinAngle)
        .field("standMaxAngle", &S::standMaxAngle)
        .field("crouchMinAngle", &S::crouchMinAngle)
        .field("crouchMaxAngle", &S::crouchMaxAngle)
        .field("crouchPivotPositionOffset", &S::crouchPivotPositionOffset)
        .field("zoomSpeedIn", &S::zoomSpeedIn)
        .field("zoomSpeedOut", &S::zoomSpeedOut);
}

RT_RECORD(VehicleCameraSettings) {
    using S = VehicleCameraSettings;
    r.field("distanceToVehicle", &S::distanceToVehicle)
        .field("normalVehiclePitch", &S::normalVehiclePitch)
        .field("vehiclePitchMinMax", &S::vehiclePitchMinMax)
        .field("minTouchTime", &S::minTouchTime)
        .field("wallLayers", &S::wallLayers);
}

// Declared a friend by TPSCamera, because the state fields registered here are private members.
struct TPSCameraFields {
    static void describe(rt::ComponentBuilder<TPSCamera>& t) {
        using C = TPSCamera;
        t.field("target", &C::target)
            .field("pivot", &C::pivot)
            .field("cameraContainer", &C::cameraContainer)
            .field("cameraTransform", &C::cameraTransform)
            .field("desiredFrameRate", &C::desiredFrameRate)
            .field("playerCameraSettings", &C::playerCameraSettings)
            .field("vehicleCameraSettings", &C::vehicleCameraSettings)
            // Internal state, for tools and scenario scripts to read.
            .stateField("_startPivotLocalPosition", &C::_startPivotLocalPosition)
            .stateField("_startCamContainterLocalPosition", &C::_startCamContainterLocalPosition)
            .stateField("_playerWasSitInVehicle", &C::_playerWasSitInVehicle)
            .stateField("_isScopeActivated", &C::_isScopeActivated)
            .stateField("_newX", &C::_newX)
            .stateField("_newY", &C::_newY)
            .stateField("_currentPivotRotationEuler", &C::_currentPivotRotationEuler)
            .stateField("_lastTouchDuration", &C::_lastTouchDuration)
            .stateField("_lastVehicleRotation", &C::_lastVehicleRotation)
            .stateField("_vehicleNewX", &C::_vehicleNewX)
            .stateField("_vehicleNewY", &C::_vehicleNewY)
            .stateField("_vehicleInputNotTouched", &C::_vehicleInputNotTouched)
            .stateField("_desiredPivotPosition", &C::_desiredPivotPosition)
            .method("UpdatePivotLocalPosition", &C::UpdatePivotLocalPosition)
            .method("OnPlayerAimActivated", &C::OnPlayerAimActivated)
            .method("OnPlayerAimDeactivated", &C::OnPlayerAimDeactivated)
            .method("OnPlayerStand", &C::OnPlayerStand)
            .method("OnPlayerCrouch", &C::OnPlayerCrouch)
            .method("OnPlayerFire", &C::OnPlayerFire)
            .method("OnPlayerGetInVehicle", &C::OnPlayerGetInVehicle)
            .method("OnPlayerGetOutVehicle", &C::OnPlayerGetOutVehicle)
            .method("OnValidate", &C::OnValidate);
    }
};

RT_COMPONENT(TPSCamera) { TPSCameraFields::describe(t); }

namespace {

using rt::math::clamp01;

// The rates are multiplied by the frame time and capped at 1 to give the share of the remaining
// way covered in a frame. At 60 fps, 14 gives about 0.23.
constexpr float kPivotTurnRate = 14;     // per second, walking view
constexpr float kWallCheckRadius = 0.1f;
constexpr float kContainerReturnRate = 100;  // back within one frame up to 100 fps
// At 60 fps this gives 80/60, capped to 1, so the pivot keeps its full distance without lag;
// smoothing appears only above 80 fps.
constexpr float kVehiclePivotRate = 80;
constexpr float kScopeMoveRate = 20;
// Moving by a share of the remainder approaches a goal without landing on it, so the routines stop
// within these tolerances and write the exact value.
constexpr float kScopeArrived = 0.01f;
constexpr float kPivotArrived = 0.001f;
constexpr float kRollSettled = 0.005f;

using Kestrune::Callback;
using Kestrune::Events;

// Roll as a signed angle, so that a small negative roll is not read as 359.9 degrees.
float signedRoll(const rt::Transform& t) { return rt::math::wrapAngle(t.localEulerAngles().z); }

// The look values are deltas of a frame. While the game is paused their writers stop and leave
// the last delta in place, which would be added again on every paused frame and turn the view
// at once on resume: a paused game has no look.
float LookYaw() { return GameManager::IsGamePaused ? 0.0f : InputController::HorizontalRotation(); }
float LookPitch() { return GameManager::IsGamePaused ? 0.0f : InputController::VerticalRotation(); }

}  // namespace

// ---- creation and events --------------------------------------------------------------------

void TPSCamera::awake() {
    // Runs before start(), which looks up the Camera through cameraTransform and so finds either a
    // valid one or none.
    OnValidate();
    subscribe();
}

void TPSCamera::subscribe() {
    // A second registration would run the handlers twice per event, doubling the recoil of a shot,
    // for example.
    if (!subscriptions.empty()) return;
    subscriptions.add(Events::PlayerAimActivated, Callback::bind(this, &TPSCamera::OnPlayerAimActivated));
    subscriptions.add(Events::PlayerAimDeactivated, Callback::bind(this, &TPSCamera::OnPlayerAimDeactivated));
    subscriptions.add(Events::PlayerStand, Callback::bind(this, &TPSCamera::OnPlayerStand));
    subscriptions.add(Events::PlayerCrouch, Callback::bind(this, &TPSCamera::OnPlayerCrouch));
    subscriptions.add(Events::PlayerFire, Callback::bind(this, &TPSCamera::OnPlayerFire));
    subscriptions.add(Events::PlayerGetInVehicle, Callback::bind(this, &TPSCamera::OnPlayerGetInVehicle));
    subscriptions.add(Events::PlayerGetOutVehicle, Callback::bind(this, &TPSCamera::OnPlayerGetOutVehicle));
}

void TPSCamera::OnValidate() {
    rt::Transform* cam = cameraTransform.get();
    // An unassigned cameraTransform passes silently; the shake and the zoom then do nothing, while
    // the rest of the rig still works.
    if (cam && !cam->gameObject().getComponent<rt::render::Camera>()) {
        rt::log::error("TPS Camera: CameraTransform has to have Camera component.");
        cameraTransform.reset();
    }
}

void TPSCamera::start() {
    rt::Application::setTargetFrameRate(desiredFrameRate);
    _playerBehaviour = PlayerBehaviour::instance;
    if (rt::Transform* p = pivot.get()) {
        // World yaw, so the view begins facing the way the level placed the pivot. The pitch
        // starts level, whatever was authored.
        _newX = p->eulerAngles().y;
        // Crouching adds its offset to this recorded position and not to the current one, so
        // repeated crouch events cannot sink the pivot further. With a start height of 1.6 and the
        // default offset of -0.4, the goal stays 1.2.
        _startPivotLocalPosition = p->localPosition();
    }
    _newY = 0;
    if (rt::Transform* c = cameraContainer.get()) {
        _startCamContainterLocalPosition = c->localPosition();
        _startCamContainerLocalRotation = c->localRotation();
    }
    if (rt::Transform* cam = cameraTransform.get()) _mainCamera = cam->gameObject().getComponent<rt::render::Camera>();
}

PlayerBehaviour* TPSCamera::player() {
    if (PlayerBehaviour* p = _playerBehaviour.get()) return p;
    // A level that clones its player after the rig started still gets followed.
    _playerBehaviour = PlayerBehaviour::instance;
    return _playerBehaviour.get();
}

// Reads only the cached player, which start() and player() fill. Until one of them has found a
// player this returns null, and the fire and aim handlers do nothing.
PlayerWeapon* TPSCamera::currentWeapon() const {
    PlayerBehaviour* p = _playerBehaviour.get();
    return p ? p->weaponSettings.CurrentWeapon.get() : nullptr;
}

void TPSCamera::UpdatePivotLocalPosition(rt::Vector3 newPosition) {
    _desiredPivotPosition = newPosition;
    // Two routines running together would both take their tenth of the way in a frame, 0.19 in
    // total, and the pivot would move nearly twice as fast.
    stopRoutine(_pivotRoutine);
    _pivotRoutine = startRoutine(UpdatePivotPosition());
}

void TPSCamera::OnPlayerCrouch() {
    UpdatePivotLocalPosition(_startPivotLocalPosition + playerCameraSettings.crouchPivotPositionOffset);
}

void TPSCamera::OnPlayerStand() { UpdatePivotLocalPosition(_startPivotLocalPosition); }

void TPSCamera::OnPlayerFire() {
    PlayerWeapon* w = currentWeapon();
    if (!w) return;
    // Positive deviations kick the view up; the pitch limits apply on the next update.
    _newY -= rt::Random::range(w->MinDeviationAlongY, w->MaxDeviationAlongY);
    // Recoil goes into the wanted angles and not into the pivot, so the view swings there with the
    // usual damping and the player has to steer back by hand.
    _newX += rt::Random::range(-w->DeviationAlongX, w->DeviationAlongX);
    if (rt::Transform* cam = cameraTransform.get()) {
        rt::Vector3 e = cam->localEulerAngles();
        // The roll is set and not added to, so quick shots cannot build up a tilt beyond
        // CameraShakeForce.
        e.z = rt::Random::range(0, 10) > 5 ? w->CameraShakeForce : -w->CameraShakeForce;
        cam->setLocalEulerAngles(e);
        startRoutine(ShakeBack());
    }
}

void TPSCamera::OnPlayerAimActivated() {
    PlayerWeapon* w = currentWeapon();
    if (!w || !w->ScopeSettings.IsScopeAvailable) return;
    // Set before the pose is checked: a scope without a camera pose still zooms, tightens the look
    // and suspends the wall check, but leaves the container in place.
    _isScopeActivated = true;
    rt::Transform* pose = w->ScopeSettings.CameraPosition.get();
    rt::Transform* c = cameraContainer.get();
    if (!pose || !c) return;
    // The tilt changes at once, while the position is eased in by the routine.
    c->setLocalRotation(pose->localRotation());
    stopRoutine(_aimRoutine);
    _aimRoutine = startRoutine(SetAimingCameraPosition());
}

void TPSCamera::OnPlayerAimDeactivated() {
    PlayerWeapon* w = currentWeapon();
    if (!w || !w->ScopeSettings.IsScopeAvailable) return;
    _isScopeActivated = false;
    // A scope move still under way would drag the camera back into the scope.
    stopRoutine(_aimRoutine);
    if (rt::Transform* c = cameraContainer.get()) {
        // The container snaps back in one step, while the field of view eases out at zoomSpeedOut.
        // From the next walking update the wall check is active again and can pull the container
        // in.
        c->setLocalPosition(_startCamContainterLocalPosition);
        c->setLocalRotation(_startCamContainerLocalRotation);
    }
}

void TPSCamera::OnPlayerGetInVehicle() {
    // In a vehicle VehicleWallCheck moves the pivot itself out to the viewing distance, so the
    // container's own offset has to go or it would be added on top.
    if (rt::Transform* c = cameraContainer.get()) c->setLocalPosition(rt::Vector3(0));
}

void TPSCamera::OnPlayerGetOutVehicle() {
    // Restores just the container; the pivot is put back by PlayerPivotRotation on the first
    // walking frame.
    if (rt::Transform* c = cameraContainer.get()) c->setLocalPosition(_startCamContainterLocalPosition);
}

// ---- the frame ------------------------------------------------------------------------------

void TPSCamera::lateUpdate() {
    PlayerBehaviour* p = player();
    // A dead (or absent) player freezes the view exactly where it is.
    if (!p || !p->Isalive) return;
    rt::Transform* pv = pivot.get();
    rt::Transform* container = cameraContainer.get();
    // The vehicle helpers dereference pivot without a test of their own and rely on this one.
    if (!pv || !container) return;

    if (p->IsDrivingVehicle) {
        // Without a vehicle transform the pivot holds still, but the zoom below still runs.
        // Rotation comes before the wall check, which casts against the pivot's new forward axis.
        if (_vehicleTransform) {
            VehiclePivotRotation();
            VehicleWallCheck(vehicleCameraSettings.wallLayers);
        }
    } else {
        rt::Transform* t = target.get();
        if (!t) t = &p->transform();
        // The order matters: the root takes the pivot along to the player, the pivot turns, the
        // player takes over its yaw, and the wall check then casts from the final pose.
        transform().setPosition(t->position());
        PlayerPivotRotation(*pv, *p);
        TurnTarget(*t, *pv);
        // While scoped, the container belongs to the aim routine; the wall check would pull it
        // back towards the shoulder position every frame.
        if (!_isScopeActivated) PlayerWallCheck(*pv, *container, playerCameraSettings.wallLayers);
    }
    ChangeFieldOfView();
}

// ---- walking view ---------------------------------------------------------------------------

void TPSCamera::PlayerPivotRotation(rt::Transform& pv, const PlayerBehaviour& p) {
    // First frame on foot after driving: the walking yaw continues from where the vehicle view was
    // looking, and the pivot returns from its place behind the car. The pitch resumes from its
    // last value on foot.
    if (_playerWasSitInVehicle) {
        _newX = pv.eulerAngles().y;
        _playerWasSitInVehicle = false;
        pv.setLocalPosition(_startPivotLocalPosition);
    }

    // The sum is not wrapped: 359 plus 2 gives 361, so the per-axis lerp below moves on by 2
    // degrees and does not swing back through a whole turn.
    _newX += LookYaw();
    _newY -= LookPitch();
    const PlayerCameraSettings& s = playerCameraSettings;
    // The clamped value is stored. With the default limits a pitch of 65 becomes 55 on crouching
    // and stays 55 after standing up.
    if (p.IsCrouching) _newY = rt::math::clamp(_newY, s.crouchMinAngle, s.crouchMaxAngle);
    else _newY = rt::math::clamp(_newY, s.standMinAngle, s.standMaxAngle);

    float t = clamp01(rt::Time::deltaTime() * kPivotTurnRate);
    rt::Vector3 wanted(_newY, _newX, 0);
    if (_isScopeActivated) {
        // Straight along each axis, so the scoped view follows the input tightly.
        _currentPivotRotationEuler = rt::math::lerp(_currentPivotRotationEuler, wanted, t);
        pv.setEulerAngles(_currentPivotRotationEuler);
    } else {
        pv.setRotation(rt::math::slerp(pv.rotation(), rt::math::euler(wanted), t));
        // Kept current so that the scope starts from where the view is.
        _currentPivotRotationEuler = rt::math::lerp(_currentPivotRotationEuler, wanted, t);
    }
}

void TPSCamera::TurnTarget(rt::Transform& target, const rt::Transform& pv) {
    rt::Vector3 e = target.eulerAngles();
    // Takes the pivot's damped yaw and not the wanted one, so the body turns exactly as far as the
    // view has; its own pitch and roll are kept.
    target.setEulerAngles(rt::Vector3(e.x, pv.eulerAngles().y, e.z));
}

void TPSCamera::PlayerWallCheck(rt::Transform& pv, rt::Transform& c, rt::LayerMask wallLayers) {
    // The camera sits over the shoulder: the check goes sideways from the pivot to the shoulder,
    // then back from there along the view. A wall then pulls the camera in along the view and
    // keeps it beside the head instead of sliding it behind it, where the head would fill the
    // picture. With the camera straight behind the pivot the two legs are the one line from the
    // pivot to the camera.
    const rt::Vector3 start = _startCamContainterLocalPosition;
    const rt::Vector3 from = pv.position();
    rt::physics::HitInfo hit;
    bool blocked = false;

    // Built from the container's rest offset in the pivot's space, not from its current place, so
    // an earlier pull-in does not affect this frame's check.
    rt::Vector3 shoulder = pv.transformPoint(rt::Vector3(start.x, start.y, 0));
    rt::Vector3 side = shoulder - from;
    float sideLength = rt::math::magnitude(side);
    // With no sideways or vertical offset there is no direction to cast in, and the division would
    // be by zero.
    if (sideLength > 0.00001f) {
        rt::Vector3 direction = side / sideLength;
        if (rt::physics::Physics::sphereCast(from, kWallCheckRadius, direction, sideLength, &hit, wallLayers)) {
            shoulder = from + direction * hit.distance;
            blocked = true;
        }
    }

    float reach = std::fabs(start.z);
    // The sign of the rest z picks the direction and its size the reach: -3 means 3 units against
    // the view.
    rt::Vector3 back = pv.transformDirection(rt::Vector3(0, 0, start.z < 0 ? -1.0f : 1.0f));
    float distance = reach;
    // Starts from the shoulder as already shortened by the first leg. For a rest offset of (0.5,
    // 0, -3), a side hit at 0.3 and a rear hit at 1.2 put the container 0.3 to the side and 1.2
    // back.
    if (reach > 0.00001f &&
        rt::physics::Physics::sphereCast(shoulder, kWallCheckRadius, back, reach, &hit, wallLayers)) {
        distance = hit.distance;
        blocked = true;
    }

    if (blocked) {
        // Applied in one step, because easing would leave the camera inside the wall for some
        // frames. If just the side leg was blocked, the full reach is kept.
        c.setPosition(shoulder + back * distance);
    } else {
        float t = clamp01(rt::Time::deltaTime() * kContainerReturnRate);
        c.setLocalPosition(rt::math::lerp(c.localPosition(), start, t));
    }
}

// ---- driving view ---------------------------------------------------------------------------

void TPSCamera::VehiclePivotRotation() {
    rt::Transform& vehicle = *_vehicleTransform;
    const VehicleCameraSettings& s = vehicleCameraSettings;
    float vehicleYaw = vehicle.eulerAngles().y;
    // First driving frame: the wanted angles start from the walking view. With the default
    // minTouchTime they survive only if there is look input on this very frame; otherwise the
    // untouched branch below replaces them.
    if (!_playerWasSitInVehicle) {
        _playerWasSitInVehicle = true;
        _vehicleInputNotTouched = false;
        // So that the first update already counts as untouched.
        _lastTouchDuration = 2 * s.minTouchTime;
        _vehicleNewX = _newX;
        _vehicleNewY = _newY;
        _lastVehicleRotation = vehicleYaw;
    }

    float h = LookYaw();
    float v = LookPitch();
    if (h != 0 || v != 0) {
        _vehicleNewX += h;
        _vehicleNewY = rt::math::clamp(_vehicleNewY - v, s.vehiclePitchMinMax.x, s.vehiclePitchMinMax.y);
        _lastTouchDuration = 0;
        _vehicleInputNotTouched = false;
    }

    // After the last look input the chosen view is held for minTouchTime, then swings back behind
    // the car at the normal pitch. Once past the limit the timer stops counting until new input
    // resets it.
    if (_lastTouchDuration > s.minTouchTime) {
        _vehicleNewX = vehicleYaw;
        _vehicleNewY = s.normalVehiclePitch;
        _vehicleInputNotTouched = true;
    } else {
        // A view the player turned turns along with the car. Through the shortest way, so that a
        // yaw passing 0/360 is not a whole turn.
        _vehicleNewX += rt::math::deltaAngle(_lastVehicleRotation, vehicleYaw);
        _lastTouchDuration += rt::Time::deltaTime();
    }
    // Updated in both branches, so the first input after an untouched spell adds a single frame of
    // the car's turning. A yaw going from 350 to 10 counts as 20 degrees.
    _lastVehicleRotation = vehicleYaw;

    // The return behind the car is five times gentler than following the input: a rate of 4
    // against 20, or about 0.07 against 0.33 of the way per frame at 60 fps.
    float rate = _vehicleInputNotTouched ? _rotationDamping / 5 : _rotationDamping;
    rt::Quaternion wanted = rt::math::euler(_vehicleNewY, _vehicleNewX, 0);
    // Set in world space with zero roll, so a car on a slope or tipping over does not tilt the
    // wanted view.
    pivot->setRotation(rt::math::slerp(pivot->rotation(), wanted, clamp01(rt::Time::deltaTime() * rate)));
}

void TPSCamera::VehicleWallCheck(rt::LayerMask wallLayers) {
    rt::Transform& pv = *pivot;
    rt::Vector3 from = _vehicleTransform->position();
    float d = vehicleCameraSettings.distanceToVehicle;
    // Casts from the car outwards, so the obstacle nearest the car decides and the view stays on
    // the car's side of it.
    rt::Vector3 direction = rt::math::normalized(-pv.forward() * d);

    rt::physics::HitInfo hit;
    // A distance of zero would leave no direction to cast in; the else branch then brings the
    // pivot to the car's own position.
    if (d > 0 && rt::physics::Physics::sphereCast(from, kWallCheckRadius, direction, d, &hit, wallLayers)) {
        pv.setPosition(from + direction * hit.distance);
    } else {
        float t = clamp01(rt::Time::deltaTime() * kVehiclePivotRate);
        pv.setPosition(rt::math::lerp(pv.position(), from - pv.forward() * d, t));
    }
}

// ---- field of view --------------------------------------------------------------------------

void TPSCamera::ChangeFieldOfView() {
    rt::render::Camera* cam = _mainCamera.get();
    if (!cam) return;
    float wanted = playerCameraSettings.normalFieldOfView;
    float rate = playerCameraSettings.zoomSpeedOut;
    if (_isScopeActivated) {
        rate = playerCameraSettings.zoomSpeedIn;
        // Read every frame, so a weapon change while scoped takes effect on the zoom. With no
        // weapon the normal field of view remains the goal.
        if (PlayerWeapon* w = currentWeapon()) wanted = w->ScopeSettings.FieldOfView;
    }
    // Going from 60 to 30 at rate 10 with 0.02 s frames, the share is 0.2: first 54, then 49.2,
    // and so on.
    cam->fieldOfView += (wanted - cam->fieldOfView) * clamp01(rt::Time::deltaTime() * rate);
}

// ---- routines -------------------------------------------------------------------------------

rt::Routine TPSCamera::UpdatePivotPosition() {
    // The pivot is looked up again after every wait, and the routine ends if it is gone.
    while (rt::Transform* pv = pivot.get()) {
        rt::Vector3 now = pv->localPosition();
        // With the default crouch offset of 0.4 and a share of 0.1 per frame, this is reached
        // after 57 steps, about a second at 60 fps.
        if (rt::math::distance(now, _desiredPivotPosition) <= kPivotArrived) {
            pv->setLocalPosition(_desiredPivotPosition);
            break;
        }
        // A fixed share per frame, not scaled by the frame time.
        pv->setLocalPosition(rt::math::lerp(now, _desiredPivotPosition, clamp01(_pivotUpdatePositionSpeed)));
        co_await rt::nextFrame();
    }
}

rt::Routine TPSCamera::ShakeBack() {
    while (rt::Transform* cam = cameraTransform.get()) {
        if (std::fabs(rt::math::deltaAngle(signedRoll(*cam), _cameraLocalRotationZ)) < kRollSettled) {
            rt::Vector3 e = cam->localEulerAngles();
            cam->setLocalEulerAngles(rt::Vector3(e.x, e.y, _cameraLocalRotationZ));
            break;
        }
        rt::Vector3 e = cam->localEulerAngles();
        // Pitch and yaw are read afresh each frame and used as their own goal, so just the roll is
        // driven back.
        rt::Quaternion rest = rt::math::euler(e.x, e.y, _cameraLocalRotationZ);
        cam->setLocalRotation(
            rt::math::slerp(cam->localRotation(), rest, clamp01(rt::Time::deltaTime() * _shakeSpeedBack)));
        co_await rt::nextFrame();
    }
}

rt::Routine TPSCamera::SetAimingCameraPosition() {
    PlayerWeapon* w = currentWeapon();
    rt::Transform* pose = w ? w->ScopeSettings.CameraPosition.get() : nullptr;
    if (!pose) co_return;
    // Captured once; activating the aim again restarts the routine and reads the pose of the
    // weapon then held. The value is applied as the container's local position, so the pose has to
    // be authored relative to an equivalent parent.
    const rt::Vector3 goal = pose->localPosition();
    while (rt::Transform* c = cameraContainer.get()) {
        if (rt::math::distance(c->localPosition(), goal) <= kScopeArrived) {
            c->setLocalPosition(goal);
            break;
        }
        c->setLocalPosition(rt::math::lerp(c->localPosition(), goal, clamp01(rt::Time::deltaTime() * kScopeMoveRate)));
        co_await rt::nextFrame();
    }
}
