#pragma once
// The navigation mesh without scene objects: triangles in world space go in, a Detour mesh and
// the queries behaviours need come out. Recast builds one solo mesh; Detour answers nearest-point,
// path, corner and ray queries on it. Recast and Detour stay behind this header.
//
// Walkability is decided from triangle winding: for a triangle (a, b, c), cross(b - a, c - a)
// points out of the surface (as for render meshes); a surface is walkable when that normal is
// within the maximum slope of straight up. A face turned down (a ceiling) is never walked on.

#include "runtime/math/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rt::nav {

using PolyRef = std::uint32_t;  // 0: no polygon

// Triangles in world space, wound as above.
struct Geometry {
    std::vector<Vector3> vertices;
    std::vector<int> indices;

    void addTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
    // A box given by its centre, rotation and full size, with its faces wound outwards.
    void addBox(const Vector3& centre, const Quaternion& rotation, const Vector3& size);
    // A height field of rows x columns samples (row-major, 0..1 times size.y) whose corner is at
    // `corner` and which spans size.x along the columns and size.z along the rows.
    void addHeightField(const Vector3& corner, const Quaternion& rotation, const Vector3& size, int columns,
                        int rows, const std::vector<float>& heights);
    size_t triangleCount() const { return indices.size() / 3; }
};

struct BuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;     // highest step walked up
    float maxSlope = 45.0f;      // degrees
    float cellSize = 0.2f;       // horizontal voxel size
    float cellHeight = 0.1f;     // vertical voxel size
    float minRegionArea = 4.0f;  // m²: islands smaller than this are dropped
};

struct BuildReport {
    bool ok = false;
    std::string error;  // why the build failed, when it did
    bool nothingWalkable = false;  // failed only because no surface could be walked on
    int triangles = 0;  // input
    int polygons = 0;
    double milliseconds = 0;
};

enum class PathStatus { Complete, Partial, Invalid };

struct NearestPoly {
    PolyRef ref = 0;
    Vector3 point{0};  // closest point on that polygon
};

struct RayHit {
    bool blocked = false;    // the ray met the mesh's edge before its end
    Vector3 position{0};     // where it stopped
    Vector3 normal{0};       // of the edge hit (horizontal), zero when not blocked
    float distance = 0;      // from the start to `position`
};

class NavMeshData {
public:
    NavMeshData();
    ~NavMeshData();
    NavMeshData(const NavMeshData&) = delete;
    NavMeshData& operator=(const NavMeshData&) = delete;

    BuildReport build(const Geometry& geometry, const BuildSettings& settings);
    bool valid() const;
    void clear();
    const BuildSettings& settings() const { return settings_; }
    int polygonCount() const;

    // The polygon nearest to `point` within the box of half-size `extents`; ref 0 when none.
    NearestPoly nearest(const Vector3& point, const Vector3& extents) const;
    // Polygons from start to end. Partial when the goal's polygon cannot be reached: the polys
    // then end at the reachable one nearest to the goal.
    PathStatus findPath(PolyRef startRef, const Vector3& start, PolyRef endRef, const Vector3& end,
                        std::vector<PolyRef>& polys) const;
    // The point of polygon `ref` closest to `point`.
    Vector3 closestPoint(PolyRef ref, const Vector3& point) const;
    // Up to `maxCorners` corners of the string-pulled path along `polys`, the start included;
    // `reachesEnd` tells whether the last one is `end`.
    int straightPath(const Vector3& start, const Vector3& end, const std::vector<PolyRef>& polys,
                     std::vector<Vector3>& corners, int maxCorners, bool* reachesEnd = nullptr) const;
    // Walks from `start` on polygon `startRef` towards `target` along the surface; the polygons
    // visited go to `visited` (first = startRef). Returns the point reached, at surface height.
    Vector3 moveAlongSurface(PolyRef startRef, const Vector3& start, const Vector3& target,
                             std::vector<PolyRef>& visited) const;
    RayHit raycast(PolyRef startRef, const Vector3& start, const Vector3& end) const;
    // The height of the surface of `ref` under `point`, or point.y when it is outside it.
    float surfaceHeight(PolyRef ref, const Vector3& point) const;
    bool isValidPoly(PolyRef ref) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    BuildSettings settings_;
};

}  // namespace rt::nav
