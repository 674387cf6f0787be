// The order in which behaviours hear about their lives, frame by frame.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> journal;

struct Recorder : rt::Component {
    // A view of a literal: GCC 12 at -O3 takes a std::string member assigned from a literal for
    // an overlapping copy (-Wrestrict).
    std::string_view tag = "r";
    void note(std::string_view what) { journal.push_back(std::string(tag).append(".").append(what)); }
    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void fixedUpdate() override { note("fixedUpdate"); }
    void lateUpdate() override { note("lateUpdate"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
};

using Journal = std::vector<std::string>;

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { journal.clear(); }
    rt::app::HeadlessHost host{0.02f};  // one fixed step per frame
};

TEST_F(Lifecycle, FirstFrameRunsStartThenFixedUpdateLateUpdate) {
    auto* g = rt::GameObject::create("A");
    g->addComponent<Recorder>();
    EXPECT_EQ(journal, (Journal{"r.awake", "r.onEnable"}));
    journal.clear();
    host.frame();
    EXPECT_EQ(journal, (Journal{"r.start", "r.fixedUpdate", "r.update", "r.lateUpdate"}));
}

TEST_F(Lifecycle, ComponentOnInactiveObjectIsCreatedWhenObjectFirstBecomesActive) {
    auto* g = rt::GameObject::create("A");
    g->setActive(false);
    g->addComponent<Recorder>();
    host.frame();
    EXPECT_TRUE(journal.empty());
    g->setActive(true);
    EXPECT_EQ(journal, (Journal{"r.awake", "r.onEnable"}));
    g->setActive(false);
    g->setActive(true);
    EXPECT_EQ(journal, (Journal{"r.awake", "r.onEnable", "r.onDisable", "r.onEnable"}));
}

TEST_F(Lifecycle, ParentDeactivationReachesChildrenButNotInactiveOnes) {
    auto* parent = rt::GameObject::create("P");
    auto* child = rt::GameObject::create("C");
    auto* hidden = rt::GameObject::create("H");
    child->transform().setParent(&parent->transform());
    hidden->transform().setParent(&parent->transform());
    hidden->setActive(false);
    child->addComponent<Recorder>()->tag = "c";
    hidden->addComponent<Recorder>()->tag = "h";
    journal.clear();
    parent->setActive(false);
    parent->setActive(true);
    EXPECT_EQ(journal, (Journal{"c.onDisable", "c.onEnable"}));
    EXPECT_FALSE(hidden->activeInHierarchy());
}

TEST_F(Lifecycle, DisabledComponentGetsAwakeButNoUpdates) {
    auto* g = rt::GameObject::create("A");
    g->setActive(false);
    auto* r = g->addComponent<Recorder>();
    r->setEnabled(false);
    g->setActive(true);
    host.frame();
    EXPECT_EQ(journal, (Journal{"r.awake"}));
    r->setEnabled(true);
    host.frame();
    EXPECT_EQ(journal, (Journal{"r.awake", "r.onEnable", "r.start", "r.fixedUpdate", "r.update", "r.lateUpdate"}));
}

TEST_F(Lifecycle, DestructionIsDeferredToTheEndOfTheFrame) {
    struct Killer : rt::Component {
        rt::GameObject* victim = nullptr;
        void update() override {
            rt::destroy(victim);
            journal.push_back("destroy asked");
        }
    };
    auto* victim = rt::GameObject::create("V");
    victim->addComponent<Recorder>()->tag = "v";
    rt::Ref<rt::GameObject> ref(victim);
    auto* killer = rt::GameObject::create("K");
    killer->addComponent<Killer>()->victim = victim;
    journal.clear();
    host.frame();
    // The victim still gets its late update in the frame that asked for its end.
    EXPECT_EQ(journal, (Journal{"v.start", "v.fixedUpdate", "v.update", "destroy asked", "v.lateUpdate",
                                "v.onDisable", "v.onDestroy"}));
    EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, DelayedDestructionCountsGameTime) {
    auto* g = rt::GameObject::create("A");
    rt::Ref<rt::GameObject> ref(g);
    rt::destroy(g, 0.1f);
    host.frames(4);  // 0.08 s
    EXPECT_TRUE(ref);
    rt::Time::setTimeScale(0);
    host.frames(20);
    EXPECT_TRUE(ref) << "paused time must not run the delay down";
    rt::Time::setTimeScale(1);
    host.frame();
    EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, ReferencesToDestroyedComponentsReadAsNone) {
    auto* g = rt::GameObject::create("A");
    auto* r = g->addComponent<Recorder>();
    rt::Ref<Recorder> ref(r);
    rt::destroy(r);
    EXPECT_TRUE(ref) << "alive until the frame ends";
    host.frame();
    EXPECT_FALSE(ref);
    EXPECT_EQ(g->getComponent<Recorder>(), nullptr);
    // A new object may reuse the slot; the old reference must still read as none.
    auto* other = rt::GameObject::create("B")->addComponent<Recorder>();
    (void)other;
    EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, ReparentingKeepsOrResetsTheWorldPose) {
    auto* parent = rt::GameObject::create("P");
    parent->transform().setPosition({10, 0, 0});
    parent->transform().setEulerAngles({0, 90, 0});
    auto* a = rt::GameObject::create("A");
    a->transform().setPosition({0, 0, 5});
    auto* b = rt::GameObject::create("B");
    b->transform().setPosition({0, 0, 5});

    a->transform().setParent(&parent->transform(), true);
    b->transform().setParent(&parent->transform(), false);
    auto near = [](rt::Vector3 x, rt::Vector3 y) { return rt::math::distance(x, y) < 1e-4f; };
    EXPECT_TRUE(near(a->transform().position(), {0, 0, 5}));
    // Kept local (0,0,5) under a parent turned 90 degrees: forward becomes +X.
    EXPECT_TRUE(near(b->transform().position(), {15, 0, 0}));
    EXPECT_TRUE(near(parent->transform().forward(), {1, 0, 0}));
}

}  // namespace
