#pragma once
// The kill line of the simulated multiplayer match: "Kills: K/L", L being the opponents left of
// the stored room size. It writes the first active UI text on its own object or below it.

#include "runtime/core/component.h"

class KillsCounter : public rt::Component {
public:
    void SyncKills(int kills);
};
