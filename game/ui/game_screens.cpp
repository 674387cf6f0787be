#include "game/ui/game_screens.h"

#include "game/ui/base_text.h"
#include "runtime/core/game_object.h"
#include "runtime/core/time.h"
#include "runtime/ui/image.h"

#include <string>

using Kestrune::Events;

RT_COMPONENT(Pause) {
    describeCanvasElement(t);
    t.method("OnResume", &Pause::OnResume).method("OnReplay", &Pause::OnReplay).method("OnLoadHome", &Pause::OnLoadHome);
}

RT_COMPONENT(Finish) {
    describeCanvasElement(t);
    t.method("OnReplay", &Finish::OnReplay).method("OnLoadHome", &Finish::OnLoadHome);
}

RT_COMPONENT(Downloading) {
    using D = Downloading;
    describeCanvasElement(t);
    t.field("progressWidth", &D::progressWidth)
        .field("foreground", &D::foreground)
        .field("progressTextHolder", &D::progressTextHolder)
        .field("progressText", &D::progressText)
        .method("FillProgress", &D::FillProgress);
}

RT_COMPONENT(VehicleDetection) {
    using V = VehicleDetection;
    describeCanvasElement(t);
    t.field("getInVehichleUI", &V::getInVehichleUI)
        .field("getOutVehicleUI", &V::getOutVehicleUI)
        .method("OnPlayerDetectVehicle", &V::OnPlayerDetectVehicle)
        .method("OnPlayerUndetectVehicle", &V::OnPlayerUndetectVehicle)
        .method("OnPlayerGetInVehicle", &V::OnPlayerGetInVehicle)
        .method("OnPlayerGetOutVehicle", &V::OnPlayerGetOutVehicle)
        .method("OnUseVehicleClick", &V::OnUseVehicleClick);
}

// ---- pause and finish ---------------------------------------------------------------------------

void Pause::Subscribe() {
    on(Events::GamePaused, &Pause::Show);
    on(Events::GameResumed, &Pause::Hide);
    on(Events::GameLoadHomeScene, &Pause::Hide);
    on(Events::GameReplay, &Pause::Hide);
}

void Pause::OnResume() { Events::GameResumeRequested.Call(); }
void Pause::OnReplay() { Events::GameReplayRequested.Call(); }
void Pause::OnLoadHome() { Events::GameLoadHomeSceneRequested.Call(); }

void Finish::Subscribe() {
    on(Events::GameFinished, &Finish::Show);
    on(Events::GameLoadHomeScene, &Finish::Hide);
    on(Events::GameReplay, &Finish::Hide);
}

void Finish::OnReplay() { Events::GameReplayRequested.Call(); }
void Finish::OnLoadHome() { Events::GameLoadHomeSceneRequested.Call(); }

// ---- loading ------------------------------------------------------------------------------------

void Downloading::Subscribe() {
    on(Events::GameLoadHomeScene, &Downloading::Show);
    on(Events::GameReplay, &Downloading::Show);
}

void Downloading::OnStartShowing() {
    CanvasElement::OnStartShowing();
    FillProgress();
}

void Downloading::FillProgress() { startRoutine(FillProgressCoroutine()); }

rt::Routine Downloading::FillProgressCoroutine() {
    float t = 0;
    while (t < 1.0f) {
        if (rt::ui::Image* bar = foreground.get()) bar->setFillAmount(t);
        if (BaseText* label = progressText.get()) label->SetText(std::to_string(int(t * 100.0f)) + "%");
        if (Base* holder = progressTextHolder.get()) {
            // UI world space is screen pixels: the label travels progressWidth pixels whatever the
            // canvas scale.
            rt::Vector3 p = holder->transform().position();
            p.x = t * progressWidth;
            holder->transform().setPosition(p);
        }
        t += rt::Time::deltaTime();
        co_await rt::nextFrame();
    }
}

// ---- vehicle prompt -----------------------------------------------------------------------------

namespace {
void setActive(const rt::Ref<rt::GameObject>& object, bool on) {
    if (rt::GameObject* g = object.get()) g->setActive(on);
}
}  // namespace

void VehicleDetection::Subscribe() {
    on(Events::SceneLoaded, &VehicleDetection::Show);
    on(Events::PlayerDetectVehicle, &VehicleDetection::OnPlayerDetectVehicle);
    on(Events::PlayerUndetectVehicle, &VehicleDetection::OnPlayerUndetectVehicle);
    on(Events::PlayerGetInVehicle, &VehicleDetection::OnPlayerGetInVehicle);
    on(Events::PlayerGetOutVehicle, &VehicleDetection::OnPlayerGetOutVehicle);
    on(Events::GameFinished, &VehicleDetection::Hide);
}

void VehicleDetection::OnStartShowing() {
    CanvasElement::OnStartShowing();
    setActive(getInVehichleUI, false);
    setActive(getOutVehicleUI, false);
}

void VehicleDetection::OnPlayerDetectVehicle() { setActive(getInVehichleUI, true); }
void VehicleDetection::OnPlayerUndetectVehicle() { setActive(getInVehichleUI, false); }

void VehicleDetection::OnPlayerGetInVehicle() {
    setActive(getInVehichleUI, false);
    setActive(getOutVehicleUI, true);
}

void VehicleDetection::OnPlayerGetOutVehicle() { setActive(getOutVehicleUI, false); }

void VehicleDetection::OnUseVehicleClick() { Events::UseVehicleRequested.Call(); }
