/*
 * Turns keyboard and mouse state into game input once per frame. Continuous values such as
 * movement, rotation, run and brake are written to InputController, while single actions are
 * raised as request events for other code to answer. The weapon-choice key is handled first,
 * because the flag it sets decides whether the rest of the frame's input is read. Separately,
 * handlers for pause, resume and death switch the pointer, and they do so only when isCursorLocked
 * is set.
 */
#include "game/ui/desktop_input.h"

#include "game/core/events.h"
#include "game/core/game_manager.h"
#include "game/player/player_behaviour.h"
#include "game/ui/input_controller.h"

RT_COMPONENT(DesktopInput) {
    using D = DesktopInput;
    t.field("mouseSensitivity", &D::mouseSensitivity)
        .field("isCursorLocked", &D::isCursorLocked)
        .field("runKeyCode", &D::runKeyCode)
        .field("jumpKeyCode", &D::jumpKeyCode)
        .field("crouchKeyCode", &D::crouchKeyCode)
        .field("reloadKeyCode", &D::reloadKeyCode)
        .field("dropWeaponKeyCode", &D::dropWeaponKeyCode)
        .field("grenadeKeyCode", &D::grenadeKeyCode)
        .field("chooseWeaponKeyCode", &D::chooseWeaponKeyCode)
        .field("swapWeaponKeyCodes", &D::swapWeaponKeyCodes)
        .field("carBrakeKeyCode", &D::carBrakeKeyCode)
        .field("useVehicleKeyCode", &D::useVehicleKeyCode)
        .field("pauseGameKeyCode", &D::pauseGameKeyCode)
        .method("LockCursor", &D::LockCursor)
        .method("UnlockCursor", &D::UnlockCursor)
        .method("OnGamePaused", &D::OnGamePaused)
        .method("OnGameResumed", &D::OnGameResumed)
        .method("OnPlayerDied", &D::OnPlayerDied)
        .method("IsWeaponChoose", &D::IsWeaponChoose);
}

namespace {
using Kestrune::Callback;
using Kestrune::Events;
using rt::input::Input;
}  // namespace

void DesktopInput::LockCursor() {
    Input::setCursorLocked(true);
    Input::setCursorVisible(false);
}

void DesktopInput::UnlockCursor() {
    Input::setCursorLocked(false);
    Input::setCursorVisible(true);
}

void DesktopInput::awake() {
    if (isCursorLocked) LockCursor();
    // Guards against adding the three handlers twice if awake runs again; a doubled handler would
    // run twice for each event.
    if (!subscriptions.empty()) return;
    subscriptions.add(Events::GamePaused, Callback::bind(this, &DesktopInput::OnGamePaused));
    subscriptions.add(Events::GameResumed, Callback::bind(this, &DesktopInput::OnGameResumed));
    subscriptions.add(Events::PlayerDied, Callback::bind(this, &DesktopInput::OnPlayerDied));
}

void DesktopInput::OnGamePaused() {
    if (isCursorLocked) UnlockCursor();
}

void DesktopInput::OnPlayerDied() {
    if (isCursorLocked) UnlockCursor();
}

void DesktopInput::OnGameResumed() {
    if (isCursorLocked) LockCursor();
}

void DesktopInput::update() {
    // Nothing is read during a pause, so the pause key below can only ask for a pause, not end
    // one.
    if (GameManager::IsGamePaused) return;

    // The choice panel needs the pointer whatever isCursorLocked says.
    if (Input::getKeyDown(chooseWeaponKeyCode)) {
        isWeaponChoose = true;
        UnlockCursor();
        Events::WeaponChooseStartRequest.Call();
    } else if (Input::getKeyUp(chooseWeaponKeyCode)) {
        isWeaponChoose = false;
        LockCursor();
        Events::WeaponChooseFinishRequest.Call();
    }

    InputController::SetVerticalMovement(Input::getAxis("Vertical"));
    InputController::SetHorizontalMovement(Input::getAxis("Horizontal"));
    // Zero is written while choosing, rather than the write being skipped, so that the last turn
    // value does not stay in force while the mouse moves over the panel. Otherwise the axis is
    // scaled: a reading of 0.5 at the default sensitivity of 4 gives 2.
    InputController::SetVerticalRotation(isWeaponChoose ? 0.0f : Input::getAxis("Mouse Y") * mouseSensitivity);
    InputController::SetHorizontalRotation(isWeaponChoose ? 0.0f : Input::getAxis("Mouse X") * mouseSensitivity);
    // Movement was already written above, so the player can still walk while choosing. The actions
    // below are held back, and the run and brake values stay as last written.
    if (isWeaponChoose) return;

    if (Input::getKeyDown(pauseGameKeyCode)) Events::GamePauseRequested.Call();
    InputController::SetIsRun(Input::getKey(runKeyCode));
    // Brake and jump share Space by default, so one press both sets the brake value and raises the
    // jump request.
    InputController::SetIsBrakePressed(Input::getKey(carBrakeKeyCode));
    if (Input::getKeyDown(jumpKeyCode)) Events::JumpRequested.Call();
    if (Input::getKeyDown(crouchKeyCode)) Events::CrouchRequested.Call();
    // Every frame while held: the gun decides whether a shot leaves.
    if (Input::getMouseButton(0)) Events::FireRequested.Call();
    if (Input::getKeyDown(reloadKeyCode)) Events::ReloadRequested.Call();
    if (Input::getKeyDown(dropWeaponKeyCode)) {
        // The request carries the index of the current weapon, which only the player knows; with
        // no player it is not raised.
        if (PlayerBehaviour* p = PlayerBehaviour::instance.get()) Events::DropWeaponRequested.Call(p->CurrentWeaponIndex);
    }
    if (Input::getMouseButtonDown(1)) Events::AimActivateRequested.Call();
    // The position in the list is the weapon index: with the default keys, Alpha3 sits at position
    // 3 and requests weapon 3. Keys are tested independently, so two pressed in the same frame
    // raise two requests, the higher index last.
    for (size_t i = 0; i < swapWeaponKeyCodes.size(); ++i)
        if (Input::getKeyDown(swapWeaponKeyCodes[i])) Events::SwapWeaponRequested.Call(int(i));
    // A throw takes two requests: pressing the key starts it and letting go finishes it.
    if (Input::getKeyDown(grenadeKeyCode)) Events::GrenadeStartThrowRequest.Call();
    else if (Input::getKeyUp(grenadeKeyCode)) Events::GrenadeFinishThrowRequest.Call();
    if (Input::getKeyDown(useVehicleKeyCode)) Events::UseVehicleRequested.Call();
}
