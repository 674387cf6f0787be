// A steady physics step allocates nothing: bodies resting on the ground and in a trigger, whose
// contact and trigger calls reach listeners every step. Counted through the program's own
// operator new and through Bullet's allocation hooks.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/physics/components.h"
#include "runtime/physics/physics_system.h"
#include "tests/support/counting_new.h"

#include <LinearMath/btAlignedAllocator.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace rt::physics;

// Takes memory with malloc and not with operator new, so one Bullet allocation adds one to the
// shared count, not two.
void* countedBulletAlloc(size_t n) {
    if (counting) ++allocations;
    return std::malloc(n);
}
void bulletFree(void* p) { std::free(p); }

struct Listener : rt::Component, ContactListener {
    int stays = 0, triggerStays = 0;
    void onCollisionStay(const Collision&) override { ++stays; }
    void onTriggerStay(Collider&) override { ++triggerStays; }
};

rt::GameObject* box(const char* name, rt::Vector3 at, rt::Vector3 size) {
    auto* g = rt::GameObject::create(name);
    g->transform().setPosition(at);
    g->addComponent<BoxCollider>()->size = size;
    return g;
}

TEST(PhysicsAllocations, NoneOnASteadyStepWithContactsAndTriggers) {
    // The hooks go in before the host exists and come out after its scope has closed, so blocks
    // from countedBulletAlloc go back through bulletFree. Null arguments restore Bullet's own
    // functions.
    btAlignedAllocSetCustom(countedBulletAlloc, bulletFree);
    {
        rt::app::HeadlessHost host{0.02f};
        box("Ground", {0, -0.5f, 0}, {20, 1, 20});
        auto* crate = box("Crate", {0, 0.5f, 0}, {1, 1, 1});
        crate->addComponent<Rigidbody>();
        auto* listener = crate->addComponent<Listener>();
        box("Zone", {0, 0.5f, 0}, {3, 3, 3})->getComponent<BoxCollider>()->isTrigger = true;
        // At x 4.5 to 5.5 this box clears both the crate and the zone, which ends at x = 1.5, so
        // moving it leaves their contacts alone.
        auto* carried = box("Carried", {5, 0.5f, 0}, {1, 1, 1});
        carried->addComponent<Rigidbody>()->isKinematic = true;
        host.frames(20);  // settled, storage grown
        PhysicsSystem* physics = PhysicsSystem::current();
        ASSERT_NE(physics, nullptr);

        allocations = 0;
        // Counting covers the loop alone: it is off again before the expectations, which may
        // allocate themselves.
        counting = true;
        for (int i = 0; i < 50; ++i) {
            // The height runs from 0.50 to 0.59 and starts over, so from the second pass on each
            // step finds a changed transform to carry into physics.
            carried->transform().setPosition({5, 0.5f + 0.01f * float(i % 10), 0});
            physics->fixedStep(kFixedStep);
        }
        counting = false;
        EXPECT_EQ(allocations, 0);
        EXPECT_GE(listener->stays, 50) << "the crate rests on the ground every step";
        EXPECT_GE(listener->triggerStays, 50) << "and lies in the zone";
    }
    btAlignedAllocSetCustom(nullptr, nullptr);
}

}  // namespace
