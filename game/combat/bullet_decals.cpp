/*
 * Registers the surface entries and the fallback lifetime that AbstractBullet::InstantiateDecals
 * reads when a bullet hits something.
 */
#include "game/combat/bullet_decals.h"

RT_RECORD(DecalProperty) {
    r.field("name", &DecalProperty::name)
        .field("surfacePhysicMaterial", &DecalProperty::surfacePhysicMaterial)
        .field("decalPrefabs", &DecalProperty::decalPrefabs);
}

RT_COMPONENT(BulletDecals) {
    t.field("destroyTime", &BulletDecals::destroyTime).field("decalProperties", &BulletDecals::decalProperties);
}
