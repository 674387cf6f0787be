#pragma once
// The two process-wide event registries through which the subsystems meet.
//
//   Callback / Handler  a (target, method) pair; equal when both are equal
//   IEvent, Event<T>    named events: duplicate check on subscribe, newest subscriber first
//   Kestrune::Events    the 45 template events (input requests and state notifications)
//   Shooter::Events     the 20 multicast slots of the meta-game: called in order of addition
//
// Subscribing: a component holds one `Kestrune::EventSubscriptions subscriptions{this};` and adds
// through it, `subscriptions.add(Events::PlayerFire, Callback::bind(this, &TPSCamera::OnPlayerFire));`;
// all of them go when the component is destroyed, or when it calls subscriptions.clear() (on
// disable, for those that listen while enabled). By hand, `Events::PlayerFire += ...` needs the
// same expression with `-=`. Lambdas and free functions take an explicit key that stands for the
// target: `Callback::keyed<int>(this, fn)`.
//
// Everything happens on the game thread; nothing here takes a lock.

#include "runtime/core/component.h"
#include "runtime/core/object.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class PlayerWeapon;
class EnemyBullet;

namespace rt {
class GameObject;
}

namespace Kestrune {

namespace detail {
// Written when a subscriber's object is found destroyed while it is still subscribed; `where` is
// the event's name or the slot's name.
void reportDeadTarget(std::string_view where);
// One distinct address per (class, signature) of bound methods, so that method pointers of
// unrelated classes never compare equal by their bytes alone.
template <class... T> struct KindTag {
    static constexpr char tag = 0;
};
}  // namespace detail

// A callback value: what a subscriber hands to an event. Cheap to copy; holds no allocation
// unless it wraps a keyed function object.
template <class... A> class Handler {
public:
    Handler() = default;

    // Whether the callback's target object is still alive (targets that are not runtime objects
    // always are).
    bool alive() const { return !targetId_.valid() || rt::Object::find(targetId_) != nullptr; }
    bool empty() const { return invoke_ == nullptr; }

    void operator()(A... args) const {
        if (invoke_) invoke_(*this, args...);
    }

    friend bool operator==(const Handler& a, const Handler& b) {
        return a.kind_ == b.kind_ && a.target_ == b.target_ && a.targetId_ == b.targetId_ &&
               a.method_ == b.method_;
    }

private:
    friend struct Callback;
    // Large enough for a pointer to member function on every ABI we build for.
    using MethodBytes = std::array<unsigned char, 2 * sizeof(void*)>;

    const void* kind_ = nullptr;
    const void* target_ = nullptr;  // the object the method runs on, or the key of a keyed callback
    rt::ObjectId targetId_;         // set when the target is a runtime object, to see it die
    MethodBytes method_{};
    // Reads the target and method out of the handler before calling, so that a subscriber that
    // edits the list it sits in (and so moves or frees this handler) is safe.
    void (*invoke_)(const Handler&, A...) = nullptr;
    std::shared_ptr<const std::function<void(A...)>> fn_;  // keyed callbacks only

    template <class M> M method() const {
        M m;
        std::memcpy(&m, method_.data(), sizeof(M));
        return m;
    }
};

struct Callback {
    // A method bound to an object. When the object is a runtime object (component, scene object)
    // the callback notices its destruction and is skipped from then on.
    template <class T, class C, class... A>
        requires std::is_base_of_v<C, T>
    static Handler<A...> bind(T* target, void (C::*method)(A...)) {
        return bindMember<T, C, void (C::*)(A...), A...>(target, method);
    }
    template <class T, class C, class... A>
        requires std::is_base_of_v<C, T>
    static Handler<A...> bind(const T* target, void (C::*method)(A...) const) {
        return bindMember<const T, const C, void (C::*)(A...) const, A...>(target, method);
    }

    // A free function; it is its own identity.
    template <class... A> static Handler<A...> bind(void (*fn)(A...)) {
        Handler<A...> h;
        h.kind_ = &detail::KindTag<void (*)(A...)>::tag;
        static_assert(sizeof(fn) <= sizeof(typename Handler<A...>::MethodBytes));
        std::memcpy(h.method_.data(), &fn, sizeof(fn));
        h.invoke_ = [](const Handler<A...>& self, A... args) { self.template method<void (*)(A...)>()(args...); };
        return h;
    }

    // Any function object, known by `key`: two keyed callbacks with the same key are equal.
    template <class... A, class F> static Handler<A...> keyed(const void* key, F&& fn) {
        Handler<A...> h;
        h.kind_ = &detail::KindTag<std::function<void(A...)>>::tag;
        h.target_ = key;
        h.fn_ = std::make_shared<const std::function<void(A...)>>(std::forward<F>(fn));
        h.invoke_ = [](const Handler<A...>& self, A... args) {
            // Held here so that a subscriber that removes itself does not free the function it runs in.
            auto fn = self.fn_;
            (*fn)(args...);
        };
        return h;
    }

private:
    template <class T, class C, class M, class... A> static Handler<A...> bindMember(T* target, M method) {
        Handler<A...> h;
        h.kind_ = &detail::KindTag<M>::tag;
        C* self = target;
        h.target_ = static_cast<const void*>(self);
        if constexpr (std::is_base_of_v<rt::Object, std::remove_cv_t<T>>) {
            if (target) h.targetId_ = static_cast<const rt::Object*>(target)->id();
        }
        static_assert(sizeof(M) <= sizeof(typename Handler<A...>::MethodBytes));
        std::memcpy(h.method_.data(), &method, sizeof(M));
        h.invoke_ = [](const Handler<A...>& handler, A... args) {
            C* obj = static_cast<C*>(const_cast<void*>(handler.target_));
            (obj->*handler.template method<M>())(args...);
        };
        return h;
    }
};

// ---- template events ------------------------------------------------------------------------

enum class Payload { None, Int, PlayerWeapon, EnemyBullet };

class IEvent {
public:
    constexpr explicit IEvent(std::string_view eventName) : name(eventName) {}
    virtual ~IEvent() = default;
    IEvent(const IEvent&) = delete;
    IEvent& operator=(const IEvent&) = delete;

    // Used in the duplicate-subscription message and by tools that raise events by name.
    const std::string_view name;

    // Writes the duplicate-subscription record to the runtime log; the caller carries on.
    void ThrowSubscribeException() const;

    virtual Payload payload() const = 0;
    virtual size_t subscriberCount() const = 0;

protected:
    friend struct Events;
    // Told about the start of every raise; set through Kestrune::Events::setTraceHook.
    static void trace(std::string_view name);
    static inline bool tracing_ = false;
};

template <class T> constexpr Payload payloadOf();
template <> constexpr Payload payloadOf<void>() { return Payload::None; }
template <> constexpr Payload payloadOf<int>() { return Payload::Int; }
template <> constexpr Payload payloadOf<PlayerWeapon*>() { return Payload::PlayerWeapon; }
template <> constexpr Payload payloadOf<EnemyBullet*>() { return Payload::EnemyBullet; }

// The list and the raise shared by Event<> and Event<T>; A is empty or the payload type.
template <class P, class... A> class BasicEvent : public IEvent {
public:
    using Subscriber = Handler<A...>;

    constexpr explicit BasicEvent(std::string_view eventName) : IEvent(eventName) {}

    // Duplicate check, then append: a duplicate is reported and still added, so it runs twice.
    BasicEvent& operator+=(const Subscriber& subscriber) {
        DoubleSubscriptionCheck(subscriber);
        subscribers_.push_back(Entry{subscriber});
        return *this;
    }
    // Removes the first equal subscriber; nothing when there is none.
    BasicEvent& operator-=(const Subscriber& subscriber) {
        for (auto it = subscribers_.begin(); it != subscribers_.end(); ++it) {
            if (it->handler == subscriber) {
                subscribers_.erase(it);
                break;
            }
        }
        return *this;
    }
    friend BasicEvent& operator+(BasicEvent& e, const Subscriber& s) { return e += s; }
    friend BasicEvent& operator-(BasicEvent& e, const Subscriber& s) { return e -= s; }

    void DoubleSubscriptionCheck(const Subscriber& subscriber) const {
        for (const Entry& e : subscribers_) {
            if (e.handler == subscriber) {
                ThrowSubscribeException();
                return;
            }
        }
    }

    // Newest subscriber first. The list is read afresh at every step, so a subscriber may remove
    // itself; one added during the raise first runs at the next. When subscribers remove others,
    // indices past the shortened list are skipped instead of read.
    void Call(A... args) {
        if (tracing_) trace(name);
        for (ptrdiff_t i = ptrdiff_t(subscribers_.size()) - 1; i >= 0; --i) {
            if (size_t(i) >= subscribers_.size()) continue;
            Entry& e = subscribers_[size_t(i)];
            if (!e.handler.alive()) {
                if (!e.reportedDead) {
                    e.reportedDead = true;
                    detail::reportDeadTarget(name);
                }
                continue;
            }
            // The subscriber may change the list, and with it this element, while it runs: the
            // call reads what it needs from the element before it starts.
            e.handler(args...);
        }
    }

    Payload payload() const override { return payloadOf<P>(); }
    size_t subscriberCount() const override { return subscribers_.size(); }
    bool contains(const Subscriber& s) const {
        for (const Entry& e : subscribers_)
            if (e.handler == s) return true;
        return false;
    }

private:
    struct Entry {
        Subscriber handler;
        bool reportedDead = false;
    };
    std::vector<Entry> subscribers_;
};

template <class T = void> class Event final : public BasicEvent<T, T> {
public:
    constexpr explicit Event(std::string_view eventName) : BasicEvent<T, T>(eventName) {}
};

template <> class Event<void> final : public BasicEvent<void> {
public:
    constexpr explicit Event(std::string_view eventName) : BasicEvent<void>(eventName) {}
};

// The template registry, in declaration order. Each event's name is its field's name.
#define KESTRUNE_EVENT_LIST(X)                    \
    X(ApplicationPaused, void)                    \
    X(ApplicationResumed, void)                   \
    X(SceneLoaded, void)                          \
    X(GamePaused, void)                           \
    X(GameResumed, void)                          \
    X(GameFinished, void)                         \
    X(GameReplay, void)                           \
    X(GameLoadHomeScene, void)                    \
    X(SceneUnload, void)                          \
    X(JumpRequested, void)                        \
    X(CrouchRequested, void)                      \
    X(FireRequested, void)                        \
    X(ReloadRequested, void)                      \
    X(AimActivateRequested, void)                 \
    X(WeaponChooseStartRequest, void)             \
    X(WeaponChooseFinishRequest, void)            \
    X(SwapWeaponRequested, int)                   \
    X(DropWeaponRequested, int)                   \
    X(UseVehicleRequested, void)                  \
    X(GrenadeStartThrowRequest, void)             \
    X(GrenadeFinishThrowRequest, void)            \
    X(GamePauseRequested, void)                   \
    X(GameResumeRequested, void)                  \
    X(GameReplayRequested, void)                  \
    X(GameLoadHomeSceneRequested, void)           \
    X(PlayerAimActivated, void)                   \
    X(PlayerAimDeactivated, void)                 \
    X(PlayerStartGrenadeThrow, void)              \
    X(PlayerFinishGreandeThrow, void)             \
    X(PlayerPickedUpWeapon, PlayerWeapon*)        \
    X(PlayerDropWeapon, PlayerWeapon*)            \
    X(PlayerHideWeapon, void)                     \
    X(PlayerShowWeapon, void)                     \
    X(PlayerChangedWeapon, void)                  \
    X(PlayerReloaded, void)                       \
    X(PlayerStand, void)                          \
    X(PlayerCrouch, void)                         \
    X(PlayerFire, void)                           \
    X(PlayerDied, void)                           \
    X(PlayerDetectVehicle, void)                  \
    X(PlayerUndetectVehicle, void)                \
    X(PlayerGetInVehicle, void)                   \
    X(PlayerGetOutVehicle, void)                  \
    X(PlayerChangedHP, void)                      \
    X(PlayerBulletHit, EnemyBullet*)

struct Events {
    // Constant-initialised, so they exist before any static initialiser could subscribe.
#define KESTRUNE_DECLARE_EVENT(field, T) static inline constinit Event<T> field{#field};
    KESTRUNE_EVENT_LIST(KESTRUNE_DECLARE_EVENT)
#undef KESTRUNE_DECLARE_EVENT

    // The event with this name, or null.
    static IEvent* find(std::string_view name);
    // Every event, in declaration order.
    static const std::vector<IEvent*>& all();
    // Raises an event by name for tools. An int event needs the int; an event without payload
    // takes no argument; weapon and bullet events are raised with null, and only without one.
    static bool raiseByName(std::string_view name, std::optional<int> intArg, std::string& error);
    // Called with the event's name at the start of every raise; an empty hook turns it off.
    static void setTraceHook(std::function<void(std::string_view name)> hook);
};

}  // namespace Kestrune

// ---- game registry --------------------------------------------------------------------------

namespace Shooter {

using Kestrune::Callback;
using Kestrune::Handler;

// A multicast slot: an invocation list without names or duplicate checks. The list is replaced,
// never edited in place, so a raise runs the list as it stood when the raise began.
template <class... A> class Slot {
public:
    using Subscriber = Handler<A...>;

    constexpr explicit Slot(std::string_view slotName) : name(slotName) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // Combine: appended.
    Slot& operator+=(const Subscriber& s) {
        auto next = list_ ? std::make_shared<List>(*list_) : std::make_shared<List>();
        next->push_back({s});
        list_ = std::move(next);
        return *this;
    }
    // Remove: the last occurrence goes; nothing when it is absent.
    Slot& operator-=(const Subscriber& s) {
        if (!list_) return *this;
        for (size_t i = list_->size(); i-- > 0;) {
            if ((*list_)[i].handler == s) {
                auto next = std::make_shared<List>(*list_);
                next->erase(next->begin() + ptrdiff_t(i));
                list_ = next->empty() ? nullptr : std::move(next);
                break;
            }
        }
        return *this;
    }
    // Assign: the slot holds only this callback.
    Slot& operator=(const Subscriber& s) {
        list_ = std::make_shared<List>(List{{s}});
        return *this;
    }
    // Clears the slot.
    Slot& operator=(std::nullptr_t) {
        list_.reset();
        return *this;
    }

    // In order of addition; an empty slot does nothing.
    void Invoke(A... args) const {
        std::shared_ptr<List> list = list_;
        if (!list) return;
        for (Entry& e : *list) {
            if (!e.handler.alive()) {
                if (!e.reportedDead) {
                    e.reportedDead = true;
                    Kestrune::detail::reportDeadTarget(name);
                }
                continue;
            }
            e.handler(args...);
        }
    }
    void operator()(A... args) const { Invoke(args...); }

    size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }

    // For the log only: slots are known by their field's name.
    const std::string_view name;

private:
    struct Entry {
        Subscriber handler;
        bool reportedDead = false;
    };
    using List = std::vector<Entry>;
    std::shared_ptr<List> list_;
};

// The game registry, in declaration order.
#define SHOOTER_SLOT_LIST(X)                 \
    X(OnLevelSelected, int, int, bool)       \
    X(onNextLevel)                           \
    X(OnEnimySpawn, rt::GameObject*)         \
    X(OnPlayerSpawn, rt::GameObject*)        \
    X(OnEnimyDie, rt::GameObject*)           \
    X(OnLevelUnlocked, int, int)             \
    X(RefreshMainMenuUi)                     \
    X(onGrenadeThrow)                        \
    X(onGrenadeEmpty)                        \
    X(onGrenadePurchased)                    \
    X(onBulletsEmpty)                        \
    X(onBulletsRewardPressed)                \
    X(onVideoAdButtonPressed)                \
    X(onVideoAdGamePlaySuccess, int)         \
    X(onBulletsRewarded)                     \
    X(onGetFreeMoneyInMenu)                  \
    X(onMoneyRewarded, int)                  \
    X(onDoubleRewardPressed)                 \
    X(onDoubleRewardSuccess)                 \
    X(PlayerCanvasToggle, bool)

struct Events {
#define SHOOTER_DECLARE_SLOT(field, ...) static inline constinit Slot<__VA_ARGS__> field{#field};
    SHOOTER_SLOT_LIST(SHOOTER_DECLARE_SLOT)
#undef SHOOTER_DECLARE_SLOT

    // Raises a slot by name for tools: ints, booleans as true/false, a scene object only as null.
    static bool raiseByName(std::string_view name, std::span<const std::string> args, std::string& error);
    // Every slot's name, in declaration order.
    static const std::vector<std::string>& slotNames();
};

}  // namespace Shooter

namespace Kestrune {

// The subscriptions of one component, removed together, newest first: all of them right after
// the component's onDestroy, or on clear(). Slots of the game registry are combined (`+=`);
// assigned slots have one owner and stay assigned.
class EventSubscriptions : public rt::ComponentAttachment {
public:
    explicit EventSubscriptions(rt::Component* owner) : rt::ComponentAttachment(owner) {}
    ~EventSubscriptions() override { clear(); }

    template <class P, class... A> void add(BasicEvent<P, A...>& event, const Handler<A...>& handler) {
        event += handler;
        removals_.push_back([&event, handler] { event -= handler; });
    }
    template <class... A> void add(Shooter::Slot<A...>& slot, const Handler<A...>& handler) {
        slot += handler;
        removals_.push_back([&slot, handler] { slot -= handler; });
    }

    void clear() {
        while (!removals_.empty()) {
            std::function<void()> remove = std::move(removals_.back());
            removals_.pop_back();
            remove();
        }
    }
    bool empty() const { return removals_.empty(); }

protected:
    void ownerDestroyed() override { clear(); }

private:
    std::vector<std::function<void()>> removals_;
};

}  // namespace Kestrune
