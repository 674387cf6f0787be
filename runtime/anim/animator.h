#pragma once
// The Animator: plays an AnimatorController on the bones below its object.
//
// Each frame, in the animation pass: every layer advances its state (and the one it fades to),
// collects the clip events passed on the way, then checks its transitions; the layers' poses are
// blended onto the bones; root motion is handed to a RootMotionReceiver on the object (or applied
// to the transform); then the collected events call their methods by name on the object's
// components. In the inverse-kinematics pass that follows: PostAnimationReceivers may turn bones,
// IKReceivers set this frame's goals, and the arms are solved towards them. lateUpdate comes after.
//
// Clip events: each fires once per pass of its clip, however many a frame covers (at most the
// last 1024 passes of one frame). A blend tree fires the events of its heaviest child only, so two
// walk cycles do not both step. An event calls the method on every component of this object
// that has it (with the event's argument when the method takes one; a method with one parameter
// gets that type's zero from an event without); an event nobody takes is logged once.
// Root motion is the base layer's: its states' clip velocities, blended as their poses are.
// Triggers stay set until a transition that tests them fires (on any layer that frame) or
// ResetTrigger clears them. IK weights start at 0 every frame: a goal holds only while it is set.

#include "runtime/anim/controller.h"
#include "runtime/anim/mannequin.h"
#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/core/transform.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace rt::anim {

// Hooks a component on the animator's object implements to take part in the frame.
class RootMotionReceiver {
public:
    virtual ~RootMotionReceiver() = default;
    // With applyRootMotion on: this frame's motion (world space) instead of moving the transform.
    virtual void onAnimatorMove(const Vector3& deltaPosition, const Quaternion& deltaRotation) = 0;
};
class PostAnimationReceiver {
public:
    virtual ~PostAnimationReceiver() = default;
    // The bones hold this frame's animated pose; changes made here are kept for the frame.
    virtual void onAnimatorPosed() = 0;
};
class IKReceiver {
public:
    virtual ~IKReceiver() = default;
    // Called for each layer with an IK pass; set the goals here.
    virtual void onAnimatorIK(int layerIndex) = 0;
};

enum class IKGoal { LeftHand, RightHand };

struct AnimatorStateInfo {
    std::string_view name;
    std::string_view tag;
    float normalizedTime = 0;  // whole passes plus the fraction of the current one
    float length = 0;          // seconds at speed 1
    bool loop = false;
    bool valid = false;
    bool isName(std::string_view n) const { return valid && name == n; }
    bool isTag(std::string_view t) const { return valid && tag == t; }
};

class Animator final : public Component {
public:
    // ---- authored
    Ref<AnimatorController> Controller;
    bool applyRootMotion = false;
    float speed = 1;  // multiplies every state's playback and root motion; below 0 holds

    void awake() override;
    void onEnable() override;
    void onDisable() override;

    void setController(AnimatorController* controller);
    AnimatorController* controller() const { return Controller.get(); }
    // Finds the bones again (after the hierarchy changed) and takes their pose as the rest pose.
    void rebind();

    // ---- parameters
    bool hasParameter(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    // Moves the float towards `value`, smoothed over about `dampTime` seconds.
    void SetFloatDamped(const std::string& name, float value, float dampTime, float deltaTime);
    void SetFloat(const std::string& name, float value, float dampTime, float deltaTime) {
        SetFloatDamped(name, value, dampTime, deltaTime);
    }
    float GetFloat(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);

    // ---- states and layers
    int layerCount() const;
    int GetLayerIndex(const std::string& name) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    // Jumps to a state at once, without a fade.
    void Play(const std::string& state, int layer = 0, float normalizedTime = 0);
    void PlayOnBaseLayer(const std::string& state) { Play(state, 0, 0); }

    // ---- bones, root motion and IK
    Transform* GetBoneTransform(Bone bone) const;
    Vector3 deltaPosition() const { return deltaPosition_; }
    Quaternion deltaRotation() const { return deltaRotation_; }
    void SetIKPosition(IKGoal goal, const Vector3& position);
    void SetIKPositionWeight(IKGoal goal, float weight);
    void SetIKRotation(IKGoal goal, const Quaternion& rotation);
    void SetIKRotationWeight(IKGoal goal, float weight);
    // Where the elbow should point; without a hint it keeps the bend of the animated pose.
    void SetIKHintPosition(IKGoal goal, const Vector3& position);
    void SetIKHintPositionWeight(IKGoal goal, float weight);
    Vector3 GetIKPosition(IKGoal goal) const { return goals_[size_t(goal)].position; }
    float GetIKPositionWeight(IKGoal goal) const { return goals_[size_t(goal)].positionWeight; }

    // ---- the frame, driven by the animation subsystem
    void animationPass(float deltaTime);
    void inverseKinematicsPass();

private:
    struct ParameterValue {
        float f = 0;
        int i = 0;
        bool b = false;
        float velocity = 0;  // damping
    };
    struct Playing {
        int state = -1;
        double previous = 0;  // normalized time before this frame's advance
        double time = 0;
        bool fresh = true;  // the first advance also passes events at its start time
    };
    struct LayerRun {
        Playing current;
        Playing next;
        float fade = 0;
        float fadeDuration = 0;
        float weight = 1;
    };
    struct PendingEvent {
        const ClipEvent* event;
        const Clip* clip;
    };
    struct Goal {
        Vector3 position{0};
        Quaternion rotation{1, 0, 0, 0};
        Vector3 hint{0};
        float positionWeight = 0, rotationWeight = 0, hintWeight = 0;
    };
    // A transform or component found once and trusted while its slot still holds it: a liveness
    // check without the cast a Ref makes on every read, for what is read every frame.
    template <class T> struct Bound {
        T* ptr = nullptr;
        ObjectId id;
        Bound() = default;
        Bound(T* p) : ptr(p), id(p ? static_cast<const Object*>(p)->id() : ObjectId{}) {}
        T* get() const { return ptr && Object::find(id) == static_cast<const Object*>(ptr) ? ptr : nullptr; }
        explicit operator bool() const { return get() != nullptr; }
    };
    // What each component of the object is as a receiver, by its place in the component list;
    // an entry whose id no longer matches the component there is worked out again.
    struct ReceiverEntry {
        ObjectId id;
        RootMotionReceiver* rootMotion = nullptr;
        PostAnimationReceiver* posed = nullptr;
        IKReceiver* ik = nullptr;
    };
    struct PoseAccumulator {
        std::vector<Vector4> rotation;
        std::vector<Vector3> position;
        std::vector<float> weight;
        std::vector<char> touched;
        std::vector<int> bones;  // the touched ones, in the order first touched
    };
    // One clip a layer blends this frame, with its weight and its own time.
    struct PoseClip {
        const Clip* clip;
        float weight;
        float time;
    };
    // What applyPose last handed a bone's transform and what the transform then held: while
    // both still match, writing again would change nothing and is skipped, so a bone at rest
    // does not mark its subtree moved every frame.
    struct WrittenPose {
        Quaternion given{0, 0, 0, 0};
        Quaternion held{0, 0, 0, 0};
        bool valid = false;
    };

    bool ensureReady();
    // The casts of the component at `index`, remembered while the same component sits there.
    const ReceiverEntry& receiverAt(size_t index, Component& c) {
        if (index < receivers_.size() && receivers_[index].id == c.id()) return receivers_[index];
        return castReceiver(index, c);
    }
    const ReceiverEntry& castReceiver(size_t index, Component& c);
    template <class T, class Fn> void forEachReceiver(Fn&& fn);
    bool warned(std::string_view prefix, std::string_view name) const;
    void resetState();
    ParameterValue* parameter(const std::string& name, ParameterType type, const char* what);
    const ParameterValue* parameter(const std::string& name, ParameterType type, const char* what) const;
    void warnOnce(const std::string& key, const std::string& message) const;

    void updateLayer(int layer, float dt);
    void advance(int layer, Playing& p, float dt, bool collectEvents);
    void collectEvents(const Clip& clip, const Playing& p);
    bool tryTransitions(int layer);
    bool conditionsHold(const Transition& t) const;
    bool exitTimeReached(const Transition& t, int layer) const;
    void startTransition(int layer, const Transition& t);
    void enterState(Playing& p, int state, double time);

    float stateLength(int layer, int state) const;
    AnimatorStateInfo stateInfo(int layer, const Playing& p) const;
    bool stateLoops(int layer, int state) const;
    void motionWeights(const Motion& m, std::vector<float>& out) const;
    // The motion's child weights, worked out once per pass for each blend it reads.
    const std::vector<float>& weightsOf(const Motion& m) const;
    const Clip* dominantClip(const Motion& m) const;
    void gatherClips(const Motion& m, double normalizedTime, float weight, float rootScale, bool rootMotion,
                     std::vector<PoseClip>& out);
    void blendLayer(const Layer& def, const std::vector<PoseClip>& clips, int layer);
    void applyPose();
    void writeBones();
    void moveRoot(float dt);
    void dispatchEvents();
    void solveArm(IKGoal goal);

    std::vector<ParameterValue> values_;
    std::vector<LayerRun> layers_;
    std::vector<int> consumedTriggers_;
    std::vector<PendingEvent> pendingEvents_;
    std::vector<PendingEvent> dispatching_;
    mutable std::vector<float> weightScratch_;
    // The weights of one blend for the pass under way (advance, events and pose all ask).
    mutable std::vector<float> passWeights_;
    mutable const Motion* passWeightsOf_ = nullptr;
    bool inPass_ = false;
    PoseAccumulator accumulator_;
    std::vector<std::vector<PoseClip>> poseClips_;  // per layer
    // Per bone: the highest layer above the base that poses it at full weight this frame (0 when
    // none). What the layers below it would give that bone is overwritten, so they skip it.
    std::vector<int> fullLayerOf_;
    std::vector<WrittenPose> written_;
    std::vector<Quaternion> finalRotation_;
    std::vector<Vector3> finalPosition_;

    AnimatorController* bound_ = nullptr;  // the controller the state above belongs to
    std::vector<Bound<Transform>> boneTransforms_;  // per controller bone
    std::vector<Quaternion> restRotation_;
    std::vector<Vector3> restPosition_;
    std::array<Bound<Transform>, size_t(Bone::Count)> humanBones_;
    std::vector<ReceiverEntry> receivers_;
    bool bonesBound_ = false;

    Vector3 rootVelocity_{0};
    Vector3 rootAngular_{0};
    Vector3 deltaPosition_{0};
    Quaternion deltaRotation_{1, 0, 0, 0};
    std::array<Goal, 2> goals_;
    // Local rotations of the arm bones before this frame's IK moved them; put back before the
    // next pose, so a goal lasts one frame even on bones no clip keys.
    struct SavedArm {
        Bound<Transform> bones[3];
        Quaternion rotations[3];
        bool saved = false;
    };
    std::array<SavedArm, 2> beforeIK_;
    mutable std::vector<std::string> warned_;
};

}  // namespace rt::anim
