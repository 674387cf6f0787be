#pragma once
// Keyboard and mouse play: writes the input values from the platform's axes every frame and
// raises the template requests for the keys that went down or up. It locks and hides the pointer
// while playing and frees it while paused, after the player's death and while the weapon-choice
// key is held.
//
// States: playing -> choosing a weapon (weapon-choice key down) -> playing (key up). Pause,
// resume and death change only the pointer.

#include "game/core/events.h"
#include "runtime/core/component.h"
#include "runtime/input/input.h"

#include <vector>

class DesktopInput : public rt::Component {
public:
    float mouseSensitivity = 4.0f;
    bool isCursorLocked = true;
    rt::input::Key runKeyCode = rt::input::Key::LeftShift;
    rt::input::Key jumpKeyCode = rt::input::Key::Space;
    rt::input::Key crouchKeyCode = rt::input::Key::C;
    rt::input::Key reloadKeyCode = rt::input::Key::R;
    rt::input::Key dropWeaponKeyCode = rt::input::Key::K;
    rt::input::Key grenadeKeyCode = rt::input::Key::G;
    rt::input::Key chooseWeaponKeyCode = rt::input::Key::P;
    // The key at position i selects the weapon of index i.
    std::vector<rt::input::Key> swapWeaponKeyCodes = {
        rt::input::Key::Alpha0, rt::input::Key::Alpha1, rt::input::Key::Alpha2, rt::input::Key::Alpha3,
        rt::input::Key::Alpha4, rt::input::Key::Alpha5, rt::input::Key::Alpha6, rt::input::Key::Alpha7,
        rt::input::Key::Alpha8, rt::input::Key::Alpha9};
    rt::input::Key carBrakeKeyCode = rt::input::Key::Space;
    rt::input::Key useVehicleKeyCode = rt::input::Key::F;
    rt::input::Key pauseGameKeyCode = rt::input::Key::Escape;

    void LockCursor();
    void UnlockCursor();

    void OnGamePaused();
    void OnGameResumed();
    void OnPlayerDied();

    bool IsWeaponChoose() const { return isWeaponChoose; }

    void awake() override;
    void update() override;

private:
    bool isWeaponChoose = false;
    Kestrune::EventSubscriptions subscriptions{this};
};
