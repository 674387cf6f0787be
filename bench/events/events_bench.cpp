// The cost of the bus and of the per-frame dispatch, each beside the plain C++ it replaces:
//   raising an event with N subscribers    vs  calling N std::function from a vector
//   one frame of 1,000 updated components  vs  a loop of 1,000 virtual calls, once over objects
//                                              whose type the compiler sees (it inlines the
//                                              calls) and once over objects made out of its sight
// The empty frame is the frame's fixed cost, to take off the frame of updated components when
// comparing its loop with the plain one.

#include "bench/events/plain_behaviours.h"
#include "game/core/events.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/component.h"
#include "runtime/core/game_object.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

struct Counter : rt::Component {
    int hits = 0;
    void OnEvent() { benchmark::DoNotOptimize(++hits); }
};

struct PlainCounter {
    int hits = 0;
    void OnEvent() { benchmark::DoNotOptimize(++hits); }
};

// Subscribers are components, as in the game: each raise checks that their object still lives.
void BM_EventRaiseComponents(benchmark::State& state) {
    rt::app::HeadlessHost host;
    Kestrune::Event<> event{"Bench"};
    for (int i = 0; i < state.range(0); ++i) {
        auto* c = rt::GameObject::create("Listener")->addComponent<Counter>();
        event += Kestrune::Callback::bind(c, &Counter::OnEvent);
    }
    for (auto _ : state) event.Call();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EventRaiseComponents)->Arg(1)->Arg(10)->Arg(100);

// Subscribers that are not runtime objects: the bus's own cost without the liveness check.
void BM_EventRaisePlainObjects(benchmark::State& state) {
    Kestrune::Event<> event{"Bench"};
    std::vector<PlainCounter> targets(size_t(state.range(0)));
    for (auto& t : targets) event += Kestrune::Callback::bind(&t, &PlainCounter::OnEvent);
    for (auto _ : state) event.Call();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EventRaisePlainObjects)->Arg(1)->Arg(10)->Arg(100);

void BM_StdFunctionVector(benchmark::State& state) {
    std::vector<PlainCounter> targets(size_t(state.range(0)));
    std::vector<std::function<void()>> calls;
    for (auto& t : targets) calls.emplace_back([&t] { t.OnEvent(); });
    for (auto _ : state)
        for (auto& f : calls) f();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdFunctionVector)->Arg(1)->Arg(10)->Arg(100);

constexpr int kObjects = 1000;

struct Spinner : rt::Component {
    float angle = 0;
    void update() override { benchmark::DoNotOptimize(angle += 1.0f); }
};

void BM_FrameOfUpdatedComponents(benchmark::State& state) {
    rt::app::HeadlessHost host;
    for (int i = 0; i < kObjects; ++i) rt::GameObject::create("Spinner")->addComponent<Spinner>();
    host.frame();  // starts them
    for (auto _ : state) host.frame();
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FrameOfUpdatedComponents);

void BM_EmptyFrame(benchmark::State& state) {
    rt::app::HeadlessHost host;
    host.frame();
    for (auto _ : state) host.frame();
}
BENCHMARK(BM_EmptyFrame);

// Every type behind this base is seen here, so the compiler turns the calls into inline adds.
struct Behaviour {
    virtual ~Behaviour() = default;
    virtual void update() = 0;
};
struct PlainSpinner : Behaviour {
    float angle = 0;
    void update() override { benchmark::DoNotOptimize(angle += 1.0f); }
};

void BM_LoopOfVirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<Behaviour>> objects;
    for (int i = 0; i < kObjects; ++i) objects.push_back(std::make_unique<PlainSpinner>());
    for (auto _ : state)
        for (auto& o : objects) o->update();
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_LoopOfVirtualCalls);

// The same loop over objects made in another file: each call goes through the table.
void BM_LoopOfOutOfSightVirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<bench::Behaviour>> objects;
    for (int i = 0; i < kObjects; ++i) objects.push_back(bench::makeOutOfSightSpinner());
    for (auto _ : state)
        for (auto& o : objects) o->update();
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_LoopOfOutOfSightVirtualCalls);

}  // namespace
