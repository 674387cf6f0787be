#pragma once
// Loads a world from the main menu: on a level choice it shows the loading panel, tells
// OnLoadRequested, and loads the scene named `sceneName` once the panel has stood FakeTime
// seconds and 0.2 more. There is no real progress to show.

#include "game/core/events.h"
#include "runtime/core/component.h"
#include "runtime/core/routine.h"

#include <string>

class LevelLoader : public rt::Component {
public:
    float FakeTime = 5;
    std::string sceneName;
    rt::Ref<rt::GameObject> loaderBody;
    // Told when the panel goes up (the main menu hides itself, music fades ...).
    Shooter::Slot<> OnLoadRequested{"OnLoadRequested"};

    void setSceneName(std::string SceneName);
    void onLevelSelected(int level, int world, bool locked);
    rt::Routine LoadScene();

    void onEnable() override;
    void onDisable() override;

private:
    Kestrune::EventSubscriptions subscriptions{this};
};
