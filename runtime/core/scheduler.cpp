// Timed routines and delayed calls by name, resumed and run at their place in the frame.
//
// Sections: routine frames · routines · delayed calls.

#include "runtime/core/engine.h"

#include "runtime/core/engine_internal.h"
#include "runtime/core/log.h"

#include <algorithm>

namespace rt {

// ---- routine frames ---------------------------------------------------------------------------
//
// A behaviour may start a routine every frame (a shot while the trigger is held); their frames
// come from free lists by size, so that a steady frame allocates nothing. The lists only grow to
// the most routines alive at once.

namespace {

constexpr size_t kFrameGrain = 64;
constexpr size_t kPooledClasses = 16;  // frames up to 1 KiB; larger ones go to the heap

// The link is written into the freed frame's own memory, so the lists need no storage of their
// own.
struct FreeFrame {
    FreeFrame* next;
};

FreeFrame*& freeFrames(size_t sizeClass) {
    static FreeFrame* lists[kPooledClasses] = {};
    return lists[sizeClass];
}

// Rounds up to whole grains and counts from zero: 1 to 64 bytes give class 0, 65 gives 1, 1024
// gives 15, and 1025 gives 16, the first class that is not pooled.
size_t sizeClassOf(size_t n) { return (n + kFrameGrain - 1) / kFrameGrain - 1; }

}  // namespace

void* Routine::promise_type::operator new(std::size_t n) {
    const size_t c = sizeClassOf(n);
    if (c >= kPooledClasses) return ::operator new(n);
    FreeFrame*& head = freeFrames(c);
    if (FreeFrame* f = head) {
        head = f->next;
        return f;
    }
    // The whole class size is allocated, not n, because the block may later serve a larger frame
    // of its class: 100 bytes take a block of 128.
    return ::operator new((c + 1) * kFrameGrain);
}

// The class is worked out again from n, so n must be the size given to operator new; it also
// decides between list and heap.
void Routine::promise_type::operator delete(void* p, std::size_t n) {
    const size_t c = sizeClassOf(n);
    if (c >= kPooledClasses) return ::operator delete(p);
    auto* f = static_cast<FreeFrame*>(p);
    f->next = freeFrames(c);
    freeFrames(c) = f;
}

// ---- routines ---------------------------------------------------------------------------------

RoutineHandle Engine::startRoutine(Component& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    if (!owner.gameObject().activeInHierarchy() || owner.destroyed_) {
        log::error("Routine could not be started because the object {} is inactive", owner.gameObject().name);
        h.destroy();
        return {};
    }
    std::unique_ptr<RoutineEntry> entry;
    if (spareRoutines_.empty()) {
        entry = std::make_unique<RoutineEntry>();
    } else {
        entry = std::move(spareRoutines_.back());
        spareRoutines_.pop_back();
        *entry = RoutineEntry{};
    }
    entry->id = nextRoutineId_++;
    entry->owner = &owner;
    entry->handle = h;
    RoutineHandle result{entry->id};
    routines_.push_back(std::move(entry));
    // The first stretch runs before the caller gets its handle, so a routine that does not wait
    // has already finished by then.
    resumeRoutine(routines_.size() - 1);
    return result;
}

void Engine::resumeRoutine(size_t index) {
    RoutineEntry* e = routines_[index].get();
    // While this is set, a stop request only marks the entry, since a coroutine's frame must not
    // be destroyed while it is executing; the mark is acted on below.
    e->running = true;
    e->handle.resume();
    // The vector may have grown while the routine ran; the entry itself has not moved.
    e->running = false;
    // Noting the frame keeps resumeRoutines() from looking at the new wait before a later frame,
    // so even a wait of zero seconds lasts one frame. End-of-frame waits skip this test.
    e->waitFrame = Time::frameCount();
    if (e->cancelled || e->handle.done()) {
        e->handle.destroy();
        e->handle = {};
        e->finished = true;
    }
}

void Engine::resumeRoutines(bool endOfFramePhase) {
    // Routines started during the pass land beyond n; they had their first run in startRoutine()
    // and are left for a later pass.
    size_t n = routines_.size();
    int64_t frame = Time::frameCount();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry* e = routines_[i].get();
        if (e->finished || e->running) continue;
        RoutineWait& w = e->handle.promise().wait;
        bool due = false;
        using K = RoutineWait::Kind;
        if (endOfFramePhase) {
            due = w.kind == K::EndOfFrame;
        } else if (e->waitFrame < frame) {
            switch (w.kind) {
                case K::None:
                case K::NextFrame: due = true; break;
                case K::ScaledTime: due = reached(Time::time(), w.until); break;
                case K::RealTime: due = reached(Time::realtimeSinceStartup(), w.until); break;
                case K::Until: due = !w.condition || w.condition(); break;
                case K::EndOfFrame: break;
            }
        }
        if (due) {
            // Reset before resuming, because w lies in the routine's promise: a reset afterwards
            // would wipe the next wait, or touch a promise already destroyed.
            w = RoutineWait{};
            resumeRoutine(i);
        }
    }
    sweepFinishedRoutines();
}

void Engine::sweepFinishedRoutines() {
    size_t kept = 0;
    // Compacts in place and keeps the order: with B finished, A B C becomes A C. Until the first
    // finished entry, each one is moved onto itself, which unique_ptr allows.
    for (size_t i = 0; i < routines_.size(); ++i) {
        if (routines_[i]->finished) spareRoutines_.push_back(std::move(routines_[i]));
        else routines_[kept++] = std::move(routines_[i]);
    }
    routines_.resize(kept);
}

void Engine::stopRoutine(RoutineHandle h) {
    for (auto& e : routines_) {
        // Each start takes a fresh id even when its entry is reused, so an old handle does not
        // stop a newer routine.
        if (e->id != h.id || e->finished) continue;
        if (e->running) {
            e->cancelled = true;
        } else {
            e->handle.destroy();
            e->handle = {};
            e->finished = true;
        }
    }
}

void Engine::stopRoutines(const Component& owner) {
    for (auto& e : routines_) {
        if (e->owner != &owner || e->finished) continue;
        if (e->running) {
            e->cancelled = true;
        } else {
            e->handle.destroy();
            e->handle = {};
            e->finished = true;
        }
    }
}

// ---- delayed calls ----------------------------------------------------------------------------

void Engine::addInvoke(Component& target, std::string_view method, float delay, float rate) {
    InvokeEntry e;
    e.target = &target;
    e.method = target.type_->findMethod(method, 0);
    if (!e.method) e.missingMethod = std::string(method);
    e.due = Time::time() + std::max(0.0f, delay);
    e.rate = rate;
    e.repeating = rate > 0;
    // runInvokes() skips an entry made in the current frame, so a delay of zero still waits for
    // the next one.
    e.frame = Time::frameCount();
    invokes_.push_back(std::move(e));
}

void Engine::cancelInvokes(const Component& target, std::string_view method) {
    // Only marks: a called method may cancel while runInvokes() walks the list by index, and
    // erasing here would shift entries under it.
    for (auto& e : invokes_)
        if (e.target == &target && (method.empty() || e.name() == method)) e.cancelled = true;
}

bool Engine::isInvoking(const Component& target, std::string_view method) const {
    for (auto& e : invokes_)
        if (!e.cancelled && e.target == &target && (method.empty() || e.name() == method)) return true;
    return false;
}

void Engine::runInvokes() {
    size_t n = invokes_.size();
    double now = Time::time();
    for (size_t i = 0; i < n; ++i) {
        InvokeEntry* e = &invokes_[i];
        if (e->cancelled || e->frame >= Time::frameCount() || !reached(now, e->due)) continue;
        // The next due time counts from the last one, not from now, so lateness does not add up:
        // due at 1.0 with rate 0.5 and run at 1.2, it is due again at 1.5. A one-shot is marked
        // before its call, so isInvoking() no longer reports it while it runs.
        if (e->repeating) e->due += e->rate;
        else e->cancelled = true;
        Component* c = e->target;
        if (!e->method) {
            log::error("Trying to call method {}.{} by name, but it does not exist.", c->type_->name, e->missingMethod);
            e->cancelled = true;
            continue;
        }
        // The call may add delayed calls and so move the list: nothing is read from it after.
        const reflect::MethodDesc* m = e->method;
        guardedCall(*c, m->name.c_str(), [&] {
            reflect::Value result;
            m->invoke(c->type_->self(c), {}, result);
        });
    }
    std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled; });
}

}  // namespace rt
