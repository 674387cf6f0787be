#pragma once
// The screens around play: pause, finish, the loading screen shown while a replay or the home
// scene loads, and the prompt to get into or out of a nearby car. Their buttons raise the
// template requests; the game state and the vehicle ability decide.

#include "game/ui/canvas_element.h"
#include "runtime/core/routine.h"

class BaseText;

namespace rt::ui {
class Image;
}

class Pause : public CanvasElement {
public:
    void OnResume();
    void OnReplay();
    void OnLoadHome();
    void Subscribe() override;
};

class Finish : public CanvasElement {
public:
    void OnReplay();
    void OnLoadHome();
    void Subscribe() override;
};

// A fixed one-second bar from 0 % towards 100 %, with its label riding along; the real load runs
// beside it.
class Downloading : public CanvasElement {
public:
    float progressWidth = 550;
    rt::Ref<rt::ui::Image> foreground;
    rt::Ref<Base> progressTextHolder;
    rt::Ref<BaseText> progressText;

    virtual void FillProgress();
    virtual rt::Routine FillProgressCoroutine();
    void OnStartShowing() override;
    void Subscribe() override;
    void onDestroy() override;

private:
    int keptLoadFrames_ = 0;  // the scene manager's setting before this screen spread the load
};

class VehicleDetection : public CanvasElement {
public:
    rt::Ref<rt::GameObject> getInVehichleUI;
    rt::Ref<rt::GameObject> getOutVehicleUI;

    void OnPlayerDetectVehicle();
    void OnPlayerUndetectVehicle();
    void OnPlayerGetInVehicle();
    void OnPlayerGetOutVehicle();
    void OnUseVehicleClick();
    void OnStartShowing() override;
    void Subscribe() override;
};
