/*
 * Polls the PlayerGrenade found on its own object in start and turns its remaining delay into the
 * countdown text.
 */
#include "game/player/grenade_explosion_delay.h"

#include "game/player/player_grenade.h"
#include "runtime/core/game_object.h"
#include "runtime/ui/text.h"

RT_COMPONENT(GrenadeExplosionDelay) {
    t.field("_delayText", &GrenadeExplosionDelay::_delayText)
        .stateField("_playerGrenade", &GrenadeExplosionDelay::_playerGrenade)
        .method("Text", &GrenadeExplosionDelay::Text);
}

void GrenadeExplosionDelay::start() { _playerGrenade = getComponent<PlayerGrenade>(); }

void GrenadeExplosionDelay::update() {
    const PlayerGrenade* grenade = _playerGrenade.get();
    if (!grenade) return;
    // Towards zero: 4.9 shows 4, and the last second (and a delay just past zero) shows 0.
    const int seconds = int(grenade->Delay());
    // A delay above -1 never truncates to the initial -1, so the first update writes the text.
    // Going from 5 to 4.98 then changes 5 to 4.
    if (seconds == _shownSeconds) return;
    _shownSeconds = seconds;
    shown_ = "Explode in " + std::to_string(seconds);
    if (rt::ui::Text* label = _delayText.get()) label->setText(shown_);
}
