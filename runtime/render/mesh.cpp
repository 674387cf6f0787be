/*
 * Builds vertex and index lists for simple solids, planes and height fields, and wraps them in
 * shared meshes with an id and bounds. Round shapes and grids write their vertices row by row and
 * then compute the indices from row and column, so the order of writing decides which corners a
 * triangle joins. makeMesh takes the finished data over, and primitiveMesh keeps the meshes it has
 * made so that equal requests get the same object.
 */
#include "runtime/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <tuple>

namespace rt::render {

namespace {

constexpr float kPi = 3.14159265358979f;

uint32_t addVertex(MeshData& m, const Vector3& p, const Vector3& n, const Vector2& uv) {
    m.vertices.push_back(Vertex{p, n, uv});
    return uint32_t(m.vertices.size() - 1);
}

void addTriangle(MeshData& m, uint32_t a, uint32_t b, uint32_t c) {
    m.indices.insert(m.indices.end(), {a, b, c});
}

// A grid of rings x columns vertices where each next ring lies "below" the previous one and
// each next column is further round +Y (from +X towards +Z); the quad between four neighbours
// is split so that the outward side is the front.
void stitchRings(MeshData& m, uint32_t first, int rings, int columns, bool skipTop, bool skipBottom) {
    // R rows of C vertices make (R - 1) × (C - 1) quads; nothing wraps round, so a closed shape
    // must repeat its first column as its last.
    for (int i = 0; i + 1 < rings; ++i) {
        for (int j = 0; j + 1 < columns; ++j) {
            // With 25 columns, first 0, i 1 and j 2 this gives a 27, b 52, c 53 and d 28: b and c
            // lie on the next ring, d and c on the next column.
            uint32_t a = first + uint32_t(i * columns + j);
            uint32_t b = a + uint32_t(columns);
            uint32_t c = b + 1;
            uint32_t d = a + 1;
            // Pole rows collapse one of the two triangles into a line.
            if (!(skipBottom && i + 2 == rings)) addTriangle(m, a, c, b);
            // On the top pole a and d are the same point, so (a, d, c) has no area; on the bottom
            // pole that is true of b and c in (a, c, b).
            if (!(skipTop && i == 0)) addTriangle(m, a, d, c);
        }
    }
}

}  // namespace

// The faces share no vertices, because a corner needs a different normal on each of its three
// faces: 24 vertices and 36 indices.
MeshData makeBox(const Vector3& size) {
    MeshData m;
    const Vector3 half = size * 0.5f;
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& n : normals) {
        // u must not be parallel to n, or the cross product below would be zero; the top and
        // bottom faces therefore take X instead of Y.
        Vector3 u = std::abs(n.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        Vector3 v = glm::cross(n, u);  // so that cross(u, v) = n
        // Component-wise: for a size of (2, 4, 6) and n = (0, -1, 0) the face centre is (0, -2,
        // 0), and hu and hv likewise pick the half size along their own axis.
        Vector3 c = n * half;
        Vector3 hu = u * half, hv = v * half;
        uint32_t base = uint32_t(m.vertices.size());
        addVertex(m, c - hu - hv, n, {0, 0});
        addVertex(m, c + hu - hv, n, {1, 0});
        addVertex(m, c + hu + hv, n, {1, 1});
        addVertex(m, c - hu + hv, n, {0, 1});
        addTriangle(m, base, base + 1, base + 2);
        addTriangle(m, base, base + 2, base + 3);
    }
    return m;
}

// Writes rings + 1 rows of segments + 1 vertices, 17 × 25 = 425 by default. The last column
// repeats the positions of the first with u = 1, so that the texture closes without running
// backwards.
MeshData makeSphere(float radius, int segments, int rings) {
    MeshData m;
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    for (int i = 0; i <= rings; ++i) {
        // The angle down from +Y: 0 at the top pole, half of pi at ring 8 of 16, pi at the bottom
        // pole.
        float theta = kPi * float(i) / float(rings);
        for (int j = 0; j <= segments; ++j) {
            float phi = 2 * kPi * float(j) / float(segments);
            Vector3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            addVertex(m, n * radius, n, {float(j) / float(segments), 1 - float(i) / float(rings)});
        }
    }
    stitchRings(m, 0, rings + 1, segments + 1, true, true);
    return m;
}

MeshData makeCapsule(float radius, float height, int segments, int capRings) {
    MeshData m;
    segments = std::max(segments, 3);
    capRings = std::max(capRings, 1);
    // Half the length of the straight side: radius 0.5 and height 2 give 0.5. A height below the
    // diameter gives 0, which leaves a plain sphere.
    float straight = std::max(height * 0.5f - radius, 0.0f);
    int rings = 0;
    // Top cap down to its equator, then the bottom cap from its equator; the band between the
    // two equators is the straight side.
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i <= capRings; ++i) {
            // The upper half runs from 0 to half of pi and the lower from there to pi. Both write
            // the equator, once at +straight and once at -straight, and stitching those two rows
            // makes the side.
            float theta = kPi * 0.5f * float(half * capRings + i) / float(capRings);
            float offset = half == 0 ? straight : -straight;
            for (int j = 0; j <= segments; ++j) {
                float phi = 2 * kPi * float(j) / float(segments);
                Vector3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
                Vector3 p = n * radius + Vector3(0, offset, 0);
                // For height 2 the tips at y = 1 and y = -1 get v = 1 and v = 0. The lower limit
                // on the divisor covers a height of zero.
                float v = 0.5f + p.y / std::max(height, 1e-6f);
                addVertex(m, p, n, {float(j) / float(segments), v});
            }
            ++rings;
        }
    }
    stitchRings(m, 0, rings, segments + 1, true, true);
    return m;
}

MeshData makeCylinder(float radius, float height, int segments) {
    MeshData m;
    segments = std::max(segments, 3);
    float h = height * 0.5f;
    for (int ring = 0; ring < 2; ++ring) {
        float y = ring == 0 ? h : -h;
        for (int j = 0; j <= segments; ++j) {
            float phi = 2 * kPi * float(j) / float(segments);
            Vector3 n(std::cos(phi), 0, std::sin(phi));
            addVertex(m, n * radius + Vector3(0, y, 0), n, {float(j) / float(segments), ring == 0 ? 1.0f : 0.0f});
        }
    }
    // Neither row is a pole here, so both triangles of each quad are kept.
    stitchRings(m, 0, 2, segments + 1, false, false);
    for (int cap = 0; cap < 2; ++cap) {
        float y = cap == 0 ? h : -h;
        Vector3 n(0, cap == 0 ? 1.0f : -1.0f, 0);
        // The caps get vertices of their own, since their normals point along Y and those of the
        // side point outwards.
        uint32_t centre = addVertex(m, Vector3(0, y, 0), n, {0.5f, 0.5f});
        uint32_t first = uint32_t(m.vertices.size());
        for (int j = 0; j <= segments; ++j) {
            float phi = 2 * kPi * float(j) / float(segments);
            Vector3 d(std::cos(phi), 0, std::sin(phi));
            addVertex(m, d * radius + Vector3(0, y, 0), n, {0.5f + d.x * 0.5f, 0.5f + d.z * 0.5f});
        }
        for (int j = 0; j < segments; ++j) {
            uint32_t p0 = first + uint32_t(j), p1 = p0 + 1;
            // The rim runs from +X towards +Z, which makes (centre, p0, p1) face down; the top cap
            // swaps the two to face up.
            if (cap == 0) addTriangle(m, centre, p1, p0);
            else addTriangle(m, centre, p0, p1);
        }
    }
    return m;
}

namespace {

// Grid in XZ with rows along +Z; heights come from `heightAt` and normals from `normalAt`.
template <class H, class N> MeshData grid(int columns, int rows, const Vector2& size, H heightAt, N normalAt) {
    MeshData m;
    for (int z = 0; z < rows; ++z) {
        for (int x = 0; x < columns; ++x) {
            // Needs at least two columns and two rows, or this divides by zero; makePlane and
            // makeHeightField both see to that.
            float u = float(x) / float(columns - 1), v = float(z) / float(rows - 1);
            Vector3 p((u - 0.5f) * size.x, heightAt(x, z), (v - 0.5f) * size.y);
            addVertex(m, p, normalAt(x, z), {u, v});
        }
    }
    for (int z = 0; z + 1 < rows; ++z) {
        for (int x = 0; x + 1 < columns; ++x) {
            // With 3 columns, z 0 and x 1 this gives a 1, b 2, d 4 and c 5. Both triangles below
            // face +Y.
            uint32_t a = uint32_t(z * columns + x), b = a + 1, d = a + uint32_t(columns), c = d + 1;
            addTriangle(m, a, c, b);
            addTriangle(m, a, d, c);
        }
    }
    return m;
}

}  // namespace

MeshData makePlane(const Vector2& size, int subdivisions) {
    int n = std::max(subdivisions, 1) + 1;
    return grid(n, n, size, [](int, int) { return 0.0f; }, [](int, int) { return Vector3(0, 1, 0); });
}

MeshData makeHeightField(const std::vector<float>& heights, int resolution, const Vector3& size) {
    if (resolution < 2 || heights.size() != size_t(resolution) * size_t(resolution)) return {};
    auto h = [&](int x, int z) {
        // The normals ask for neighbours one step outside the field; clamping returns the border
        // sample instead.
        x = std::clamp(x, 0, resolution - 1);
        z = std::clamp(z, 0, resolution - 1);
        return heights[size_t(z * resolution + x)] * size.y;
    };
    float dx = size.x / float(resolution - 1), dz = size.z / float(resolution - 1);
    auto normal = [&](int x, int z) {
        // Central differences; one-sided at the border (the clamp above repeats the edge).
        float sx = (h(x + 1, z) - h(x - 1, z)) / (dx * float(std::min(x + 1, resolution - 1) - std::max(x - 1, 0)));
        float sz = (h(x, z + 1) - h(x, z - 1)) / (dz * float(std::min(z + 1, resolution - 1) - std::max(z - 1, 0)));
        // The normal of a surface y = h(x, z) is (-slope x, 1, -slope z): a rise of 1 per unit
        // along X gives about (-0.71, 0.71, 0).
        return glm::normalize(Vector3(-sx, 1, -sz));
    };
    return grid(resolution, resolution, Vector2(size.x, size.z), h, normal);
}

// Ids count up from 1, so the default id 0 marks a mesh that did not come from here. The renderer
// keys its GPU buffers by this id, so two meshes must not share one.
std::shared_ptr<const Mesh> makeMesh(MeshData data) {
    static std::atomic<uint64_t> next{1};
    auto m = std::make_shared<Mesh>();
    m->id = next++;
    m->data = std::move(data);
    // Without vertices there is no first position to start from, and the bounds stay zero.
    if (!m->data.vertices.empty()) {
        Vector3 lo(m->data.vertices[0].position), hi(lo);
        for (const Vertex& v : m->data.vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
        }
        m->boundsCentre = (lo + hi) * 0.5f;
        m->boundsExtents = (hi - lo) * 0.5f;
        // Measured to the vertices, not to the corners of the box: a sphere of diameter 1 gets
        // about 0.5, where half the box's diagonal would be 0.87.
        for (const Vertex& v : m->data.vertices)
            m->boundsRadius = std::max(m->boundsRadius, glm::length(v.position - m->boundsCentre));
    }
    return m;
}

std::shared_ptr<const Mesh> primitiveMesh(MeshKind kind, const Vector3& size) {
    // Primitives are few and small: keep each shape for the life of the process.
    static std::map<std::tuple<int, float, float, float>, std::shared_ptr<const Mesh>> cache;
    // Clears the components the shape does not read, so that spheres of size (1, 2, 3) and (1, 5,
    // 7) share the key (1, 0, 0).
    Vector3 s = size;
    switch (kind) {
        case MeshKind::Sphere: s = Vector3(s.x, 0, 0); break;
        case MeshKind::Capsule:
        case MeshKind::Cylinder: s = Vector3(s.x, s.y, 0); break;
        case MeshKind::Plane: s = Vector3(s.x, 0, s.z); break;
        default: break;
    }
    auto key = std::make_tuple(int(kind), s.x, s.y, s.z);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    MeshData d;
    switch (kind) {
        case MeshKind::Box: d = makeBox(s); break;
        case MeshKind::Sphere: d = makeSphere(s.x * 0.5f); break;
        // The height is raised to the diameter, which keeps makeCapsule's v within 0..1.
        case MeshKind::Capsule: d = makeCapsule(s.x * 0.5f, std::max(s.y, s.x)); break;
        case MeshKind::Cylinder: d = makeCylinder(s.x * 0.5f, s.y); break;
        case MeshKind::Plane: d = makePlane(Vector2(s.x, s.z)); break;
        case MeshKind::HeightField: return nullptr;  // needs its samples: see makeHeightField
    }
    auto mesh = makeMesh(std::move(d));
    cache.emplace(key, mesh);
    return mesh;
}

}  // namespace rt::render
