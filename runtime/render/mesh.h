#pragma once
// Meshes generated in code: the primitives the levels are built from and height fields.
//
// Winding: for every triangle (a, b, c), cross(b - a, c - a) points out of the surface, the same
// way as the vertex normals. The renderer turns that into OpenGL's front faces.

#include "runtime/math/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rt::render {

struct Vertex {
    Vector3 position{0};
    Vector3 normal{0, 1, 0};
    Vector2 uv{0};
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;  // three per triangle
    bool empty() const { return indices.empty(); }
};

// Centred on the origin.
MeshData makeBox(const Vector3& size);
MeshData makeSphere(float radius, int segments = 24, int rings = 16);
// `height` is the whole length, caps included (at least 2 × radius).
MeshData makeCapsule(float radius, float height, int segments = 24, int capRings = 8);
MeshData makeCylinder(float radius, float height, int segments = 24);
// Facing +Y in the XZ plane.
MeshData makePlane(const Vector2& size, int subdivisions = 1);
// `heights` holds resolution × resolution samples, row by row along +X, rows along +Z; each is
// scaled by size.y. The field spans size.x by size.z, centred on the origin. Empty when the
// samples do not fit the resolution.
MeshData makeHeightField(const std::vector<float>& heights, int resolution, const Vector3& size);

// A mesh as the renderer shares it: its data stays on the CPU so that the GPU copy can be made
// again after the graphics context is lost.
struct Mesh {
    uint64_t id = 0;
    MeshData data;
    // A sphere round every vertex, for skipping what the camera cannot see, and the box round
    // them (same centre, half its size each way), for how near the camera the mesh comes.
    Vector3 boundsCentre{0};
    float boundsRadius = 0;
    Vector3 boundsExtents{0};
};
std::shared_ptr<const Mesh> makeMesh(MeshData data);

enum class MeshKind { Box, Sphere, Capsule, Cylinder, Plane, HeightField };

// The shared primitive of this kind and size (size as MeshRenderer reads it: Box extents; Sphere
// diameter x; Capsule and Cylinder diameter x, height y; Plane x by z).
std::shared_ptr<const Mesh> primitiveMesh(MeshKind kind, const Vector3& size);

}  // namespace rt::render
