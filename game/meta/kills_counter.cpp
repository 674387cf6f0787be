/*
 * Writes the multiplayer kill line, using the room size that the lobby stored.
 */
#include "game/meta/kills_counter.h"

#include "game/meta/pref_keys.h"
#include "runtime/core/game_object.h"
#include "runtime/ui/text.h"

#include <string>

RT_COMPONENT(KillsCounter) { t.method("SyncKills", &KillsCounter::SyncKills); }

void KillsCounter::SyncKills(int kills) {
    rt::ui::Text* line = getComponentInChildren<rt::ui::Text>();
    if (!line) return;
    const int room = StoredInt::Read(PrefKeys::ROOM_SIZE_KEY, 0, "KillsCounter");
    // The second number is the room size less the kills: 3 of 12 reads "Kills: 3/9".
    line->setText("Kills: " + std::to_string(kills) + "/" + std::to_string(room - kills));
}
