// The committed UI pictures are what their recipes draw, and each is a usable picture.

#include "runtime/data/assets.h"
#include "tools/uigen/pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

// Without the variable the path is relative, so the result then depends on the directory the tests
// are run from.
std::string contentDir() {
    const char* d = std::getenv("ARDENTFALL_CONTENT_DIR");
    return d ? d : "content";
}

TEST(Pictures, CommittedFilesMatchTheirRecipes) {
    std::set<std::string> names;
    for (const uigen::Picture& p : uigen::pictures()) {
        // insert reports false for a name already taken; two recipes with one name would be
        // checked against the same file.
        EXPECT_TRUE(names.insert(p.name).second) << "two recipes named " << p.name;
        const rt::render::Image made = uigen::draw(p);
        rt::render::Image file;
        std::string error;
        const std::string path = contentDir() + "/ui/" + p.name + ".png";
        // An ASSERT, since without a loaded file there is nothing to compare. It ends the test at
        // the first failure, where the checks below go on to the next picture.
        ASSERT_TRUE(rt::render::loadPng(path, file, error)) << path << ": " << error
                                                            << " (run: cmake --build --preset debug --target pictures)";
        EXPECT_EQ(file.width, made.width) << p.name;
        EXPECT_EQ(file.height, made.height) << p.name;
        EXPECT_TRUE(file.rgba == made.rgba) << p.name << " differs from its recipe: regenerate the pictures";
    }
}

TEST(Pictures, EachHasAShapeWithSoftEdgesAndClearCorners) {
    for (const uigen::Picture& p : uigen::pictures()) {
        const rt::render::Image img = uigen::draw(p);
        int solid = 0, partial = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const uint8_t a = img.pixel(x, y)[3];
                solid += a == 255;
                partial += a > 0 && a < 255;
            }
        // A fiftieth of the pixels, in whole numbers: a 64 x 64 picture gives 4096 / 50 = 81, so
        // at least 82 must have some alpha.
        EXPECT_GT(solid + partial, img.width * img.height / 50) << p.name << " is nearly empty";
        EXPECT_GT(partial, 0) << p.name << " has hard edges";
        EXPECT_EQ(img.pixel(0, 0)[3], 0) << p.name << ": the corner should be clear";
    }
}

}  // namespace
