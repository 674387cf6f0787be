#pragma once
// The lock on a world's button in the world choice: the world opens once its gate level is
// unlocked. Opening hides the lock and, through the levels manager, opens the level after the
// last selected one. The world's button can be pressed only while the world is open.

#include "runtime/core/component.h"

namespace rt::ui {
class Button;
}

class EnvoirementLock : public rt::Component {
public:
    int lastLevelIndex = 0;  // flat index of the gate level
    int myworldIndex = 0;
    rt::Ref<rt::GameObject> lockObject;
    rt::Ref<rt::ui::Button> locationButton;

    bool IsOpen() const { return _open; }

    void onEnable() override;

private:
    bool _open = false;
};
