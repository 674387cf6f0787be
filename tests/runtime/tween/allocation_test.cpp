// Frames allocate nothing in the tween manager: neither with nothing to play nor while tweens
// and sequences are under way. Counted through the program's own operator new.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/tween/tween.h"
#include "tests/support/counting_new.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
