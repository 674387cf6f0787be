/*
 * Copies both movement axes and the run flag into InputController, leaving rotation and braking
 * untouched; a source that writes later in the frame wins.
 */
#include "game/ui/input_state_probe.h"

#include "game/ui/input_controller.h"

RT_COMPONENT(InputStateProbe) {
    t.field("VerticalMovement", &InputStateProbe::VerticalMovement)
        .field("HorizontalMovement", &InputStateProbe::HorizontalMovement)
        .field("IsRun", &InputStateProbe::IsRun);
}

void InputStateProbe::update() {
    InputController::SetVerticalMovement(VerticalMovement);
    InputController::SetHorizontalMovement(HorizontalMovement);
    InputController::SetIsRun(IsRun);
}
