// Generated meshes: outward winding that agrees with the normals, closed solids without holes,
// the sizes asked for, and height fields.

#include "runtime/render/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <tuple>

namespace {

using rt::Vector2;
using rt::Vector3;
using namespace rt::render;

struct Shape {
    const char* name;
    std::function<MeshData()> make;
    // Zero on an axis means flat there, as for the plane's y.
    Vector3 extents;  // expected bounding box size
    bool closed;      // a solid: every edge between exactly two triangles
};

// The sizes show how the arguments are read: the capsule's 2.0 is its full height with the caps
// included, and the cylinder's radius of 0.25 gives 0.5 across.
const Shape kShapes[] = {
    {"box", [] { return makeBox({2, 1, 4}); }, {2, 1, 4}, true},
    {"sphere", [] { return makeSphere(0.5f, 16, 10); }, {1, 1, 1}, true},
    {"capsule", [] { return makeCapsule(0.5f, 2.0f, 16, 6); }, {1, 2, 1}, true},
    {"cylinder", [] { return makeCylinder(0.25f, 3.0f, 12); }, {0.5f, 3, 0.5f}, true},
    {"plane", [] { return makePlane({4, 2}, 3); }, {4, 0, 2}, false},
};

class Shapes : public ::testing::TestWithParam<Shape> {};

TEST_P(Shapes, TrianglesFaceOutwardLikeTheirNormals) {
    MeshData m = GetParam().make();
    ASSERT_FALSE(m.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        // Fatal on purpose: the lines below index the vertices with these values.
        for (int k = 0; k < 3; ++k) ASSERT_LT(m.indices[i + size_t(k)], m.vertices.size());
        const Vertex& a = m.vertices[m.indices[i]];
        const Vertex& b = m.vertices[m.indices[i + 1]];
        const Vertex& c = m.vertices[m.indices[i + 2]];
        // The direction of the cross product tells the winding and its length is twice the area,
        // so a length near zero means a collapsed triangle.
        Vector3 face = glm::cross(b.position - a.position, c.position - a.position);
        ASSERT_GT(glm::length(face), 1e-7f) << "degenerate triangle " << i / 3;
        // The sum is not normalized, since just the sign of the dot product is used.
        Vector3 avgNormal = a.normal + b.normal + c.normal;
        EXPECT_GT(glm::dot(face, avgNormal), 0) << "triangle " << i / 3 << " is wound against its normals";
        if (GetParam().closed) {
            // Works because these solids are convex and centred on the origin, so the way from the
            // origin to a triangle's middle points outwards. A hollow or shifted shape would need
            // another test.
            Vector3 centroid = (a.position + b.position + c.position) / 3.0f;
            EXPECT_GT(glm::dot(face, centroid), 0) << "triangle " << i / 3 << " faces inwards";
        } else {
            // The plane passes through the origin, where the centroid says nothing about the side,
            // so its up direction is checked instead.
            EXPECT_GT(face.y, 0) << "plane triangle " << i / 3 << " faces down";
        }
    }
    for (const Vertex& v : m.vertices) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
}

TEST_P(Shapes, SpanTheSizeAskedFor) {
    MeshData m = GetParam().make();
    // Starts inside out, so the first vertex replaces both bounds.
    Vector3 lo(1e9f), hi(-1e9f);
    for (const Vertex& v : m.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    Vector3 e = GetParam().extents;
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(hi[k] - lo[k], e[k], 1e-4f) << "axis " << k;
        // The sum of the bounds is twice the centre's offset, so it is zero for a centred shape.
        EXPECT_NEAR(hi[k] + lo[k], 0, 1e-4f) << "centred on axis " << k;
    }
}

TEST(Solids, HaveNoHolesAndOneWinding) {
    for (const Shape& shape : kShapes) {
        // An open shape has border edges with a triangle on one side only, which would count as
        // holes here.
        if (!shape.closed) continue;
        SCOPED_TRACE(shape.name);
        MeshData m = shape.make();
        // Weld by position (seams and poles repeat vertices), then each directed edge must occur
        // once and its reverse once: no holes, no flipped neighbours.
        auto key = [](const Vector3& p) {
            // Rounds to steps of 0.0001, so 0.5 becomes 5000 and copies of a point that differ by
            // float noise mostly share a key.
            return std::make_tuple(std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f));
        };
        using K = decltype(key(Vector3()));
        std::map<std::pair<K, K>, int> edges;
        for (size_t i = 0; i < m.indices.size(); i += 3)
            for (int k = 0; k < 3; ++k) {
                K from = key(m.vertices[m.indices[i + size_t(k)]].position);
                // The remainder closes the triangle: 0 to 1, 1 to 2, 2 to 0.
                K to = key(m.vertices[m.indices[i + size_t((k + 1) % 3)]].position);
                ++edges[{from, to}];
            }
        for (const auto& [e, n] : edges) {
            // Neighbours wound alike run along their common edge in opposite directions, so a
            // count of two means that one is flipped or that too many triangles meet there.
            ASSERT_EQ(n, 1) << "an edge is used twice in the same direction";
            auto reverse = edges.find({e.second, e.first});
            ASSERT_NE(reverse, edges.end()) << "an edge borders a hole";
        }
    }
}

// The shape's name becomes part of the test's name, so names in the table must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Primitives, Shapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeightField, HeightsScaleAndNormalsLeanAwayFromTheRise) {
    // 3 × 3 samples rising along +X: 0, 0.5, 1 in each row.
    std::vector<float> h = {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1};
    MeshData m = makeHeightField(h, 3, {4, 2, 4});
    ASSERT_EQ(m.vertices.size(), 9u);
    // 3 samples a side make 2 × 2 cells, each of two triangles: 24 indices.
    ASSERT_EQ(m.indices.size(), 4u * 2 * 3);
    EXPECT_FLOAT_EQ(m.vertices[2].position.y, 2.0f) << "sample times size.y";
    EXPECT_FLOAT_EQ(m.vertices[2].position.x, 2.0f);
    EXPECT_FLOAT_EQ(m.vertices[6].position.z, 2.0f) << "rows run along +Z";
    // Slope of 2 m over 4 m: the normal leans towards -X by atan(0.5).
    Vector3 n = m.vertices[4].normal;
    // A rise of 0.5 per unit gives the direction (-0.5, 1, 0), of length sqrt(1.25), so x is about
    // -0.447. Vertex 4 is the middle sample, with neighbours on both sides.
    EXPECT_NEAR(n.x, -0.5f / std::sqrt(1.25f), 1e-4f);
    EXPECT_NEAR(n.z, 0, 1e-5f);
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const Vector3& a = m.vertices[m.indices[i]].position;
        Vector3 face = glm::cross(m.vertices[m.indices[i + 1]].position - a, m.vertices[m.indices[i + 2]].position - a);
        EXPECT_GT(face.y, 0) << "height field triangle faces down";
    }
}

TEST(HeightField, SamplesThatDoNotFitGiveNoMesh) {
    struct Case {
        std::vector<float> heights;
        int resolution;
    };
    // The count must be the resolution squared, so 3 and 5 samples both fail at resolution 2, and
    // there must be at least one cell, which resolutions 0 and 1 do not give.
    const Case cases[] = {{{0, 0, 0}, 2}, {{0, 0, 0, 0}, 1}, {{}, 0}, {{0, 0, 0, 0, 0}, 2}};
    for (const Case& c : cases)
        EXPECT_TRUE(makeHeightField(c.heights, c.resolution, {1, 1, 1}).empty())
            << c.heights.size() << " samples at resolution " << c.resolution;
}

TEST(PrimitiveMesh, SameShapeIsSharedAndSizesFollowTheKind) {
    auto a = primitiveMesh(MeshKind::Sphere, {2, 5, 7});
    auto b = primitiveMesh(MeshKind::Sphere, {2, 1, 1});
    EXPECT_EQ(a.get(), b.get()) << "a sphere only reads its diameter";
    auto box = primitiveMesh(MeshKind::Box, {1, 2, 3});
    // box still holds its mesh here, so the second one cannot reuse its address and the comparison
    // is sound.
    EXPECT_NE(box.get(), primitiveMesh(MeshKind::Box, {1, 2, 4}).get());
    // A height field needs samples, and this call has none to give.
    EXPECT_EQ(primitiveMesh(MeshKind::HeightField, {1, 1, 1}), nullptr);
}

}  // namespace
