#pragma once
// The order of a frame's mesh draws: opaque ones roughly near to far, so that llvmpipe's depth
// test skips the pixels they hide before shading them, in as few instanced calls as that allows;
// blended ones far to near.

#include "runtime/math/math.h"
#include "runtime/render/mesh.h"
#include "runtime/render/texture.h"

#include <cstdint>
#include <vector>

namespace rt::render {

// One mesh renderer's draw, gathered so that alike ones go to the GPU in one instanced call.
struct DrawItem {
    const Mesh* mesh;
    const Texture* texture;
    bool lit;
    bool mirrored;
    Vector2 uvScale;
    float distance;  // from the camera to the object's origin: blended ones go far to near
    float nearest;   // from the camera to the nearest point of its bounds: opaque ones go near to far
    uint32_t order;  // as gathered, so that ties keep the scene's order
    glm::mat4 model;
    Color color;
};

// Alike items share an instanced call.
bool sameBatch(const DrawItem& a, const DrawItem& b);

// A run of alike items drawn in one instanced call.
struct DrawBatch {
    uint32_t first, count;  // in the pass's items
    uint32_t instance;      // of the first, in the frame's instance data
    int bucket;
    float nearest;
};

// The items of one pass and how they are drawn.
struct DrawPass {
    std::vector<DrawItem> items;
    std::vector<DrawBatch> batches;
    void clear() {
        items.clear();
        batches.clear();
    }
};

// Octaves of distance from the camera (under 1, 1-2, 2-4, ... units): opaque batches are split
// at them, so that the picture is drawn roughly near to far while alike items a similar way off
// still share a call.
int depthBucket(float distance);

// Fills the batches of opaque items: by distance bucket, then alike ones together, each batch
// near to far; the batches of a bucket start with the one whose nearest item is nearest.
void sortOpaque(DrawPass& pass);
// Fills the batches of blended items and decals: far to near, batching only alike neighbours.
void sortBlended(DrawPass& pass);

}  // namespace rt::render
