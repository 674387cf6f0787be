#pragma once
// The grenade count on the grenade button: one less at each release of the button, and at none
// left the overlay covers the button and the out-of-grenades panel is asked for. It does not stop
// throws itself. A purchase (onGrenadePurchased) sets it back to two.

#include "game/core/events.h"
#include "runtime/core/component.h"

namespace rt::ui {
class Text;
}

class GrenadeCounter : public rt::Component {
public:
    int totalGrenade = 2;
    rt::Ref<rt::GameObject> overlayButton;  // laid over the grenade button, shown at none left
    rt::Ref<rt::ui::Text> counterText;

    void OnGrenade();
    void OnPurchased();
    void ShowPurchasingUi();

    void onEnable() override;
    void onDisable() override;

private:
    Kestrune::EventSubscriptions subscriptions{this};
};
