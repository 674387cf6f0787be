// World 1 on screen, through the scenario runner's commands: walk forward for a second, fire,
// take a picture, move the mouse, take another. Under Xvfb with Mesa's software OpenGL, or SDL's
// offscreen driver when Xvfb cannot start.

#include "runtime/render/image.h"
#include "tests/runtime/render/virtual_display.h"
#include "tests/support/temp_folder.h"
#include "tools/ardentfall-sim/script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

// "@PlayerBehaviour.position = (x, y, z)" lines, in order.
std::vector<rt::Vector3> Positions(const std::string& out) {
    std::vector<rt::Vector3> found;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        rt::Vector3 p;
        if (std::sscanf(line.c_str(), "@PlayerBehaviour.position = (%f, %f, %f)", &p.x, &p.y, &p.z) == 3)
            found.push_back(p);
    }
    return found;
}

int DistinctColours(const rt::render::Image& img) {
    std::set<uint32_t> colours;
    for (int y = 0; y < img.height; y += 4)
        for (int x = 0; x < img.width; x += 4) {
            const uint8_t* p = img.pixel(x, y);
            colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    return int(colours.size());
}

double ShareOfPixelsThatDiffer(const rt::render::Image& a, const rt::render::Image& b) {
    size_t differ = 0, n = size_t(a.width) * size_t(a.height);
    for (size_t i = 0; i < n; ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(int(a.rgba[i * 4 + size_t(c)]) - int(b.rgba[i * 4 + size_t(c)]));
        if (d > 24) ++differ;
    }
    return double(differ) / double(n);
}

TEST(World1Window, WalkFireLookAroundAndThePicturesShowIt) {
    testing_display::VirtualDisplay::get();
    // A folder of its own: the same test may run in another checkout at the same moment.
    TempFolder folder;
    const std::filesystem::path dir = folder.path();
    const std::string first = (dir / "first.png").string(), second = (dir / "second.png").string();

    std::istringstream script("scene 1\n"
                              "frames 30\n"
                              "get @PlayerBehaviour.position\n"
                              "key down W\n"
                              "seconds 1\n"
                              "key up W\n"
                              "mouse tap 0\n"
                              "frames 10\n"
                              "get @PlayerBehaviour.position\n"
                              "screenshot \"" + first + "\"\n"
                              "mouse move 300 0\n"
                              "frames 60\n"
                              "screenshot \"" + second + "\"\n");
    std::ostringstream out, err;
    ASSERT_EQ(sim::run(script, out, err, {}), sim::kOk) << err.str() << out.str();

    std::vector<rt::Vector3> at = Positions(out.str());
    ASSERT_EQ(at.size(), 2u) << out.str();
    EXPECT_GT(at[1].z - at[0].z, 1.5f) << "held forward for a second";

    rt::render::Image a, b;
    std::string error;
    ASSERT_TRUE(rt::render::loadPng(first, a, error)) << error;
    ASSERT_TRUE(rt::render::loadPng(second, b, error)) << error;
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    SCOPED_TRACE(testing_display::VirtualDisplay::get().kind());
    // Lit, fogged and textured boxes: far more than a cleared screen's one colour.
    EXPECT_GT(DistinctColours(a), 50);
    EXPECT_GT(DistinctColours(b), 50);
    EXPECT_GT(ShareOfPixelsThatDiffer(a, b), 0.1) << "the view turned by 120 degrees";
}

}  // namespace
