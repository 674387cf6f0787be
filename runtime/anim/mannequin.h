#pragma once
// The standard bones of a mannequin: named child transforms the animator finds by name, and a
// builder for the bare hierarchy (the visible primitives are hung on it elsewhere).

#include "runtime/core/game_object.h"

#include <string_view>

namespace rt::anim {

enum class Bone {
    Hips,
    Spine,
    Chest,
    Neck,
    Head,
    LeftUpperArm,
    LeftLowerArm,
    LeftHand,
    RightUpperArm,
    RightLowerArm,
    RightHand,
    LeftUpperLeg,
    LeftLowerLeg,
    LeftFoot,
    RightUpperLeg,
    RightLowerLeg,
    RightFoot,
    Count
};

// The bone's object name, e.g. "LeftUpperArm".
std::string_view boneName(Bone bone);
// Bone::Count when the name is not a standard bone.
Bone boneFromName(std::string_view name);

// Mannequin proportions, metres. The arms hang straight down and the bones' axes match the
// object's at rest, so authored key rotations read as "pitch forward", "roll out" and so on.
struct MannequinShape {
    float hipsHeight = 0.95f;
    float spineLength = 0.2f;
    float chestLength = 0.25f;
    float neckLength = 0.1f;
    float shoulderWidth = 0.2f;  // from the chest's centre line to each upper arm
    float upperArmLength = 0.28f;
    float lowerArmLength = 0.26f;
    float hipWidth = 0.1f;
    float upperLegLength = 0.45f;
    float lowerLegLength = 0.42f;
};

// Adds the standard bones below `root` (Hips first) and returns the Hips transform.
Transform& buildMannequin(GameObject& root, const MannequinShape& shape = {});

}  // namespace rt::anim
