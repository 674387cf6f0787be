#pragma once
// The engine: owner of every scene object, the frame loop, timed routines, delayed calls and
// destruction. One per process; Engine::reset() gives a fresh runtime (tests, scene runner).
//
// Frame order of step():
//   1. input is polled (subsystems)
//   2. start() of components that have not started
//   3. fixed steps for the accumulated scaled time: fixedUpdate(), then the physics step
//   4. update() of every enabled component
//   5. timed routines and delayed calls that are due; subsystem updates (tweens)
//   6. animation, then the inverse-kinematics pass
//   7. lateUpdate()
//   8. rendering
//   9. end-of-frame routines
//  10. deferred destruction, then a pending scene load or activation

#include "runtime/core/destroy_schedule.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/subsystem.h"
#include "runtime/core/time.h"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace rt {

class AsyncOperation;

struct SceneInfo {
    int handle = 0;
    std::string name;
    std::string path;
    int buildIndex = -1;
};

class Engine {
public:
    static Engine& instance();

    // Destroys every object (kept ones and templates too), scene, routine and delayed call, and
    // resets time and subsystems.
    void reset();
    // Advances one frame of `realDeltaSeconds` (clamped to the maximum frame time).
    void step(float realDeltaSeconds);

    // ---- objects
    GameObject* createObject(std::string name, bool asTemplate = false);
    // Destroys a scene object or a component at the end of the frame, or after `delay` seconds
    // of game time.
    void destroy(Object* object, float delay = 0.0f);
    // Destroys at once; for loaders and teardown, not for behaviours in the middle of a frame.
    void destroyImmediate(Object* object);
    void dontDestroyOnLoad(GameObject& object);
    // Clones a hierarchy; references inside it are remapped to the clone's own objects.
    GameObject* instantiate(const GameObject& original, Transform* parent = nullptr);
    GameObject* instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                            Transform* parent = nullptr);
    // Visits every object in hierarchy order: scenes in load order, then the kept objects.
    void forEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive = true) const;
    template <class T> T* findObjectOfType(bool includeInactive = false) const {
        T* found = nullptr;
        forEachObject([&](GameObject& g) {
            if (!found && (includeInactive || g.activeInHierarchy())) found = g.getComponent<T>();
        });
        return found;
    }
    std::vector<Transform*>& rootsOf(const GameObject& object);

    // ---- scenes
    const SceneInfo& activeScene() const;
    // Scene loads carried out since the engine was made; a host compares it around a step to see
    // that the step ended with a load.
    uint64_t scenesLoaded() const { return scenesLoaded_; }
    int keptSceneHandle() const { return keptScene_; }
    // The scene that new objects join.
    void setActiveSceneForNewObjects(int handle) { newObjectScene_ = handle; }

    // ---- lifecycle broadcast
    void sendApplicationFocus(bool hasFocus);
    void sendApplicationPause(bool paused);

    // Found once per set of subsystems (each reset makes a new set): behaviours ask every frame.
    template <class T> T* findSubsystem() const {
        static uint64_t foundIn = 0;
        static T* found = nullptr;
        if (foundIn == subsystemSet_ && subsystemSet_ != 0) return found;
        T* t = nullptr;
        for (const auto& s : subsystems_)
            if ((t = dynamic_cast<T*>(s.get()))) break;
        found = t;
        foundIn = subsystemSet_;
        return t;
    }

    // ---- internals used by GameObject, Component and the scene manager
    void componentAdded(Component& c);
    void activate(GameObject& root, bool active);
    void componentEnabledChanged(Component& c);
    void onParentChanged(GameObject& object, bool wasRoot);
    RoutineHandle startRoutine(Component& owner, Routine routine);
    void stopRoutine(RoutineHandle h);
    void stopRoutines(const Component& owner);
    void addInvoke(Component& target, std::string_view method, float delay, float rate);
    void cancelInvokes(const Component& target, std::string_view method);
    bool isInvoking(const Component& target, std::string_view method) const;
    int beginSceneLoad(const std::string& name, const std::string& path, int buildIndex);
    void endSceneLoad(int handle);
    void unloadScene(int handle);
    // Scene loads are carried out at the end of the frame through this hook (scene manager).
    void setSceneLoadHook(void (*hook)()) { sceneLoadHook_ = hook; }
    bool hasScene(int handle) const;
    // Destructions asked for with a delay that are still to come.
    size_t scheduledDestructionCount() const { return delayedDestroy_.size(); }

private:
    Engine();
    struct Scene {
        SceneInfo info;
        std::vector<Transform*> roots;
    };
    struct RoutineEntry;
    struct InvokeEntry {
        Component* target = nullptr;
        // Resolved when the call is asked for; a name without a method is kept to be reported
        // when the call falls due.
        const reflect::MethodDesc* method = nullptr;
        std::string missingMethod;
        double due = 0;
        float rate = 0;
        bool repeating = false;
        int64_t frame = 0;
        bool cancelled = false;
        std::string_view name() const { return method ? std::string_view(method->name) : missingMethod; }
    };
    // The components that run one per-frame call, in creation order (a slot is null once its
    // component stopped running, until the list is compacted), their creation orders to keep the
    // list sorted by, and the stretches of slots of one type with no hole: each stretch runs as
    // its type's own loop (ComponentType::runCalls). The stretches are found again before the
    // call runs once the slots changed.
    struct CallList {
        std::vector<Component*> slots;
        std::vector<uint64_t> orders;
        struct Stretch {
            size_t begin, end;
            detail::RunCalls run;
        };
        std::vector<Stretch> stretches;
        bool stretchesStale = false;
    };

    Scene* sceneByHandle(int handle);
    void runPendingStarts();
    template <unsigned Call> void dispatch();
    void followInserts(size_t& index, size_t& end);
    template <unsigned Call> void dispatchAfterChange(CallList& list, size_t next, size_t end);
    template <unsigned Hook, class Call> void runHook(Call call);
    CallList& callList(unsigned call);
    void syncCallLists(Component& c);
    void listChanging(CallList& list);
    void insertCall(CallList& list, Component& c);
    void removeCall(CallList& list, Component& c);
    void findStretches(CallList& list, unsigned call);
    void compactCallLists();
    void cancelScheduledDestruction(Object& o);
    void resumeRoutines(bool endOfFrame);
    void resumeRoutine(size_t index);
    void sweepFinishedRoutines();
    void runInvokes();
    void processDestruction();
    void destroyNow(GameObject& object);
    void destroyComponentNow(Component& c);
    void collectSubtree(GameObject& root, std::vector<GameObject*>& out);
    void deliverActivation(GameObject& object, bool active);
    void compactLists();
    void createSubsystems();
    GameObject* cloneInactive(const GameObject& original);
    void registerComponent(Component& c);

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Scene> scenes_;
    Scene kept_;
    Scene templates_;
    int keptScene_ = -1;
    int templateScene_ = -2;
    int nextSceneHandle_ = 1;
    int newObjectScene_ = 0;

    std::vector<Component*> components_;  // every live component, in creation order
    uint64_t nextComponentOrder_ = 1;
    // The components that run each call this frame: started, enabled, not destroyed, and of a
    // type that overrides the call; in creation order, so the loop reads no component state.
    CallList updateList_, fixedList_, lateList_;
    bool callListHoles_ = false;
    CallList* dispatching_ = nullptr;  // the list being run
    // The loop keeps its place to itself; a call that changes the list being run lowers the
    // limit of the stretch under way to stop it, and notes where slots went in, for the loop to
    // move its place over them once the call is back.
    size_t dispatchLimit_ = 0;
    std::vector<size_t> dispatchInserts_;
    bool dispatchListChanged_ = false;
    std::vector<Component*> pendingStart_, startBatch_;
    bool listsDirty_ = false;

    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    std::vector<std::unique_ptr<RoutineEntry>> spareRoutines_;  // finished entries, for reuse
    uint64_t nextRoutineId_ = 1;
    std::vector<InvokeEntry> invokes_;
    std::vector<ObjectId> pendingDestroy_, destroyBatch_, dueDestroy_;
    DestroySchedule delayedDestroy_;
    void (*sceneLoadHook_)() = nullptr;
    std::vector<std::unique_ptr<Subsystem>> subsystems_;
    // Per frame hook, the subsystems that use it, in order (see Subsystem).
    std::vector<Subsystem*> hookUsers_[Subsystem::kHooks];
    uint64_t subsystemSet_ = 0;  // which set of subsystems is live; 0 while it is being changed
    uint64_t subsystemSets_ = 0;
    double fixedAccumulator_ = 0;
    uint64_t scenesLoaded_ = 0;
};

// Shorthands for behaviours.
inline GameObject* instantiate(const GameObject& original, Transform* parent = nullptr) {
    return Engine::instance().instantiate(original, parent);
}
inline GameObject* instantiate(const GameObject& original, const Vector3& p, const Quaternion& q,
                               Transform* parent = nullptr) {
    return Engine::instance().instantiate(original, p, q, parent);
}
inline void destroy(Object* object, float delay = 0.0f) { Engine::instance().destroy(object, delay); }
inline void dontDestroyOnLoad(GameObject& object) { Engine::instance().dontDestroyOnLoad(object); }

template <class T> T* subsystem() { return Engine::instance().findSubsystem<T>(); }

}  // namespace rt
