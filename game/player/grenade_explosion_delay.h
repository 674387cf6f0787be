#pragma once
// The countdown shown on a grenade: "Explode in " and the whole seconds left, rounded down.
//
// The label is kept as text here (Text()); drawing it on the grenade waits for the UI toolkit's
// world-space text.

#include "runtime/core/component.h"
#include "runtime/core/object.h"

#include <string>

class PlayerGrenade;

class GrenadeExplosionDelay final : public rt::Component {
public:
    // What the label shows this frame.
    std::string Text() const { return _delayText; }

    void start() override;
    void update() override;

    // Public for the field registry.
    std::string _delayText;
    rt::Ref<PlayerGrenade> _playerGrenade;

private:
    int _shownSeconds = -1;  // the label is rebuilt only when the whole second changes
};
