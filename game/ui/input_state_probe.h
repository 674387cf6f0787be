#pragma once
// A stand-in input source for headless runs: it writes its three fields into the movement input
// values every frame, so a scenario script can walk the player with `set` until the desktop and
// touch inputs exist. It belongs in test scenes only.

#include "runtime/core/component.h"

class InputStateProbe : public rt::Component {
public:
    float VerticalMovement = 0;
    float HorizontalMovement = 0;
    bool IsRun = false;

    void update() override;
};
