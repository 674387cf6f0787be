/*
 * Keeps the layer names and the collision matrix in function-local statics that the Layers
 * functions share. Names are looked up by linear search and turned into bits of a mask. Each
 * change to the matrix also raises a version number, which followers compare with the one they
 * last saw.
 */
#include "runtime/core/layers.h"

#include <array>

namespace rt {

namespace {
std::array<std::string, Layers::kCount>& names() {
    static std::array<std::string, Layers::kCount> n = [] {
        std::array<std::string, Layers::kCount> a;
        a[0] = "Default";
        a[1] = "TransparentFX";
        a[2] = "Ignore Raycast";
        a[4] = "Water";
        a[5] = "UI";
        return a;
    }();
    return n;
}
struct Collisions {
    std::array<uint32_t, Layers::kCount> rows;  // bit b of row a: a and b collide
    // Starts at 1, so a follower that begins with 0 sees a change at once.
    unsigned version = 1;
    Collisions() { rows.fill(~uint32_t(0)); }
};
Collisions& collisions() {
    static Collisions c;
    return c;
}
}  // namespace

bool Layers::collide(int a, int b) {
    // Layers out of range count as colliding, while setCollision ignores them.
    if (a < 0 || b < 0 || a >= kCount || b >= kCount) return true;
    return (collisions().rows[size_t(a)] >> b) & 1u;
}

void Layers::setCollision(int a, int b, bool on) {
    if (a < 0 || b < 0 || a >= kCount || b >= kCount) return;
    auto& rows = collisions().rows;
    // Both directions are written to keep the matrix symmetric: turning off 2 and 5 clears bit 5
    // of row 2 and bit 2 of row 5.
    auto set = [&](int x, int y) {
        if (on) rows[size_t(x)] |= uint32_t(1) << y;
        else rows[size_t(x)] &= ~(uint32_t(1) << y);
    };
    set(a, b);
    set(b, a);
    ++collisions().version;
}

unsigned Layers::collisionVersion() { return collisions().version; }

int Layers::nameToLayer(std::string_view name) {
    // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    for (int i = 0; i < kCount; ++i)
        if (names()[size_t(i)] == name) return i;
    return -1;
}

const std::string& Layers::layerToName(int layer) {
    static const std::string none;
    return layer >= 0 && layer < kCount ? names()[size_t(layer)] : none;
}

LayerMask Layers::getMask(std::initializer_list<std::string_view> list) {
    LayerMask m = 0;
    for (auto n : list)
        if (int l = nameToLayer(n); l >= 0) m |= LayerMask(1) << l;
    return m;
}

void Layers::setName(int layer, std::string name) {
    if (layer >= 0 && layer < kCount) names()[size_t(layer)] = std::move(name);
}

void Layers::resetNames() {
    collisions().rows.fill(~uint32_t(0));
    ++collisions().version;
    for (auto& n : names()) n.clear();
    names()[0] = "Default";
    names()[1] = "TransparentFX";
    names()[2] = "Ignore Raycast";
    names()[4] = "Water";
    names()[5] = "UI";
}

}  // namespace rt
