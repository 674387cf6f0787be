/*
 * Runs a list's authored entries in order, then the listeners added from code, passing the event's
 * value where it is wanted. Each entry is turned into a list of at most one reflected value and
 * called by method name on its target component. Failures are logged and the loop goes on, so one
 * bad entry does not stop the rest.
 */
#include "runtime/ui/callbacks.h"

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"

namespace rt::ui {

RT_ENUM(CallArgument, {"None", CallArgument::None}, {"Int", CallArgument::Int}, {"Float", CallArgument::Float},
        {"String", CallArgument::String}, {"Bool", CallArgument::Bool}, {"Object", CallArgument::Object},
        {"EventValue", CallArgument::EventValue});

RT_RECORD(Callback) {
    r.field("target", &Callback::target)
        .field("method", &Callback::method)
        .field("argument", &Callback::argument)
        .field("intValue", &Callback::intValue)
        .field("floatValue", &Callback::floatValue)
        .field("stringValue", &Callback::stringValue)
        .field("boolValue", &Callback::boolValue)
        .field("objectValue", &Callback::objectValue);
}

RT_RECORD(CallbackList) { r.field("calls", &CallbackList::calls); }

void CallbackList::invoke(const reflect::Value& eventValue) const {
    // Copied first: a call may change the list it came from.
    const std::vector<Callback> entries = calls;
    // A listener added during this call therefore first runs at the next invoke.
    const auto fns = listeners;
    for (const Callback& c : entries) {
        // Looked up at the entry's own turn, so a target lost during an earlier call is noticed
        // here. An entry with neither target nor method is passed over silently.
        Component* target = c.target.get();
        if (!target) {
            if (!c.method.empty()) log::error("UI callback {}: its target is gone", c.method);
            continue;
        }
        std::vector<reflect::Value> args;
        // Only the field picked by the argument kind is read: Int with intValue 3 passes one int64
        // 3, whatever the other fields hold. Ints and floats are widened, and an object travels as
        // its id.
        switch (c.argument) {
            case CallArgument::None: break;
            case CallArgument::Int: args.emplace_back(int64_t(c.intValue)); break;
            case CallArgument::Float: args.emplace_back(double(c.floatValue)); break;
            case CallArgument::String: args.emplace_back(c.stringValue); break;
            case CallArgument::Bool: args.emplace_back(c.boolValue); break;
            case CallArgument::Object: args.emplace_back(c.objectValue.id()); break;
            case CallArgument::EventValue: args.push_back(eventValue); break;
        }
        bool ok = false;
        guardedCall(*target, c.method.c_str(), [&] { ok = target->callMethod(c.method, args); });
        if (!ok && Object::find(target->id()))
            log::error("UI callback on {}: {} has no method {} taking {} argument{}", target->gameObject().name,
                       target->type().name, c.method, args.size(), args.size() == 1 ? "" : "s");
    }
    for (const auto& fn : fns) {
        // Caught for each listener separately, so one that throws does not keep later ones from
        // running.
        try {
            fn(eventValue);
        } catch (const std::exception& e) {
            log::exception("{} in a UI callback listener", e.what());
        }
    }
}

}  // namespace rt::ui
