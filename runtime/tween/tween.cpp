// The tween manager: one pool of tweens and sequences, advanced once a frame after the
// components' updates and routines.
//
// Nodes live in a pool of stable addresses and are recycled only at the end of an update, so a
// callback may kill, complete or make tweens (its own sequence included) while the update is
// walking through them. A frame with nothing to do allocates nothing.

#include "runtime/tween/tween.h"

#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/core/subsystem.h"
#include "runtime/core/time.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace rt::tween {

namespace {

// Stands for "no node": a step without a child is a callback, and a node without a parent is a
// root.
constexpr uint32_t kNone = 0xffffffffu;
// Frame times are floats added up in doubles: 144 frames of 1/144 s must end a 1-second tween.
constexpr double kEpsilon = 1e-6;

// Serials count across runtimes, so a handle kept from an earlier runtime never matches.
uint64_t nextSerial = 1;

// An exception from a callback or a track is logged and stops here, so the other tweens of the
// frame still advance and the caller can finish its own bookkeeping.
template <class Fn> void guarded(const char* what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log::exception("Tween {} failed: {}", what, e.what());
    } catch (...) {
        log::exception("Tween {} failed", what);
    }
}

// Each function is guarded on its own, so one that fails does not keep the later ones from
// running. As the list is emptied before the first call, a nested run over it finds nothing to
// repeat.
void runAll(std::vector<std::function<void()>>& fns, const char* what) {
    // Moved out first: a callback may add callbacks to the same tween.
    std::vector<std::function<void()>> run = std::move(fns);
    fns.clear();
    for (auto& fn : run)
        if (fn) guarded(what, fn);
}

}  // namespace

// Owns the nodes that Tween and Sequence handles refer to by index and serial. update() gives each
// root its frame time; advance() plays a node and, for a sequence, passes the time on to its
// children; finish() marks an ended root and its children dead. Dead nodes keep their contents
// until recycle(), because advance() may still be on the stack with a reference to them.
class Manager final : public Subsystem {
public:
    Manager() { current_ = this; }
    ~Manager() override {
        // Another manager may have taken over current_ in its constructor, and that one must stay.
        if (current_ == this) current_ = nullptr;
    }

    static Manager* get() { return current_ ? current_ : rt::subsystem<Manager>(); }

    // `start` is in seconds of the sequence's own time. Steps are added at the current end of the
    // sequence, so their starts never decrease and a single cursor can walk them.
    struct Step {
        double start = 0;
        uint32_t child = kNone;  // kNone: a callback
        std::function<void()> callback;
    };

    // `finished` means the end was reached and onComplete is running or has run; `dead` means
    // handles no longer match and the slot awaits recycling. A finished child stays undead until
    // its root ends.
    struct Node {
        uint32_t index = 0;
        uint64_t serial = 0;  // 0: free
        bool isSequence = false;
        bool started = false;
        bool finished = false;
        bool dead = false;
        bool unscaled = false;
        Ease ease = kDefaultEase;
        double duration = 0;
        double position = 0;
        int64_t createdFrame = 0;
        ObjectId link;
        uint32_t parent = kNone;
        std::unique_ptr<Track> track;
        std::vector<Step> steps;
        size_t cursor = 0;  // first step not done yet
        std::vector<std::function<void()>> completeFns, killFns;
    };

    // Lost means the linked object or the track's target is gone, which ends the whole root
    // without onComplete. Killed means a callback ended the node while it was being advanced, so
    // finish() has already run.
    enum class Result { Running, Finished, Lost, Killed };

    // The serial tells a reused slot from the tween the handle was made for: recycling sets it to
    // 0 and makeNode() gives it a new number.
    Node* live(const Tween& h) {
        if (h.serial_ == 0 || h.index_ >= nodes_.size()) return nullptr;
        Node* n = nodes_[h.index_].get();
        return n->serial == h.serial_ && !n->dead ? n : nullptr;
    }

    Tween makeNode(bool isSequence, std::unique_ptr<Track> track, float duration) {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = uint32_t(nodes_.size());
            nodes_.push_back(std::make_unique<Node>());
        }
        Node& n = *nodes_[index];
        n.index = index;
        n.serial = nextSerial++;
        n.isSequence = isSequence;
        n.track = std::move(track);
        // A negative or NaN duration becomes 0, which makes the tween jump to its end on its first
        // advance.
        n.duration = duration > 0 ? duration : 0.0;
        n.createdFrame = Time::frameCount();
        roots_.push_back(index);
        return Tween(index, n.serial);
    }

    static Sequence asSequence(const Tween& t) { return Sequence(t.index_, t.serial_); }

    void kill(Node& n, bool complete) {
        // A child is ended only through its root; killing it alone would leave the outer timeline
        // with a dead step.
        if (n.parent != kNone) return;
        if (complete) {
            // Plays all that remains, including later steps, their callbacks and onComplete. If
            // one of those callbacks kills this node, finish() has already been called and must
            // not be repeated.
            Result r = advance(n, n.duration);
            if (n.dead || r == Result::Killed) return;
        }
        finish(n);
    }

    // A sequence inside another has its place in the outer timeline: it cannot grow.
    static bool canGrow(const Node& seq) {
        if (seq.parent == kNone) return true;
        log::error("Tween: cannot append to a sequence that plays inside another sequence");
        return false;
    }

    void append(Node& seq, const Tween& tween) {
        Node* t = live(tween);
        if (!t || !canGrow(seq)) return;
        // Both nodes have to be different roots, so a sequence can never come to contain itself,
        // directly or through a child. A started tween is refused because its position no longer
        // begins at 0.
        if (t == &seq || t->parent != kNone || t->started) {
            log::error("Tween: cannot append a tween that has already run or plays in a sequence");
            return;
        }
        // The child's entry in roots_ stays until the next update, which skips and then removes
        // it. From here on its time comes from the sequence alone.
        t->parent = seq.index;
        // The step starts where the sequence ends so far. Appending 0.5 s, an interval of 0.25 s
        // and then 1 s gives starts of 0 and 0.75 and a total of 1.75 s.
        seq.steps.push_back(Step{seq.duration, t->index, {}});
        seq.duration += t->duration;
    }

    void appendInterval(Node& seq, float seconds) {
        if (canGrow(seq) && seconds > 0) seq.duration += seconds;
    }

    void appendCallback(Node& seq, std::function<void()> fn) {
        // Takes no time itself: it shares its start with whatever is appended next and runs before
        // it.
        if (canGrow(seq)) seq.steps.push_back(Step{seq.duration, kNone, std::move(fn)});
    }

    // Children count as well as their sequence, so a sequence of three tweens counts as four until
    // it ends.
    int activeCount() const {
        int count = 0;
        for (const auto& n : nodes_)
            if (n->serial != 0 && !n->dead) ++count;
        return count;
    }

    void update(float scaledDt) override {
        const int64_t frame = Time::frameCount();
        const float realDt = Time::unscaledDeltaTime();
        // Index loop: callbacks may add roots, which wait for the next frame anyway.
        for (size_t i = 0; i < roots_.size(); ++i) {
            Node& n = *nodes_[roots_[i]];
            // A tween made during this frame waits for the next one, so it is not charged for time
            // that passed before it existed.
            if (n.dead || n.parent != kNone || n.createdFrame >= frame) continue;
            const float dt = n.unscaled ? realDt : scaledDt;
            // With no time passing, as when the time scale is 0, nothing starts, not even a tween
            // of zero duration; unscaled ones still run.
            if (!(dt > 0)) continue;
            const Result r = advance(n, n.position + dt);
            if ((r == Result::Finished || r == Result::Lost) && !n.dead) finish(n);
        }
        // Has to come before recycle(), which clears the dead flags. An index left here would be
        // listed twice once its slot was reused, and that tween would advance twice a frame.
        std::erase_if(roots_, [this](uint32_t i) {
            const Node& n = *nodes_[i];
            return n.dead || n.parent != kNone;
        });
        recycle();
    }

private:
    // Plays `n` up to `to` seconds of its own time. Steps of a sequence that `to` reaches run
    // in order, each getting what is left of the time.
    Result advance(Node& n, double to) {
        // Lets onComplete call kill(true) on its own tween without completing it a second time.
        if (n.finished) return Result::Finished;
        if (n.link.valid() && !Object::find(n.link)) return Result::Lost;
        // Time past the end is cut off here; a sequence hands the surplus to its next step by
        // working from its own clock.
        if (to + kEpsilon >= n.duration) to = n.duration;
        n.position = to;
        if (!n.isSequence) {
            if (!n.track || !n.track->alive()) return Result::Lost;
            if (!n.started) {
                // Set before begin(), so a begin() that throws is not tried again on the next
                // frame.
                n.started = true;
                guarded("start", [&] { n.track->begin(); });
            }
            const bool atEnd = to >= n.duration;
            // A zero duration always counts as at the end, so the division is never by zero. The
            // exact 1 lets evaluate() and the tracks land on the end value.
            const float t = atEnd ? 1.0f : float(to / n.duration);
            guarded("update", [&] { n.track->apply(evaluate(n.ease, t)); });
            if (!atEnd) return Result::Running;
        } else {
            n.started = true;
            while (n.cursor < n.steps.size()) {
                // The step's fields are copied out because a callback run below may append to this
                // sequence and move the steps in memory.
                const double start = n.steps[n.cursor].start;
                if (to + kEpsilon < start) break;
                const uint32_t child = n.steps[n.cursor].child;
                if (child == kNone) {
                    // The callback is taken out and the cursor moved on before the call, so a
                    // kill(true) made inside it carries on from the next step instead of running
                    // this one again.
                    std::function<void()> fn = std::move(n.steps[n.cursor].callback);
                    ++n.cursor;
                    if (fn) guarded("callback", fn);
                    if (n.dead) return Result::Killed;
                    continue;
                }
                // With children of 0.5 s and 1 s, a sequence at 0.7 s gives the first 0.7, which
                // finishes it, and the second 0.2 in the same call. The tolerance above can make
                // this slightly negative, which evaluate() turns into progress 0.
                const Result r = advance(*nodes_[child], to - start);
                if (r == Result::Lost || r == Result::Killed) return r;
                if (n.dead) return Result::Killed;
                if (r == Result::Running) break;
                ++n.cursor;
            }
            // Time may remain after the last step, from a trailing interval or because a callback
            // has just lengthened the sequence.
            if (n.cursor < n.steps.size() || to < n.duration) return Result::Running;
        }
        // Set before the callbacks for the check at the top of advance(); they may also kill the
        // node, hence the second look at `dead` after them.
        n.finished = true;
        n.position = n.duration;
        runAll(n.completeFns, "onComplete");
        return n.dead ? Result::Killed : Result::Finished;
    }

    // The early return keeps an index from entering the graveyard twice, which would later put the
    // same slot on the free list twice.
    void markDead(Node& n) {
        if (n.dead) return;
        n.dead = true;
        graveyard_.push_back(n.index);
        for (const Step& s : n.steps)
            if (s.child != kNone) markDead(*nodes_[s.child]);
    }

    // Ends a root tween for whatever reason.
    void finish(Node& n) {
        markDead(n);
        // onKill is skipped once the linked object is gone, since the callbacks may refer to it.
        // Otherwise it runs after completion as well as after a kill, and only for the root, not
        // for its children.
        if (n.link.valid() && !Object::find(n.link)) return;
        runAll(n.killFns, "onKill");
    }

    // Resets each field to its default, because makeNode() sets only some of them. A field added
    // to Node needs a reset here too, or its old value passes to the next tween in the slot.
    void recycle() {
        for (uint32_t index : graveyard_) {
            Node& n = *nodes_[index];
            n.serial = 0;
            n.isSequence = n.started = n.finished = n.dead = n.unscaled = false;
            n.ease = kDefaultEase;
            n.duration = n.position = 0;
            n.link = {};
            n.parent = kNone;
            n.track.reset();
            n.steps.clear();
            n.cursor = 0;
            n.completeFns.clear();
            n.killFns.clear();
            free_.push_back(index);
        }
        graveyard_.clear();
    }

    static inline Manager* current_ = nullptr;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<uint32_t> roots_;  // tweens and sequences that play on their own, oldest first
    std::vector<uint32_t> free_;
    std::vector<uint32_t> graveyard_;  // dead, recycled at the end of the update
};

namespace {
// After the components, before animation; no other module depends on this place.
const SubsystemRegistrar kTweens("tween", 500, []() -> std::unique_ptr<Subsystem> { return std::make_unique<Manager>(); });

// Handles are looked up on each call, so those of an ended tween, or of no runtime at all, quietly
// do nothing.
Manager::Node* find(const Tween& t) {
    Manager* m = Manager::get();
    return m ? m->live(t) : nullptr;
}
}  // namespace

// ---- handles ----------------------------------------------------------------------------------

bool Tween::isActive() const { return find(*this) != nullptr; }

float Tween::duration() const {
    auto* n = find(*this);
    return n ? float(n->duration) : 0.0f;
}

float Tween::elapsed() const {
    auto* n = find(*this);
    return n ? float(n->position) : 0.0f;
}

Tween& Tween::setEase(Ease ease) {
    if (auto* n = find(*this); n && !n->isSequence) n->ease = ease;
    return *this;
}

// Read only for roots: a tween inside a sequence follows the clock of its outermost sequence.
Tween& Tween::setUnscaled(bool unscaled) {
    if (auto* n = find(*this)) n->unscaled = unscaled;
    return *this;
}

Tween& Tween::setLink(const Object* link) {
    // The id is stored rather than the pointer, so the object may be destroyed at any time; null
    // removes the link.
    if (auto* n = find(*this)) n->link = link ? link->id() : ObjectId{};
    return *this;
}

Tween& Tween::onComplete(std::function<void()> fn) {
    if (auto* n = find(*this); n && fn) n->completeFns.push_back(std::move(fn));
    return *this;
}

Tween& Tween::onKill(std::function<void()> fn) {
    if (auto* n = find(*this); n && fn) n->killFns.push_back(std::move(fn));
    return *this;
}

void Tween::kill(bool complete) {
    if (auto* n = find(*this)) Manager::get()->kill(*n, complete);
}

Sequence& Sequence::append(const Tween& tween) {
    if (auto* n = find(*this); n && n->isSequence) Manager::get()->append(*n, tween);
    return *this;
}

Sequence& Sequence::appendInterval(float seconds) {
    if (auto* n = find(*this); n && n->isSequence) Manager::get()->appendInterval(*n, seconds);
    return *this;
}

Sequence& Sequence::appendCallback(std::function<void()> fn) {
    if (auto* n = find(*this); n && n->isSequence) Manager::get()->appendCallback(*n, std::move(fn));
    return *this;
}

// ---- making -----------------------------------------------------------------------------------

Sequence sequence() {
    Manager* m = Manager::get();
    if (!m) return {};
    return Manager::asSequence(m->makeNode(true, nullptr, 0.0f));
}

Tween make(std::unique_ptr<Track> track, float duration) {
    Manager* m = Manager::get();
    if (!m || !track) return {};
    // The tween is already queued to play by itself; appending it to a sequence before its first
    // update changes that.
    return m->makeNode(false, std::move(track), duration);
}

int activeCount() {
    Manager* m = Manager::get();
    return m ? m->activeCount() : 0;
}

// ---- interpolation ----------------------------------------------------------------------------

float mix(float a, float b, float t) { return a + (b - a) * t; }
// `t` may go beyond 1, as OutBack does: from 0 to 10 at 1.1 this gives 11.
Vector2 mix(const Vector2& a, const Vector2& b, float t) { return a + (b - a) * t; }
Vector3 mix(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
Vector4 mix(const Vector4& a, const Vector4& b, float t) { return a + (b - a) * t; }
Color mix(const Color& a, const Color& b, float t) {
    return Color{mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
// slerp turns at an even rate along the shorter arc; normalizing removes the rounding error in the
// length.
Quaternion mix(const Quaternion& a, const Quaternion& b, float t) { return glm::normalize(glm::slerp(a, b, t)); }

}  // namespace rt::tween
