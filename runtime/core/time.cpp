/*
 * Answers time queries from one shared state, picking the fixed-step clock while inFixedStep is
 * set, and logs exceptions that escape a routine, so that they end the routine without reaching
 * whoever resumed it.
 */
#include "runtime/core/time.h"

#include "runtime/core/log.h"
#include "runtime/core/routine.h"

namespace rt {

TimeState& Time::state() {
    static TimeState s;
    return s;
}

float Time::deltaTime() {
    const TimeState& s = state();
    return s.inFixedStep ? s.fixedDeltaTime : s.deltaTime;
}

double Time::time() {
    const TimeState& s = state();
    return s.inFixedStep ? s.fixedTime : s.time;
}

void Time::setTimeScale(float s) {
    // Written as a negated comparison so that NaN is refused too; the old scale then stays.
    if (!(s >= 0.0f) || s > 100.0f) {
        log::error("Time: time scale must be between 0 and 100, not {}", s);
        return;
    }
    state().timeScale = s;
}

namespace detail {
double scaledNow() { return Time::time(); }
double realNow() { return Time::realtimeSinceStartup(); }
}  // namespace detail

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        log::exception("routine failed: {}", e.what());
    } catch (...) {
        log::exception("routine failed");
    }
}

}  // namespace rt
