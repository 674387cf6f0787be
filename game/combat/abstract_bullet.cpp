/*
 * Flies a bullet along a path fixed at creation and ends it at the first obstacle. awake() records
 * time, place and direction; update() derives the next position from them and tests the segment
 * from the current one. On a hit it leaves decals turned to the surface, calls the derived class's
 * handler and destroys the bullet.
 */
#include "game/combat/abstract_bullet.h"

#include "runtime/core/engine.h"
#include "runtime/core/time.h"
#include "runtime/render/particles.h"

#include <cmath>

struct AbstractBulletFields {
    static void describe(rt::ComponentBuilder<AbstractBullet>& t) {
        using B = AbstractBullet;
        t.field("speed", &B::speed)
            .field("damage", &B::damage)
            .field("lifeTime", &B::lifeTime)
            .field("hitLayers", &B::hitLayers)
            .field("decals", &B::decals)
            .stateField("_startShootTime", &B::_startShootTime)
            .stateField("_startPosition", &B::_startPosition)
            .stateField("_startDirection", &B::_startDirection)
            .method("GetNextPosition", &B::GetNextPosition);
    }
};

RT_COMPONENT(AbstractBullet) { AbstractBulletFields::describe(t); }

// The quaternion (1 + cos, axis times sin) has half the wanted angle once normalised, so no
// trigonometry is needed. For normal +X it is (1, 0, 0, -1) before normalising, a turn of -90
// degrees about z.
rt::Quaternion UpToNormal(const rt::Vector3& normal) {
    const float len = glm::length(normal);
    // Written as a negation so that a NaN length also ends here.
    if (!(len > 0)) return rt::math::identity();
    const rt::Vector3 n = normal / len;
    const float d = glm::dot(rt::math::kUp, n);
    // Near the opposite direction both parts shrink towards zero and define no axis, so a half
    // turn is given outright.
    if (d < -0.99999f) return glm::angleAxis(glm::pi<float>(), rt::math::kRight);  // upside down
    const rt::Vector3 axis = glm::cross(rt::math::kUp, n);
    return glm::normalize(rt::Quaternion(1 + d, axis.x, axis.y, axis.z));
}

void AbstractBullet::awake() {
    _startShootTime = rt::Time::time();
    _startPosition = transform().position();
    _startDirection = glm::normalize(transform().forward());
    rt::destroy(&gameObject(), lifeTime);
}

rt::Vector3 AbstractBullet::GetNextPosition() const {
    const float elapsed = float(rt::Time::time() - _startShootTime);
    return _startPosition + _startDirection * (speed * elapsed);
}

void AbstractBullet::update() {
    if (_hasHit) return;
    rt::Transform& t = transform();
    const rt::Vector3 from = t.position();
    const rt::Vector3 next = GetNextPosition();
    if (next == from) return;  // paused, or no game time since the last frame
    rt::physics::HitInfo hit;
    // Testing the whole segment keeps fast bullets from skipping thin walls: at speed 100 and 60
    // fps a step is about 1.67 metres.
    if (!rt::physics::Physics::linecast(from, next, &hit, hitLayers)) {
        t.setPosition(next);
        return;
    }
    // The bullet is not moved to the impact, so handlers have to take the place from hit.point and
    // not from the transform.
    _hasHit = true;
    InstantiateDecals(hit);
    OnBulletCollision(hit);
    rt::destroy(&gameObject());
}

void AbstractBullet::InstantiateDecals(const rt::physics::HitInfo& hit) const {
    const BulletDecals* table = decals.get();
    if (!table || !hit.collider) return;
    const rt::Quaternion rotation = UpToNormal(hit.normal);
    // There is no stop at the first match: every entry whose text occurs in the material's name
    // adds its decals.
    for (const DecalProperty& entry : table->decalProperties) {
        // An entry without a material matches nothing (not every surface).
        if (entry.surfacePhysicMaterial.empty() || hit.material.find(entry.surfacePhysicMaterial) == std::string::npos)
            continue;
        for (const rt::Ref<rt::GameObject>& prefab : entry.decalPrefabs) {
            const rt::GameObject* original = prefab.get();
            if (!original) continue;
            // Parented to the struck object, so the mark moves along with it.
            rt::GameObject* decal = rt::instantiate(*original, hit.point, rotation, hit.transform);
            const auto* effect = decal->getComponent<rt::render::ParticleSystem>();
            rt::destroy(decal, effect ? effect->duration : table->destroyTime);
        }
    }
}
