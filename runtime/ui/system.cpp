// The UI in the frame: pointer events right after input is polled (before the components'
// updates, so they see this frame's presses), and on scene loads every press is released.

#include "runtime/core/subsystem.h"
#include "runtime/ui/events.h"

#include <memory>

namespace rt::ui {

namespace {

struct UiSystem final : Subsystem {
    UiSystem() { EventSystem::reset(); }
    void pollInput() override { EventSystem::process(); }
    void sceneUnloading(int) override { EventSystem::releaseAll(); }
};

// After input (-100): the touches and buttons of this frame are in.
const SubsystemRegistrar kUi("ui", -90, []() -> std::unique_ptr<Subsystem> { return std::make_unique<UiSystem>(); });

}  // namespace

}  // namespace rt::ui
