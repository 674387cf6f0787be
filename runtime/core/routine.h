#pragma once
// Timed routines: C++20 coroutines that a component starts and the engine resumes on later
// frames. Inside a routine:
//
//   co_await rt::nextFrame();              resume on the next frame, after the updates
//   co_await rt::waitSeconds(0.1f);        scaled game time (stops while paused)
//   co_await rt::waitRealSeconds(0.5f);    unscaled time
//   co_await rt::endOfFrame();             after rendering, this frame
//   co_await rt::waitUntil([&]{ ... });    checked once a frame, after the updates
//
// A routine runs synchronously up to its first wait when it is started, and is stopped (its
// frame destroyed) when its component's object is deactivated or destroyed.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace rt {

struct RoutineWait {
    enum class Kind { None, NextFrame, ScaledTime, RealTime, EndOfFrame, Until };
    Kind kind = Kind::None;
    double until = 0;  // game time or real time at which to resume
    std::function<bool()> condition;
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        // Frames are kept for reuse (see scheduler.cpp).
        static void* operator new(std::size_t n);
        static void operator delete(void* p, std::size_t n);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;

    // Hands the coroutine over to the scheduler.
    Handle release() { return std::exchange(h_, {}); }

private:
    Handle h_;
};

// Identifies a started routine; stopping a finished one does nothing.
struct RoutineHandle {
    uint64_t id = 0;
    bool valid() const { return id != 0; }
    friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;
};

namespace detail {
struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};
double scaledNow();
double realNow();
}  // namespace detail

inline detail::WaitAwaiter nextFrame() { return {RoutineWait{RoutineWait::Kind::NextFrame}}; }
inline detail::WaitAwaiter endOfFrame() { return {RoutineWait{RoutineWait::Kind::EndOfFrame}}; }
inline detail::WaitAwaiter waitSeconds(double s) {
    return {RoutineWait{RoutineWait::Kind::ScaledTime, detail::scaledNow() + s}};
}
inline detail::WaitAwaiter waitRealSeconds(double s) {
    return {RoutineWait{RoutineWait::Kind::RealTime, detail::realNow() + s}};
}
inline detail::WaitAwaiter waitUntil(std::function<bool()> condition) {
    return {RoutineWait{RoutineWait::Kind::Until, 0, std::move(condition)}};
}

}  // namespace rt
