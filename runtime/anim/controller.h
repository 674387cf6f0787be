#pragma once
// Animator controllers: the authored state machines an Animator plays, with their parameters,
// clips (key poses per bone, root-motion velocity, events that call methods by name), states,
// blend trees, transitions and layers. Loaded from JSON under content/animation/.
//
// File layout (every name is case-sensitive):
//   { "parameters": [ {"name": "Forward", "type": "float"|"int"|"bool"|"trigger", "default": 0} ],
//     "clips": { "Walk": {
//         "length": 1.0, "loop": true,                                              // seconds, >= 0.001
//         "rootMotion": {"velocity": [0, 0, 1.4], "angularVelocity": [0, 0, 0]},   // per second, degrees
//         "bones": { "LeftUpperLeg": {"rotation": [[0, [30, 0, 0]], [0.5, [-30, 0, 0]]],
//                                      "position": [[0, [0, 1, 0]]]} },             // [normalized time, value]
//         "events": [ {"function": "PlayFootstepSound", "normalizedTime": 0.25},
//                     {"function": "Step", "time": 0.75, "int": 1} ] } },          // or "float"/"string"
//     "layers": [ {
//         "name": "Base", "weight": 1, "ikPass": true, "mask": ["Spine", ...], "defaultState": "Idle",
//         "states": [ {"name": "Idle", "tag": "", "speed": 1,
//                      "motion": "IdleClip"
//                              | {"blend": "1d", "parameter": "Forward", "children": [{"clip": "Idle", "threshold": 0}]}
//                              | {"blend": "2d", "parameters": ["Strafe", "Forward"], "children": [{"clip": "Idle", "position": [0, 0]}]},
//                      "transitions": [ {"to": "Walk", "conditions": [{"parameter": "Forward", "mode": "greater", "threshold": 0.1}],
//                                        "exitTime": 0.9, "duration": 0.1, "offset": 0} ] } ],
//         "anyState": [ {"to": "Die", "conditions": [{"parameter": "Died", "mode": "if"}], "canTransitionToSelf": false} ] } ] }
// Condition modes: "if", "ifNot" (bools and triggers), "greater", "less" (floats and ints), "equals",
// "notEqual" (ints). A state without "motion" is empty: it poses nothing and lasts one second.

#include "runtime/core/asset.h"
#include "runtime/math/math.h"
#include "runtime/reflect/value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt::anim {

enum class ParameterType { Float, Int, Bool, Trigger };
enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct ParameterDef {
    std::string name;
    ParameterType type = ParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

// The stretch between two rotation keys, with what its spherical blend works out from the keys
// alone done once when the clip is read: the far key on the near key's side of the sphere, the
// angle between them and its sine, or that they are close enough to blend straight.
struct RotationSpan {
    Quaternion to{1, 0, 0, 0};
    float angle = 0;
    float sinAngle = 0;
    bool straight = false;
};

// Keys are at normalized times 0..1 of the clip, sorted; values hold between and beyond keys.
struct BoneTrack {
    int bone = -1;  // index into AnimatorController::bones
    std::vector<float> rotationTimes;
    std::vector<Quaternion> rotations;
    std::vector<RotationSpan> rotationSpans;  // one per key after the first
    std::vector<float> positionTimes;
    std::vector<Vector3> positions;
    // The last sample taken and its time. The characters sharing a controller often play a clip
    // at the same time (soldiers that entered their locomotion together), and a sample depends on
    // the time alone, so the next one at that very time is read back instead of worked out.
    mutable bool sampled = false;
    mutable float sampledTime = 0;
    mutable Quaternion sampledRotation{1, 0, 0, 0};
    mutable Vector3 sampledPosition{0};
};

// Between the keys `from` and span.to at `t` (0..1): the very numbers math::slerp gives.
Quaternion blendRotation(const Quaternion& from, const RotationSpan& span, float t);

struct ClipEvent {
    float normalizedTime = 0;
    std::string function;
    reflect::Value argument;  // none, int, float or string
};

struct Clip {
    std::string name;
    float length = 1;
    bool loop = false;
    Vector3 velocity{0};         // root motion, metres per second in the object's own axes
    Vector3 angularVelocity{0};  // root motion, degrees per second as Euler angles
    std::vector<BoneTrack> tracks;
    std::vector<int> trackOfBone;  // per controller bone: index into tracks, or -1
    std::vector<ClipEvent> events; // sorted by time
};

enum class MotionKind { None, Clip, Blend1D, Blend2D };

struct BlendChild {
    int clip = -1;
    float threshold = 0;  // 1D
    Vector2 position{0};  // 2D
};

struct Motion {
    MotionKind kind = MotionKind::None;
    int clip = -1;
    int parameterX = -1;  // 1D parameter, or the 2D x
    int parameterY = -1;
    std::vector<BlendChild> children;  // 1D: sorted by threshold
};

struct Condition {
    int parameter = -1;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
};

struct Transition {
    int to = -1;
    std::vector<Condition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;  // normalized time of the source state
    float duration = 0;  // cross-fade, seconds
    float offset = 0;    // normalized start time of the destination
    bool canTransitionToSelf = false;  // any-state transitions only
};

struct State {
    std::string name;
    std::string tag;
    float speed = 1;
    Motion motion;
    std::vector<Transition> transitions;
};

struct Layer {
    std::string name;
    float weight = 1;
    bool ikPass = false;
    std::vector<char> mask;  // per controller bone; empty: every bone
    int defaultState = 0;
    std::vector<State> states;
    std::vector<Transition> anyState;
};

class AnimatorController final : public Asset {
public:
    static constexpr const char* kAssetType = "AnimatorController";

    std::vector<ParameterDef> parameters;
    std::vector<std::string> bones;       // every bone name a clip keys
    std::vector<char> bonePositionKeyed;  // per bone: some clip keys its position
    std::vector<Clip> clips;
    std::vector<Layer> layers;

    int findParameter(std::string_view name) const;
    int findClip(std::string_view name) const;
    int findState(int layer, std::string_view name) const;
    int findLayer(std::string_view name) const;
};

// Parses a controller. On failure returns null and sets `error` to "<path> at <JSON pointer>: <reason>".
std::unique_ptr<AnimatorController> parseController(std::string_view text, const std::string& path,
                                                    std::string& error);

// The controller at content/<relativePath>, through the asset cache (the same object a scene's
// {"asset": ...} reference gets; each fresh runtime reloads). A file that cannot be read or does
// not fit is refused: logged as an error with its path and place, and null returned.
AnimatorController* loadController(const std::string& relativePath);

}  // namespace rt::anim
