// The broad-phase walk the mover's look around and its sweeps share must offer exactly the
// objects Bullet's own walk offers, in the same order: which of two equally near surfaces a sweep
// reports depends on that order, and a character's path on that report.

#include "runtime/physics/bullet_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

using namespace rt::physics;

namespace {

struct Recorder : btBroadphaseAabbCallback {
    std::vector<const btBroadphaseProxy*> seen;
    bool process(const btBroadphaseProxy* proxy) override {
        seen.push_back(proxy);
        return true;
    }
};

// A row of unit boxes along x, one a metre apart (x 0..1, 2..3, ...), inserted out of order so
// that the tree is not a plain list. Every third box keeps still, so that the broad phase moves
// it to its static set with its box as it is; the others keep moving by a hair and stay in the
// moving one, their boxes padded by the broad phase's margin of five centimetres.
class BroadphaseWalk : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i : {3, 0, 7, 5, 1, 6, 2, 4, 9, 8}) {
            proxies.push_back(broadphase.createProxy(lo(i), hi(i, 0), 0, nullptr, btBroadphaseProxy::DefaultFilter,
                                                     btBroadphaseProxy::AllFilter, nullptr));
            row.push_back(i);
        }
        for (int step = 1; step <= 4; ++step) {
            for (std::size_t k = 0; k < proxies.size(); ++k)
                if (row[k] % 3 != 0) broadphase.setAabb(proxies[k], lo(row[k]), hi(row[k], step), nullptr);
            broadphase.calculateOverlappingPairs(nullptr);
        }
        ASSERT_GT(broadphase.m_sets[0].m_leaves, 0);
        ASSERT_GT(broadphase.m_sets[1].m_leaves, 0);
    }
    static btVector3 lo(int i) { return {2.0f * i, 0, 0}; }
    static btVector3 hi(int i, int step) { return {2.0f * i + 1, 1 + 1e-4f * step, 1}; }
    void TearDown() override {
        for (btBroadphaseProxy* p : proxies) broadphase.destroyProxy(p, nullptr);
    }

    std::vector<const btBroadphaseProxy*> walked(const btVector3& lo, const btVector3& hi,
                                                 std::size_t stopAfter = 1000) {
        std::vector<const btBroadphaseProxy*> seen;
        forEachProxyIn(broadphase, btDbvtVolume::FromMM(lo, hi), stack, [&](btBroadphaseProxy* p) {
            seen.push_back(p);
            return seen.size() < stopAfter;
        });
        return seen;
    }

    btDbvtBroadphase broadphase;
    std::vector<btBroadphaseProxy*> proxies;
    std::vector<int> row;
    std::vector<const btDbvtNode*> stack;
};

TEST_F(BroadphaseWalk, OffersWhatBulletsOwnWalkOffersInItsOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        btVector3 lo, hi;
        std::size_t expected;
    };
    const Case cases[] = {
        {"everything", {-1, -1, -1}, {30, 2, 2}, 10},
        {"inside a box that keeps still", {12.2f, 0.2f, 0.2f}, {12.8f, 0.8f, 0.8f}, 1},
        {"touching a face", {-1, 0, 0}, {0, 1, 1}, 1},
        {"a hair short of a face", {13.0001f, 0, 0}, {13.9f, 1, 1}, 0},
        {"touching an edge only", {-1, 1, 1}, {0, 2, 2}, 1},
        {"beside the row in z", {0, 0, 1.1f}, {30, 1, 2}, 0},
        {"a NaN bound", {0, nan, 0}, {30, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        Recorder bullet;
        broadphase.aabbTest(c.lo, c.hi, bullet);
        const auto ours = walked(c.lo, c.hi);
        EXPECT_EQ(ours, bullet.seen) << c.what;
        EXPECT_EQ(ours.size(), c.expected) << c.what;
    }
}

TEST_F(BroadphaseWalk, StopsWhenTheCallerHasItsAnswer) {
    Recorder bullet;
    broadphase.aabbTest({-1, -1, -1}, {30, 2, 2}, bullet);
    const auto firstThree = walked({-1, -1, -1}, {30, 2, 2}, 3);
    ASSERT_EQ(firstThree.size(), 3u);
    EXPECT_TRUE(std::equal(firstThree.begin(), firstThree.end(), bullet.seen.begin()));
}

}  // namespace
