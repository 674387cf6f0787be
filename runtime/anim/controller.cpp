/*
 * Turns the JSON text of an animator controller into an AnimatorController whose names have been
 * resolved to vector indices. Parser walks the document in a fixed order, parameters, then clips,
 * then layers, because later sections look up names that earlier ones stored. The first problem
 * throws a Fault, which parseController turns into an error message while dropping the half-filled
 * controller. Only after a full parse does indexTracks build the per-bone tables and rotation
 * spans, since they need the final bone list. Files reach this path through the loader registered
 * near the end, and loadController asks the asset cache and logs a refusal.
 */
#include "runtime/anim/controller.h"

#include "runtime/data/assets.h"
#include "runtime/data/loader.h"
#include "runtime/core/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <fstream>
#include <sstream>

namespace rt::anim {

using Json = nlohmann::json;

// The key-only work was done by spanBetween, so just the time-dependent weights are computed here.
// The span must be the one built from this very `from` key, since its angle and sine belong to
// that pair. With an angle of 1 radian and t = 0.5, both keys get the weight sin(0.5) / sin(1),
// about 0.57.
Quaternion blendRotation(const Quaternion& from, const RotationSpan& span, float t) {
    // math::slerp: glm's slerp of the clamped time, normalised.
    const float a = math::clamp01(t);
    const Quaternion& x = from;
    const Quaternion& z = span.to;
    Quaternion q;
    // A straight span keeps angle and sinAngle at 0, so the spherical formula would divide by
    // zero. The keys are nearly equal there, and a component-wise mix stands in for it.
    if (span.straight)
        q = Quaternion(glm::mix(x.w, z.w, a), glm::mix(x.x, z.x, a), glm::mix(x.y, z.y, a), glm::mix(x.z, z.z, a));
    else
        q = (glm::sin((1.0f - a) * span.angle) * x + glm::sin(a * span.angle) * z) / span.sinAngle;
    return glm::normalize(q);
}

// Linear scan with exact, case-sensitive comparison. The parser uses -1 both to detect an
// undeclared name and to confirm that a new one is not a duplicate. Parsing only appends to the
// vector, so an index given out earlier keeps pointing at the same parameter.
int AnimatorController::findParameter(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return int(i);
    return -1;
}

int AnimatorController::findClip(std::string_view name) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return int(i);
    return -1;
}

// State indices count within one layer, so the same name may give different results in different
// layers. An out-of-range layer, negative ones included, gives -1 just as an unknown name does.
int AnimatorController::findState(int layer, std::string_view name) const {
    if (layer < 0 || layer >= int(layers.size())) return -1;
    const auto& states = layers[size_t(layer)].states;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return int(i);
    return -1;
}

int AnimatorController::findLayer(std::string_view name) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].name == name) return int(i);
    return -1;
}

namespace {

// A fault in the file: where (JSON pointer) and why.
struct Fault {
    // Empty stands for the document root; parseController prints that as "/".
    std::string pointer;
    std::string reason;
};

// JSON pointers use '/' as separator and '~' as escape, so a key holding either must be rewritten:
// a bone called "a/b" becomes "a~1b". Working character by character keeps the '~' of a fresh
// escape from being escaped again.
std::string escapeToken(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

// Fills the controller in place while it checks. A fault leaves the controller partly filled, so
// the caller must discard it after a throw. Each helper takes the JSON pointer of the value it
// reads, which is how a fault can name its exact place.
class Parser {
public:
    explicit Parser(AnimatorController& c) : c_(c) {}

    // The order matters: blends and conditions look up parameters, motions look up clips, and
    // masks are matched against the bones that the clips introduced. Parameters and clips may be
    // absent, in which case a layer that refers to one faults on the lookup.
    void run(const Json& root) {
        expectObject(root, "");
        allowOnly(root, "", {"parameters", "clips", "layers"});
        if (root.contains("parameters")) parseParameters(root["parameters"], "/parameters");
        if (root.contains("clips")) parseClips(root["clips"], "/clips");
        if (!root.contains("layers")) throw Fault{"", "a controller needs \"layers\""};
        parseLayers(root["layers"], "/layers");
    }

private:
    // Unwinds straight out of run to parseController, so code after a failed check can rely on the
    // checked condition.
    [[noreturn]] static void fail(const std::string& at, std::string reason) { throw Fault{at, std::move(reason)}; }

    static void expectObject(const Json& j, const std::string& at) {
        if (!j.is_object()) fail(at, "expected an object");
    }
    static void expectArray(const Json& j, const std::string& at) {
        if (!j.is_array()) fail(at, "expected an array");
    }
    // Refuses misspelt fields, which would otherwise quietly fall back to a default: "lenght" in a
    // clip faults instead of giving a one-second clip. It needs a JSON object, because key() is
    // not available on array iterators, so callers run expectObject first.
    static void allowOnly(const Json& j, const std::string& at, std::initializer_list<const char*> keys) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = std::any_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; });
            if (!known) fail(at + "/" + escapeToken(it.key()), "unknown field \"" + it.key() + "\"");
        }
    }
    static float number(const Json& j, const std::string& at) {
        if (!j.is_number()) fail(at, "expected a number");
        // Read as a double so the range can be tested before narrowing: 1e39 is a fine double but
        // lies above float's limit of about 3.4e38. The negated comparison would also refuse a
        // NaN, which compares false with everything.
        const double d = j.get<double>();
        // Converting a double beyond float's range is undefined, so it is refused first.
        if (!(std::abs(d) <= double(std::numeric_limits<float>::max()))) fail(at, "the number is out of range");
        return float(d);
    }
    // The fallback covers an absent field only; a field that is present with the wrong type, null
    // included, is a fault. The contains test has to come first because operator[] on a const
    // object requires the key to exist.
    static float numberOr(const Json& obj, const char* key, const std::string& at, float fallback) {
        return obj.contains(key) ? number(obj[key], at + "/" + key) : fallback;
    }
    // Accepts the JSON literals true and false only, so 1 or "true" is a fault.
    static bool boolean(const Json& obj, const char* key, const std::string& at, bool fallback) {
        if (!obj.contains(key)) return fallback;
        if (!obj[key].is_boolean()) fail(at + "/" + key, "expected true or false");
        return obj[key].get<bool>();
    }
    static std::string text(const Json& j, const std::string& at) {
        if (!j.is_string()) fail(at, "expected a string");
        return j.get<std::string>();
    }
    static std::string textOr(const Json& obj, const char* key, const std::string& at, std::string fallback) {
        return obj.contains(key) ? text(obj[key], at + "/" + key) : fallback;
    }
    // The count must be exactly three, and a bad component is reported at its own position, such
    // as ".../velocity/2" for z.
    static Vector3 vector3(const Json& j, const std::string& at) {
        if (!j.is_array() || j.size() != 3) fail(at, "expected three numbers");
        return {number(j[0], at + "/0"), number(j[1], at + "/1"), number(j[2], at + "/2")};
    }
    static Vector2 vector2(const Json& j, const std::string& at) {
        if (!j.is_array() || j.size() != 2) fail(at, "expected two numbers");
        return {number(j[0], at + "/0"), number(j[1], at + "/1")};
    }

    void parseParameters(const Json& list, const std::string& at) {
        expectArray(list, at);
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string here = at + "/" + std::to_string(i);
            const Json& p = list[i];
            expectObject(p, here);
            allowOnly(p, here, {"name", "type", "default"});
            ParameterDef d;
            if (!p.contains("name")) fail(here, "a parameter needs a \"name\"");
            d.name = text(p["name"], here + "/name");
            // Works as a duplicate check because a parameter is appended only at the end of its
            // own pass, so the search sees just the earlier ones.
            if (c_.findParameter(d.name) >= 0) fail(here + "/name", "parameter \"" + d.name + "\" is declared twice");
            // A missing type becomes an empty string, which matches none of the names below and
            // ends in the same fault as a wrong one.
            const std::string type = p.contains("type") ? text(p["type"], here + "/type") : "";
            if (type == "float") d.type = ParameterType::Float;
            else if (type == "int") d.type = ParameterType::Int;
            else if (type == "bool") d.type = ParameterType::Bool;
            else if (type == "trigger") d.type = ParameterType::Trigger;
            else fail(here + "/type", "type must be \"float\", \"int\", \"bool\" or \"trigger\"");
            // The default must suit the type chosen above, and only the matching member of
            // ParameterDef is written; the others keep their zero or false. Without a default, a
            // parameter starts at 0 or false.
            if (p.contains("default")) {
                const Json& v = p["default"];
                const std::string vat = here + "/default";
                if (d.type == ParameterType::Bool || d.type == ParameterType::Trigger) {
                    if (!v.is_boolean()) fail(vat, "expected true or false");
                    d.defaultBool = v.get<bool>();
                } else if (d.type == ParameterType::Int) {
                    // Tests how the number was written, not its value: 2 is accepted, 2.0 is
                    // stored as a floating-point number and refused.
                    if (!v.is_number_integer()) fail(vat, "expected a whole number");
                    d.defaultInt = v.get<int>();
                } else {
                    d.defaultFloat = number(v, vat);
                }
            }
            c_.parameters.push_back(std::move(d));
        }
    }

    // Finds a bone's index or adds the bone, so numbers follow the order in which clips first
    // mention the names. bones and bonePositionKeyed must grow together, as one index serves both.
    // Entries are only appended, which keeps the indices already stored in tracks valid.
    int boneIndex(const std::string& name) {
        for (size_t i = 0; i < c_.bones.size(); ++i)
            if (c_.bones[i] == name) return int(i);
        c_.bones.push_back(name);
        c_.bonePositionKeyed.push_back(0);
        return int(c_.bones.size() - 1);
    }

    // Fills two parallel vectors, so times[i] belongs to values[i]; both are expected to be empty
    // on entry. `read` converts the value half of a key, which lets rotations and positions share
    // the time checks. Keys need not begin at 0 or end at 1.
    template <class T, class Read>
    void parseKeys(const Json& keys, const std::string& at, std::vector<float>& times, std::vector<T>& values, Read read) {
        expectArray(keys, at);
        if (keys.empty()) fail(at, "a track needs at least one key");
        // Below the smallest allowed time, so a first key at 0 passes the increasing test.
        float last = -1;
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string here = at + "/" + std::to_string(k);
            const Json& key = keys[k];
            if (!key.is_array() || key.size() != 2) fail(here, "a key is [normalized time, value]");
            float t = number(key[0], here + "/0");
            if (t < 0 || t > 1) fail(here + "/0", "key times are normalized, 0 to 1");
            // Equal times are refused as well, so the gap between neighbouring keys is greater
            // than zero.
            if (t <= last) fail(here + "/0", "key times must increase");
            last = t;
            times.push_back(t);
            values.push_back(read(key[1], here + "/1"));
        }
    }

    // nlohmann's default object keeps its keys sorted, so clip indices follow name order, not file
    // order: "Walk" written before "Idle" still gets index 1, with "Idle" at 0. Keys in an object
    // are unique, which is why no duplicate check is needed here.
    void parseClips(const Json& clips, const std::string& at) {
        expectObject(clips, at);
        for (auto it = clips.begin(); it != clips.end(); ++it) {
            const std::string here = at + "/" + escapeToken(it.key());
            const Json& j = it.value();
            expectObject(j, here);
            allowOnly(j, here, {"length", "loop", "rootMotion", "bones", "events"});
            Clip clip;
            clip.name = it.key();
            clip.length = numberOr(j, "length", here, 1);
            // The lower bound also keeps the division by clip.length in parseEvents away from
            // zero.
            if (!(clip.length >= 0.001f)) fail(here + "/length", "length must be at least 0.001 seconds");
            clip.loop = boolean(j, "loop", here, false);
            // Either half may be left out and then stays at the zero vector from Clip's defaults.
            if (j.contains("rootMotion")) {
                const Json& rm = j["rootMotion"];
                const std::string rat = here + "/rootMotion";
                expectObject(rm, rat);
                allowOnly(rm, rat, {"velocity", "angularVelocity"});
                if (rm.contains("velocity")) clip.velocity = vector3(rm["velocity"], rat + "/velocity");
                if (rm.contains("angularVelocity"))
                    clip.angularVelocity = vector3(rm["angularVelocity"], rat + "/angularVelocity");
            }
            if (j.contains("bones")) {
                const Json& bones = j["bones"];
                const std::string bat = here + "/bones";
                expectObject(bones, bat);
                for (auto b = bones.begin(); b != bones.end(); ++b) {
                    const std::string tat = bat + "/" + escapeToken(b.key());
                    expectObject(b.value(), tat);
                    allowOnly(b.value(), tat, {"rotation", "position"});
                    BoneTrack track;
                    // Registers the bone even if the track turns out to hold no keys. Since a
                    // clip's bone names are unique object keys, a clip has at most one track per
                    // bone, which trackOfBone relies on.
                    track.bone = boneIndex(b.key());
                    // Authored Euler angles become quaternions once, at read time. The spans
                    // between them are added later by indexTracks.
                    if (b.value().contains("rotation"))
                        parseKeys(b.value()["rotation"], tat + "/rotation", track.rotationTimes, track.rotations,
                                  [](const Json& v, const std::string& a) { return math::euler(vector3(v, a)); });
                    if (b.value().contains("position")) {
                        parseKeys(b.value()["position"], tat + "/position", track.positionTimes, track.positions,
                                  [](const Json& v, const std::string& a) { return vector3(v, a); });
                        // One flag per bone for the whole controller: a single clip with position
                        // keys sets it, and nothing in the parse clears it.
                        c_.bonePositionKeyed[size_t(track.bone)] = 1;
                    }
                    clip.tracks.push_back(std::move(track));
                }
            }
            // Has to come after the length is read, because events given in seconds are checked
            // against it and divided by it.
            if (j.contains("events")) parseEvents(j["events"], here + "/events", clip);
            c_.clips.push_back(std::move(clip));
        }
    }

    void parseEvents(const Json& list, const std::string& at, Clip& clip) {
        expectArray(list, at);
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string here = at + "/" + std::to_string(i);
            const Json& e = list[i];
            expectObject(e, here);
            allowOnly(e, here, {"function", "time", "normalizedTime", "int", "float", "string"});
            ClipEvent ev;
            if (!e.contains("function")) fail(here, "an event needs a \"function\"");
            ev.function = text(e["function"], here + "/function");
            if (ev.function.empty()) fail(here + "/function", "the function name is empty");
            // The two tests are equal when both fields are present or both are missing, so this
            // one comparison refuses either case.
            if (e.contains("time") == e.contains("normalizedTime"))
                fail(here, "an event needs either \"time\" (seconds) or \"normalizedTime\"");
            if (e.contains("time")) {
                float t = number(e["time"], here + "/time");
                if (t < 0 || t > clip.length) fail(here + "/time", "the event lies outside the clip");
                // Events are kept in normalized time whichever way they were written: 0.75 seconds
                // in a clip of 1.5 seconds is stored as 0.5. An event exactly at the end becomes
                // 1.
                ev.normalizedTime = t / clip.length;
            } else {
                float t = number(e["normalizedTime"], here + "/normalizedTime");
                if (t < 0 || t > 1) fail(here + "/normalizedTime", "normalized times lie in 0 to 1");
                ev.normalizedTime = t;
            }
            // Counts the argument fields by adding the presence tests. With none present,
            // ev.argument keeps its default-constructed value.
            int arguments = int(e.contains("int")) + int(e.contains("float")) + int(e.contains("string"));
            if (arguments > 1) fail(here, "an event carries at most one argument");
            if (e.contains("int")) {
                if (!e["int"].is_number_integer()) fail(here + "/int", "expected a whole number");
                ev.argument = reflect::Value(e["int"].get<int64_t>());
            } else if (e.contains("float")) {
                ev.argument = reflect::Value(number(e["float"], here + "/float"));
            } else if (e.contains("string")) {
                ev.argument = reflect::Value(text(e["string"], here + "/string"));
            }
            clip.events.push_back(std::move(ev));
        }
        // Stable, so events at the same time keep their file order. Sorting happens after
        // conversion, which lets events in seconds and in normalized time mix in one list.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const ClipEvent& a, const ClipEvent& b) { return a.normalizedTime < b.normalizedTime; });
    }

    // Blends pass floatOnly as true. Conditions pass false, because parseCondition accepts any
    // type and then checks it against the mode.
    int parameterOfType(const Json& j, const std::string& at, bool floatOnly) {
        std::string name = text(j, at);
        int p = c_.findParameter(name);
        if (p < 0) fail(at, "no parameter \"" + name + "\"");
        if (floatOnly && c_.parameters[size_t(p)].type != ParameterType::Float)
            fail(at, "blend parameter \"" + name + "\" must be a float");
        return p;
    }

    int clipByName(const Json& j, const std::string& at) {
        std::string name = text(j, at);
        int c = c_.findClip(name);
        if (c < 0) fail(at, "no clip \"" + name + "\"");
        return c;
    }

    // The JSON type selects the kind: null gives an empty motion, a string names a single clip,
    // and an object describes a blend. Blend children name clips directly, so blends do not nest.
    Motion parseMotion(const Json& j, const std::string& at) {
        Motion m;
        if (j.is_null()) return m;
        if (j.is_string()) {
            m.kind = MotionKind::Clip;
            m.clip = clipByName(j, at);
            return m;
        }
        expectObject(j, at);
        allowOnly(j, at, {"blend", "parameter", "parameters", "children"});
        // A missing "blend" turns into an empty string and reaches the final else, which reports
        // it like an unknown kind.
        const std::string blend = j.contains("blend") ? text(j["blend"], at + "/blend") : "";
        if (blend == "1d") {
            m.kind = MotionKind::Blend1D;
            if (!j.contains("parameter")) fail(at, "a 1d blend needs a \"parameter\"");
            m.parameterX = parameterOfType(j["parameter"], at + "/parameter", true);
        } else if (blend == "2d") {
            m.kind = MotionKind::Blend2D;
            const std::string pat = at + "/parameters";
            if (!j.contains("parameters") || !j["parameters"].is_array() || j["parameters"].size() != 2)
                fail(pat, "a 2d blend needs two \"parameters\"");
            m.parameterX = parameterOfType(j["parameters"][0], pat + "/0", true);
            m.parameterY = parameterOfType(j["parameters"][1], pat + "/1", true);
        } else {
            fail(at + "/blend", "blend must be \"1d\" or \"2d\"");
        }
        const std::string cat = at + "/children";
        if (!j.contains("children")) fail(at, "a blend needs \"children\"");
        expectArray(j["children"], cat);
        if (j["children"].empty()) fail(cat, "a blend needs at least one child");
        for (size_t i = 0; i < j["children"].size(); ++i) {
            const std::string here = cat + "/" + std::to_string(i);
            const Json& ch = j["children"][i];
            expectObject(ch, here);
            BlendChild child;
            if (!ch.contains("clip")) fail(here, "a child needs a \"clip\"");
            child.clip = clipByName(ch["clip"], here + "/clip");
            // The permitted fields depend on the blend kind, so a "position" in a 1d child or a
            // "threshold" in a 2d child is refused as unknown.
            if (m.kind == MotionKind::Blend1D) {
                allowOnly(ch, here, {"clip", "threshold"});
                if (!ch.contains("threshold")) fail(here, "a 1d child needs a \"threshold\"");
                child.threshold = number(ch["threshold"], here + "/threshold");
            } else {
                allowOnly(ch, here, {"clip", "position"});
                if (!ch.contains("position")) fail(here, "a 2d child needs a \"position\"");
                child.position = vector2(ch["position"], here + "/position");
            }
            m.children.push_back(child);
        }
        // Thresholds may be written in any order: 1, 0, 0.5 is stored as 0, 0.5, 1, and equal
        // thresholds keep their file order. Children of a 2d blend stay as authored.
        if (m.kind == MotionKind::Blend1D)
            std::stable_sort(m.children.begin(), m.children.end(),
                             [](const BlendChild& a, const BlendChild& b) { return a.threshold < b.threshold; });
        return m;
    }

    // The parameter is resolved before the mode because its type decides which modes are
    // acceptable.
    Condition parseCondition(const Json& j, const std::string& at) {
        expectObject(j, at);
        allowOnly(j, at, {"parameter", "mode", "threshold"});
        Condition c;
        if (!j.contains("parameter")) fail(at, "a condition needs a \"parameter\"");
        c.parameter = parameterOfType(j["parameter"], at + "/parameter", false);
        const ParameterType type = c_.parameters[size_t(c.parameter)].type;
        const std::string mode = j.contains("mode") ? text(j["mode"], at + "/mode") : "";
        if (mode == "if") c.mode = ConditionMode::If;
        else if (mode == "ifNot") c.mode = ConditionMode::IfNot;
        else if (mode == "greater") c.mode = ConditionMode::Greater;
        else if (mode == "less") c.mode = ConditionMode::Less;
        else if (mode == "equals") c.mode = ConditionMode::Equals;
        else if (mode == "notEqual") c.mode = ConditionMode::NotEqual;
        else fail(at + "/mode", "mode must be if, ifNot, greater, less, equals or notEqual");
        const bool boolish = type == ParameterType::Bool || type == ParameterType::Trigger;
        // Bools and triggers take only if and ifNot, floats only greater and less, and ints the
        // four comparisons. So "equals" on a float is a fault, while on an int it passes.
        const bool fits = boolish ? (c.mode == ConditionMode::If || c.mode == ConditionMode::IfNot)
                        : type == ParameterType::Float ? (c.mode == ConditionMode::Greater || c.mode == ConditionMode::Less)
                                                       : (c.mode != ConditionMode::If && c.mode != ConditionMode::IfNot);
        if (!fits) fail(at + "/mode", "mode \"" + mode + "\" does not fit the parameter's type");
        // Bool and trigger conditions compare with no number, so their threshold stays 0.
        if (!boolish) {
            if (!j.contains("threshold")) fail(at, "a comparison needs a \"threshold\"");
            c.threshold = number(j["threshold"], at + "/threshold");
        }
        return c;
    }

    // Resolves "to" against the layer being built, so the names of its states must already be in
    // place. An index refers to that layer alone; a transition cannot lead into another one.
    Transition parseTransition(const Json& j, const std::string& at, const Layer& layer, bool anyState) {
        expectObject(j, at);
        // An any-state transition has no single source state whose time could be measured, so
        // "exitTime" is not permitted there. Together with the check further down, this means it
        // must carry at least one condition. Only any-state transitions may set
        // "canTransitionToSelf".
        if (anyState) allowOnly(j, at, {"to", "conditions", "duration", "offset", "canTransitionToSelf"});
        else allowOnly(j, at, {"to", "conditions", "exitTime", "duration", "offset"});
        Transition t;
        if (!j.contains("to")) fail(at, "a transition needs \"to\"");
        const std::string to = text(j["to"], at + "/to");
        for (size_t i = 0; i < layer.states.size(); ++i)
            if (layer.states[i].name == to) t.to = int(i);
        // t.to starts at -1 and is set only by a match, so a negative value means the name was not
        // found.
        if (t.to < 0) fail(at + "/to", "no state \"" + to + "\" in this layer");
        if (j.contains("conditions")) {
            expectArray(j["conditions"], at + "/conditions");
            for (size_t i = 0; i < j["conditions"].size(); ++i)
                t.conditions.push_back(parseCondition(j["conditions"][i], at + "/conditions/" + std::to_string(i)));
        }
        if (j.contains("exitTime")) {
            t.hasExitTime = true;
            t.exitTime = number(j["exitTime"], at + "/exitTime");
            // There is no upper limit: an exit time of 2.5 is accepted, unlike the offset, which
            // must stay within 0 to 1.
            if (t.exitTime < 0) fail(at + "/exitTime", "exit time must not be negative");
        }
        // Without conditions or an exit time a transition would fire on every frame.
        if (t.conditions.empty() && !t.hasExitTime) fail(at, "a transition needs conditions or an exit time");
        t.duration = numberOr(j, "duration", at, 0);
        if (t.duration < 0) fail(at + "/duration", "duration must not be negative");
        t.offset = numberOr(j, "offset", at, 0);
        if (t.offset < 0 || t.offset > 1) fail(at + "/offset", "offset is a normalized time, 0 to 1");
        t.canTransitionToSelf = boolean(j, "canTransitionToSelf", at, false);
        return t;
    }

    // Builds each layer in a local and appends it once complete. States are read in two passes,
    // names and motions first and transitions second.
    void parseLayers(const Json& list, const std::string& at) {
        expectArray(list, at);
        if (list.empty()) fail(at, "a controller needs at least one layer");
        for (size_t li = 0; li < list.size(); ++li) {
            const std::string here = at + "/" + std::to_string(li);
            const Json& j = list[li];
            expectObject(j, here);
            allowOnly(j, here, {"name", "weight", "ikPass", "mask", "defaultState", "states", "anyState"});
            Layer layer;
            layer.name = textOr(j, "name", here, "Layer " + std::to_string(li));
            // The first layer has weight 1 whatever the file gives. Later layers default to 1 and
            // are clamped, so 1.5 becomes 1 and -0.2 becomes 0.
            layer.weight = li == 0 ? 1.0f : math::clamp01(numberOr(j, "weight", here, 1));
            // The default depends on position: on for the first layer, off for the rest.
            layer.ikPass = boolean(j, "ikPass", here, li == 0);
            if (j.contains("mask")) {
                const std::string mat = here + "/mask";
                expectArray(j["mask"], mat);
                // Starts with the known bones switched off, then turns on the listed ones. A name
                // that no clip keys has no entry in bones and matches nothing. Without a "mask"
                // field the vector stays empty, which means the opposite: every bone takes part.
                layer.mask.assign(c_.bones.size(), 0);
                for (size_t i = 0; i < j["mask"].size(); ++i) {
                    const std::string name = text(j["mask"][i], mat + "/" + std::to_string(i));
                    for (size_t b = 0; b < c_.bones.size(); ++b)
                        if (c_.bones[b] == name) layer.mask[b] = 1;
                }
            }
            const std::string sat = here + "/states";
            if (!j.contains("states")) fail(here, "a layer needs \"states\"");
            expectArray(j["states"], sat);
            if (j["states"].empty()) fail(sat, "a layer needs at least one state");
            // Names first, so transitions may point forward.
            for (size_t si = 0; si < j["states"].size(); ++si) {
                const std::string st = sat + "/" + std::to_string(si);
                const Json& s = j["states"][si];
                expectObject(s, st);
                allowOnly(s, st, {"name", "tag", "speed", "motion", "transitions"});
                State state;
                if (!s.contains("name")) fail(st, "a state needs a \"name\"");
                state.name = text(s["name"], st + "/name");
                // Unique names let transitions and the default state be found by a plain search,
                // with no question of which match wins.
                for (const State& other : layer.states)
                    if (other.name == state.name) fail(st + "/name", "state \"" + state.name + "\" is declared twice");
                state.tag = textOr(s, "tag", st, "");
                state.speed = numberOr(s, "speed", st, 1);
                if (state.speed < 0) fail(st + "/speed", "speed must not be negative");
                // Without this field the motion keeps MotionKind::None, the same result as an
                // explicit null.
                if (s.contains("motion")) state.motion = parseMotion(s["motion"], st + "/motion");
                layer.states.push_back(std::move(state));
            }
            // The first pass appended exactly one state per entry, so si addresses the same state
            // in the JSON and in layer.states. The vector of states no longer grows here; only the
            // transitions inside it do.
            for (size_t si = 0; si < j["states"].size(); ++si) {
                const Json& s = j["states"][si];
                if (!s.contains("transitions")) continue;
                const std::string tat = sat + "/" + std::to_string(si) + "/transitions";
                expectArray(s["transitions"], tat);
                for (size_t ti = 0; ti < s["transitions"].size(); ++ti)
                    layer.states[si].transitions.push_back(
                        parseTransition(s["transitions"][ti], tat + "/" + std::to_string(ti), layer, false));
            }
            if (j.contains("anyState")) {
                const std::string aat = here + "/anyState";
                expectArray(j["anyState"], aat);
                for (size_t ti = 0; ti < j["anyState"].size(); ++ti)
                    layer.anyState.push_back(parseTransition(j["anyState"][ti], aat + "/" + std::to_string(ti), layer, true));
            }
            // When the field is absent, Layer's own default of 0 picks the first state, which
            // exists because an empty list was refused. When it is present, the index is set to -1
            // first so that an unknown name can be told from a match.
            if (j.contains("defaultState")) {
                const std::string name = text(j["defaultState"], here + "/defaultState");
                layer.defaultState = -1;
                for (size_t i = 0; i < layer.states.size(); ++i)
                    if (layer.states[i].name == name) layer.defaultState = int(i);
                if (layer.defaultState < 0) fail(here + "/defaultState", "no state \"" + name + "\" in this layer");
            }
            c_.layers.push_back(std::move(layer));
        }
    }

    // Not owned; the controller must outlive the parser.
    AnimatorController& c_;
};

// The key-only half of glm's slerp, step for step, so that blendRotation gives its numbers.
RotationSpan spanBetween(const Quaternion& x, const Quaternion& y) {
    RotationSpan s;
    s.to = y;
    float cosTheta = glm::dot(x, y);
    // A quaternion and its negation describe the same rotation, so flipping the far key picks the
    // shorter way round. For a dot product of -0.5 the span stores -y and works with 0.5, an angle
    // of about 1.05 radians.
    if (cosTheta < 0.0f) {
        s.to = -y;
        cosTheta = -cosTheta;
    }
    // Also catches a cosine that rounding has pushed slightly above 1, so acos below gets no
    // argument outside its domain. For such a pair angle and sinAngle stay 0, and blendRotation
    // must test `straight` before using them.
    s.straight = cosTheta > 1.0f - glm::epsilon<float>();
    if (!s.straight) {
        s.angle = glm::acos(cosTheta);
        s.sinAngle = glm::sin(s.angle);
    }
    return s;
}

// Must run after the whole parse, because a later clip can add bones that an earlier one does not
// know. With three bones and tracks for bones 2 and 0, in that order, trackOfBone becomes 1, -1,
// 0. An empty mask is left empty on purpose: filling it with zeros would change its meaning from
// every bone to none.
void indexTracks(AnimatorController& c) {
    for (Clip& clip : c.clips) {
        clip.trackOfBone.assign(c.bones.size(), -1);
        for (size_t t = 0; t < clip.tracks.size(); ++t) clip.trackOfBone[size_t(clip.tracks[t].bone)] = int(t);
        for (BoneTrack& track : clip.tracks) {
            // Clearing first means a repeated call rebuilds the spans instead of appending to
            // them.
            track.rotationSpans.clear();
            // Span k - 1 leads from key k - 1 to key k, so n keys give n - 1 spans. Starting at 1
            // also handles tracks with one rotation key or none, which get no spans.
            for (size_t k = 1; k < track.rotations.size(); ++k)
                track.rotationSpans.push_back(spanBetween(track.rotations[k - 1], track.rotations[k]));
        }
    }
    // Masks were sized when their layer was read; every bone is known by now.
    for (Layer& layer : c.layers)
        if (!layer.mask.empty()) layer.mask.resize(c.bones.size(), 0);
}

}  // namespace

// Works in two stages with different positions in their messages: broken JSON is reported by byte
// offset, a well-formed document that does not fit by JSON pointer. `path` serves only for
// messages and the controller's own path; no file is opened here. On success `error` is left as it
// was.
std::unique_ptr<AnimatorController> parseController(std::string_view text, const std::string& path, std::string& error) {
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        error = fmt::format("{} at byte {}: not valid JSON", path, e.byte);
        return nullptr;
    }
    // Owned by the unique_ptr from the start, so the early return after a fault frees whatever the
    // parser had already filled in.
    auto controller = std::make_unique<AnimatorController>();
    controller->path = path;
    try {
        Parser(*controller).run(root);
    } catch (const Fault& f) {
        error = fmt::format("{} at {}: {}", path, f.pointer.empty() ? "/" : f.pointer, f.reason);
        return nullptr;
    }
    // Reached only when the parse succeeded, so the bone indices in the tracks are in range of the
    // bone list.
    indexTracks(*controller);
    return controller;
}

namespace {

// Scenes and templates name controllers as assets: {"asset": "animation/player.json"}.
std::unique_ptr<Asset> loadFromFile(const std::string& file, std::string& error) {
    // Binary mode keeps line endings as they are on disk, so the byte offset in a JSON error
    // matches the file.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return nullptr;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Messages name the file as authored paths do, relative to the content folder.
    std::string shown = file;
    const std::string& root = data::contentRoot();
    // The character after the root must be '/', so with a root of "content" the file
    // "content/animation/a.json" is shown as "animation/a.json", while "content2/a.json" stays
    // whole. The length test comes first and guarantees that this character exists and that
    // something remains after it.
    if (shown.size() > root.size() + 1 && shown.compare(0, root.size(), root) == 0 && shown[root.size()] == '/')
        shown = shown.substr(root.size() + 1);
    return parseController(buffer.str(), shown, error);
}

// Its constructor runs during static initialisation and ties the asset type name to loadFromFile,
// which is not called by name elsewhere here.
const data::AssetLoaderRegistrar kControllerLoader{AnimatorController::kAssetType, loadFromFile};

}  // namespace

// The returned pointer refers to an object held by the asset cache, so callers must not delete it.
// They do need to handle null; the reason has already been logged by then.
AnimatorController* loadController(const std::string& relativePath) {
    std::string error;
    AnimatorController* c = data::loadAsset<AnimatorController>(relativePath, &error);
    if (!c) log::error("Animator controller {} refused: {}", relativePath, error);
    return c;
}

}  // namespace rt::anim
