// The component registry: types by name, and descriptions of their fields and methods.

#include "runtime/app/headless_host.h"
#include "runtime/core/game_object.h"

#include <gtest/gtest.h>

namespace {

// Registers a component whose reference field points at a type that is registered further down,
// then uses the registry in two ways. One test reads a field's description and the target type's
// name from it. The other creates the component from its description and calls a method with boxed
// arguments.
struct LaterTarget;

// Registered before the type its reference points at.
struct EarlyHolder : rt::Component {
    rt::Ref<LaterTarget> partner;
    int Count = 3;
    int Twice(int x) const { return 2 * x; }
};
RT_COMPONENT(EarlyHolder) {
    t.field("partner", &EarlyHolder::partner).field("Count", &EarlyHolder::Count).method("Twice", &EarlyHolder::Twice);
}

struct LaterTarget : rt::Component {};
RT_COMPONENT(LaterTarget) {}

TEST(Registry, ReferenceNamesTheTypeEvenWhenItRegistersLater) {
    const rt::ComponentType* holder = rt::ComponentRegistry::find("EarlyHolder");
    ASSERT_NE(holder, nullptr);
    const rt::reflect::FieldDesc* f = holder->findField("partner");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type->refType(), "LaterTarget");
}

TEST(Registry, CreatesByNameAndCallsMethodsByName) {
    rt::app::HeadlessHost host;
    auto* g = rt::GameObject::create("G");
    rt::Component* c = g->addComponent(*rt::ComponentRegistry::find("EarlyHolder"));
    ASSERT_NE(dynamic_cast<EarlyHolder*>(c), nullptr);
    rt::reflect::Value result;
    rt::reflect::Value args[] = {rt::reflect::Value(21)};
    // The return value reports whether the call was made; the method's own result, 2 * 21, comes
    // back boxed through the last argument.
    ASSERT_TRUE(c->callMethod("Twice", args, &result));
    EXPECT_EQ(rt::reflect::format(result), "42");
    rt::reflect::Value wrong[] = {rt::reflect::Value("x")};
    EXPECT_FALSE(c->callMethod("Twice", wrong, &result)) << "an argument of the wrong kind is refused";
    // An unknown method name is reported by false as well.
    EXPECT_FALSE(c->callMethod("Thrice", args, &result));
}

}  // namespace
