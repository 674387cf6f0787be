/*
 * Moves panels between hidden and shown, with a delay for animation, and lets one manager connect
 * and disconnect their event handlers. Show and Hide both cancel any pending delay before starting
 * their own, so the latest call wins. The object is activated before the first showing hook and
 * deactivated after the last hiding hook, so the hooks find it active.
 */
#include "game/ui/canvas_element.h"

#include "runtime/core/game_object.h"

RT_COMPONENT(CanvasElement) { describeCanvasElement(t); }

RT_COMPONENT(CanvasManager) { t.stateField("canvasElements", &CanvasManager::canvasElements); }

void CanvasElement::StopShowCoroutine() {
    if (showCoroutine.valid()) stopRoutine(showCoroutine);
    showCoroutine = {};
}

void CanvasElement::StopHideCoroutine() {
    if (hideCoroutine.valid()) stopRoutine(hideCoroutine);
    hideCoroutine = {};
}

void CanvasElement::Show() {
    StopShowCoroutine();
    StopHideCoroutine();
    Activate();
    OnStartShowing();
    // Real time: the pause screen has to finish showing while the game stands still.
    showCoroutine = DelayAction(showTime, [this] {
        // Cleared before the hook runs, so that IsShowPending is already false inside
        // OnFinishShowing, and a Show or Hide called from there does not try to stop the routine
        // it is running in.
        showCoroutine = {};
        OnFinishShowing();
    }, true);
}

void CanvasElement::InstantShow() {
    StopShowCoroutine();
    StopHideCoroutine();
    Activate();
    OnStartShowing();
    OnFinishShowing();
}

void CanvasElement::Hide() {
    if (!gameObject().activeSelf()) return;
    StopShowCoroutine();
    StopHideCoroutine();
    OnStartHiding();
    hideCoroutine = DelayAction(hideTime, [this] {
        hideCoroutine = {};
        OnFinishHiding();
        Deactivate();
    }, true);
}

void CanvasElement::InstantHide() {
    if (!gameObject().activeSelf()) return;
    StopShowCoroutine();
    StopHideCoroutine();
    OnStartHiding();
    OnFinishHiding();
    Deactivate();
}

void CanvasManager::awake() {
    canvasElements.clear();
    for (CanvasElement* e : getComponentsInChildren<CanvasElement>(true)) canvasElements.emplace_back(e);
    for (auto& e : canvasElements)
        if (CanvasElement* p = e.get()) p->Subscribe();
}

void CanvasManager::onDestroy() {
    for (auto& e : canvasElements)
        if (CanvasElement* p = e.get()) p->Unsubscribe();
}
