/*
 * Makes heap spinners that callers can see only as their base.
 */
#include "plain_behaviours.h"

#include <benchmark/benchmark.h>

namespace bench {

namespace {

struct OutOfSightSpinner final : Behaviour {
    float angle = 0;
    // Nothing else reads angle, so DoNotOptimize keeps the add alive.
    void update() override { benchmark::DoNotOptimize(angle += 1.0f); }
};

}  // namespace

std::unique_ptr<Behaviour> makeOutOfSightSpinner() { return std::make_unique<OutOfSightSpinner>(); }

}  // namespace bench
