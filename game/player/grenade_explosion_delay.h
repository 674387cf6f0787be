#pragma once
// The countdown shown on a grenade: "Explode in " and the whole seconds left, rounded down, in
// the UI text `_delayText` (on a world-space canvas over the grenade). Text() gives what it shows
// this frame, also on a grenade that carries no label.

#include "runtime/core/component.h"
#include "runtime/core/object.h"

#include <string>

class PlayerGrenade;

namespace rt::ui {
class Text;
}

class GrenadeExplosionDelay final : public rt::Component {
public:
    // What the label shows this frame.
    std::string Text() const { return shown_; }

    void start() override;
    void update() override;

    // Public for the field registry.
    rt::Ref<rt::ui::Text> _delayText;
    rt::Ref<PlayerGrenade> _playerGrenade;

private:
    int _shownSeconds = -1;  // the label is rebuilt only when the whole second changes
    std::string shown_;
};
