#pragma once
// Panels: the in-level UI pieces shown by activating their object and hidden by deactivating it,
// each way after a delay during which the panel may animate. The delays count real time, so the
// pause screen finishes showing at time scale 0.
//
// States: hidden (inactive) -> Show -> showing (show delay pending) -> shown; shown or showing ->
// Hide -> hiding (hide delay pending) -> hidden. Hide on a hidden panel does nothing; Show during
// a hide cancels it.
//
// Panels do not subscribe themselves: the CanvasManager above them calls Subscribe once, at its
// creation, on every panel below it (hidden ones too), so a hidden panel still hears the events
// that show it.

#include "game/core/base.h"
#include "game/core/events.h"
#include "runtime/core/object.h"
#include "runtime/core/routine.h"

#include <vector>

class CanvasElement : public Base {
public:
    float showTime = 0;
    float hideTime = 0;

    CanvasElement() { unscaledTweens = true; }

    virtual void Subscribe() {}
    // Removes every handler the panel added through `subscriptions`.
    virtual void Unsubscribe() { subscriptions.clear(); }
    virtual void OnStartShowing() {}
    virtual void OnFinishShowing() {}
    virtual void OnStartHiding() {}
    virtual void OnFinishHiding() {}

    void Show();
    void InstantShow();
    void Hide();
    void InstantHide();

    bool IsShowPending() const { return showCoroutine.valid(); }
    bool IsHidePending() const { return hideCoroutine.valid(); }

protected:
    // What Subscribe adds goes through here, so that Unsubscribe (and the panel's destruction)
    // removes exactly the same handlers.
    Kestrune::EventSubscriptions subscriptions{this};

    // Binds a panel method to an event in one line: on(Events::GamePaused, &Pause::Hide).
    template <class P, class C> void on(Kestrune::BasicEvent<P>& event, void (C::*method)()) {
        subscriptions.add(event, Kestrune::Callback::bind(static_cast<C*>(this), method));
    }

private:
    rt::RoutineHandle showCoroutine;
    rt::RoutineHandle hideCoroutine;
    void StopShowCoroutine();
    void StopHideCoroutine();
};

// On the UI root: subscribes every panel on its object and below, in hierarchy order, once.
class CanvasManager : public Base {
public:
    std::vector<rt::Ref<CanvasElement>> canvasElements;

    void awake() override;
    void onDestroy() override;
};

// The fields and methods every panel shares, for the registration of a derived panel (the base's
// own registration may not have run yet when a derived one does).
template <class T> void describeCanvasElement(rt::ComponentBuilder<T>& t) {
    using V = void (T::*)();
    t.field("showTime", static_cast<float T::*>(&CanvasElement::showTime))
        .field("hideTime", static_cast<float T::*>(&CanvasElement::hideTime))
        .method("Show", static_cast<V>(&CanvasElement::Show))
        .method("InstantShow", static_cast<V>(&CanvasElement::InstantShow))
        .method("Hide", static_cast<V>(&CanvasElement::Hide))
        .method("InstantHide", static_cast<V>(&CanvasElement::InstantHide))
        .method("Activate", static_cast<V>(&Base::Activate))
        .method("Deactivate", static_cast<V>(&Base::Deactivate));
}
