#pragma once
// On the player: offers the car the player looks at when it is close enough, seats the player in
// it on a use request and puts the player back beside it on the next one. "Vehicle available" is
// the pair of notifications PlayerDetectVehicle / PlayerUndetectVehicle, raised on changes only;
// IsCarDetected() reads the same state for whatever draws the prompt.

#include "game/core/events.h"
#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/object.h"

class TPSCamera;
class Vehicle;

class PlayerVehicleAbility : public rt::Component {
public:
    bool hideSkinWhileDriving = true;
    rt::Ref<rt::GameObject> skin;
    rt::Ref<TPSCamera> tpsCamera;
    bool _isDriving = false;
    bool _isCarDetected = false;
    float minVehicleDistance = 3;
    rt::Ref<Vehicle> currentVechicleBehaviour;

    // How far above the stand point the player is put on getting out.
    static constexpr float kGetOutHeight = 1.5f;

    bool IsDriving() const { return _isDriving; }
    bool IsCarDetected() const { return _isCarDetected; }

    void OnUseVehicleRequested();

    void awake() override;
    void update() override;

private:
    void KeepInSeat();
    void Detect();
    void GetIn();
    void GetOut();
    // The car that the player's aim ray names, when it may be entered.
    Vehicle* UsableCar() const;

    Kestrune::EventSubscriptions subscriptions{this};
};
