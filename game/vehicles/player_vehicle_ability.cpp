/*
 * Lets the player enter, ride and leave a car. While on foot, update looks for a usable car under
 * the player's aim and raises an event when the answer changes; while driving, it pins the player
 * to the seat instead. UseVehicleRequested switches between the two through GetIn and GetOut,
 * which keep _isDriving here and IsDrivingVehicle on the player in step and raise their events
 * last, so listeners see the finished state.
 */
#include "game/vehicles/player_vehicle_ability.h"

#include "game/camera/tps_camera.h"
#include "game/core/events.h"
#include "game/player/player_behaviour.h"
#include "game/vehicles/vehicle.h"
#include "game/vehicles/vehicle_hp.h"
#include "runtime/core/engine.h"
#include "runtime/core/transform.h"
#include "runtime/math/math.h"

using Kestrune::Callback;
using Kestrune::Events;

RT_COMPONENT(PlayerVehicleAbility) {
    using A = PlayerVehicleAbility;
    t.field("hideSkinWhileDriving", &A::hideSkinWhileDriving)
        .field("skin", &A::skin)
        .field("tpsCamera", &A::tpsCamera)
        .field("_isDriving", &A::_isDriving)
        .field("_isCarDetected", &A::_isCarDetected)
        .field("minVehicleDistance", &A::minVehicleDistance)
        .field("currentVechicleBehaviour", &A::currentVechicleBehaviour)
        .method("OnUseVehicleRequested", &A::OnUseVehicleRequested)
        .method("IsDriving", &A::IsDriving)
        .method("IsCarDetected", &A::IsCarDetected);
}

void PlayerVehicleAbility::awake() {
    subscriptions.add(Events::UseVehicleRequested, Callback::bind(this, &PlayerVehicleAbility::OnUseVehicleRequested));
}

void PlayerVehicleAbility::update() {
    if (_isDriving) KeepInSeat();
    else Detect();
}

// Runs on every update because the car moves and the player is placed by copying the seat's
// position and rotation. If the car or its seat is gone, the player stays where it is.
void PlayerVehicleAbility::KeepInSeat() {
    const Vehicle* car = currentVechicleBehaviour.get();
    const rt::Transform* sit = car ? car->PlayerSit() : nullptr;
    if (!sit) return;
    transform().setPosition(sit->position());
    transform().setRotation(sit->rotation());
}

// The aim may rest on a child part, so the car is searched for up the parents. A distance equal to
// minVehicleDistance still counts as near enough.
Vehicle* PlayerVehicleAbility::UsableCar() const {
    const PlayerBehaviour* player = PlayerBehaviour::instance.get();
    rt::Transform* looked = player ? player->FireHitObject.get() : nullptr;
    if (!looked) return nullptr;
    Vehicle* car = looked->gameObject().getComponentInParent<Vehicle>();
    if (!car) return nullptr;
    // To the looked-at object's origin, not to where the ray met it.
    if (rt::math::distance(transform().position(), looked->position()) > minVehicleDistance) return nullptr;
    if (const VehicleHP* hp = looked->gameObject().getComponent<VehicleHP>(); hp && hp->WasExplode()) return nullptr;
    return car;
}

// Events mark changes only: a car kept in view for many frames raises PlayerDetectVehicle once.
// The flag is not updated while driving, so after getting out beside a car that is still usable,
// no new detection is raised.
void PlayerVehicleAbility::Detect() {
    const bool usable = UsableCar() != nullptr;
    if (usable && !_isCarDetected) {
        _isCarDetected = true;
        Events::PlayerDetectVehicle.Call();
    } else if (!usable && _isCarDetected) {
        _isCarDetected = false;
        Events::PlayerUndetectVehicle.Call();
    }
}

void PlayerVehicleAbility::OnUseVehicleRequested() {
    // Driving is tested first, because _isCarDetected can still be true from before the player got
    // in.
    if (_isDriving) GetOut();
    else if (_isCarDetected) GetIn();
}

void PlayerVehicleAbility::GetIn() {
    const PlayerBehaviour* seen = PlayerBehaviour::instance.get();
    rt::Transform* looked = seen ? seen->FireHitObject.get() : nullptr;
    Vehicle* car = looked ? looked->gameObject().getComponentInParent<Vehicle>() : nullptr;
    if (!car) return;  // the aim left the car between the detection and the request
    currentVechicleBehaviour = car;
    // From the next update on, this moves the player with the seat and stops detection.
    _isDriving = true;
    // A player cloned from its template cannot name the scene's rig: take the scene's one.
    if (!tpsCamera) tpsCamera = rt::Engine::instance().findObjectOfType<TPSCamera>();
    if (TPSCamera* cam = tpsCamera.get()) cam->SetVehicleTransform(looked);
    car->PlayerGetIn();
    if (hideSkinWhileDriving)
        if (rt::GameObject* s = skin.get()) s->setActive(false);
    if (PlayerBehaviour* p = PlayerBehaviour::instance.get()) p->IsDrivingVehicle = true;
    Events::PlayerGetInVehicle.Call();
}

void PlayerVehicleAbility::GetOut() {
    Vehicle* car = currentVechicleBehaviour.get();
    if (car) car->PlayerGetOut();
    // Cleared even when the car no longer exists, so the player cannot stay stuck in the driving
    // state; only the move to the standing place is then skipped.
    _isDriving = false;
    if (const rt::Transform* stand = car ? car->PlayerStand() : nullptr) {
        transform().setPosition(stand->position() + rt::Vector3(0, kGetOutHeight, 0));
        // Upright: only the heading survives, and the camera rig sets that in the same frame.
        const rt::Vector3 e = transform().eulerAngles();
        // For example, a seat tilted to (10, 120, 5) leaves the player at (0, 120, 0).
        transform().setEulerAngles(rt::Vector3(0, e.y, 0));
    }
    if (hideSkinWhileDriving)
        if (rt::GameObject* s = skin.get()) s->setActive(true);
    // This must come before the event: the ammunition counter reads the flag in its handler and
    // would stay hidden if it were still set.
    if (PlayerBehaviour* p = PlayerBehaviour::instance.get()) p->IsDrivingVehicle = false;
    Events::PlayerGetOutVehicle.Call();
}
