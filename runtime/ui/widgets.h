#pragma once
// The toolkit's own controls. Each takes pointer events through the handlers of events.h, so a
// label or icon child passes its taps on to the control above it.
//
// Values set from code (Slider::setValue, Toggle::setIsOn) fire no change event; only the
// pointer does. A control that is not interactable still catches the pointer (nothing behind it
// gets the press) and shows its disabled tint.

#include "runtime/core/component.h"
#include "runtime/ui/callbacks.h"
#include "runtime/ui/events.h"
#include "runtime/ui/graphic.h"
#include "runtime/ui/rect_transform.h"

namespace rt::ui {

// Tints its graphic for the normal, hovered, pressed and disabled states (the tint multiplies
// the graphic's own colour, so colour tweens on the graphic are not fought), and calls
// `onClick` on a click while interactable.
class Button : public Component,
               public PointerDownHandler,
               public PointerUpHandler,
               public PointerClickHandler,
               public PointerEnterHandler,
               public PointerExitHandler {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;  // none: the graphic on the button's own object
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    CallbackList onClick;

    enum class State { Normal, Highlighted, Pressed, Disabled };
    State state() const;

    void onPointerDown(PointerEvent&) override;
    void onPointerUp(PointerEvent&) override;
    void onPointerClick(PointerEvent&) override;
    void onPointerEnter(PointerEvent&) override;
    void onPointerExit(PointerEvent&) override;
    void lateUpdate() override;
    void onDisable() override;

private:
    void showState();
    int pressed_ = 0;
    int hovered_ = 0;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A value between min and max (whole numbers if asked). A press jumps to the pointer and a drag
// moves it; each change by the pointer calls `onValueChanged` with the value. The fill rectangle
// stretches from the start to the value and the handle sits at it.
class Slider : public Component, public PointerDownHandler, public DragHandler {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    float value = 0;
    bool interactable = true;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    CallbackList onValueChanged;

    float getValue() const;
    void setValue(float v);  // silent
    float normalizedValue() const;
    void setNormalizedValue(float t);  // silent

    void onPointerDown(PointerEvent& e) override;
    void onDrag(PointerEvent& e) override;
    void awake() override { updateVisuals(); }
    void lateUpdate() override { updateVisuals(); }
    void updateVisuals();

private:
    float clampValue(float v) const;
    void setFromPointer(const Vector2& screen);
};

// On or off; a click flips it and calls `onValueChanged` with the new state. The `graphic` (the
// check mark) is enabled while on.
class Toggle : public Component, public PointerClickHandler {
public:
    bool isOn = true;
    bool interactable = true;
    Ref<Graphic> graphic;
    CallbackList onValueChanged;

    void setIsOn(bool on);  // silent
    void onPointerClick(PointerEvent&) override;
    void awake() override { updateVisuals(); }
    void lateUpdate() override { updateVisuals(); }
    void updateVisuals();
};

// Maps pointer down and up on its object to callback lists (hold-to-act buttons: grenade,
// vehicle pedals). The up comes wherever the pointer is released.
class PointerTrigger : public Component, public PointerDownHandler, public PointerUpHandler {
public:
    CallbackList onPointerDownEvent;
    CallbackList onPointerUpEvent;

    void onPointerDown(PointerEvent&) override { onPointerDownEvent.invoke(); }
    void onPointerUp(PointerEvent&) override { onPointerUpEvent.invoke(); }
};

}  // namespace rt::ui
