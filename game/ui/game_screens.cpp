#include "game/ui/game_screens.h"

#include "game/ui/base_text.h"
#include "runtime/core/game_object.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/time.h"
#include "runtime/ui/image.h"

#include <algorithm>
#include <cmath>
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

namespace {
// The game state starts the background load this long after the request that shows the screen.
constexpr float kLoadStartsAfter = 0.1f;
}  // namespace

void Downloading::OnStartShowing() {
    CanvasElement::OnStartShowing();
    // The label runs for one second of game time, but a load read in one frame replaces the
    // scene while it still reads a few percent. Spreading the load over the frames left of that
    // second at this frame rate lets the label pass through the percentages and the scene switch
    // as it nears 100 %.
    if (keptLoadFrames_ == 0) keptLoadFrames_ = rt::SceneManager::backgroundLoadFrames();
    const float frame = rt::Time::deltaTime() > 0 ? rt::Time::deltaTime() : 1.0f / 60.0f;
    const float frames = std::floor((1.0f - kLoadStartsAfter) / frame) - 1.0f;
    rt::SceneManager::setBackgroundLoadFrames(int(std::clamp(frames, 1.0f, 600.0f)));
    FillProgress();
}

// The screen goes with the scene it loaded away; later loads take the frames they took before.
void Downloading::onDestroy() {
    if (keptLoadFrames_ > 0) rt::SceneManager::setBackgroundLoadFrames(keptLoadFrames_);
    CanvasElement::onDestroy();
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
