/*
 * Turns collected triangles into a single-tile Detour navigation mesh with Recast and answers
 * path, ray and surface queries on it. Geometry gathers boxes, height fields and loose triangles
 * into one indexed list, which build() takes through height field, regions, contours and polygons.
 * The finished mesh, its query object and its filter are put in impl_ only at the very end, so the
 * queries see either a complete mesh or none. Without a mesh, or with ref 0, the queries return a
 * harmless default. Callers first get a polygon ref from nearest() and hand it to the other
 * queries.
 */
#include "runtime/nav/nav_mesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace rt::nav {

namespace {

// build() puts this bit on walkable polygons and the query filter asks for the same bit, so the
// two uses must stay in step.
constexpr unsigned short kWalkableFlag = 1;
// A longer path is cut off at its far end, so findPath() then reports it as Partial.
constexpr int kMaxPathPolys = 2048;
// Size of the search's node pool. A search that uses it up ends with the best path so far, which
// again comes out as Partial.
constexpr int kMaxQueryNodes = 4096;
constexpr int kMaxVisited = 32;

// Relies on x, y and z lying next to each other as floats. The pointer is good only as long as the
// vector it came from.
const float* ptr(const Vector3& v) { return &v.x; }

// From size 12, a request for 15 gives 24 and a request for 30 gives exactly 30.
template <class T> void growTo(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(std::max(n, 2 * v.size()));
}
Vector3 vec(const float* f) { return {f[0], f[1], f[2]}; }

// Owns the intermediate Recast structures of one build so every exit frees them.
struct RecastScratch {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    // The rcFree functions accept null, so a build that stops halfway frees just what it had made.
    ~RecastScratch() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

}  // namespace

// ---- geometry ---------------------------------------------------------------------------------

void Geometry::addTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
    // Indices count from the start of the shared vertex list, so base must be read before the new
    // corners go in. The winding matters: only triangles whose cross(b - a, c - a) points up
    // enough can become walkable.
    const int base = int(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    indices.insert(indices.end(), {base, base + 1, base + 2});
}

void Geometry::addBox(const Vector3& centre, const Quaternion& rotation, const Vector3& size) {
    // A negative size on one axis would swap the corners on that axis and turn the faces inside
    // out, so that the top would no longer count as ground.
    const Vector3 h = glm::abs(size) * 0.5f;
    const int base = int(vertices.size());
    for (int i = 0; i < 8; ++i) {
        // Corner 5 has bits 1 and 4 set, so it lies at (+h.x, -h.y, +h.z).
        const Vector3 local{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        vertices.push_back(centre + rotation * local);
    }
    // Corner index bits: 1 = +x, 2 = +y, 4 = +z. Each face (a, b, c, d) goes round so that
    // cross(b - a, c - a) points out of the box.
    static constexpr int faces[6][4] = {
        {2, 6, 7, 3},  // +y
        {0, 1, 5, 4},  // -y
        {1, 3, 7, 5},  // +x
        {0, 4, 6, 2},  // -x
        {4, 5, 7, 6},  // +z
        {0, 2, 3, 1},  // -z
    };
    for (const auto& f : faces) {
        // The quad is split along its a-c diagonal, which keeps the winding: the top face becomes
        // (2, 6, 7) and (2, 7, 3).
        indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2]});
        indices.insert(indices.end(), {base + f[0], base + f[2], base + f[3]});
    }
}

// Heights are stored row by row and scaled by size.y, while the grid spans size.x and size.z from
// the corner. With 3 columns and size.x = 10 the points lie at 0, 5 and 10.
void Geometry::addHeightField(const Vector3& corner, const Quaternion& rotation, const Vector3& size, int columns,
                              int rows, const std::vector<float>& heights) {
    // Two points each way are needed for one cell, and they also keep the divisions by columns - 1
    // and rows - 1 away from zero. A grid that does not fit its heights adds nothing.
    if (columns < 2 || rows < 2 || heights.size() != size_t(columns) * size_t(rows)) return;
    const int base = int(vertices.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const Vector3 local{size.x * float(c) / float(columns - 1), heights[size_t(r * columns + c)] * size.y,
                                size.z * float(r) / float(rows - 1)};
            vertices.push_back(corner + rotation * local);
        }
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            // With 3 columns, the cell at r = 1, c = 1 uses points 4, 5, 7 and 8 after base.
            const int i00 = base + r * columns + c, i10 = i00 + 1, i01 = i00 + columns, i11 = i01 + 1;
            // Rows run along +z, columns along +x: (00, 01, 11) faces up.
            indices.insert(indices.end(), {i00, i01, i11, i00, i11, i10});
        }
}

// ---- the mesh ---------------------------------------------------------------------------------

struct NavMeshData::Impl {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    int polygons = 0;
    // The query points into the mesh, so it goes first. Both free functions accept null, which
    // lets a half-made Impl be destroyed.
    ~Impl() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

// Impl is a complete type only here, so the members that may have to delete one are defined here.
NavMeshData::NavMeshData() = default;
NavMeshData::~NavMeshData() = default;

// The query is the last part build() makes, so having one implies a mesh as well.
bool NavMeshData::valid() const { return impl_ && impl_->query; }
void NavMeshData::clear() { impl_.reset(); }
int NavMeshData::polygonCount() const { return impl_ ? impl_->polygons : 0; }

BuildReport NavMeshData::build(const Geometry& geometry, const BuildSettings& s) {
    const auto began = std::chrono::steady_clock::now();
    BuildReport report;
    report.triangles = int(geometry.triangleCount());
    // The old mesh goes before anything is checked: a failed build leaves no mesh, not the
    // previous one.
    impl_.reset();
    settings_ = s;
    // Returns a copy of the report as filled in so far, so counts set before the failure still
    // reach the caller.
    auto fail = [&](std::string why) {
        report.error = std::move(why);
        report.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        return report;
    };
    // Must come before the address of vertices[0] is taken below.
    if (geometry.indices.empty()) return fail("no triangles");
    // The form !(x > 0) also turns away NaN for the cell sizes and the height, which are divided
    // by or rounded to cells below.
    if (!(s.cellSize > 0) || !(s.cellHeight > 0) || !(s.agentHeight > 0) || s.agentRadius < 0 || s.agentClimb < 0)
        return fail("cell sizes and agent height must be positive, radius and climb not negative");

    // Recast reads the vertices as one packed float array, so Vector3 must be exactly three
    // floats.
    const float* verts = &geometry.vertices[0].x;
    const int nverts = int(geometry.vertices.size());
    const int* tris = geometry.indices.data();
    const int ntris = int(geometry.triangleCount());

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    // Recast wants these three in cells. Height and radius round up and climb rounds down, so the
    // mesh never promises more than the agent can do: radius 0.5 with cells of 0.2 is 2.5, which
    // becomes 3 cells.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = int(s.minRegionArea / (cfg.cs * cfg.cs));
    // World area turned into a cell count: with cells of 0.5, 20 / 0.25 gives 80 cells.
    cfg.mergeRegionArea = int(20.0f / (cfg.cs * cfg.cs));
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = 6.0f * cfg.cs;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
    // Room above the highest surface for the agent to stand on it.
    cfg.bmax[1] += s.agentHeight;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    // Logging and timers are off, so failures show only in the return values.
    rcContext ctx(false);
    RecastScratch r;
    r.solid = rcAllocHeightfield();
    if (!r.solid || !rcCreateHeightfield(&ctx, *r.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return fail("the height field could not be made");
    // Area 0 is unwalkable, and marking changes only triangles within the slope limit. Steep ones
    // are still rasterised, so they stand as obstacles.
    std::vector<unsigned char> areas(size_t(ntris), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, tris, ntris, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts, nverts, tris, areas.data(), ntris, *r.solid, cfg.walkableClimb))
        return fail("the triangles could not be rasterised");
    // This filter can make spans walkable again, such as kerbs and steps within the climb, so it
    // must run before the ledge filter or it would undo that one's work.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.solid);

    r.chf = rcAllocCompactHeightfield();
    if (!r.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid, *r.chf))
        return fail("the compact height field could not be made");
    // Pulls the walkable area back from walls and edges by the agent's radius. Queries can then
    // treat the agent as a point, and the radius is fixed until the next build.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf)) return fail("the agent radius could not be applied");
    // The regions are grown from the distance field, so it has to exist first. The 0 is the border
    // size, as there are no neighbouring tiles.
    if (!rcBuildDistanceField(&ctx, *r.chf) ||
        !rcBuildRegions(&ctx, *r.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("regions could not be made");
    r.cset = rcAllocContourSet();
    if (!r.cset || !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.cset))
        return fail("contours could not be made");
    r.pmesh = rcAllocPolyMesh();
    if (!r.pmesh || !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *r.pmesh))
        return fail("polygons could not be made");
    // The polygons are coarse in height; this finer surface is what surfaceHeight() reads later.
    r.dmesh = rcAllocPolyMeshDetail();
    if (!r.dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *r.pmesh, *r.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *r.dmesh))
        return fail("the detail mesh could not be made");

    report.polygons = r.pmesh->npolys;
    // Flagged apart from the other failures: the steps worked, but the geometry holds no ground
    // this agent could use.
    if (r.pmesh->npolys == 0) {
        report.nothingWalkable = true;
        return fail("no walkable surface");
    }
    // Detour skips polygons whose flags stay 0: mark every walkable one.
    for (int i = 0; i < r.pmesh->npolys; ++i)
        r.pmesh->flags[i] = r.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkableFlag : 0;

    // These pointers only borrow from the scratch meshes. dtCreateNavMeshData copies what it needs
    // into one block, so the scratch can be freed on return.
    dtNavMeshCreateParams params{};
    params.verts = r.pmesh->verts;
    params.vertCount = r.pmesh->nverts;
    params.polys = r.pmesh->polys;
    params.polyAreas = r.pmesh->areas;
    params.polyFlags = r.pmesh->flags;
    params.polyCount = r.pmesh->npolys;
    params.nvp = r.pmesh->nvp;
    params.detailMeshes = r.dmesh->meshes;
    params.detailVerts = r.dmesh->verts;
    params.detailVertsCount = r.dmesh->nverts;
    params.detailTris = r.dmesh->tris;
    params.detailTriCount = r.dmesh->ntris;
    // World units here, unlike the cell counts in cfg.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentClimb;
    rcVcopy(params.bmin, r.pmesh->bmin);
    rcVcopy(params.bmax, r.pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) return fail("the Detour data could not be made (too many vertices?)");

    auto impl = std::make_unique<Impl>();
    impl->mesh = dtAllocNavMesh();
    // DT_TILE_FREE_DATA makes the mesh free the block along with its tile. If no mesh was
    // allocated, nothing has taken the block over, so it is freed here.
    if (!impl->mesh || dtStatusFailed(impl->mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
        if (!impl->mesh) dtFree(data);
        return fail("the Detour mesh could not be made");
    }
    impl->query = dtAllocNavMeshQuery();
    if (!impl->query || dtStatusFailed(impl->query->init(impl->mesh, kMaxQueryNodes))) {
        dtFreeNavMeshQuery(impl->query);
        // Cleared so that ~Impl does not free the query a second time.
        impl->query = nullptr;
        return fail("the Detour query could not be made");
    }
    impl->filter.setIncludeFlags(kWalkableFlag);
    impl->filter.setExcludeFlags(0);
    impl->polygons = r.pmesh->npolys;
    impl_ = std::move(impl);
    report.ok = true;
    report.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    return report;
}

// The extents are half sizes of the search box around the point, not a radius.
NearestPoly NavMeshData::nearest(const Vector3& point, const Vector3& extents) const {
    NearestPoly out;
    if (!valid()) return out;
    dtPolyRef ref = 0;
    float p[3];
    // Success with ref 0 means nothing was near: the caller checks the ref.
    if (dtStatusFailed(impl_->query->findNearestPoly(ptr(point), ptr(extents), &impl_->filter, &ref, p)) || ref == 0)
        return out;
    out.ref = ref;
    out.point = vec(p);
    return out;
}

PathStatus NavMeshData::findPath(PolyRef startRef, const Vector3& start, PolyRef endRef, const Vector3& end,
                                 std::vector<PolyRef>& polys) const {
    polys.clear();
    if (!valid() || startRef == 0 || endRef == 0) return PathStatus::Invalid;
    polys.resize(kMaxPathPolys);
    int count = 0;
    const dtStatus st = impl_->query->findPath(startRef, endRef, ptr(start), ptr(end), &impl_->filter, polys.data(),
                                               &count, kMaxPathPolys);
    // Trimmed from the full buffer to the polygons actually written.
    polys.resize(size_t(std::max(count, 0)));
    if (dtStatusFailed(st) || polys.empty()) {
        polys.clear();
        return PathStatus::Invalid;
    }
    // When the end cannot be reached, Detour still succeeds with a path to the polygon nearest to
    // it, so the last polygon tells the cases apart: A, B, C for end D is Partial.
    return polys.back() == endRef ? PathStatus::Complete : PathStatus::Partial;
}

// Given the last polygon of a partial path, this yields an end point that can be reached. The
// point comes back unchanged on failure.
Vector3 NavMeshData::closestPoint(PolyRef ref, const Vector3& point) const {
    if (!valid() || ref == 0) return point;
    float c[3];
    if (dtStatusFailed(impl_->query->closestPointOnPoly(ref, ptr(point), c, nullptr))) return point;
    return vec(c);
}

// Pulls the polygon corridor tight into corner points, the start first. At most maxCorners are
// returned, so a long path may stop early.
int NavMeshData::straightPath(const Vector3& start, const Vector3& end, const std::vector<PolyRef>& polys,
                              std::vector<Vector3>& corners, int maxCorners, bool* reachesEnd) const {
    corners.clear();
    if (reachesEnd) *reachesEnd = false;
    if (!valid() || polys.empty() || maxCorners <= 0) return 0;
    // Scratch sized once per capacity: replanning agents ask for the same few corners each frame.
    thread_local std::vector<float> pts;
    // One buffer per thread, so calls on different threads do not overwrite each other's results.
    thread_local std::vector<unsigned char> flags;
    // Grown by doubling, never shrunk: a path one polygon longer than the last must not cost an
    // allocation on every frame it is asked for.
    growTo(pts, size_t(maxCorners) * 3);
    growTo(flags, size_t(maxCorners));
    int count = 0;
    if (dtStatusFailed(impl_->query->findStraightPath(ptr(start), ptr(end), polys.data(), int(polys.size()),
                                                      pts.data(), flags.data(), nullptr, &count, maxCorners)))
        return 0;
    for (int i = 0; i < count; ++i) corners.push_back(vec(&pts[size_t(i) * 3]));
    // Asking for 4 corners of a path that has 9 leaves the last one without the end flag, so
    // reachesEnd stays false.
    if (reachesEnd && count > 0) *reachesEnd = (flags[size_t(count - 1)] & DT_STRAIGHTPATH_END) != 0;
    return count;
}

// Slides along mesh borders instead of stopping at them. The visited list runs from the start
// polygon onwards and stays empty on failure, when the start is returned.
Vector3 NavMeshData::moveAlongSurface(PolyRef startRef, const Vector3& start, const Vector3& target,
                                      std::vector<PolyRef>& visited) const {
    visited.clear();
    if (!valid() || startRef == 0) return start;
    dtPolyRef buf[kMaxVisited];
    int n = 0;
    float result[3];
    if (dtStatusFailed(impl_->query->moveAlongSurface(startRef, ptr(start), ptr(target), &impl_->filter, result, buf,
                                                      &n, kMaxVisited)) ||
        n == 0)
        return start;
    if (visited.capacity() < size_t(kMaxVisited)) visited.reserve(size_t(kMaxVisited));
    visited.assign(buf, buf + n);
    Vector3 p = vec(result);
    // Detour does not put the result on the detail surface, so the height is looked up separately.
    p.y = surfaceHeight(visited.back(), p);
    return p;
}

RayHit NavMeshData::raycast(PolyRef startRef, const Vector3& start, const Vector3& end) const {
    RayHit hit;
    hit.position = start;
    // With no mesh to walk on, the ray counts as blocked right at its start.
    if (!valid() || startRef == 0) {
        hit.blocked = true;
        return hit;
    }
    float t = 0;
    float normal[3] = {0, 0, 0};
    dtPolyRef path[kMaxVisited];
    int n = 0;
    if (dtStatusFailed(impl_->query->raycast(startRef, ptr(start), ptr(end), &impl_->filter, &t, normal, path, &n,
                                             kMaxVisited))) {
        hit.blocked = true;
        return hit;
    }
    if (t >= 1.0f) {  // FLT_MAX when the ray reached its end
        hit.position = end;
    } else {
        hit.blocked = true;
        // t is a fraction of the ray: from (0, 0, 0) to (8, 0, 0), t = 0.25 stops at (2, 0, 0).
        hit.position = start + (end - start) * t;
        hit.normal = vec(normal);
    }
    // The ray is tested in the xz plane only, so the height on the straight line can be above or
    // below the ground. The distance is taken after this correction and may differ from t times
    // the ray's length.
    if (n > 0) hit.position.y = surfaceHeight(path[n - 1], hit.position);
    hit.distance = glm::length(hit.position - start);
    return hit;
}

float NavMeshData::surfaceHeight(PolyRef ref, const Vector3& point) const {
    float h = point.y;
    // The lookup fails when the point lies outside the polygon seen from above; the point then
    // keeps its own height.
    if (valid() && ref != 0 && dtStatusSucceed(impl_->query->getPolyHeight(ref, ptr(point), &h))) return h;
    return point.y;
}

// Also checks the polygon against the filter. Refs have meaning only for the mesh that gave them:
// a new build numbers its polygons afresh, so an old ref may pass here and name a different
// polygon.
bool NavMeshData::isValidPoly(PolyRef ref) const {
    return valid() && ref != 0 && impl_->query->isValidPolyRef(ref, &impl_->filter);
}

}  // namespace rt::nav
