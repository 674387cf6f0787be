#pragma once
// On a panel that is clicked during play (the level-complete panel, the purchase panels): while
// the panel is shown the mouse pointer is free and visible, and when the last such panel goes
// the pointer is locked or free as it was before the first one came. The desktop input only
// frees the pointer for the pause and after the player's death; a won level and the shop stop
// neither, and their buttons must still be reachable with the mouse.

#include "runtime/core/component.h"

class FreePointerWhileShown : public rt::Component {
public:
    void onEnable() override;
    void onDisable() override;

private:
    static inline int shown_ = 0;
    static inline bool wasLocked_ = false;
    static inline bool wasVisible_ = true;
    bool counted_ = false;
};
