/*
 * Forwards the component's enable and disable to two callback lists, onShown and onHidden.
 */
#include "game/ui/call_while_shown.h"

RT_COMPONENT(CallWhileShown) {
    t.field("onShown", &CallWhileShown::onShown).field("onHidden", &CallWhileShown::onHidden);
}

void CallWhileShown::onEnable() { onShown.invoke(); }

void CallWhileShown::onDisable() { onHidden.invoke(); }
