/*
 * Turns pointer events into control state, and that state into what is shown. Button keeps counts
 * of presses and hovers and derives a tint from them; Slider maps the pointer's place in its
 * rectangle to a value and moves anchors to match; Toggle flips a flag and enables its graphic.
 * Visuals are refreshed both on events and in lateUpdate, so fields written directly by other code
 * show up without a call. Change callbacks run only from the pointer handlers, after the new state
 * is stored.
 */
#include "runtime/ui/widgets.h"

#include "runtime/core/game_object.h"

#include <algorithm>
#include <cmath>

namespace rt::ui {

RT_COMPONENT_NAMED(Button, "Button") {
    t.field("interactable", &Button::interactable)
        .field("targetGraphic", &Button::targetGraphic)
        .field("normalColor", &Button::normalColor)
        .field("highlightedColor", &Button::highlightedColor)
        .field("pressedColor", &Button::pressedColor)
        .field("disabledColor", &Button::disabledColor)
        .field("onClick", &Button::onClick);
}

RT_ENUM(SliderDirection, {"LeftToRight", SliderDirection::LeftToRight}, {"RightToLeft", SliderDirection::RightToLeft},
        {"BottomToTop", SliderDirection::BottomToTop}, {"TopToBottom", SliderDirection::TopToBottom});

// Writing the value field directly skips the clamping that setValue does; getValue clamps again on
// reading to cover that.
RT_COMPONENT_NAMED(Slider, "Slider") {
    t.field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("value", &Slider::value)
        .field("interactable", &Slider::interactable)
        .field("direction", &Slider::direction)
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .field("onValueChanged", &Slider::onValueChanged)
        .method("setValue", &Slider::setValue)
        .method("getValue", &Slider::getValue);
}

RT_COMPONENT_NAMED(Toggle, "Toggle") {
    t.field("isOn", &Toggle::isOn)
        .field("interactable", &Toggle::interactable)
        .field("graphic", &Toggle::graphic)
        .field("onValueChanged", &Toggle::onValueChanged)
        .method("setIsOn", &Toggle::setIsOn);
}

// The lists are registered under the plain event names, while the members end in Event because the
// handler methods already use those names.
RT_COMPONENT_NAMED(PointerTrigger, "PointerTrigger") {
    t.field("onPointerDown", &PointerTrigger::onPointerDownEvent).field("onPointerUp", &PointerTrigger::onPointerUpEvent);
}

// ---- button -----------------------------------------------------------------------------------

Button::State Button::state() const {
    // The order is the priority: disabled hides a press, and a press hides a hover.
    if (!interactable) return State::Disabled;
    if (pressed_ > 0) return State::Pressed;
    if (hovered_ > 0) return State::Highlighted;
    return State::Normal;
}

void Button::showState() {
    Graphic* g = targetGraphic.get();
    if (!g) g = getComponent<Graphic>();
    if (!g) return;
    switch (state()) {
        case State::Normal: g->tint = normalColor; break;
        case State::Highlighted: g->tint = highlightedColor; break;
        case State::Pressed: g->tint = pressedColor; break;
        case State::Disabled: g->tint = disabledColor; break;
    }
}

// Counts rather than flags, so with two fingers on the button lifting one leaves it pressed.
void Button::onPointerDown(PointerEvent&) { ++pressed_, showState(); }
// onDisable may have cleared the count while a pointer was still down; the floor of 0 keeps a
// later release from making it negative.
void Button::onPointerUp(PointerEvent&) { pressed_ = std::max(0, pressed_ - 1), showState(); }
void Button::onPointerEnter(PointerEvent&) { ++hovered_, showState(); }
void Button::onPointerExit(PointerEvent&) { hovered_ = std::max(0, hovered_ - 1), showState(); }
void Button::onPointerClick(PointerEvent&) {
    if (interactable && isActiveAndEnabled()) onClick.invoke();
}
// Picks up changes to interactable or to the colours, which raise no event.
void Button::lateUpdate() { showState(); }
void Button::onDisable() {
    // Hidden: it shows as normal when it comes back, whatever it was under.
    pressed_ = hovered_ = 0;
    showState();
}

// ---- slider -----------------------------------------------------------------------------------

float Slider::clampValue(float v) const {
    // The limits may be given in either order, as std::clamp needs lo <= hi.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN has to be replaced first, because std::clamp would pass it through.
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    return v;
}

float Slider::getValue() const { return clampValue(value); }

void Slider::setValue(float v) {
    value = clampValue(v);
    updateVisuals();
}

float Slider::normalizedValue() const {
    // The span keeps its sign, so a reversed range works: from 10 to 0, a value of 2.5 gives -7.5
    // / -10 = 0.75. An empty range gives 0 instead of dividing by zero.
    const float span = maxValue - minValue;
    return span != 0 ? std::clamp((getValue() - minValue) / span, 0.0f, 1.0f) : 0.0f;
}

// Goes through setValue, so whole numbers apply here too: from 10 to 20, t = 0.25 gives 12.5,
// stored as 13 when wholeNumbers is on.
void Slider::setNormalizedValue(float t) { setValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f)); }

void Slider::setFromPointer(const Vector2& screen) {
    if (!interactable) return;
    auto* rt = getComponent<RectTransform>();
    Vector2 local;
    // Without a rectangle, or when the screen point can't be mapped into it, the value stays as it
    // was.
    if (!rt || !rt->screenPointToLocal(screen, local)) return;
    const Rect r = rt->localRect();
    const bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    // Measured from the rectangle's edge, not its origin: with x = -50 and width 200, a local x of
    // 100 gives 0.75, or 0.25 after the flip for RightToLeft.
    float t = horizontal ? (r.width > 0 ? (local.x - r.x) / r.width : 0) : (r.height > 0 ? (local.y - r.y) / r.height : 0);
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) t = 1 - t;
    // Compares the values after clamping and rounding, so a drag that stays on the same whole
    // number calls nothing: on 0 to 10, both 5.2 and 5.4 are 5.
    const float before = getValue();
    setNormalizedValue(t);
    if (getValue() != before) onValueChanged.invoke(reflect::Value(getValue()));
}

void Slider::onPointerDown(PointerEvent& e) { setFromPointer(e.position); }
void Slider::onDrag(PointerEvent& e) { setFromPointer(e.position); }

void Slider::updateVisuals() {
    const float t = normalizedValue();
    const bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    const bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    const int axis = horizontal ? 0 : 1;
    // Only the anchors along the slider's axis are written. At t = 0.25 the fill spans 0 to 0.25
    // with the handle at 0.25; reversed, it spans 0.75 to 1 with the handle at 0.75.
    if (RectTransform* f = fillRect.get()) {
        f->anchorMin[axis] = reverse ? 1 - t : 0;
        f->anchorMax[axis] = reverse ? 1 : t;
    }
    if (RectTransform* h = handleRect.get()) h->anchorMin[axis] = h->anchorMax[axis] = reverse ? 1 - t : t;
}

// ---- toggle -----------------------------------------------------------------------------------

void Toggle::setIsOn(bool on) {
    isOn = on;
    updateVisuals();
}

void Toggle::onPointerClick(PointerEvent&) {
    if (!interactable || !isActiveAndEnabled()) return;
    // The state and the graphic change before the callbacks run, so a listener that reads the
    // toggle sees the new state.
    setIsOn(!isOn);
    onValueChanged.invoke(reflect::Value(isOn));
}

void Toggle::updateVisuals() {
    // Runs on each lateUpdate, so setEnabled is called only when the graphic's state differs from
    // isOn.
    if (Graphic* g = graphic.get(); g && g->enabled() != isOn) g->setEnabled(isOn);
}

}  // namespace rt::ui
