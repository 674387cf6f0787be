#include "game/meta/player_canvas_control.h"

#include "game/core/events.h"
#include "runtime/core/game_object.h"
#include "runtime/ui/canvas.h"

RT_COMPONENT(PlayerCanvasControl) { t.method("Toggle", &PlayerCanvasControl::Toggle); }

// Assigned, not combined: the slot has one owner, the controls of this level, and keeps it when
// the canvas is disabled.
void PlayerCanvasControl::onEnable() {
    Shooter::Events::PlayerCanvasToggle = Kestrune::Callback::bind(this, &PlayerCanvasControl::Toggle);
}

void PlayerCanvasControl::Toggle(bool show) {
    if (rt::ui::Canvas* canvas = getComponent<rt::ui::Canvas>()) canvas->setEnabled(show);
}
