// Finding components, references and subsystems by type: the same answers as a dynamic_cast over
// them, for exact types, bases, final types (alone and several in one walk) and interfaces beside
// Component, asked again and in another order after the first answers were learnt.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Listener {  // an interface some components have
    virtual ~Listener() = default;
    virtual int heard() const = 0;
};
struct Base : rt::Component {};
struct Derived : Base, Listener {
    int heard() const override { return 1; }
};
struct Leaf final : Derived {};
struct Other : rt::Component {};
// The interface after Component: the cast moves the pointer.
struct Loud final : rt::Component, Listener {
    int heard() const override { return 2; }
};

template <class T> std::vector<T*> byCast(const rt::GameObject& g) {
    std::vector<T*> out;
    for (const auto& c : g.components())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T> void expectLikeDynamicCast(const rt::GameObject& g, const char* query) {
    const std::vector<T*> expected = byCast<T>(g);
    EXPECT_EQ(g.getComponents<T>(), expected) << g.name << " asked for " << query;
    EXPECT_EQ(g.getComponent<T>(), expected.empty() ? nullptr : expected.front()) << g.name << " asked for " << query;
    for (const auto& c : g.components()) {
        EXPECT_EQ(rt::Ref<rt::Object>(c->id()).get(), c.get());
        EXPECT_EQ(rt::objectAs<T>(c.get()), dynamic_cast<T*>(c.get())) << g.name << " asked for " << query;
        EXPECT_EQ(rt::componentAs<T>(c.get()), dynamic_cast<T*>(c.get())) << g.name << " asked for " << query;
    }
}

TEST(TypeLookup, ComponentsAndReferencesAnswerAsDynamicCastDoes) {
    rt::app::HeadlessHost host;
    auto* mixed = rt::GameObject::create("Mixed");
    mixed->addComponent<Base>();
    mixed->addComponent<Other>();
    mixed->addComponent<Derived>();
    auto* leaves = rt::GameObject::create("Leaves");
    leaves->addComponent<Leaf>();
    leaves->addComponent<Loud>();
    leaves->addComponent<Leaf>();
    auto* plain = rt::GameObject::create("Plain");
    plain->addComponent<Other>();
    const rt::GameObject* objects[] = {mixed, leaves, plain};

    for (int round = 0; round < 2; ++round) {
        // The second round asks in the other order, so each answer comes from the table.
        for (size_t n = 0; n < 3; ++n) {
            const rt::GameObject& g = *objects[round == 0 ? n : 2 - n];
            expectLikeDynamicCast<Derived>(g, "Derived");
            expectLikeDynamicCast<Listener>(g, "Listener");
            expectLikeDynamicCast<Base>(g, "Base");
            expectLikeDynamicCast<Leaf>(g, "Leaf");
            expectLikeDynamicCast<Loud>(g, "Loud");
            expectLikeDynamicCast<Other>(g, "Other");
            expectLikeDynamicCast<rt::Component>(g, "Component");
            // Several final types in one walk: the first of each, as getComponent finds it.
            Leaf* leaf;
            Loud* loud;
            g.findComponents(leaf, loud);
            EXPECT_EQ(leaf, g.getComponent<Leaf>()) << g.name;
            EXPECT_EQ(loud, g.getComponent<Loud>()) << g.name;
        }
    }
    EXPECT_EQ(leaves->getComponent<Listener>()->heard(), 1);
    EXPECT_EQ(leaves->getComponents<Listener>()[1]->heard(), 2) << "the cast across the interface moved the pointer";

    // References to the scene object and its transform, read as each kind of object.
    EXPECT_EQ(rt::Ref<rt::GameObject>(mixed->id()).get(), mixed);
    EXPECT_EQ(rt::Ref<rt::GameObject>(mixed->transform().id()).get(), nullptr);
    EXPECT_EQ(rt::Ref<rt::Transform>(mixed->transform().id()).get(), &mixed->transform());
    EXPECT_EQ(rt::Ref<rt::Transform>(mixed->id()).get(), nullptr);
    EXPECT_EQ(rt::Ref<Base>(mixed->id()).get(), nullptr);
    EXPECT_EQ(rt::Ref<rt::GameObject>(mixed->getComponent<Base>()->id()).get(), nullptr);
}

// ---- subsystems

std::vector<std::string> heard;
bool listening = false;

// Hears every frame hook. Each probe is made at a new address, so that a lookup kept from an
// earlier set of subsystems would show instead of finding the new probe where the old one was.
struct Probe final : rt::Subsystem {
    static inline int made = 0;
    int serial = ++made;
    void note(const char* hook) {
        if (listening) heard.push_back(hook);
    }
    void pollInput() override { note("pollInput"); }
    void fixedStep(float) override { note("fixedStep"); }
    void update(float) override { note("update"); }
    void animate(float) override { note("animate"); }
    void inverseKinematics() override { note("inverseKinematics"); }
    void render() override { note("render"); }
    void endOfFrame() override { note("endOfFrame"); }
};
std::vector<std::unique_ptr<char[]>> spacers;
const rt::SubsystemRegistrar kProbe("probe", 10000, []() -> std::unique_ptr<rt::Subsystem> {
    spacers.push_back(std::make_unique<char[]>(sizeof(Probe)));
    return std::make_unique<Probe>();
});

// Uses one hook only; the others are the base's.
struct QuietProbe final : rt::Subsystem {
    int renders = 0;
    void render() override { ++renders; }
};
const rt::SubsystemRegistrar kQuietProbe("quiet probe", 10001, []() -> std::unique_ptr<rt::Subsystem> {
    return std::make_unique<QuietProbe>();
});

TEST(TypeLookup, SubsystemsAreFoundInTheLiveSetAndHearTheirHooksEveryFrame) {
    for (int run = 0; run < 3; ++run) {
        rt::app::HeadlessHost host{0.02f};  // one fixed step a frame
        Probe* probe = rt::subsystem<Probe>();
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->serial, Probe::made) << "the probe of the live set, in run " << run;
        heard.clear();
        listening = true;
        host.frames(3);
        listening = false;
        const std::vector<std::string> frame = {"pollInput", "fixedStep", "update",    "animate",
                                                "inverseKinematics", "render", "endOfFrame"};
        std::vector<std::string> expected;
        for (int f = 0; f < 3; ++f) expected.insert(expected.end(), frame.begin(), frame.end());
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(rt::subsystem<QuietProbe>()->renders, 3);
    }
}

}  // namespace
