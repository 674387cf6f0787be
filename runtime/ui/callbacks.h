#pragma once
// Callback lists authored in scenes: each entry names a target component, a method and an
// argument (none, an int, a float, a string, a bool, an object, or the event's own value), and
// the list calls them in order through the components' call-by-name. A call that does not fit
// is logged with the object, the component and the method, and the rest go on. Code can add
// listeners of its own; they run after the authored entries.

#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/reflect/value.h"

#include <functional>
#include <string>
#include <vector>

namespace rt {
class GameObject;
}

namespace rt::ui {

enum class CallArgument { None, Int, Float, String, Bool, Object, EventValue };

struct Callback {
    Ref<Component> target;
    std::string method;
    CallArgument argument = CallArgument::None;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool boolValue = false;
    Ref<GameObject> objectValue;
};

struct CallbackList {
    std::vector<Callback> calls;
    std::vector<std::function<void(const reflect::Value&)>> listeners;  // from code; not authored

    // `eventValue` is what entries with the EventValue argument get (a slider's value ...).
    void invoke(const reflect::Value& eventValue = {}) const;
    void addListener(std::function<void(const reflect::Value&)> fn) { listeners.push_back(std::move(fn)); }
    bool empty() const { return calls.empty() && listeners.empty(); }
};

}  // namespace rt::ui
