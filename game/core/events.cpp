/*
 * Lets events and slots be raised by name, and holds the parts of the event code that need no
 * template. Kestrune events are listed by address and carry a payload tag that tells which Event
 * type to call. Shooter slots each have their own argument types, so a macro expands the slot list
 * into one typed call per name. An unknown name or unsuitable argument is explained in error, and
 * no subscriber is called.
 */
#include "game/core/events.h"

#include "runtime/core/log.h"

#include <charconv>
#include <tuple>

namespace Kestrune {

namespace {
std::function<void(std::string_view)>& traceHook() {
    static std::function<void(std::string_view)> hook;
    return hook;
}
}  // namespace

void detail::reportDeadTarget(std::string_view where) {
    rt::log::error("{}: a subscriber's object was destroyed without unsubscribing; it is skipped", where);
}

void IEvent::ThrowSubscribeException() const {
    rt::log::exception("Event duplicate subscription detected: {}", name);
}

void IEvent::trace(std::string_view eventName) {
    if (auto& hook = traceHook()) hook(eventName);
}

IEvent* Events::find(std::string_view name) {
    for (IEvent* e : all())
        if (e->name == name) return e;
    return nullptr;
}

const std::vector<IEvent*>& Events::all() {
#define KESTRUNE_EVENT_ADDRESS(field, T) &field,
    // Built from the event list macro, so an event added there can be found by name without a
    // change here.
    static const std::vector<IEvent*> events{KESTRUNE_EVENT_LIST(KESTRUNE_EVENT_ADDRESS)};
#undef KESTRUNE_EVENT_ADDRESS
    return events;
}

bool Events::raiseByName(std::string_view name, std::optional<int> intArg, std::string& error) {
    IEvent* e = find(name);
    if (!e) {
        error = fmt::format("no event named {}", name);
        return false;
    }
    // The casts below hold only while payload() matches the event's template argument; a wrong tag
    // would call through the wrong type.
    switch (e->payload()) {
    case Payload::None:
        if (intArg) {
            error = fmt::format("event {} takes no argument", name);
            return false;
        }
        static_cast<Event<>*>(e)->Call();
        return true;
    case Payload::Int:
        if (!intArg) {
            error = fmt::format("event {} needs an int argument", name);
            return false;
        }
        static_cast<Event<int>*>(e)->Call(*intArg);
        return true;
    case Payload::PlayerWeapon:
    case Payload::EnemyBullet:
        // An int cannot name a live object, so these are raised with null, and their subscribers
        // must cope with a null pointer.
        if (intArg) {
            error = fmt::format("event {} can only be raised without an argument (with null)", name);
            return false;
        }
        if (e->payload() == Payload::PlayerWeapon) static_cast<Event<PlayerWeapon*>*>(e)->Call(nullptr);
        else static_cast<Event<EnemyBullet*>*>(e)->Call(nullptr);
        return true;
    }
    return false;
}

void Events::setTraceHook(std::function<void(std::string_view name)> hook) {
    // Read before the move below, which leaves hook in an unspecified state. An empty function
    // turns tracing off.
    IEvent::tracing_ = static_cast<bool>(hook);
    traceHook() = std::move(hook);
}

}  // namespace Kestrune

namespace Shooter {

namespace {

bool parseArg(const std::string& text, int& out, std::string& error) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    // The number must fill the whole text: 12 passes, while 12x, +12 and 3000000000, which does
    // not fit a 32-bit int, are refused.
    if (ec != std::errc() || p != end) {
        error = fmt::format("'{}' is not an int", text);
        return false;
    }
    return true;
}

bool parseArg(const std::string& text, bool& out, std::string& error) {
    if (text == "true" || text == "false") {
        out = text == "true";
        return true;
    }
    error = fmt::format("'{}' is not true or false", text);
    return false;
}

bool parseArg(const std::string& text, rt::GameObject*& out, std::string& error) {
    if (text == "null") {
        out = nullptr;
        return true;
    }
    error = fmt::format("'{}': a scene object can only be given as null", text);
    return false;
}

// parseArg is picked from the overloads declared above, so a slot with a new argument type needs
// one of its own before this point.
template <class... A, size_t... I>
bool raiseWith(Slot<A...>& slot, std::span<const std::string> args, std::string& error, std::index_sequence<I...>) {
    if (args.size() != sizeof...(A)) {
        error = fmt::format("slot {} takes {} argument{}, not {}", slot.name, sizeof...(A),
                            sizeof...(A) == 1 ? "" : "s", args.size());
        return false;
    }
    std::tuple<A...> values{};
    // The fold stops at the first argument that fails, so error names that one and the slot is not
    // invoked: the texts 5 and x for two ints report x.
    if (!(parseArg(args[I], std::get<I>(values), error) && ...)) return false;
    slot.Invoke(std::get<I>(values)...);
    return true;
}

template <class... A> bool raiseSlot(Slot<A...>& slot, std::span<const std::string> args, std::string& error) {
    return raiseWith(slot, args, error, std::index_sequence_for<A...>{});
}

}  // namespace

bool Events::raiseByName(std::string_view name, std::span<const std::string> args, std::string& error) {
#define SHOOTER_RAISE_SLOT(field, ...) \
    if (name == #field) return raiseSlot(field, args, error);
    SHOOTER_SLOT_LIST(SHOOTER_RAISE_SLOT)
#undef SHOOTER_RAISE_SLOT
    error = fmt::format("no slot named {}", name);
    return false;
}

// Uses the same slot list as raiseByName, so the names given here are the ones it accepts.
const std::vector<std::string>& Events::slotNames() {
#define SHOOTER_SLOT_NAME(field, ...) #field,
    static const std::vector<std::string> names{SHOOTER_SLOT_LIST(SHOOTER_SLOT_NAME)};
#undef SHOOTER_SLOT_NAME
    return names;
}

}  // namespace Shooter
