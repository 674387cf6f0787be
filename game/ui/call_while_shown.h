#pragma once
// On a panel that stands for a change of the level's state (the level-complete panel): calls the
// authored `onShown` when the panel comes and `onHidden` when it goes, so that the scene can tie
// other controls to it, such as hiding the player's controls behind the panel.

#include "runtime/core/component.h"
#include "runtime/ui/callbacks.h"

class CallWhileShown : public rt::Component {
public:
    rt::ui::CallbackList onShown;
    rt::ui::CallbackList onHidden;

    void onEnable() override;
    void onDisable() override;
};
