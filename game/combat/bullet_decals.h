#pragma once
// The decal table bullets share: which templates to leave on a surface, chosen by the name of the
// surface's physical material.
//
// The table is authored as a template file holding one object with this component (for example
// content/decals/bullet_decals.json) and referenced from bullet templates as
// {"template": "decals/bullet_decals.json", "component": "BulletDecals"}. The loader checks it
// like any template, loads it once, and every bullet clone keeps pointing at the same table; as a
// template it never runs.

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/object.h"

#include <string>
#include <vector>

struct DecalProperty {
    std::string name;  // a label for the author only
    // Matches every material whose name contains this one, so instanced copies still match.
    std::string surfacePhysicMaterial;
    std::vector<rt::Ref<rt::GameObject>> decalPrefabs;
};

class BulletDecals : public rt::Component {
public:
    float destroyTime = 7.5f;  // lifetime of a decal without a particle effect
    std::vector<DecalProperty> decalProperties;
};
