#pragma once
// Shared set-up for the animation tests: controllers written inline, a mannequin with an
// Animator, and a little arithmetic on poses.

#include "runtime/anim/animator.h"
#include "runtime/anim/controller.h"
#include "runtime/anim/mannequin.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace animtest {

inline std::unique_ptr<rt::anim::AnimatorController> parse(const std::string& json) {
    std::string error;
    auto c = rt::anim::parseController(json, "test.json", error);
    EXPECT_TRUE(c) << error;
    return c;
}

struct Rig {
    rt::GameObject* root = nullptr;
    rt::anim::Animator* animator = nullptr;
    rt::Transform* bone(rt::anim::Bone b) const { return animator->GetBoneTransform(b); }
};

// A mannequin at the origin facing +Z, animated by `controller`.
inline Rig makeRig(rt::anim::AnimatorController* controller, const char* name = "Mannequin") {
    Rig r;
    r.root = rt::GameObject::create(name);
    rt::anim::buildMannequin(*r.root);
    r.animator = r.root->addComponent<rt::anim::Animator>();
    r.animator->setController(controller);
    return r;
}

inline float angleBetween(const rt::Quaternion& a, const rt::Quaternion& b) { return rt::math::angle(a, b); }

// The local rotation a key of Euler angles `x, y, z` stands for.
inline rt::Quaternion euler(float x, float y, float z) { return rt::math::euler(x, y, z); }

}  // namespace animtest
