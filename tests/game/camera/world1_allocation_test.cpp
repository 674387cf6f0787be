// A steady frame of world 1 allocates nothing: the player walking up and down the street while
// the soldiers hunt it (input, their perception and aim, navigation, animation with its clip
// events and root motion, the arms' IK, the camera, physics with its contacts and their calls,
// sound). Counted through the program's own operator new once the first frames have grown every
// list and pool to its size.

#include "game/player/player_behaviour.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/scene_manager.h"
#include "runtime/input/input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
bool counting = false;
bool watching = false;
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

TEST(World1Allocations, NoneOnASteadyFrame) {
    rt::app::HeadlessHost host;
    rt::SceneManager::loadScene(1);
    rt::SceneManager::flushPendingLoad();
    host.frames(60);
    int frame = 0;
    for (; frame < 480; ++frame) walk(host, frame);

    allocations = 0;
    watching = true;
    for (; frame < 960; ++frame) walk(host, frame);
    watching = false;
    InputFeed::releaseAll();
    EXPECT_EQ(allocations, 0);
    ASSERT_NE(PlayerBehaviour::GetInstance(), nullptr);
    EXPECT_TRUE(PlayerBehaviour::GetInstance()->Isalive) << "the frames counted were frames of play";
}

}  // namespace
