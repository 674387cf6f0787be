// A steady frame allocates nothing in the engine: per-frame calls, routines (a new one every
// frame too), delayed calls by name, components turned off and on, destruction scheduled ahead.
// Counted through the program's own operator new.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "tests/support/counting_new.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Busy : rt::Component {
    int shots = 0, ticks = 0, beats = 0;
    Busy* partner = nullptr;

    void start() override {
        startRoutine(everyFrame());
        startRoutine(everyTenthOfASecond());
        // Longer than a short string's inline room, as method names often are.
        invokeRepeating("HeartbeatOfTheBusyComponent", 0.05f, 0.05f);
        rt::destroy(this, 1000.0f);
    }
    void update() override {
        // A short routine per frame, like a shot while the trigger is held.
        startRoutine(oneShot());
        invoke("CountTheTicksOfThisComponent", 0.0f);
        if (partner) partner->setEnabled(!partner->enabled());
        rt::destroy(&gameObject(), 500.0f);
    }
    rt::Routine everyFrame() {
        for (;;) co_await rt::nextFrame();
    }
    rt::Routine everyTenthOfASecond() {
        for (;;) co_await rt::waitSeconds(0.1);
    }
    rt::Routine oneShot() {
        co_await rt::nextFrame();
        ++shots;
    }
    void HeartbeatOfTheBusyComponent() { ++beats; }
    void CountTheTicksOfThisComponent() { ++ticks; }
};

RT_COMPONENT(Busy) {
    t.method("HeartbeatOfTheBusyComponent", &Busy::HeartbeatOfTheBusyComponent)
        .method("CountTheTicksOfThisComponent", &Busy::CountTheTicksOfThisComponent);
}

TEST(EngineAllocations, NoneOnASteadyFrame) {
    rt::app::HeadlessHost host{1.0f / 60.0f};
    std::vector<Busy*> busy;
    for (int i = 0; i < 20; ++i) busy.push_back(rt::GameObject::create("Busy")->addComponent<Busy>());
    for (int i = 0; i + 1 < 20; i += 2) busy[i]->partner = busy[i + 1];
    host.frames(30);  // lists and pools grow to their size

    allocations = 0;
    counting = true;
    host.frames(120);
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(busy[0]->shots, 100) << "the routines ran";
    EXPECT_GT(busy[0]->ticks, 100) << "the delayed calls ran";
    EXPECT_GT(busy[0]->beats, 20) << "the repeating call ran";
    EXPECT_EQ(rt::Engine::instance().scheduledDestructionCount(), 40u) << "one entry an object";
}

}  // namespace
