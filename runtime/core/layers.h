#pragma once
// The 32 named collision layers (content/layers.json) and masks built from their names.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace rt {

using LayerMask = uint32_t;

class Layers {
public:
    static constexpr int kCount = 32;
    static constexpr int kDefault = 0;
    static constexpr int kIgnoreRaycast = 2;
    // Every layer but "Ignore Raycast": what a query without a mask hits.
    static constexpr LayerMask kDefaultRaycastLayers = ~(LayerMask(1) << kIgnoreRaycast);

    static int nameToLayer(std::string_view name);  // -1 when no layer has the name
    static const std::string& layerToName(int layer);
    static LayerMask getMask(std::initializer_list<std::string_view> names);
    static void setName(int layer, std::string name);
    // Back to the built-in names: Default, TransparentFX, Ignore Raycast, Water, UI, and every
    // layer colliding with every other.
    static void resetNames();

    // Which layers' bodies meet in the simulation (symmetric; all by default). The physics world
    // follows it; queries choose their layers by mask instead.
    static bool collide(int a, int b);
    static void setCollision(int a, int b, bool collide);
    // Changes with every setCollision and reset, so that followers know when to look again.
    static unsigned collisionVersion();
};

}  // namespace rt
