// The order in which behaviours hear about their lives, frame by frame.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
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

// Per-frame calls go in creation order, whatever was turned off and on before or during the
// loop: a component turned back on ahead of the loop's place runs this frame, one behind it the
// next, and one created during the loop waits for its start.
TEST_F(Lifecycle, TurningComponentsOffAndOnKeepsCreationOrder) {
    struct Switcher : Recorder {
        std::function<void()> onUpdate;
        void update() override {
            Recorder::update();
            if (onUpdate) onUpdate();
        }
    };
    auto make = [](const char* tag) {
        auto* s = rt::GameObject::create(tag)->addComponent<Switcher>();
        s->tag = tag;
        return s;
    };
    Switcher* a = make("a");
    Switcher* b = make("b");
    Switcher* c = make("c");
    Switcher* d = make("d");
    host.frame();
    c->setEnabled(false);
    d->gameObject().setActive(false);
    d->gameObject().setActive(true);  // back at its place, not at the end
    a->setEnabled(false);
    a->setEnabled(true);
    host.frame();
    journal.clear();
    a->onUpdate = [&] {
        c->setEnabled(true);   // ahead: runs this frame, after b
        b->setEnabled(false);  // ahead: skipped this frame
    };
    d->onUpdate = [&] {
        a->setEnabled(false);  // behind: already ran
        a->setEnabled(true);
        make("e");  // waits for its start
    };
    host.frame();
    Journal update;
    for (auto& j : journal)
        if (j.ends_with(".update")) update.push_back(j);
    EXPECT_EQ(update, (Journal{"a.update", "c.update", "d.update"}));
    journal.clear();
    a->onUpdate = nullptr;
    d->onUpdate = nullptr;
    b->setEnabled(true);
    host.frame();
    update.clear();
    for (auto& j : journal)
        if (j.ends_with(".update")) update.push_back(j);
    EXPECT_EQ(update, (Journal{"a.update", "b.update", "c.update", "d.update", "e.update"}));
}

// Delayed destructions come in time order; those due in one frame go in the order they were
// asked for; an object that dies first takes its entry with it.
TEST_F(Lifecycle, DelayedDestructionsComeInTimeOrderAndLeaveWithTheirObject) {
    struct Case {
        const char* tag;
        float delay;
    };
    const Case cases[] = {{"late", 0.09f}, {"first", 0.03f}, {"tie1", 0.05f}, {"tie2", 0.05f}, {"gone", 0.05f}};
    rt::GameObject* gone = nullptr;
    for (const Case& c : cases) {
        auto* g = rt::GameObject::create(c.tag);
        g->addComponent<Recorder>()->tag = c.tag;
        rt::destroy(g, c.delay);
        rt::destroy(g, c.delay + 1.0f);  // a later request changes nothing
        if (std::string(c.tag) == "gone") gone = g;
    }
    auto& engine = rt::Engine::instance();
    EXPECT_EQ(engine.scheduledDestructionCount(), 5u);
    engine.destroyImmediate(gone);
    EXPECT_EQ(engine.scheduledDestructionCount(), 4u) << "the dead object's entry goes with it";
    journal.clear();
    std::vector<Journal> perFrame;
    for (int f = 0; f < 6; ++f) {
        host.frame();
        Journal d;
        for (auto& j : journal)
            if (j.ends_with(".onDestroy")) d.push_back(j);
        perFrame.push_back(d);
        journal.clear();
    }
    // Frames of 0.02 s: due at 0.03, 0.05 and 0.09 s.
    EXPECT_EQ(perFrame,
              (std::vector<Journal>{{}, {"first.onDestroy"}, {"tie1.onDestroy", "tie2.onDestroy"}, {}, {"late.onDestroy"}, {}}));
    EXPECT_EQ(engine.scheduledDestructionCount(), 0u);
}

// Going through a reference to an object that is gone is misuse: it asserts, through the hook a
// test sets or, by default, as an error in the log. Reading it as none stays quiet.
TEST_F(Lifecycle, DereferencingAGoneReferenceAsserts) {
    auto* r = rt::GameObject::create("A")->addComponent<Recorder>();
    rt::Ref<Recorder> ref(r);
    rt::destroy(&r->gameObject());
    host.frame();

    std::vector<std::string> heard;
    rt::AssertHook previous = rt::setAssertHook([&](const rt::AssertFailure& f) { heard.push_back(f.sentence); });
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_TRUE(heard.empty()) << "checking is not misuse";
    EXPECT_EQ(ref.operator->(), nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "A reference to an object that is gone was dereferenced; check it first."}));
    rt::setAssertHook(nullptr);
    {
        rt::LogCapture log;
        EXPECT_EQ(ref.operator->(), nullptr);
        EXPECT_EQ(log.count("Assertion failed: A reference to an object that is gone was dereferenced; check it first."), 1);
    }
    rt::setAssertHook(std::move(previous));
}

namespace {
// Two kinds of behaviour that say which kind's update ran, so that a component run by the other
// kind's loop shows in the journal.
template <int Kind> struct Stepper : Recorder {
    std::function<void()> onUpdate;
    void update() override {
        note(Kind == 1 ? "update1" : "update2");
        if (onUpdate) onUpdate();
    }
};

struct Jammer : rt::Component {
    bool withStdException = true;
    int tries = 0;
    void update() override {
        ++tries;
        if (withStdException) throw std::runtime_error("jammed");
        throw 7;
    }
};
RT_COMPONENT(Jammer) {}

template <class K> K* makeTagged(const char* tag) {
    auto* s = rt::GameObject::create(tag)->addComponent<K>();
    s->tag = tag;
    return s;
}

Journal updatesIn(const Journal& j) {
    Journal u;
    for (auto& e : j)
        if (e.find(".update") != std::string::npos) u.push_back(e);
    return u;
}
}  // namespace

// Components of one type made one after another run as one loop; the order stays the creation
// order across types, and a component turned back on inside another type's run, or one turned
// off ahead of the loop, is run (or skipped) in its place and by its own type.
TEST_F(Lifecycle, PerFrameCallsKeepCreationOrderAcrossRunsOfOneType) {
    auto* a1 = makeTagged<Stepper<1>>("a1");
    auto* b = makeTagged<Stepper<2>>("b");
    auto* a2 = makeTagged<Stepper<1>>("a2");
    auto* a3 = makeTagged<Stepper<1>>("a3");
    auto* c = makeTagged<Stepper<2>>("c");
    host.frame();
    EXPECT_EQ(updatesIn(journal), (Journal{"a1.update1", "b.update2", "a2.update1", "a3.update1", "c.update2"}));

    b->setEnabled(false);  // a hole between a1 and a2 until the end of the next frame
    a1->onUpdate = [&] { b->setEnabled(true); };   // back in its slot, ahead of the loop
    a2->onUpdate = [&] { a3->setEnabled(false); };  // ahead, in the same run: skipped
    c->onUpdate = [&] { a3->setEnabled(true); };    // behind: runs next frame
    journal.clear();
    host.frame();
    EXPECT_EQ(updatesIn(journal), (Journal{"a1.update1", "b.update2", "a2.update1", "c.update2"}));

    a1->onUpdate = a2->onUpdate = c->onUpdate = nullptr;
    journal.clear();
    host.frame();
    EXPECT_EQ(updatesIn(journal), (Journal{"a1.update1", "b.update2", "a2.update1", "a3.update1", "c.update2"}));
}

// A call that fails is logged with the component, the call and the object; the frame goes on with
// the next component, of the same type or not.
TEST_F(Lifecycle, AFailingUpdateIsLoggedAndTheFrameGoesOn) {
    auto* first = rt::GameObject::create("Gun")->addComponent<Jammer>();
    auto* second = rt::GameObject::create("Rifle")->addComponent<Jammer>();
    second->withStdException = false;
    rt::GameObject::create("After")->addComponent<Recorder>();
    rt::LogCapture log;
    host.frame();
    host.frame();
    EXPECT_EQ(first->tries, 2);
    EXPECT_EQ(second->tries, 2);
    EXPECT_EQ(log.count("jammed in Jammer.update: Gun"), 2);
    EXPECT_EQ(log.count("unknown failure in Jammer.update"), 2);
    EXPECT_EQ(updatesIn(journal), (Journal{"r.update", "r.update"}));
}
