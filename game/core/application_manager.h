#pragma once
// Relays the application's own lifecycle to the template bus: scene loads, focus and suspension.
// One per application, kept across scene loads: every scene places one, on an object of its own,
// and a copy made after the first removes itself.

#include "game/core/live_instance.h"
#include "runtime/core/component.h"

class ApplicationManager : public rt::Component {
public:
    // Whether losing and regaining focus also stops and restarts time. It does not consult the
    // player's pause.
    bool isNeedToChangeTimeScale = false;

    // The live instance.
    static inline LiveInstance<ApplicationManager> instance;

    void awake() override;
    void onDestroy() override;
    void onApplicationFocus(bool hasFocus) override;
    void onApplicationPause(bool paused) override;

private:
    void Pause();
    void Resume();
};
