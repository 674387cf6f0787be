/*
 * Builds white pictures from small distance functions. A shape function takes a point in pixels,
 * measures signed distances to circles, boxes, segments and polygons, turns them into coverage
 * with cover, and joins or subtracts the results with unite and cut. The table pairs each shape
 * with a name and a size, and draw samples the shape over that size and stores the average as
 * alpha. Nothing here keeps state between calls, so pictures can be drawn in any order.
 */
#include "tools/uigen/pictures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace uigen {

namespace {

// Signed distances in pixels: negative inside.
float circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }
// The band straddles r by half of w on each side: r 20 and w 3 cover radii 18.5 to 21.5.
float ring(float x, float y, float cx, float cy, float r, float w) { return std::abs(circle(x, y, cx, cy, r)) - w * 0.5f; }
// hw and hh are half sizes measured to the outer edge, rounding included, so radius must not
// exceed either of them. The first term measures outside the shrunken inner box, the second inside
// it.
float box(float x, float y, float cx, float cy, float hw, float hh, float radius = 0) {
    const float qx = std::abs(x - cx) - hw + radius, qy = std::abs(y - cy) - hh + radius;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}
// w is the full width, and the ends are round, reaching w / 2 past a and b. t is the nearest place
// along the line, held to 0..1; the 1e-6 floor avoids dividing by zero when both ends coincide.
float segment(float x, float y, float ax, float ay, float bx, float by, float w) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const float t = std::clamp((px * dx + py * dy) / std::max(dx * dx + dy * dy, 1e-6f), 0.0f, 1.0f);
    return std::hypot(px - dx * t, py - dy * t) - w * 0.5f;
}
// A convex polygon given clockwise or counter-clockwise.
float polygon(float x, float y, std::initializer_list<std::pair<float, float>> pts) {
    const auto* p = pts.begin();
    const size_t n = pts.size();
    float d = 1e9f;
    int sign = 0;
    bool inside = true;
    for (size_t i = 0; i < n; ++i) {
        const auto [ax, ay] = p[i];
        const auto [bx, by] = p[(i + 1) % n];
        d = std::min(d, segment(x, y, ax, ay, bx, by, 0));
        // The sign tells which side of this edge the point lies on. A point inside is on the same
        // side of each edge, whichever way the corners run, so the first sign is the reference for
        // the rest.
        const float cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        const int s = cross > 0 ? 1 : -1;
        if (sign == 0) sign = s;
        else if (s != sign) inside = false;
    }
    return inside ? -d : d;
}
// Turns distance into a ramp one pixel wide centred on the edge: -0.5 gives 1, 0 gives 0.5, and
// 0.5 gives 0.
float cover(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }
// The larger coverage wins, so overlapping parts do not add up beyond 1 or brighten where they
// cross.
float unite(float a, float b) { return std::max(a, b); }
// Removes b from a; half coverage in b leaves at most 0.5, which keeps the cut edge soft.
float cut(float a, float b) { return std::min(a, 1 - b); }

float crosshair(float x, float y) {
    float c = cover(circle(x, y, 32, 32, 2.5f));
    for (auto [ax, ay, bx, by] : {std::array{32.f, 6.f, 32.f, 22.f}, std::array{32.f, 42.f, 32.f, 58.f},
                                  std::array{6.f, 32.f, 22.f, 32.f}, std::array{42.f, 32.f, 58.f, 32.f}})
        c = unite(c, cover(segment(x, y, ax, ay, bx, by, 4)));
    return c;
}
float crosshairEnemy(float x, float y) { return unite(crosshair(x, y), cover(ring(x, y, 32, 32, 20, 3))); }
float hitMarker(float x, float y) {  // a wedge pointing up, wide at the bottom
    return cover(polygon(x, y, {{32, 4}, {56, 120}, {32, 100}, {8, 120}}));
}
float healthBar(float x, float y) { return cover(box(x, y, 128, 16, 124, 12, 10)); }
// The absolute distance makes a 3 pixel outline around the box edge. It reaches 126.5 from the
// centre sideways, just within the half width of 128.
float healthFrame(float x, float y) { return cover(std::abs(box(x, y, 128, 16, 125, 13, 11)) - 1.5f); }
float radarDisc(float x, float y) {
    const float disc = cover(circle(x, y, 128, 128, 124)) * 0.35f;
    float lines = cover(ring(x, y, 128, 128, 124, 4));
    lines = unite(lines, cover(ring(x, y, 128, 128, 82, 2)) * 0.8f);
    lines = unite(lines, cover(ring(x, y, 128, 128, 41, 2)) * 0.8f);
    // Keeps the cross lines within the circle, since their round ends would reach past it.
    if (circle(x, y, 128, 128, 124) < 0) {
        lines = unite(lines, cover(segment(x, y, 128, 4, 128, 252, 2)) * 0.6f);
        lines = unite(lines, cover(segment(x, y, 4, 128, 252, 128, 2)) * 0.6f);
    }
    return unite(disc, lines);
}
float radarPlayer(float x, float y) { return cover(polygon(x, y, {{16, 2}, {29, 29}, {16, 22}, {3, 29}})); }
float radarEnemy(float x, float y) { return cover(circle(x, y, 12, 12, 9)); }
float button(float x, float y) { return cover(box(x, y, 128, 48, 124, 44, 20)); }
float buttonFrame(float x, float y) { return cover(std::abs(box(x, y, 128, 48, 123, 43, 19)) - 2.5f); }
// Sits 2 pixels lower and is smaller than button: its top is at 10 instead of 4, its bottom at 90
// instead of 92.
float buttonPressed(float x, float y) { return cover(box(x, y, 128, 50, 122, 40, 18)); }
// A square tile for grids of choices (level tiles), so that its corners stay round.
float tile(float x, float y) { return cover(box(x, y, 96, 96, 92, 92, 22)); }
// The faint fill stops at radius 117, exactly where the ring's inner edge begins (120 - 6 / 2).
float joystickRing(float x, float y) { return unite(cover(ring(x, y, 128, 128, 120, 6)), cover(circle(x, y, 128, 128, 117)) * 0.2f); }
float joystickKnob(float x, float y) { return cover(circle(x, y, 64, 64, 60)); }

float pause(float x, float y) { return unite(cover(box(x, y, 22, 32, 7, 22, 2)), cover(box(x, y, 42, 32, 7, 22, 2))); }
float play(float x, float y) { return cover(polygon(x, y, {{16, 8}, {54, 32}, {16, 56}})); }
float replay(float x, float y) {
    float arc = cover(ring(x, y, 32, 32, 20, 7));
    if (x > 32 && y < 32) arc = 0;  // a gap at the top right, where the arrow head sits
    return unite(arc, cover(polygon(x, y, {{32, 2}, {48, 14}, {32, 26}})));
}
float home(float x, float y) {
    // The door is cut from the walls before the roof is added. It reaches down to 59, past the
    // wall bottom at 58, so it stays open below.
    return unite(cover(polygon(x, y, {{32, 6}, {60, 32}, {4, 32}})),
                 cut(cover(box(x, y, 32, 44, 18, 14)), cover(box(x, y, 32, 50, 5, 9))));
}
float lockBody(float x, float y) { return cover(box(x, y, 32, 42, 20, 16, 3)); }
float lockIcon(float x, float y) {
    float shackle = cover(ring(x, y, 32, 24, 12, 6));
    // Below the ring's centre the arc gives way to straight legs at 32 ± 12, where the half ring
    // ends. They run down past the body's top at 26, leaving no gap.
    if (y > 24) shackle = unite(cover(segment(x, y, 20, 24, 20, 30, 6)), cover(segment(x, y, 44, 24, 44, 30, 6)));
    return cut(unite(lockBody(x, y), shackle), cover(circle(x, y, 32, 42, 4)));
}
float unlockIcon(float x, float y) {
    float shackle = cover(ring(x, y, 44, 16, 12, 6));
    if (y > 16) shackle = cover(segment(x, y, 56, 16, 56, 28, 6));
    return cut(unite(lockBody(x, y), shackle), cover(circle(x, y, 32, 42, 4)));
}
float speaker(float x, float y) {
    return unite(cover(box(x, y, 14, 32, 6, 8)), cover(polygon(x, y, {{14, 24}, {32, 10}, {32, 54}, {14, 40}})));
}
float soundOn(float x, float y) {
    float waves = 0;
    // Keeps just the right-hand part of both rings, clear of the speaker, which ends at 32.
    if (x > 36) waves = unite(cover(ring(x, y, 32, 32, 12, 4)), cover(ring(x, y, 32, 32, 22, 4)));
    return unite(speaker(x, y), waves);
}
float soundOff(float x, float y) {
    return unite(speaker(x, y), unite(cover(segment(x, y, 40, 22, 58, 42, 5)), cover(segment(x, y, 58, 22, 40, 42, 5))));
}
float grenade(float x, float y) {
    return unite(cover(circle(x, y, 30, 38, 20)),
                 unite(cover(box(x, y, 30, 14, 8, 5, 2)), cover(segment(x, y, 38, 12, 54, 26, 4))));
}
float fire(float x, float y) {
    float c = cover(ring(x, y, 32, 32, 18, 4));
    for (auto [ax, ay, bx, by] : {std::array{32.f, 4.f, 32.f, 20.f}, std::array{32.f, 44.f, 32.f, 60.f},
                                  std::array{4.f, 32.f, 20.f, 32.f}, std::array{44.f, 32.f, 60.f, 32.f}})
        c = unite(c, cover(segment(x, y, ax, ay, bx, by, 4)));
    return unite(c, cover(circle(x, y, 32, 32, 4)));
}

// A shape has its coordinates fixed in pixels, so changing a size here does not scale it; the
// numbers in its function must change too. The part of a name before the slash becomes a
// subfolder.
const Picture kPictures[] = {
    {"hud/crosshair", 64, 64, crosshair},
    {"hud/crosshair_enemy", 64, 64, crosshairEnemy},
    {"hud/hit_marker", 64, 128, hitMarker},
    {"hud/health_bar", 256, 32, healthBar},
    {"hud/health_bar_frame", 256, 32, healthFrame},
    {"hud/radar_disc", 256, 256, radarDisc},
    {"hud/radar_player", 32, 32, radarPlayer},
    {"hud/radar_enemy", 24, 24, radarEnemy},
    {"buttons/button", 256, 96, button},
    {"buttons/button_frame", 256, 96, buttonFrame},
    {"buttons/button_pressed", 256, 96, buttonPressed},
    {"buttons/tile", 192, 192, tile},
    {"buttons/joystick_ring", 256, 256, joystickRing},
    {"buttons/joystick_knob", 128, 128, joystickKnob},
    {"icons/pause", 64, 64, pause},
    {"icons/play", 64, 64, play},
    {"icons/replay", 64, 64, replay},
    {"icons/home", 64, 64, home},
    {"icons/lock", 64, 64, lockIcon},
    {"icons/unlock", 64, 64, unlockIcon},
    {"icons/sound_on", 64, 64, soundOn},
    {"icons/sound_off", 64, 64, soundOff},
    {"icons/grenade", 64, 64, grenade},
    {"icons/fire", 64, 64, fire},
};

}  // namespace

// The span points into a static array, so it stays valid for the whole run.
std::span<const Picture> pictures() { return kPictures; }

rt::render::Image draw(const Picture& p) {
    rt::render::Image img;
    img.width = p.width;
    img.height = p.height;
    img.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
    constexpr int kSamples = 4;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Samples sit at 0.125, 0.375, 0.625 and 0.875 across the pixel in both directions.
            // Each is clamped, so one out-of-range value cannot outweigh the others.
            float sum = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    sum += std::clamp(p.shape(float(x) + (float(sx) + 0.5f) / kSamples, float(y) + (float(sy) + 0.5f) / kSamples), 0.0f, 1.0f);
            uint8_t* px = img.pixel(x, y);
            // The colour is white even where alpha is 0, so filtering between neighbouring pixels
            // brings in no dark fringe.
            px[0] = px[1] = px[2] = 255;
            // The sum is at most 16, so the result fits a byte: a sum of 8 gives 127.5, rounded to
            // 128.
            px[3] = uint8_t(std::lround(sum / (kSamples * kSamples) * 255));
        }
    return img;
}

}  // namespace uigen
