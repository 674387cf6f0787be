#pragma once
// The third-person camera rig: follows the player from behind and above, orbits under the look
// input, keeps clear of walls, zooms into a scope while aiming, rolls briefly on every shot,
// lowers its pivot while crouching, and chases the car while the player drives.
//
//   rig root (TPSCamera)      moved to the player's position on foot
//     pivot                   yaw and pitch of the view
//       cameraContainer       behind the pivot (and to the side, over the shoulder); its start
//                             z is how far back the wall check reaches
//         cameraTransform     carries the Camera; only rolled, for the fire shake
//
// It runs in lateUpdate, after the player has moved for the frame, and turns the player to its
// own yaw. A rig without a `target` follows the live player (levels that clone their player).
//
// Sections of tps_camera.cpp: registration · creation and events · the frame · walking view ·
// driving view · field of view · routines.

#include "game/core/events.h"
#include "runtime/core/component.h"
#include "runtime/core/layers.h"
#include "runtime/core/object.h"
#include "runtime/core/routine.h"
#include "runtime/core/transform.h"
#include "runtime/math/math.h"

class PlayerBehaviour;
class PlayerWeapon;

namespace rt::render {
class Camera;
}

struct PlayerCameraSettings {
    rt::LayerMask wallLayers = 1;
    float normalFieldOfView = 60;
    float standMinAngle = -30;
    float standMaxAngle = 70;
    float crouchMinAngle = -30;
    float crouchMaxAngle = 55;
    rt::Vector3 crouchPivotPositionOffset{0, -0.4f, 0};
    float zoomSpeedIn = 10;
    float zoomSpeedOut = 20;
};

struct VehicleCameraSettings {
    float distanceToVehicle = 8;
    float normalVehiclePitch = 15;
    rt::Vector2 vehiclePitchMinMax{-15, 45};
    float minTouchTime = 1.5f;
    rt::LayerMask wallLayers = 1;
};

class TPSCamera : public rt::Component {
public:
    rt::Ref<rt::Transform> target;
    rt::Ref<rt::Transform> pivot;
    rt::Ref<rt::Transform> cameraContainer;
    rt::Ref<rt::Transform> cameraTransform;
    int desiredFrameRate = 60;
    PlayerCameraSettings playerCameraSettings;
    VehicleCameraSettings vehicleCameraSettings;

    // Called by the vehicle-entering ability before the player gets in.
    void SetVehicleTransform(rt::Transform* vehicleTransform) { _vehicleTransform = vehicleTransform; }
    void UpdatePivotLocalPosition(rt::Vector3 newPosition);

    void OnPlayerAimActivated();
    void OnPlayerAimDeactivated();
    void OnPlayerStand();
    void OnPlayerCrouch();
    void OnPlayerFire();
    void OnPlayerGetInVehicle();
    void OnPlayerGetOutVehicle();

    // Clears a cameraTransform without a Camera, with a log line.
    void OnValidate();

    bool IsScopeActivated() const { return _isScopeActivated; }

    void awake() override;
    void start() override;
    void lateUpdate() override;

private:
    friend struct TPSCameraFields;

    // The frame's helpers take the rig's parts and the player as lateUpdate found them.
    void PlayerPivotRotation(rt::Transform& pv, const PlayerBehaviour& p);
    static void TurnTarget(rt::Transform& target, const rt::Transform& pv);
    void PlayerWallCheck(rt::Transform& pv, rt::Transform& c, rt::LayerMask wallLayers);
    void VehiclePivotRotation();
    void VehicleWallCheck(rt::LayerMask wallLayers);
    void ChangeFieldOfView();
    PlayerWeapon* currentWeapon() const;
    PlayerBehaviour* player();

    rt::Routine UpdatePivotPosition();
    rt::Routine ShakeBack();
    rt::Routine SetAimingCameraPosition();

    void subscribe();

    rt::Ref<PlayerBehaviour> _playerBehaviour;
    rt::Ref<rt::render::Camera> _mainCamera;
    rt::Vector3 _startPivotLocalPosition{0};
    rt::Vector3 _startCamContainterLocalPosition{0};
    // The authored tilt of the view, put back when the scope lets the container go.
    rt::Quaternion _startCamContainerLocalRotation = rt::math::identity();
    bool _playerWasSitInVehicle = false;
    bool _isScopeActivated = false;
    float _newX = 0;
    float _newY = 0;
    rt::Vector3 _currentPivotRotationEuler{0};
    rt::Ref<rt::Transform> _vehicleTransform;
    float _lastTouchDuration = 0;
    float _lastVehicleRotation = 0;
    float _rotationDamping = 20;
    float _vehicleNewX = 0;
    float _vehicleNewY = 0;
    bool _vehicleInputNotTouched = false;
    float _pivotUpdatePositionSpeed = 0.1f;
    rt::Vector3 _desiredPivotPosition{0};
    float _cameraLocalRotationZ = 0;
    float _shakeSpeedBack = 3;

    // One pivot move and one scope move at a time: a newer request replaces the older.
    rt::RoutineHandle _pivotRoutine;
    rt::RoutineHandle _aimRoutine;
    Kestrune::EventSubscriptions subscriptions{this};
};
