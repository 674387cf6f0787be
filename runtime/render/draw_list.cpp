/*
 * Sorts a pass's items, then cuts the sorted list into runs that share mesh, texture and drawing
 * state, each run becoming one batch. Batches refer to items by index, so the items must keep
 * their order afterwards.
 */
#include "runtime/render/draw_list.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace rt::render {

bool sameBatch(const DrawItem& a, const DrawItem& b) {
    return a.mesh == b.mesh && a.texture == b.texture && a.lit == b.lit && a.mirrored == b.mirrored &&
           a.uvScale == b.uvScale;
}

// ilogb gives the whole part of log2, so 0.5 falls in bucket 0, 1.5 in 1, 3 in 2 and 5 in 3.
int depthBucket(float d) { return d < 1 ? 0 : 1 + std::ilogb(d); }

void sortOpaque(DrawPass& pass) {
    auto& items = pass.items;
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        auto key = [](const DrawItem& i) {
            // Nearest comes after the batch state, so each run begins with its nearest item; order
            // settles the remaining ties, as std::sort is not stable.
            return std::make_tuple(depthBucket(i.nearest), i.mesh->id, i.texture->id, i.lit, i.mirrored, i.uvScale.x,
                                   i.uvScale.y, i.nearest, i.order);
        };
        return key(a) < key(b);
    });
    for (uint32_t first = 0; first < items.size();) {
        uint32_t last = first + 1;
        int bucket = depthBucket(items[first].nearest);
        while (last < items.size() && depthBucket(items[last].nearest) == bucket && sameBatch(items[first], items[last]))
            ++last;
        pass.batches.push_back(DrawBatch{first, last - first, 0, bucket, items[first].nearest});
        first = last;
    }
    std::sort(pass.batches.begin(), pass.batches.end(), [](const DrawBatch& a, const DrawBatch& b) {
        return std::tie(a.bucket, a.nearest, a.first) < std::tie(b.bucket, b.nearest, b.first);
    });
}

void sortBlended(DrawPass& pass) {
    auto& items = pass.items;
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.order < b.order;
    });
    // Only neighbours merge, so alike items A with a different B between them make three batches.
    for (uint32_t first = 0; first < items.size();) {
        uint32_t last = first + 1;
        while (last < items.size() && sameBatch(items[first], items[last])) ++last;
        pass.batches.push_back(DrawBatch{first, last - first, 0, 0, 0});
        first = last;
    }
}

}  // namespace rt::render
