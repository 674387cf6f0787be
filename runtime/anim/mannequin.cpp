/*
 * Builds the bone hierarchy from a shape's lengths and maps bones to object names and back. One
 * name table serves both directions, so a built object's name leads back to its bone. Parents are
 * made before their children, each placed by an offset in its parent's space.
 */
#include "runtime/anim/mannequin.h"

#include <array>

namespace rt::anim {

namespace {
// Indexed by the value of `Bone`, so the order must match the enum exactly. A missing entry would
// still compile and leave an empty name at the end.
constexpr std::array<std::string_view, size_t(Bone::Count)> kNames = {
    "Hips",         "Spine",        "Chest",         "Neck",          "Head",      "LeftUpperArm",
    "LeftLowerArm", "LeftHand",     "RightUpperArm", "RightLowerArm", "RightHand", "LeftUpperLeg",
    "LeftLowerLeg", "LeftFoot",     "RightUpperLeg", "RightLowerLeg", "RightFoot"};

// The layer is copied from the parent at creation, so the root's layer passes down the whole tree;
// changing the root's layer before building is enough, afterwards this code does not follow.
Transform& addBone(Transform& parent, Bone bone, const Vector3& localPosition) {
    GameObject* g = GameObject::create(std::string(boneName(bone)));
    g->layer = parent.gameObject().layer;
    g->transform().setParent(&parent, false);
    g->transform().setLocalPosition(localPosition);
    return g->transform();
}
}  // namespace

std::string_view boneName(Bone bone) { return bone < Bone::Count ? kNames[size_t(bone)] : std::string_view{}; }

// Exact, case-sensitive match by a linear search through the table.
Bone boneFromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return Bone(i);
    return Bone::Count;
}

// With the default shape the heights above the root are: hips 0.95, spine 1.0, chest 1.2, neck
// 1.45, head 1.55.
Transform& buildMannequin(GameObject& root, const MannequinShape& s) {
    Transform& hips = addBone(root.transform(), Bone::Hips, {0, s.hipsHeight, 0});
    Transform& spine = addBone(hips, Bone::Spine, {0, 0.05f, 0});
    Transform& chest = addBone(spine, Bone::Chest, {0, s.spineLength, 0});
    Transform& neck = addBone(chest, Bone::Neck, {0, s.chestLength, 0});
    addBone(neck, Bone::Head, {0, s.neckLength, 0});

    // Left is -X in our frame.
    Transform& lu = addBone(chest, Bone::LeftUpperArm, {-s.shoulderWidth, s.chestLength - 0.03f, 0});
    // Arms hang along -Y: by default the upper arm starts at 1.42, the elbow is at 1.14 and the
    // hand at 0.88.
    Transform& ll = addBone(lu, Bone::LeftLowerArm, {0, -s.upperArmLength, 0});
    addBone(ll, Bone::LeftHand, {0, -s.lowerArmLength, 0});
    Transform& ru = addBone(chest, Bone::RightUpperArm, {s.shoulderWidth, s.chestLength - 0.03f, 0});
    Transform& rl = addBone(ru, Bone::RightLowerArm, {0, -s.upperArmLength, 0});
    addBone(rl, Bone::RightHand, {0, -s.lowerArmLength, 0});

    // Legs hang from the hips, not the spine, so bending the torso leaves them alone; by default
    // the joints are at 0.90, 0.45 and 0.03.
    Transform& lul = addBone(hips, Bone::LeftUpperLeg, {-s.hipWidth, -0.05f, 0});
    Transform& lll = addBone(lul, Bone::LeftLowerLeg, {0, -s.upperLegLength, 0});
    addBone(lll, Bone::LeftFoot, {0, -s.lowerLegLength, 0});
    Transform& rul = addBone(hips, Bone::RightUpperLeg, {s.hipWidth, -0.05f, 0});
    Transform& rll = addBone(rul, Bone::RightLowerLeg, {0, -s.upperLegLength, 0});
    addBone(rll, Bone::RightFoot, {0, -s.lowerLegLength, 0});
    return hips;
}

}  // namespace rt::anim
