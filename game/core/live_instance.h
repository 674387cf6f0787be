#pragma once
// The single live instance of a manager that lasts the whole run (application, music, levels,
// ads ...), held in a class-level field of the manager:
//
//     static inline LiveInstance<MusicManager> musicManager;
//     void MusicManager::awake() { if (!musicManager.claim(*this)) return; ... }
//     void MusicManager::onDestroy() { musicManager.release(*this); }
//
// Every scene may place the manager, so whichever scene starts the run has one. The first copy
// claims the field and its scene object is kept across scene loads; a copy placed in a later
// scene finds the field taken and destroys its own scene object. That object goes whole, so a
// scene keeps such a manager on an object of its own, apart from what belongs to the level.

#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/object.h"

template <class T> class LiveInstance {
public:
    T* get() const { return live_.get(); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    bool holds(const T& self) const { return get() == &self; }

    // From the manager's awake. True when `self` is now the live instance, kept across loads;
    // false when another copy is live, and then `self`'s object is on its way out and the
    // manager's awake should do nothing more.
    bool claim(T& self) {
        T* live = get();
        if (live && live != &self) {
            rt::destroy(&self.gameObject());
            return false;
        }
        live_ = &self;
        rt::dontDestroyOnLoad(self.gameObject());
        return true;
    }

    // From the manager's onDestroy: a later copy going leaves the live one in place, and once the
    // live one is gone the next copy created takes over.
    void release(const T& self) {
        if (holds(self)) live_.reset();
    }

private:
    // Checked by generation, so it reads as none after the runtime is torn down under it.
    rt::Ref<T> live_;
};
