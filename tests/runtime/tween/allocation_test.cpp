// Frames allocate nothing in the tween manager: neither with nothing to play nor while tweens
// and sequences are under way. Counted through the program's own operator new.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/tween/tween.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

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

namespace tw = rt::tween;

long allocationsIn(rt::app::HeadlessHost& host, int frames) {
    allocations = 0;
    counting = true;
    host.frames(frames);
    counting = false;
    return allocations;
}

TEST(TweenAllocations, NoneOnIdleOrBusyFrames) {
    rt::app::HeadlessHost host{1.0f / 60.0f};
    host.frames(2);
    EXPECT_EQ(allocationsIn(host, 10), 0) << "idle frames";

    allocations = 0;
    counting = true;
    for (int i = 0; i < 50; ++i) {
        auto& t = rt::GameObject::create("Box")->transform();
        tw::move(t, {float(i), 1, 0}, 5.0f);
        tw::sequence().append(tw::scale(t, 2.0f, 1.0f)).appendInterval(1.0f).appendCallback([] {}).append(
            tw::rotate(t, rt::Vector3(0, 90, 0), 1.0f));
    }
    counting = false;
    ASSERT_GT(allocations, 0) << "the counter sees allocations";
    host.frames(2);  // every tween has started
    EXPECT_EQ(allocationsIn(host, 150), 0) << "frames with tweens and sequences under way";
    EXPECT_EQ(tw::activeCount(), 50 * 4) << "all still under way";
}

}  // namespace
