#pragma once
// Lets the level flow hide and show the player's controls: placed on the controls' canvas, it
// answers PlayerCanvasToggle by switching that canvas component (the object stays active, so its
// components keep running; only drawing and touches stop).

#include "runtime/core/component.h"

class PlayerCanvasControl : public rt::Component {
public:
    void Toggle(bool show);
    void onEnable() override;
};
