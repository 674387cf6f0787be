// Sections: the animation subsystem; binding and parameters; state machines and clip events;
// poses and root motion; event delivery; inverse kinematics; registration.

#include "runtime/anim/animator.h"

#include "runtime/anim/ik.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/subsystem.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace rt::anim {

using math::sameBits;

// ---- the animation subsystem ----------------------------------------------------------------

namespace {

// Holds the enabled animators as plain pointers, entered by onEnable and taken out by onDisable,
// and runs them in the order of entry. Both passes walk by index and read the size anew at each
// step, because a handler called from a pass may enable another animator and make the vector
// reallocate.
class AnimationSystem final : public Subsystem {
public:
    // The search keeps an animator from being listed twice, which would advance it twice a frame.
    // One added during a pass goes to the end, so that same pass still reaches it.
    void add(Animator* a) {
        if (std::find(list_.begin(), list_.end(), a) == list_.end()) list_.push_back(a);
    }
    void remove(Animator* a) {
        // Cleared, not erased: the list may be in the middle of a pass.
        for (Animator*& slot : list_)
            if (slot == a) slot = nullptr, dirty_ = true;
    }
    void animate(float dt) override {
        // Holes left by remove are closed here, before the walk begins; the inverse kinematics
        // pass merely skips them.
        compact();
        for (size_t i = 0; i < list_.size(); ++i)
            if (Animator* a = list_[i]) a->animationPass(dt);
    }
    void inverseKinematics() override {
        for (size_t i = 0; i < list_.size(); ++i)
            if (Animator* a = list_[i]) a->inverseKinematicsPass();
    }

private:
    void compact() {
        if (!dirty_) return;
        list_.erase(std::remove(list_.begin(), list_.end(), nullptr), list_.end());
        dirty_ = false;
    }
    std::vector<Animator*> list_;
    bool dirty_ = false;
};

const SubsystemRegistrar kAnimationSystem("animation", 500, []() -> std::unique_ptr<Subsystem> {
    return std::make_unique<AnimationSystem>();
});

// Searches depth first: a child is compared, then its whole subtree, then the next sibling. Where
// a name occurs twice, a deep match under the first child therefore beats a direct child further
// on. The root itself is not compared, and null means no match.
Transform* findDescendant(const Transform& root, std::string_view name) {
    for (Transform* c : root.children()) {
        if (c->gameObject().name == name) return c;
        if (Transform* t = findDescendant(*c, name)) return t;
    }
    return nullptr;
}

const char* typeWord(ParameterType t) {
    switch (t) {
        case ParameterType::Float: return "float";
        case ParameterType::Int: return "int";
        case ParameterType::Bool: return "bool";
        case ParameterType::Trigger: return "trigger";
    }
    return "?";
}

// Gives the index of the first key at or after t, counting from 1. There is no end check, so the
// caller must already know that t lies strictly between the first and last key. Times 0, 0.5 and 1
// with t = 0.7 give 2.
size_t keyAfter(const std::vector<float>& times, float t) {
    size_t i = 1;
    while (times[i] < t) ++i;
    return i;
}

// Needs at least one key. Before the first key and after the last the end value is held, which
// also meets what keyAfter demands.
Vector3 samplePosition(const BoneTrack& track, float t) {
    const std::vector<float>& times = track.positionTimes;
    if (t <= times.front()) return track.positions.front();
    if (t >= times.back()) return track.positions.back();
    const size_t i = keyAfter(times, t);
    // The key at i - 1 is before t and the one at i is not, so the divisor is above 0 even if two
    // keys share a time.
    const float f = (t - times[i - 1]) / (times[i] - times[i - 1]);
    return math::lerp(track.positions[i - 1], track.positions[i], f);
}

Quaternion sampleRotation(const BoneTrack& track, float t) {
    const std::vector<float>& times = track.rotationTimes;
    if (t <= times.front()) return track.rotations.front();
    if (t >= times.back()) return track.rotations.back();
    const size_t i = keyAfter(times, t);
    const float f = (t - times[i - 1]) / (times[i] - times[i - 1]);
    // The span at i - 1 belongs to the gap between keys i - 1 and i, so it has to be indexed like
    // the earlier key.
    return blendRotation(track.rotations[i - 1], track.rotationSpans[i - 1], f);
}

}  // namespace

// ---- binding and parameters -----------------------------------------------------------------

void Animator::awake() { ensureReady(); }

void Animator::onEnable() {
    if (auto* s = rt::subsystem<AnimationSystem>()) s->add(this);
}

void Animator::onDisable() {
    if (auto* s = rt::subsystem<AnimationSystem>()) s->remove(this);
}

void Animator::setController(AnimatorController* controller) {
    Controller = controller;
    // Bound at once, because layerCount and GetLayerIndex read what is bound and do not bind
    // anything themselves.
    ensureReady();
}

// Brings the animator into step with Controller and returns false if there is none. A different
// controller restarts parameters and layers and looks the bones up again; the same one leaves what
// is playing untouched. The passes index their arrays by the controller's bones, so they must not
// go on before this has returned true.
bool Animator::ensureReady() {
    // Asked on every parameter call: the controller already bound needs no cast to be known.
    if (bound_ && bonesBound_ && Object::find(Controller.id()) == static_cast<const Object*>(bound_)) return true;
    AnimatorController* c = Controller.get();
    if (!c) return false;
    if (c != bound_) {
        bound_ = c;
        resetState();
        // The bone arrays follow the order of the old controller's bone list and mean nothing for
        // the new one.
        bonesBound_ = false;
    }
    if (!bonesBound_) rebind();
    return true;
}

void Animator::resetState() {
    const AnimatorController& c = *bound_;
    values_.assign(c.parameters.size(), {});
    for (size_t i = 0; i < c.parameters.size(); ++i) {
        values_[i].f = c.parameters[i].defaultFloat;
        values_[i].i = c.parameters[i].defaultInt;
        values_[i].b = c.parameters[i].defaultBool;
    }
    layers_.assign(c.layers.size(), {});
    for (size_t i = 0; i < c.layers.size(); ++i) {
        // Layers start in their default state directly, without a fade.
        enterState(layers_[i].current, c.layers[i].defaultState, 0);
        layers_[i].weight = c.layers[i].weight;
    }
    consumedTriggers_.clear();
    // Pending events point into the clips of the controller that raised them, so they must not
    // outlive the change.
    pendingEvents_.clear();
    const size_t n = c.bones.size();
    accumulator_.rotation.assign(n, Vector4(0));
    accumulator_.position.assign(n, Vector3(0));
    accumulator_.weight.assign(n, 0);
    accumulator_.touched.assign(n, 0);
    accumulator_.bones.clear();
    accumulator_.bones.reserve(n);
    poseClips_.assign(c.layers.size(), {});
    // Zero stands for no full-weight layer above the base, which is what blendLayer expects before
    // applyPose fills it in.
    fullLayerOf_.assign(n, 0);
    finalRotation_.assign(n, math::identity());
    finalPosition_.assign(n, Vector3(0));
}

void Animator::rebind() {
    // Set even with no controller, since the named body bones can be found without one.
    // ensureReady clears it again when a controller arrives, so the controller's own bones are
    // then looked up too.
    bonesBound_ = true;
    for (size_t b = 0; b < humanBones_.size(); ++b)
        humanBones_[b] = findDescendant(transform(), boneName(Bone(b)));
    if (!bound_) return;
    const size_t n = bound_->bones.size();
    boneTransforms_.assign(n, {});
    restRotation_.assign(n, math::identity());
    restPosition_.assign(n, Vector3(0));
    // Forgets what was written before, so that the next pose is written to the newly found bones
    // without being taken for a repeat.
    written_.assign(n, {});
    for (size_t b = 0; b < n; ++b) {
        Transform* t = findDescendant(transform(), bound_->bones[b]);
        boneTransforms_[b] = t;
        if (t) {
            // The rest pose is whatever the bone holds at this moment. It is used later for bones
            // that a playing clip does not key. A bone that was not found keeps the identity and
            // is passed over when the pose is written.
            restRotation_[b] = t->localRotation();
            restPosition_[b] = t->localPosition();
        }
    }
}

// A remembered key silences later messages, so a bad call made every frame logs one line.
// Parameter messages use the bare name as key, so a missing parameter and a wrongly typed one of
// that name share one warning; the other keys begin with # to stay apart from them.
void Animator::warnOnce(const std::string& key, const std::string& message) const {
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    log::warning("{}", message);
}

// Looks for prefix and name joined, without building the joined string. The length test makes the
// two parts meet exactly: "#event:" with a name of 4 characters can match only a key of 11.
bool Animator::warned(std::string_view prefix, std::string_view name) const {
    for (const std::string& w : warned_)
        if (w.size() == prefix.size() + name.size() && std::string_view(w).starts_with(prefix) &&
            std::string_view(w).ends_with(name))
            return true;
    return false;
}

const Animator::ReceiverEntry& Animator::castReceiver(size_t index, Component& c) {
    if (index >= receivers_.size()) receivers_.resize(index + 1);
    ReceiverEntry& e = receivers_[index];
    // The id goes in with the casts because a slot number stops identifying a component once
    // components are added or removed.
    e.id = c.id();
    e.rootMotion = dynamic_cast<RootMotionReceiver*>(&c);
    e.posed = dynamic_cast<PostAnimationReceiver*>(&c);
    e.ik = dynamic_cast<IKReceiver*>(&c);
    return e;
}

// The components' own list is walked each time (a handler may add or remove components); only
// the casts are remembered. Most components are no receiver of the kind asked, so that is known
// before asking whether they are enabled.
template <class T, class Fn> void Animator::forEachReceiver(Fn&& fn) {
    const auto& comps = gameObject().components();
    for (size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (c == this) continue;
        const ReceiverEntry& e = receiverAt(i, *c);
        // Copied out of the entry before the handler runs, as a handler that leads back here may
        // resize the table and leave the entry's reference dangling.
        T* r;
        if constexpr (std::is_same_v<T, RootMotionReceiver>) r = e.rootMotion;
        else if constexpr (std::is_same_v<T, PostAnimationReceiver>) r = e.posed;
        else r = e.ik;
        if (r && c->isActiveAndEnabled()) fn(*c, *r);
    }
}

const Animator::ParameterValue* Animator::parameter(const std::string& name, ParameterType type, const char* what) const {
    return const_cast<Animator*>(this)->parameter(name, type, what);
}

// The one lookup behind the setters and getters. It returns null, after a single warning, for no
// controller, an unknown name or another type; setters then do nothing and getters answer 0 or
// false. The pointer goes into values_, so it must not be kept past a change of controller.
Animator::ParameterValue* Animator::parameter(const std::string& name, ParameterType type, const char* what) {
    if (!ensureReady()) {
        warnOnce("#controller", fmt::format("Animator on '{}' has no controller.", gameObject().name));
        return nullptr;
    }
    const int p = bound_->findParameter(name);
    if (p < 0) {
        warnOnce(name, fmt::format("Animator: parameter '{}' does not exist on '{}'.", name, gameObject().name));
        return nullptr;
    }
    if (bound_->parameters[size_t(p)].type != type) {
        warnOnce(name, fmt::format("Animator: parameter '{}' on '{}' is not a {} ({}).", name, gameObject().name,
                                   typeWord(type), what));
        return nullptr;
    }
    return &values_[size_t(p)];
}

bool Animator::hasParameter(const std::string& name) const {
    // Asks the assigned controller rather than the bound one, so it answers before binding and
    // without a warning.
    AnimatorController* c = Controller.get();
    return c && c->findParameter(name) >= 0;
}

void Animator::SetFloat(const std::string& name, float value) {
    // The velocity is dropped too, or the next damped call would go on with the speed of the
    // earlier movement.
    if (auto* p = parameter(name, ParameterType::Float, "SetFloat")) p->f = value, p->velocity = 0;
}

void Animator::SetFloatDamped(const std::string& name, float value, float dampTime, float deltaTime) {
    auto* p = parameter(name, ParameterType::Float, "SetFloat");
    if (!p) return;
    if (dampTime <= 0) {
        p->f = value;
        p->velocity = 0;
        return;
    }
    // The velocity is kept with the parameter between calls, so the value glides only if the
    // caller repeats the call with the time passed since the last one.
    p->f = math::smoothDamp(p->f, value, p->velocity, dampTime, deltaTime);
}

float Animator::GetFloat(const std::string& name) const {
    const auto* p = parameter(name, ParameterType::Float, "GetFloat");
    return p ? p->f : 0.0f;
}

void Animator::SetBool(const std::string& name, bool value) {
    if (auto* p = parameter(name, ParameterType::Bool, "SetBool")) p->b = value;
}

bool Animator::GetBool(const std::string& name) const {
    const auto* p = parameter(name, ParameterType::Bool, "GetBool");
    return p && p->b;
}

void Animator::SetInteger(const std::string& name, int value) {
    if (auto* p = parameter(name, ParameterType::Int, "SetInteger")) p->i = value;
}

int Animator::GetInteger(const std::string& name) const {
    const auto* p = parameter(name, ParameterType::Int, "GetInteger");
    return p ? p->i : 0;
}

void Animator::SetTrigger(const std::string& name) {
    // A trigger shares the bool slot. It stays set over as many passes as it takes until a
    // transition that asks for it starts, or until ResetTrigger.
    if (auto* p = parameter(name, ParameterType::Trigger, "SetTrigger")) p->b = true;
}

void Animator::ResetTrigger(const std::string& name) {
    if (auto* p = parameter(name, ParameterType::Trigger, "ResetTrigger")) p->b = false;
}

// ---- states and layers ----------------------------------------------------------------------

int Animator::layerCount() const { return bound_ ? int(layers_.size()) : 0; }

int Animator::GetLayerIndex(const std::string& name) const { return bound_ ? bound_->findLayer(name) : -1; }

float Animator::GetLayerWeight(int layer) const {
    return layer >= 0 && layer < layerCount() ? layers_[size_t(layer)].weight : 0.0f;
}

void Animator::SetLayerWeight(int layer, float weight) {
    // Layer 0 is refused, as the base layer is posed at full weight whatever is stored for it.
    if (layer > 0 && layer < layerCount()) layers_[size_t(layer)].weight = math::clamp01(weight);
}

AnimatorStateInfo Animator::stateInfo(int layer, const Playing& p) const {
    AnimatorStateInfo info;
    const State& s = bound_->layers[size_t(layer)].states[size_t(p.state)];
    info.name = s.name;
    info.tag = s.tag;
    // Counted in state lengths and not wrapped: 2.25 on a looping state is a quarter of the way
    // through its third pass.
    info.normalizedTime = float(p.time);
    info.length = stateLength(layer, p.state);
    info.loop = stateLoops(layer, p.state);
    info.valid = true;
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) return {};
    return stateInfo(layer, layers_[size_t(layer)].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (!IsInTransition(layer)) return {};
    return stateInfo(layer, layers_[size_t(layer)].next);
}

bool Animator::IsInTransition(int layer) const {
    // A next state of 0 or more is the mark of a running fade; assigning an empty Playing is what
    // ends it.
    return layer >= 0 && layer < layerCount() && layers_[size_t(layer)].next.state >= 0;
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
    if (!ensureReady() || layer < 0 || layer >= layerCount()) return;
    const int s = bound_->findState(layer, state);
    if (s < 0) {
        warnOnce("#play:" + state, fmt::format("Animator: no state '{}' on layer {} of '{}'.", state, layer, gameObject().name));
        return;
    }
    LayerRun& L = layers_[size_t(layer)];
    // Dropping the next state ends a running fade, so the cut below is not blended with anything.
    // An unknown state has already returned, leaving the layer as it was.
    L.next = Playing{};
    enterState(L.current, s, std::max(0.0f, normalizedTime));
}

// ---- state machines and clip events ---------------------------------------------------------

void Animator::enterState(Playing& p, int state, double time) {
    p.state = state;
    p.previous = time;
    p.time = time;
    // Makes the first advance count its own starting moment. Without it an event at exactly the
    // entry time, such as one at 0, would fall outside the window and never be heard.
    p.fresh = true;
}

// Fills one weight per child, adding up to 1. A 1D blend needs its children in rising order of
// threshold: with thresholds 0, 2 and 6 and a value of 3, the second child gets 0.75 and the third
// 0.25.
void Animator::motionWeights(const Motion& m, std::vector<float>& out) const {
    const size_t n = m.children.size();
    out.assign(n, 0.0f);
    if (n == 0) return;
    if (m.kind == MotionKind::Blend1D) {
        const float v = values_[size_t(m.parameterX)].f;
        if (v <= m.children.front().threshold) {
            out.front() = 1;
        } else if (v >= m.children.back().threshold) {
            out.back() = 1;
        } else {
            // Values at or beyond either end are dealt with above, so the search below finds an
            // interval before it runs off the list.
            size_t i = 0;
            while (!(v >= m.children[i].threshold && v < m.children[i + 1].threshold)) ++i;
            const float f = (v - m.children[i].threshold) / (m.children[i + 1].threshold - m.children[i].threshold);
            out[i] = 1 - f;
            out[i + 1] = f;
        }
        return;
    }
    // 2D: inverse squared distance to each child's position; a child right on the point takes all.
    const Vector2 at{values_[size_t(m.parameterX)].f, values_[size_t(m.parameterY)].f};
    float sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vector2 d = m.children[i].position - at;
        const float d2 = glm::dot(d, d);
        // Also keeps the division below away from zero. Weights already given to earlier children
        // must be cleared first, or the sum would exceed 1.
        if (d2 < 1e-8f) {
            std::fill(out.begin(), out.end(), 0.0f);
            out[i] = 1;
            return;
        }
        out[i] = 1 / d2;
        sum += out[i];
    }
    // Children at distances 1 and 2 have raw weights 1 and 0.25, which become 0.8 and 0.2.
    for (float& w : out) w /= sum;
}

// The reference is to a shared buffer that a call for another blend overwrites, so a caller must
// finish with one blend before asking about the next.
const std::vector<float>& Animator::weightsOf(const Motion& m) const {
    if (!inPass_) {
        // Outside a pass a parameter may have changed since the last call, so nothing is reused.
        motionWeights(m, weightScratch_);
        return weightScratch_;
    }
    // Within a pass no parameter changes, so the weights of a blend stay those first worked out.
    if (passWeightsOf_ != &m) {
        motionWeights(m, passWeights_);
        passWeightsOf_ = &m;
    }
    return passWeights_;
}

// Events are taken from the heaviest child alone, so a blend of two clips does not raise the same
// kind of event twice. On equal weights the earlier child wins.
const Clip* Animator::dominantClip(const Motion& m) const {
    if (m.kind == MotionKind::None) return nullptr;
    if (m.kind == MotionKind::Clip) return &bound_->clips[size_t(m.clip)];
    const std::vector<float>& w = weightsOf(m);
    size_t best = 0;
    for (size_t i = 1; i < w.size(); ++i)
        if (w[i] > w[best]) best = i;
    return &bound_->clips[size_t(m.children[best].clip)];
}

float Animator::stateLength(int layer, int state) const {
    const Motion& m = bound_->layers[size_t(layer)].states[size_t(state)].motion;
    switch (m.kind) {
        // An empty state counts as one second long, so exit times on it read as seconds at speed
        // 1.
        case MotionKind::None: return 1;
        case MotionKind::Clip: return bound_->clips[size_t(m.clip)].length;
        default: break;
    }
    // Children play in step, so the state lasts the weighted mean of their lengths.
    const std::vector<float>& w = weightsOf(m);
    float length = 0;
    for (size_t i = 0; i < m.children.size(); ++i) length += w[i] * bound_->clips[size_t(m.children[i].clip)].length;
    // The lower bound keeps advance from dividing by zero when the weighted lengths come to
    // nothing.
    return std::max(length, 1e-4f);
}

bool Animator::stateLoops(int layer, int state) const {
    const Motion& m = bound_->layers[size_t(layer)].states[size_t(state)].motion;
    if (m.kind == MotionKind::None) return false;
    // The first child speaks for the whole blend, so mixing looping and non-looping children gives
    // the first one's behaviour.
    const int clip = m.kind == MotionKind::Clip ? m.clip : m.children.front().clip;
    return bound_->clips[size_t(clip)].loop;
}

void Animator::advance(int layer, Playing& p, float dt, bool collect) {
    const State& s = bound_->layers[size_t(layer)].states[size_t(p.state)];
    p.previous = p.time;
    p.time += double(dt) * s.speed / stateLength(layer, p.state);
    if (collect)
        if (const Clip* clip = dominantClip(s.motion)) collectEvents(*clip, p);
    // Cleared after the events are collected, since the window test still needs it for this step.
    p.fresh = false;
}

void Animator::collectEvents(const Clip& clip, const Playing& p) {
    if (clip.events.empty()) return;
    const double lo = p.previous;
    double hi = p.time;
    // The lower end is left out except on entry, so an event exactly on the border between two
    // frames is raised once, by the earlier one.
    auto inWindow = [&](double t) { return (p.fresh ? t >= lo : t > lo) && t <= hi; };
    if (!clip.loop) {
        // Time runs on past 1 in a state whose clip has ended. With the upper end held at 1 the
        // window is empty from then on, and the last event is not repeated.
        hi = std::min(hi, 1.0);
        for (const ClipEvent& e : clip.events)
            if (inWindow(e.normalizedTime)) pendingEvents_.push_back({&e, &clip});
        return;
    }
    // Every pass of the loop inside the window, in order; an event at 1 belongs to the pass before.
    // A pass count this large only comes from an absurd speed; the frame then hears the last
    // passes rather than stalling on all of them.
    constexpr double kMostPasses = 1024;
    const double last = std::floor(hi);
    // Starts one pass early because an event at 1 in pass k falls on k + 1. Going from 1.9 to 2.1,
    // an event at 1 is found with k = 1 and one at 0.05 with k = 2, once each.
    const double first = std::max({0.0, std::floor(lo) - 1, last - kMostPasses});
    for (double k = first; k <= last; ++k)
        for (const ClipEvent& e : clip.events)
            if (inWindow(k + e.normalizedTime)) pendingEvents_.push_back({&e, &clip});
}

// The conditions must hold together. An empty list holds, which lets a transition depend on its
// exit time alone.
bool Animator::conditionsHold(const Transition& t) const {
    for (const Condition& c : t.conditions) {
        const ParameterValue& v = values_[size_t(c.parameter)];
        const ParameterType type = bound_->parameters[size_t(c.parameter)].type;
        const bool isInt = type == ParameterType::Int;
        // Thresholds are stored as floats, so whole numbers are rounded back before they are
        // compared for equality.
        const int whole = int(std::lround(c.threshold));
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If: ok = v.b; break;
            case ConditionMode::IfNot: ok = !v.b; break;
            case ConditionMode::Greater: ok = isInt ? float(v.i) > c.threshold : v.f > c.threshold; break;
            case ConditionMode::Less: ok = isInt ? float(v.i) < c.threshold : v.f < c.threshold; break;
            case ConditionMode::Equals: ok = v.i == whole; break;
            case ConditionMode::NotEqual: ok = v.i != whole; break;
        }
        if (!ok) return false;
    }
    return true;
}

bool Animator::exitTimeReached(const Transition& t, int layer) const {
    const Playing& p = layers_[size_t(layer)].current;
    // With exit time 0.8, a step from 1.75 to 1.85 takes the floor from 0 to 1 and opens the exit;
    // in the next step both floors are 1 and it is shut. The other conditions must therefore hold
    // in the very pass that crosses.
    if (stateLoops(layer, p.state) && t.exitTime < 1) {
        // A looping state offers the exit once per pass, when the pass crosses the exit time.
        return std::floor(p.time - t.exitTime) > std::floor(p.previous - t.exitTime);
    }
    // Here the exit stays open once reached, so a condition may come true later. An exit time of
    // 2.5 on a looping state waits for two and a half passes.
    return p.time >= t.exitTime;
}

// Starts at most one transition. Those from any state are tried before the current state's own,
// and within a list the first that fits wins, so list order is priority.
bool Animator::tryTransitions(int layer) {
    const Layer& def = bound_->layers[size_t(layer)];
    LayerRun& L = layers_[size_t(layer)];
    for (const Transition& t : def.anyState) {
        // Without this a condition that stays true would restart the same state again and again.
        if (t.to == L.current.state && !t.canTransitionToSelf) continue;
        if (conditionsHold(t)) return startTransition(layer, t), true;
    }
    for (const Transition& t : def.states[size_t(L.current.state)].transitions) {
        if (t.hasExitTime && !exitTimeReached(t, layer)) continue;
        if (conditionsHold(t)) return startTransition(layer, t), true;
    }
    return false;
}

void Animator::startTransition(int layer, const Transition& t) {
    // Used triggers are noted here and not yet cleared, since layers still to be updated may be
    // waiting for the same one. A trigger tested with IfNot is not used up.
    for (const Condition& c : t.conditions)
        if (bound_->parameters[size_t(c.parameter)].type == ParameterType::Trigger && c.mode == ConditionMode::If)
            consumedTriggers_.push_back(c.parameter);
    LayerRun& L = layers_[size_t(layer)];
    // A transition without duration replaces the current state at once. This also means that a
    // running fade has a duration above 0, which applyPose relies on when it divides by it.
    if (t.duration <= 0) {
        enterState(L.current, t.to, t.offset);
        L.next = Playing{};
        return;
    }
    // The current state goes on playing underneath until the fade is over; the offset is the new
    // state's starting time, in its own lengths.
    enterState(L.next, t.to, t.offset);
    L.fade = 0;
    L.fadeDuration = t.duration;
}

void Animator::updateLayer(int layer, float dt) {
    LayerRun& L = layers_[size_t(layer)];
    if (L.next.state >= 0) {
        // Both sides of a fade advance and both raise events, so the clip fading out is still
        // heard until the fade ends.
        advance(layer, L.current, dt, true);
        advance(layer, L.next, dt, true);
        L.fade += dt;
        if (L.fade < L.fadeDuration) return;  // a fade runs to its end before the next transition
        // The new state keeps the time it has reached during the fade instead of starting again.
        L.current = L.next;
        L.next = Playing{};
        L.fade = 0;
    } else {
        advance(layer, L.current, dt, true);
    }
    // Tested after the advance, so exit times see this step. A state entered now is posed at its
    // entry time in this pass and first advances in the next.
    tryTransitions(layer);
}

// One frame of animation: undo last frame's arm solving, advance the layers, pose the bones, move
// the root, then deliver events. Handlers that change parameters or states thus act on a finished
// frame, and their changes show in the next pass.
void Animator::animationPass(float deltaTime) {
    if (!ensureReady()) return;
    // A negative speed counts as 0: the animator stands still and does not play backwards.
    const float dt = deltaTime * std::max(0.0f, speed);
    for (SavedArm& arm : beforeIK_) {
        if (!arm.saved) continue;
        // Puts back the arm rotations from before the last solve. A bone the controller does not
        // list is not rewritten by the pose, so without this the next solve would start from an
        // already bent arm and the bends would add up.
        for (int i = 0; i < 3; ++i)
            if (Transform* t = arm.bones[i].get()) t->setLocalRotation(arm.rotations[i]);
        arm.saved = false;
    }
    consumedTriggers_.clear();
    {
        // From here to the pose no behaviour runs: the blends' weights are worked out once.
        struct PassWeights {
            Animator& a;
            // The remembered blend is forgotten at both ends of the pass. Its address stays the
            // same from frame to frame while its parameters change, so a leftover entry would give
            // stale weights.
            explicit PassWeights(Animator& animator) : a(animator) { a.inPass_ = true, a.passWeightsOf_ = nullptr; }
            ~PassWeights() { a.inPass_ = false, a.passWeightsOf_ = nullptr; }
        } held(*this);
        for (int i = 0; i < int(layers_.size()); ++i) updateLayer(i, dt);
        // Consumed after every layer looked: layers that share a trigger all see it this frame.
        for (int p : consumedTriggers_) values_[size_t(p)].b = false;
        // Kept inside the scope so that posing reuses the weights worked out while advancing.
        applyPose();
    }
    // Has to follow applyPose, which sums up the root velocities used here.
    moveRoot(dt);
    dispatchEvents();
}

// ---- poses and root motion ------------------------------------------------------------------

void Animator::gatherClips(const Motion& m, double normalizedTime, float weight, float rootScale, bool rootMotion,
                           std::vector<PoseClip>& out) {
    if (weight <= 0 || m.kind == MotionKind::None) return;
    auto addClip = [&](const Clip& clip, float w) {
        if (w <= 0) return;
        const bool ended = !clip.loop && normalizedTime >= 1;
        // At normalized time 2.25 a looping clip is read at 0.25, and one that does not loop is
        // held at 1, its last pose.
        const float t = clip.loop ? float(normalizedTime - std::floor(normalizedTime))
                                  : float(std::clamp(normalizedTime, 0.0, 1.0));
        out.push_back({&clip, w, t});
        // A clip that has played out stands still.
        if (rootMotion && !ended) {
            // Velocities are blended like poses and scaled by the state's speed: clips at 2 and 6
            // metres per second with weights 0.75 and 0.25 move the root at 3, at speed 1.
            rootVelocity_ += clip.velocity * (w * rootScale);
            rootAngular_ += clip.angularVelocity * (w * rootScale);
        }
    };
    if (m.kind == MotionKind::Clip) {
        addClip(bound_->clips[size_t(m.clip)], weight);
        return;
    }
    const std::vector<float>& w = weightsOf(m);
    for (size_t i = 0; i < m.children.size(); ++i) addClip(bound_->clips[size_t(m.children[i].clip)], weight * w[i]);
}

void Animator::blendLayer(const Layer& def, const std::vector<PoseClip>& clips, int layer) {
    PoseAccumulator& acc = accumulator_;
    // A layer poses only the bones one of its clips keys (and its mask lets through); the others
    // keep what the layers below gave them, so they are not summed at all. Nor are those a layer
    // above poses at full weight.
    for (const PoseClip& pc : clips)
        for (const BoneTrack& track : pc.clip->tracks) {
            const size_t b = size_t(track.bone);
            // The touched mark keeps a bone keyed by several clips from being listed, and so
            // summed, more than once. applyPose must clear the marks after each layer, or the next
            // one would skip these bones.
            if (acc.touched[b] || fullLayerOf_[b] > layer || (!def.mask.empty() && !def.mask[b])) continue;
            acc.touched[b] = 1;
            acc.rotation[b] = Vector4(0);
            acc.position[b] = Vector3(0);
            acc.weight[b] = 0;
            acc.bones.push_back(int(b));
        }
    // Clip after clip, as each bone's sums must be made in the same order every frame.
    for (const PoseClip& pc : clips) {
        const Clip& clip = *pc.clip;
        const float w = pc.weight;
        for (const int bi : acc.bones) {
            const size_t b = size_t(bi);
            const int ti = clip.trackOfBone[b];
            // A clip that does not key this bone still gives its rest pose at the clip's weight.
            // Thus a bone keyed by one side of a fade eases towards rest instead of jumping when
            // that side ends.
            Quaternion q = restRotation_[b];
            Vector3 pos = restPosition_[b];
            if (ti >= 0) {
                const BoneTrack& track = clip.tracks[size_t(ti)];
                // The last sample is kept in the track itself with its exact time, so animators
                // reading the same clip at the same moment share the key search. The slightest
                // difference in time samples again.
                if (!track.sampled || !sameBits(track.sampledTime, pc.time)) {
                    if (!track.rotations.empty()) track.sampledRotation = sampleRotation(track, pc.time);
                    if (!track.positions.empty()) track.sampledPosition = samplePosition(track, pc.time);
                    track.sampledTime = pc.time;
                    track.sampled = true;
                }
                if (!track.rotations.empty()) q = track.sampledRotation;
                if (!track.positions.empty()) pos = track.sampledPosition;
            }
            Vector4 v(q.x, q.y, q.z, q.w);
            if (glm::dot(acc.rotation[b], v) < 0) v = -v;  // same hemisphere, or the blend cancels out
            // The sum is not a unit quaternion; applyPose normalises it once the clips have been
            // added.
            acc.rotation[b] += v * w;
            acc.position[b] += pos * w;
            acc.weight[b] += w;
        }
    }
}

// Works in two rounds. The first gathers the clips of the layers and notes which bones a
// full-weight layer poses; the second blends from the base layer upwards, so that a layer finds
// the result of those below it in the final pose.
void Animator::applyPose() {
    const size_t n = bound_->bones.size();
    rootVelocity_ = Vector3(0);
    rootAngular_ = Vector3(0);
    // Starting from rest, a bone that no playing layer keys ends up at rest and not where an
    // earlier clip left it.
    for (size_t b = 0; b < n; ++b) {
        finalRotation_[b] = restRotation_[b];
        finalPosition_[b] = restPosition_[b];
    }
    PoseAccumulator& acc = accumulator_;
    // Every layer's clips first, so that the layers below one at full weight know what it poses.
    for (size_t li = 0; li < layers_.size(); ++li) {
        const Layer& def = bound_->layers[li];
        const LayerRun& L = layers_[li];
        std::vector<PoseClip>& clips = poseClips_[li];
        clips.clear();
        const float layerWeight = li == 0 ? 1.0f : L.weight;
        if (layerWeight <= 0) continue;
        const bool root = li == 0;
        const State& cur = def.states[size_t(L.current.state)];
        if (L.next.state >= 0) {
            // A fade 0.1 seconds into 0.25 gives 0.4 to the next state and leaves 0.6 to the
            // current one.
            const float f = math::clamp01(L.fade / L.fadeDuration);
            const State& nxt = def.states[size_t(L.next.state)];
            gatherClips(cur.motion, L.current.time, 1 - f, cur.speed, root, clips);
            gatherClips(nxt.motion, L.next.time, f, nxt.speed, root, clips);
        } else {
            gatherClips(cur.motion, L.current.time, 1, cur.speed, root, clips);
        }
        // Each clip gathered has a weight above 0, so every bone the layer poses gets a weight
        // above 0 and is written.
        if (li > 0 && layerWeight >= 1)
            for (const PoseClip& pc : clips)
                for (const BoneTrack& track : pc.clip->tracks) {
                    const size_t b = size_t(track.bone);
                    // Later layers overwrite earlier ones, so the highest full-weight layer
                    // remains. If layers 1 and 2 both pose the bone fully, 2 stands here and layer
                    // 1 leaves the bone out.
                    if (def.mask.empty() || def.mask[b]) fullLayerOf_[b] = int(li);
                }
    }
    for (size_t li = 0; li < layers_.size(); ++li) {
        const Layer& def = bound_->layers[li];
        const LayerRun& L = layers_[li];
        const float layerWeight = li == 0 ? 1.0f : L.weight;
        if (layerWeight <= 0) continue;
        blendLayer(def, poseClips_[li], int(li));
        for (const int bi : acc.bones) {
            const size_t b = size_t(bi);
            acc.touched[b] = 0;  // left clear for the next layer
            if (acc.weight[b] <= 0) continue;
            const Vector4 s = acc.rotation[b];
            // The sum is held as x, y, z, w, while the quaternion is built with w first.
            // Normalising takes the total weight out of the rotation; the position needs the
            // division for that.
            const Quaternion q = glm::normalize(Quaternion(s.w, s.x, s.y, s.z));
            const Vector3 pos = acc.position[b] / acc.weight[b];
            if (li == 0 || layerWeight >= 1) {
                finalRotation_[b] = q;
                finalPosition_[b] = pos;
            } else {
                // A layer at weight 0.25 moves the bone a quarter of the way from what the lower
                // layers gave it to its own pose.
                finalRotation_[b] = math::slerp(finalRotation_[b], q, layerWeight);
                finalPosition_[b] = math::lerp(finalPosition_[b], pos, layerWeight);
            }
        }
        acc.bones.clear();
    }
    // Layer weights and states may differ in the next pass, and a mark left over would make the
    // lower layers skip bones that nobody above poses any more.
    std::fill(fullLayerOf_.begin(), fullLayerOf_.end(), 0);
    writeBones();
}

void Animator::writeBones() {
    const size_t n = bound_->bones.size();
    for (size_t b = 0; b < n; ++b) {
        Transform* t = boneTransforms_[b].get();
        if (!t) continue;
        // A write of what the bone already holds would only mark its subtree moved.
        WrittenPose& w = written_[b];
        const Quaternion& q = finalRotation_[b];
        // The rotation is skipped only if the same one was asked for last time and the bone still
        // holds what that write left. The second test notices a bone turned by something else in
        // between, such as arm solving.
        if (!w.valid || !sameBits(w.given, q) || !sameBits(w.held, t->localRotation())) {
            t->setLocalRotation(q);
            w.given = q;
            // Read back from the transform, as what it holds after the write need not match the
            // given rotation bit for bit.
            w.held = t->localRotation();
            w.valid = true;
        }
        // Bones whose position the controller does not key are left where they are, so offsets set
        // elsewhere survive.
        if (bound_->bonePositionKeyed[b] && !sameBits(t->localPosition(), finalPosition_[b]))
            t->setLocalPosition(finalPosition_[b]);
    }
}

void Animator::moveRoot(float dt) {
    Transform& tr = transform();
    const Quaternion rot = tr.rotation();
    // The root velocity is in the character's own axes, so it is turned into world space before
    // use.
    deltaPosition_ = rot * (rootVelocity_ * dt);
    // Most clips do not turn: no turn is the same quaternion every time, worked out once.
    static const Quaternion kNoTurn = math::euler(Vector3(0));
    const Vector3 angles = rootAngular_ * dt;
    const Quaternion turn = sameBits(angles, Vector3(0)) ? kNoTurn : math::euler(angles);
    // Expresses the character's own turn as a world rotation: multiplied by the old rotation from
    // the left, it comes to the old rotation followed by the local turn.
    deltaRotation_ = rot * turn * glm::inverse(rot);
    // The deltas above are worked out even when root motion is off, so they always describe the
    // latest step.
    if (!applyRootMotion) return;
    bool received = false;
    forEachReceiver<RootMotionReceiver>([&](Component& c, RootMotionReceiver& r) {
        received = true;
        guardedCall(c, "onAnimatorMove", [&] { r.onAnimatorMove(deltaPosition_, deltaRotation_); });
    });
    // A receiver takes over the movement completely. Moving here as well would apply the step
    // twice.
    if (received) return;
    // Normalised because small errors would otherwise build up over many frames of multiplying.
    tr.setPositionAndRotation(tr.position() + deltaPosition_, glm::normalize(deltaRotation_ * rot));
}

// ---- event delivery -------------------------------------------------------------------------

void Animator::dispatchEvents() {
    if (pendingEvents_.empty()) return;
    // Handlers may set parameters or call Play; they act on what this frame left behind.
    dispatching_.swap(pendingEvents_);
    pendingEvents_.clear();
    const AnimatorController* controller = bound_;
    for (const PendingEvent& pe : dispatching_) {
        if (bound_ != controller) break;  // a handler swapped the controller: its events are gone
        const ClipEvent& e = *pe.event;
        bool received = false;
        // Unlike the receiver calls, event delivery does not ask whether a component is enabled.
        // The list is walked by index since a handler may change it.
        const auto& comps = gameObject().components();
        for (size_t i = 0; i < comps.size(); ++i) {
            Component* c = comps[i].get();
            if (c == this) continue;
            const ComponentType& type = c->type();
            // A handler with a parameter gets its type's zero when the event carries none.
            static const reflect::Value kZeroInt(0), kZeroFloat(0.0f), kZeroString{std::string()}, kZeroBool(false);
            const reflect::Value* argument = nullptr;
            const reflect::MethodDesc* m = nullptr;
            // Tried in order: one parameter if the event carries an argument, then none, then one
            // parameter filled with a zero. An event with an argument can thus still reach a
            // handler that takes none.
            if (!e.argument.isNone() && (m = type.findMethod(e.function, 1))) {
                argument = &e.argument;
            } else if ((m = type.findMethod(e.function, 0))) {
            } else if ((m = type.findMethod(e.function, 1))) {
                switch (m->params[0]->kind) {
                    case reflect::Kind::Int: argument = &kZeroInt; break;
                    case reflect::Kind::Float: argument = &kZeroFloat; break;
                    case reflect::Kind::String: argument = &kZeroString; break;
                    case reflect::Kind::Bool: argument = &kZeroBool; break;
                    // For other parameter kinds there is no zero to pass, so the method is not
                    // called and the component does not count as a receiver.
                    default: m = nullptr; break;
                }
            }
            if (!m) continue;
            // Set before the call, so an argument that does not fit is reported as such and not
            // also as a missing receiver.
            received = true;
            bool fitted = true;
            // The method found is the one a call by name would find (same name, same count of
            // arguments), so it is called straight away.
            guardedCall(*c, e.function.c_str(), [&] {
                reflect::Value result;
                fitted = m->invoke(type.self(c),
                                   argument ? std::span<const reflect::Value>(argument, 1) : std::span<const reflect::Value>(),
                                   result);
            });
            if (!fitted)
                warnOnce("#arg:" + e.function,
                         fmt::format("Animator: clip event '{}' of clip '{}' has an argument that {}.{} cannot take.",
                                     e.function, pe.clip->name, type.name, e.function));
        }
        if (!received && !warned("#event:", e.function)) {
            // Entered by hand because warnOnce would log a warning, and a missing receiver is
            // reported as an error. The key holds the function name alone, so other clips raising
            // the same event add no further lines.
            warned_.push_back("#event:" + e.function);
            log::error("Animator: clip event '{}' of clip '{}' has no receiver on '{}'.", e.function, pe.clip->name,
                       gameObject().name);
        }
    }
    dispatching_.clear();
}

// ---- inverse kinematics ---------------------------------------------------------------------

void Animator::SetIKPosition(IKGoal goal, const Vector3& position) { goals_[size_t(goal)].position = position; }
// Weights last for one pass: inverseKinematicsPass sets them to 0 before it asks the receivers, so
// a goal has to be given again in each onAnimatorIK. Positions and rotations stay but have no
// effect at weight 0.
void Animator::SetIKPositionWeight(IKGoal goal, float weight) { goals_[size_t(goal)].positionWeight = math::clamp01(weight); }
void Animator::SetIKRotation(IKGoal goal, const Quaternion& rotation) { goals_[size_t(goal)].rotation = rotation; }
void Animator::SetIKRotationWeight(IKGoal goal, float weight) { goals_[size_t(goal)].rotationWeight = math::clamp01(weight); }
void Animator::SetIKHintPosition(IKGoal goal, const Vector3& position) { goals_[size_t(goal)].hint = position; }
void Animator::SetIKHintPositionWeight(IKGoal goal, float weight) { goals_[size_t(goal)].hintWeight = math::clamp01(weight); }

Transform* Animator::GetBoneTransform(Bone bone) const {
    if (bone >= Bone::Count) return nullptr;
    auto* self = const_cast<Animator*>(this);
    self->ensureReady();
    // Still needed after ensureReady, which returns early when there is no controller; the named
    // bones can be found all the same.
    if (!bonesBound_) self->rebind();
    Bound<Transform>& slot = self->humanBones_[size_t(bone)];
    // A bone added after binding (a mannequin built under an existing animator) is found late.
    if (!slot) slot = findDescendant(transform(), boneName(bone));
    return slot.get();
}

// Runs on the finished pose. Posed receivers come first, so the changes they make to the bones are
// what the arms are solved from; then goals are collected and the arms solved.
void Animator::inverseKinematicsPass() {
    if (!ensureReady()) return;
    forEachReceiver<PostAnimationReceiver>([&](Component& c, PostAnimationReceiver& r) {
        guardedCall(c, "onAnimatorPosed", [&] { r.onAnimatorPosed(); });
    });
    for (Goal& g : goals_) g.positionWeight = g.rotationWeight = g.hintWeight = 0;
    for (size_t li = 0; li < bound_->layers.size(); ++li) {
        if (!bound_->layers[li].ikPass) continue;
        // Receivers are called once for each layer with an IK pass and write into the same goals,
        // so the last value set is the one used.
        forEachReceiver<IKReceiver>([&](Component& c, IKReceiver& r) {
            guardedCall(c, "onAnimatorIK", [&] { r.onAnimatorIK(int(li)); });
        });
    }
    solveArm(IKGoal::LeftHand);
    solveArm(IKGoal::RightHand);
}

// Bends one arm towards its goal, or returns untouched if both weights are 0. A missing bone gives
// one warning per side and no solving.
void Animator::solveArm(IKGoal goal) {
    const Goal& g = goals_[size_t(goal)];
    if (g.positionWeight <= 0 && g.rotationWeight <= 0) return;
    const bool left = goal == IKGoal::LeftHand;
    Transform* upper = humanBones_[size_t(left ? Bone::LeftUpperArm : Bone::RightUpperArm)].get();
    Transform* lower = humanBones_[size_t(left ? Bone::LeftLowerArm : Bone::RightLowerArm)].get();
    Transform* hand = humanBones_[size_t(left ? Bone::LeftHand : Bone::RightHand)].get();
    if (!upper || !lower || !hand) {
        warnOnce(left ? "#ik:left" : "#ik:right",
                 fmt::format("Animator: '{}' has no {} arm bones for its hand goal.", gameObject().name,
                             left ? "left" : "right"));
        return;
    }
    SavedArm& saved = beforeIK_[size_t(goal)];
    // If this pass runs again before the next animation pass, the rotations from before the first
    // solve are kept and not replaced by the bent ones.
    if (!saved.saved) {
        Transform* chain[3] = {upper, lower, hand};
        for (int i = 0; i < 3; ++i) {
            saved.bones[i] = chain[i];
            saved.rotations[i] = chain[i]->localRotation();
        }
        saved.saved = true;
    }
    if (g.positionWeight > 0) {
        // A weight of 0.5 aims halfway between where the animation put the hand and the goal.
        const Vector3 target = math::lerp(hand->position(), g.position, g.positionWeight);
        // Without a hint the elbow keeps its side and leans back, as arms reaching forward do.
        const Vector3 elbow = lower->position();
        const Vector3 natural = elbow - transform().forward() * 0.3f;
        const Vector3 hint = g.hintWeight > 0 ? math::lerp(natural, g.hint, g.hintWeight) : natural;
        solveTwoBone(*upper, *lower, *hand, target, hint);
    }
    // Comes after the solve, which turns the arm above the hand and would carry a rotation set
    // earlier along with it.
    if (g.rotationWeight > 0) hand->setRotation(math::slerp(hand->rotation(), g.rotation, g.rotationWeight));
}

}  // namespace rt::anim

// ---- registration ---------------------------------------------------------------------------

using rt::anim::Animator;

// Play is entered twice under one name, and method lookup goes by name and number of arguments.
// The cast on SetFloat names the exact signature to register, so the choice does not depend on
// what other overloads exist.
RT_COMPONENT_NAMED(Animator, "Animator") {
    t.field("Controller", &Animator::Controller)
        .field("applyRootMotion", &Animator::applyRootMotion)
        .field("speed", &Animator::speed)
        .method("SetFloat", static_cast<void (Animator::*)(const std::string&, float)>(&Animator::SetFloat))
        .method("SetBool", &Animator::SetBool)
        .method("SetInteger", &Animator::SetInteger)
        .method("SetTrigger", &Animator::SetTrigger)
        .method("ResetTrigger", &Animator::ResetTrigger)
        .method("Play", &Animator::PlayOnBaseLayer)
        .method("Play", &Animator::Play);
}
