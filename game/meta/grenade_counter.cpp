/*
 * Counts grenades down on the throw event and asks for the purchase panel through onGrenadeEmpty.
 * The purchase comes back as onGrenadePurchased, which hides the overlay and refills the count.
 * Both subscriptions last only while the component is enabled.
 */
#include "game/meta/grenade_counter.h"

#include "runtime/core/game_object.h"
#include "runtime/ui/text.h"

#include <string>

RT_COMPONENT(GrenadeCounter) {
    t.field("totalGrenade", &GrenadeCounter::totalGrenade)
        .field("overlayButton", &GrenadeCounter::overlayButton)
        .field("counterText", &GrenadeCounter::counterText)
        .method("OnGrenade", &GrenadeCounter::OnGrenade)
        .method("OnPurchased", &GrenadeCounter::OnPurchased)
        .method("ShowPurchasingUi", &GrenadeCounter::ShowPurchasingUi);
}

namespace {
constexpr int kGrenadesBought = 2;
}

void GrenadeCounter::onEnable() {
    subscriptions.add(Kestrune::Events::GrenadeFinishThrowRequest,
                      Kestrune::Callback::bind(this, &GrenadeCounter::OnGrenade));
    subscriptions.add(Shooter::Events::onGrenadePurchased, Kestrune::Callback::bind(this, &GrenadeCounter::OnPurchased));
}

void GrenadeCounter::onDisable() { subscriptions.clear(); }

void GrenadeCounter::OnGrenade() {
    totalGrenade -= 1;
    if (counterText) counterText->setText(std::to_string(totalGrenade));
    // Of two grenades, the first release leaves 1 and changes the text alone; the second leaves 0
    // and brings up the overlay and the panel.
    if (totalGrenade <= 0) {
        if (overlayButton) overlayButton->setActive(true);
        ShowPurchasingUi();
    }
}

void GrenadeCounter::ShowPurchasingUi() { Shooter::Events::onGrenadeEmpty.Invoke(); }

void GrenadeCounter::OnPurchased() {
    if (overlayButton) overlayButton->setActive(false);
    // The count is set, not added to, so grenades still left are not carried over.
    totalGrenade = kGrenadesBought;
    if (counterText) counterText->setText(std::to_string(totalGrenade));
}
