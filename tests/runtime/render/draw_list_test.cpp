// The order of a frame's mesh draws: opaque ones near to far in as few calls as the distance
// buckets allow, blended ones far to near.

#include "runtime/render/draw_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace rt::render;

struct Placed {
    char mesh;  // 'A' or 'B'
    float nearest;
};

// The batches as "A:20,30 B:18": mesh, then the distances of its items in drawing order.
std::string drawn(const DrawPass& pass) {
    // Reads items through the batches, so a wrong first or count shows up in the text as well as a
    // wrong order.
    std::string out;
    for (const DrawBatch& b : pass.batches) {
        if (!out.empty()) out += ' ';
        // The box is known by its 24 vertices; a ball built with that same count would be printed
        // as A.
        out += pass.items[b.first].mesh->data.vertices.size() == 24 ? 'A' : 'B';
        out += ':';
        for (uint32_t i = b.first; i < b.first + b.count; ++i) {
            if (i != b.first) out += ',';
            // Cuts the distance to a whole number, so the cases use whole distances.
            out += std::to_string(int(pass.items[i].nearest));
        }
    }
    return out;
}

class DrawOrder : public ::testing::Test {
protected:
    // Items hold bare pointers, so the fixture owns the meshes and the texture for as long as a
    // pass is in use.
    std::shared_ptr<const Mesh> box = makeMesh(makeBox({1, 1, 1}));                // 24 vertices
    std::shared_ptr<const Mesh> ball = makeMesh(makeSphere(0.5f, 8, 4));
    std::shared_ptr<const Texture> white = makeTexture(Image{1, 1, {255, 255, 255, 255}}, false);

    DrawPass pass(const std::vector<Placed>& placed) {
        DrawPass p;
        // The size before each push is the item's place in gathering order: 0, 1, 2 and so on.
        for (const Placed& q : placed)
            p.items.push_back(DrawItem{q.mesh == 'A' ? box.get() : ball.get(), white.get(), true, false, {1, 1},
                                       q.nearest, q.nearest, uint32_t(p.items.size()), glm::mat4(1), {1, 1, 1, 1}});
        return p;
    }
};

TEST_F(DrawOrder, OpaqueNearToFarKeepingAlikeOnesTogetherWithinADistanceOctave) {
    // 18, 20 and 30 share the octave from 16 to 32, so there alike meshes may be grouped. 3, 10
    // and 40 lie in three different octaves, so the two A items cannot share a call.
    const struct {
        const char* what;
        std::vector<Placed> items;
        const char* expected;
    } cases[] = {
        {"alike ones share a call, nearest first", {{'A', 30}, {'A', 20}, {'A', 25}}, "A:20,25,30"},
        {"in one octave the batch with the nearest item goes first", {{'A', 20}, {'A', 30}, {'B', 18}}, "B:18 A:20,30"},
        {"a nearer octave goes first, even if that splits alike ones", {{'A', 40}, {'B', 10}, {'A', 3}},
         "A:3 B:10 A:40"},
    };
    for (const auto& c : cases) {
        DrawPass p = pass(c.items);
        sortOpaque(p);
        EXPECT_EQ(drawn(p), c.expected) << c.what;
    }
}

TEST_F(DrawOrder, EqualDistancesKeepTheOrderTheyWereGatheredIn) {
    DrawPass p = pass({{'A', 5}, {'A', 5}, {'A', 5}});
    // The items are equal in mesh and distance, so the red channel serves as a label that shows
    // whether the sort kept their order.
    p.items[0].color.r = 0.1f;
    p.items[1].color.r = 0.2f;
    p.items[2].color.r = 0.3f;
    sortOpaque(p);
    ASSERT_EQ(p.batches.size(), 1u);
    EXPECT_FLOAT_EQ(p.items[0].color.r, 0.1f);
    EXPECT_FLOAT_EQ(p.items[2].color.r, 0.3f);
}

TEST_F(DrawOrder, BlendedFarToNearBatchingOnlyNeighbours) {
    const struct {
        const char* what;
        std::vector<Placed> items;
        const char* expected;
    } cases[] = {
        {"far first", {{'A', 10}, {'A', 20}}, "A:20,10"},
        {"another between keeps alike ones apart", {{'A', 10}, {'B', 20}, {'A', 30}}, "A:30 B:20 A:10"},
    };
    // Blending depends on what is already drawn, so strict distance order wins over grouping: A at
    // 30 and A at 10 stay two calls because B at 20 lies between them.
    for (const auto& c : cases) {
        DrawPass p = pass(c.items);
        sortBlended(p);
        EXPECT_EQ(drawn(p), c.expected) << c.what;
    }
}

TEST(DepthBucket, OctavesOfDistance) {
    const struct {
        float distance;
        // Bucket 0 is everything below 1, and after that a new bucket starts at each power of two,
        // the limit itself included. 100 lies between 64 and 128, which is bucket 7.
        int bucket;
    } cases[] = {{0, 0}, {0.99f, 0}, {1, 1}, {1.99f, 1}, {2, 2}, {3.9f, 2}, {4, 3}, {100, 7}};
    for (const auto& c : cases) EXPECT_EQ(depthBucket(c.distance), c.bucket) << c.distance;
}

}  // namespace
