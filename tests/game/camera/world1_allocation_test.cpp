// A steady frame of world 1 allocates nothing outside the physics step: the player walking up and
// down the street while the soldiers hunt it (their perception and aim, navigation, animation
// with its clip events and root motion, the arms' IK, the camera). Counted through the program's
// own operator new once the first frames have grown every list and pool to its size. The physics
// step (contacts and their calls) keeps its own count, reported beside.

#include "game/player/player_behaviour.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/subsystem.h"
#include "runtime/input/input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {
bool counting = false;
long allocations = 0;
}  // namespace

// Every plain form is replaced, so that each allocation and its release meet the same allocator.
void* operator new(std::size_t n) {
    if (counting) ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// Kept out of line: inlined into a caller, the free() would meet a pointer from operator new,
// which GCC takes for a mismatched pair (-Wmismatched-new-delete) though both are ours.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Two gates around the physics subsystem's fixed step (order 100): allocations between them are
// the physics step's and go to their own count.
bool watching = false;
long physicsAllocations = 0;
long before = 0;

struct PhysicsStepOpens final : rt::Subsystem {
    void fixedStep(float) override {
        if (!watching) return;
        counting = false;
        before = allocations;
        counting = true;
    }
};
struct PhysicsStepCloses final : rt::Subsystem {
    void fixedStep(float) override {
        if (!watching) return;
        counting = false;
        physicsAllocations += allocations - before;
        allocations = before;
        counting = true;
    }
};
const rt::SubsystemRegistrar kOpens("allocation gate: physics opens", 99,
                                    []() -> std::unique_ptr<rt::Subsystem> { return std::make_unique<PhysicsStepOpens>(); });
const rt::SubsystemRegistrar kCloses("allocation gate: physics closes", 101,
                                     []() -> std::unique_ptr<rt::Subsystem> { return std::make_unique<PhysicsStepCloses>(); });

using rt::input::InputFeed;
using rt::input::Key;

// As the benchmark walks: forward for two seconds, back for two, the hit points topped up so
// that the soldiers keep hunting a living player. Only the frame itself is counted.
void walk(rt::app::HeadlessHost& host, int frame) {
    if (PlayerBehaviour* p = PlayerBehaviour::GetInstance()) p->hp = PlayerBehaviour::MaxHP;
    if (frame % 240 == 0) {
        InputFeed::keyUp(Key::S);
        InputFeed::keyDown(Key::W);
    } else if (frame % 240 == 120) {
        InputFeed::keyUp(Key::W);
        InputFeed::keyDown(Key::S);
    }
    counting = watching;
    host.frame();
    counting = false;
}

TEST(World1Allocations, NoneOnASteadyFrameOutsidePhysics) {
    rt::app::HeadlessHost host;
    rt::SceneManager::loadScene(1);
    rt::SceneManager::flushPendingLoad();
    host.frames(60);
    int frame = 0;
    for (; frame < 480; ++frame) walk(host, frame);

    allocations = physicsAllocations = 0;
    watching = true;
    for (; frame < 960; ++frame) walk(host, frame);
    watching = false;
    InputFeed::releaseAll();
    EXPECT_EQ(allocations, 0);
    // Not held to a number here: the physics step pools its contacts on its own terms.
    RecordProperty("physicsStepAllocations", std::to_string(physicsAllocations));
    std::printf("allocations in the physics step over 480 frames: %ld\n", physicsAllocations);
    ASSERT_NE(PlayerBehaviour::GetInstance(), nullptr);
    EXPECT_TRUE(PlayerBehaviour::GetInstance()->Isalive) << "the frames counted were frames of play";
}

}  // namespace
