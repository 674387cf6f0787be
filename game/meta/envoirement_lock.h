#pragma once
// The lock on a world's button in the world choice: the world opens once its gate level is
// unlocked. Opening hides the lock and, through the levels manager, opens the level after the
// last selected one. The button it makes interactable belongs to the UI and is not here yet;
// `IsOpen()` is what that button is to show.

#include "runtime/core/component.h"

class EnvoirementLock : public rt::Component {
public:
    int lastLevelIndex = 0;  // flat index of the gate level
    int myworldIndex = 0;
    rt::Ref<rt::GameObject> lockObject;

    bool IsOpen() const { return _open; }

    void onEnable() override;

private:
    bool _open = false;
};
