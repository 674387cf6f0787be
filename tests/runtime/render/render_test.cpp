// Pictures drawn with Mesa's software OpenGL, under Xvfb or SDL's offscreen driver: shading,
// camera moves, fog, lines, particles, textures, decals, screenshots, resizing and a lost
// context.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/data/loader.h"
#include "runtime/render/components.h"
#include "runtime/render/display.h"
#include "runtime/render/particles.h"
#include "runtime/render/renderer.h"
#include "runtime/render/screen.h"
#include "tests/runtime/render/virtual_display.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using rt::Color;
using rt::GameObject;
using rt::Vector3;
using namespace rt::render;

// Plain ints, so that differences between channels can go below zero.
struct Rgb {
    int r, g, b;
};
// Lets a failed expectation print the colour that was found.
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

Rgb at(const Image& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return {p[0], p[1], p[2]};
}
Rgb centre(const Image& img) { return at(img, img.width / 2, img.height / 2); }
// Turns a float colour into the bytes a picture holds: the shaded box of 0.56, 0.28, 0.14 becomes
// 143, 71, 36. Values outside 0 to 1 are clamped first.
Rgb expected(const Color& c) {
    auto b = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return {b(c.r), b(c.g), b(c.b)};
}
// Compares channel by channel. The default of 3 levels leaves room for rounding in the drawing;
// tests that need an exact match pass 0 or 1.
bool near(const Rgb& a, const Rgb& b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

const Color kBackground{0.1f, 0.2f, 0.3f, 1};
const Color kBoxColor{0.8f, 0.4f, 0.2f, 1};

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the display is opened, which needs something to open on.
        testing_display::VirtualDisplay::get();
        if (!Display::isOpen()) {
            DisplayOptions hidden;
            hidden.visible = false;
            std::string error;
            // The skip returns from this function, so the resize below is not reached without a
            // window.
            if (!Display::open(hidden, error)) GTEST_SKIP() << "neither Xvfb nor SDL's offscreen driver works: " << error;
        }
        // The window is shared by the tests that follow one another, so each starts from the same
        // size whatever the last one left.
        Display::setWindowSize(1280, 720);
    }

    rt::app::HeadlessHost host;

    Camera* camera(Vector3 position, Vector3 euler = {0, 0, 0}) {
        GameObject* g = GameObject::create("Camera");
        g->transform().setPosition(position);
        g->transform().setEulerAngles(euler);
        auto* c = g->addComponent<Camera>();
        c->backgroundColor = kBackground;
        return c;
    }
    // Shines at 60 degrees to the faces that look back along -Z: half the light reaches them.
    Light* light() {
        GameObject* g = GameObject::create("Sun");
        // Positive pitch looks down, so the light runs along (0, -0.87, 0.5). Against a face with
        // normal -Z that is a cosine of 0.5, the figure shaded() builds on.
        g->transform().setEulerAngles({60, 0, 0});
        return g->addComponent<Light>();
    }
    MeshRenderer* box(Vector3 position, Vector3 size = {1, 1, 1}, Color color = kBoxColor) {
        GameObject* g = GameObject::create("Box");
        g->transform().setPosition(position);
        auto* mr = g->addComponent<MeshRenderer>();
        mr->size = size;
        mr->color = color;
        return mr;
    }
    Image shot(int w = 320, int h = 180) {
        Image img;
        // Not fatal, so a failed capture is reported and the picture is still returned.
        EXPECT_TRUE(captureFrame(img, w, h));
        return img;
    }
    // The box colour under one light at cos = 0.5 and the default ambient of 0.2.
    static Color shaded(Color c) { return Color{c.r * 0.7f, c.g * 0.7f, c.b * 0.7f, 1}; }
};

TEST_F(Render, LitBoxShowsItsShadedColourAgainstTheBackground) {
    camera({0, 0, -5});
    light();
    box({0, 0, 0});
    Image img = shot();
    ASSERT_EQ(img.width, 320);
    EXPECT_TRUE(near(centre(img), expected(shaded(kBoxColor)))) << centre(img);
    // A pixel near the corner, well clear of the box.
    EXPECT_TRUE(near(at(img, 2, 2), expected(kBackground))) << at(img, 2, 2);
    EXPECT_EQ(lastFrameStats().meshRenderers, 1);
}

TEST_F(Render, OnlyActiveEnabledRenderersDraw) {
    camera({0, 0, -5});
    light();
    MeshRenderer* mr = box({0, 0, 0});
    const Rgb boxColor = expected(shaded(kBoxColor)), bg = expected(kBackground);
    const struct {
        const char* step;
        std::function<void()> change;
        Rgb centre;
    } steps[] = {
        {"object deactivated", [&] { mr->gameObject().setActive(false); }, bg},
        {"object active again", [&] { mr->gameObject().setActive(true); }, boxColor},
        {"renderer disabled", [&] { mr->setEnabled(false); }, bg},
        {"renderer enabled", [&] { mr->setEnabled(true); }, boxColor},
        {"renderer destroyed", [&] { rt::destroy(mr); }, bg},
    };
    for (const auto& st : steps) {
        st.change();
        // Runs a whole frame between the change and the picture, so the step has taken effect by
        // the time it is drawn.
        host.frame();
        Image img = shot();
        EXPECT_TRUE(near(centre(img), st.centre)) << st.step << ": " << centre(img);
    }
}

TEST_F(Render, WhatTheCameraCannotSeeIsSkipped) {
    const struct {
        Vector3 position, scale;
        bool drawn;
    } cases[] = {
        {{0, 0, 10}, {1, 1, 1}, true},
        {{0, 0, -10}, {1, 1, 1}, false},   // behind
        {{40, 0, 10}, {1, 1, 1}, false},   // far to the right
        {{0, 0, 2000}, {1, 1, 1}, false},  // beyond the far plane
        {{12, 0, 10}, {8, 8, 8}, true},    // its centre is out of view, a scaled corner is in
        {{0, 0, -0.2f}, {1, 1, 1}, true},  // round the camera itself
    };
    for (const auto& c : cases) {
        rt::app::HeadlessHost fresh;
        camera({0, 0, 0});
        // The mesh stays at size 1 and the transform carries the scale, so culling has to take the
        // transform into account.
        box(c.position, {1, 1, 1})->transform().setLocalScale(c.scale);
        // Just the counters of the frame matter here, so the picture is dropped.
        shot();
        EXPECT_EQ(lastFrameStats().meshRenderers, c.drawn ? 1 : 0) << c.position.x << " " << c.position.z;
        EXPECT_EQ(lastFrameStats().culled, c.drawn ? 0 : 1);
    }
}

TEST_F(Render, MovingTheCameraMovesTheBoxAcrossTheScreen) {
    Camera* cam = camera({0, 0, -5});
    light();
    box({0, 0, 0});
    Image before = shot();
    // From here the box lies between 1.5 and 2.5 to the left of the line of sight, so the middle
    // of the screen is empty.
    cam->transform().setPosition({2, 0, -5});  // the box is now to the left
    Image after = shot();
    EXPECT_TRUE(near(centre(after), expected(kBackground))) << centre(after);
    int leftQuarter = after.width / 4;
    EXPECT_TRUE(near(at(after, leftQuarter, after.height / 2), expected(shaded(kBoxColor))))
        << "+X of the world is on the right: moving right puts the box on the left";
    EXPECT_NE(before.rgba, after.rgba);
}

TEST_F(Render, FogTintsFarObjectsByItsMode) {
    const struct {
        FogMode mode;
        float start, end, density;
    } cases[] = {{FogMode::Linear, 0, 100, 0}, {FogMode::Exponential, 0, 0, 0.02f},
                 {FogMode::ExponentialSquared, 0, 0, 0.02f}};
    const Color fogColor{1, 1, 1, 1};
    for (const auto& c : cases) {
        rt::app::HeadlessHost fresh;
        camera({0, 0, 0});
        light();
        auto* rs = GameObject::create("Settings")->addComponent<RenderSettings>();
        rs->fog = true;
        rs->fogMode = c.mode;
        rs->fogColor = fogColor;
        rs->fogStartDistance = c.start;
        rs->fogEndDistance = c.end;
        rs->fogDensity = c.density;
        // The front face is half a unit nearer than the centre, at 5, which is the distance given
        // to fogged() below.
        MeshRenderer* near5 = box({0, 0, 5.5f});
        Image nearImg = shot();
        // Still in front of the far box, it would hide it.
        near5->gameObject().setActive(false);
        // Its front face is at 66 - 6 = 60, twelve times as far as 5, with sides twelve times as
        // long.
        box({0, 0, 66}, {12, 12, 12});  // the same size on screen, twelve times as far
        Image farImg = shot();
        auto fogged = [&](float d) {
            // The factor is the share of the object's own colour that is left: 1 is no fog and 0
            // is fog alone. Taking it from the component checks that the drawn pixels and
            // fogFactor() agree in each mode.
            float f = rs->fogFactor(d);
            Color s = shaded(kBoxColor);
            return Color{fogColor.r + (s.r - fogColor.r) * f, fogColor.g + (s.g - fogColor.g) * f,
                         fogColor.b + (s.b - fogColor.b) * f, 1};
        };
        EXPECT_TRUE(near(centre(nearImg), expected(fogged(5)))) << int(c.mode) << ": " << centre(nearImg);
        EXPECT_TRUE(near(centre(farImg), expected(fogged(60)))) << int(c.mode) << ": " << centre(farImg);
        // Blue is the box's weakest channel, so white fog changes it the most. This keeps the test
        // from passing if both distances were tinted alike.
        EXPECT_GT(centre(farImg).b, centre(nearImg).b + 20) << "far is whiter";
    }
}

TEST_F(Render, LineDrawsWhereItRunsAndNowhereElse) {
    camera({0, 0, -5});
    auto* line = GameObject::create("Path")->addComponent<LineRenderer>();
    // The middle point lies on the straight run, so the centre pixel also checks that the two
    // segments join without a gap.
    line->positions = {{-2, 0, 0}, {0, 0, 0}, {2, 0, 0}};
    line->width = 0.2f;
    line->color = {0, 1, 0, 1};
    Image img = shot();
    EXPECT_TRUE(near(centre(img), {0, 255, 0})) << centre(img);
    EXPECT_TRUE(near(at(img, img.width / 2, img.height / 4), expected(kBackground))) << "above the line";
    EXPECT_TRUE(near(at(img, img.width / 20, img.height / 2), expected(kBackground))) << "beyond its end";
}

TEST_F(Render, ParticlesDrawAsSpritesFacingTheCamera) {
    camera({0, 0, -5}, {0, 30, 0});
    GameObject* g = GameObject::create("Sparks");
    // Kept inactive until configured, so that the system wakes with these values.
    g->setActive(false);
    auto* ps = g->addComponent<ParticleSystem>();
    ps->emissionRate = 0;
    ps->burstCount = 20;
    // Without speed all 20 sprites stay on one spot, right where the camera looks.
    ps->startSpeed = 0;
    ps->startSize = 1.5f;
    ps->startLifetime = 10;
    ps->startColor = ps->endColor = {1, 0, 0, 1};
    // Puts the system 5 units along the turned camera's forward, so it lands in the middle of the
    // picture. A sprite that did not turn with the camera would be seen at an angle.
    g->transform().setPosition(rt::math::rotate(rt::math::euler(0, 30, 0), {0, 0, 5}) + Vector3(0, 0, -5));
    g->setActive(true);
    // The burst happens in a frame, so without this one there would be nothing to draw.
    host.frame();
    Image img = shot();
    Rgb c = centre(img);
    // Wide limits, because the sprites are soft and blend with the background.
    EXPECT_GT(c.r, 200) << c;
    EXPECT_LT(c.g, 60) << c;
    EXPECT_EQ(lastFrameStats().particles, 20);
    // A sprite of 1.5 m at 5 m: the rim of the dot fades out, so well outside it is background.
    EXPECT_TRUE(near(at(img, img.width / 2 + 60, img.height / 2), expected(kBackground)));
}

TEST_F(Render, CheckerTextureAndUnlitMaterial) {
    camera({0, 5, 0}, {90, 0, 0});  // looking straight down at the plane
    MeshRenderer* plane = box({0, 0, 0}, {6, 1, 6}, {1, 1, 1, 1});
    // The box helper is reused for its size and colour, and the mesh is swapped before anything is
    // drawn.
    plane->mesh = MeshKind::Plane;
    plane->pattern = TexturePattern::Checker;
    // Unlit and white, so a pixel shows the texel itself.
    plane->lit = false;
    Image img = shot();
    int light = 0, dark = 0;
    // Takes 34 × 34 samples round the middle and sorts them into the two checker shades. Samples
    // on a border between squares may match neither, so at least 100 of each are asked for rather
    // than an exact split.
    for (int y = 40; y < 140; y += 3)
        for (int x = 110; x < 210; x += 3) {
            Rgb p = at(img, x, y);
            if (p.r > 240) ++light;
            else if (std::abs(p.r - 140) < 8) ++dark;
        }
    EXPECT_GT(light, 100);
    EXPECT_GT(dark, 100);
}

// Textured and plain-coloured meshes are drawn by different programs: the light, the fog and the
// unlit switch reach both, so a white texel shows the same colour as the plain mesh beside it.
TEST_F(Render, TexturedAndPlainMeshesShareLightAndFog) {
    for (bool lit : {true, false}) {
        rt::app::HeadlessHost fresh;
        camera({0, 0, 0});
        light();
        auto* rs = GameObject::create("Settings")->addComponent<RenderSettings>();
        rs->fog = true;
        rs->fogMode = FogMode::Linear;
        rs->fogStartDistance = 0;
        rs->fogEndDistance = 30;
        rs->fogColor = {1, 1, 1, 1};
        // The two boxes mirror each other about the middle of the view, so matching pixels have
        // the same distance and the same fog.
        MeshRenderer* plain = box({-2.5f, 0, 10}, {4, 4, 1});
        MeshRenderer* checker = box({2.5f, 0, 10}, {4, 4, 1});
        checker->pattern = TexturePattern::Checker;
        plain->lit = checker->lit = lit;
        Image img = shot();
        // The brightest texel of the checker, and the plain box's pixel mirrored across the
        // middle, at the same distance.
        Rgb brightest{0, 0, 0};
        int bx = 0, by = 0;
        // Searches 40 × 40 pixels on the textured box for its brightest texel, the one that should
        // leave the mesh's colour unchanged.
        for (int y = img.height / 2 - 20; y < img.height / 2 + 20; ++y)
            for (int x = img.width / 2 + 30; x < img.width / 2 + 70; ++x)
                if (at(img, x, y).r > brightest.r) {
                    brightest = at(img, x, y);
                    bx = x;
                    by = y;
                }
        // Mirrors the column: in a picture 320 wide, 200 pairs with 119.
        Rgb p = at(img, img.width - 1 - bx, by);
        EXPECT_TRUE(near(brightest, p, 1)) << (lit ? "lit" : "unlit") << ": textured " << brightest << ", plain " << p;
        // Without this the test would also pass if the fog reached neither of the two programs.
        EXPECT_FALSE(near(p, expected(kBoxColor), 10)) << "fogged (and shaded when lit): " << p;
    }
}

// Screen-space pictures (overlays) over the scene: each covers exactly its pixels from the top
// left, and many in one frame all show.
TEST_F(Render, ScreenPicturesCoverTheirPixelsOverTheScene) {
    camera({0, 0, -5});
    auto red = makeTexture(makeSolidImage({1, 0, 0, 1}, 2), false);
    const int w = 320, h = 180;
    // Has to exist before the drawing, since glReadPixels further down reads from the framebuffer
    // that is bound.
    OffscreenTarget target(w, h);
    ASSERT_TRUE(target.complete());
    drawScene(w, h);
    // Pictures 20 wide start every 30 pixels, from 10 to 220, which leaves gaps of 10 where the
    // scene must show through.
    for (int i = 0; i < 8; ++i) drawScreenTexture(*red, float(10 + i * 30), 20, 20, 40, w, h);
    Image img;
    img.width = w;
    img.height = h;
    // Four bytes a pixel, so each row is a multiple of 4 bytes and fits OpenGL's default packing
    // without padding.
    img.rgba.resize(size_t(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    // Row 20 from the top is row 159 in the data.
    auto fromTop = [&](int x, int y) { return at(img, x, h - 1 - y); };  // rows came bottom first
    const Rgb redPixel{255, 0, 0}, bg = expected(kBackground);
    for (int i = 0; i < 8; ++i) {
        int left = 10 + i * 30;
        EXPECT_TRUE(near(fromTop(left, 20), redPixel, 0)) << "picture " << i << " top left";
        // A picture covers left to left + 19 and rows 20 to 59, so this is its last pixel and the
        // checks below take the first ones outside. A shift by a single pixel fails.
        EXPECT_TRUE(near(fromTop(left + 19, 59), redPixel, 0)) << "picture " << i << " bottom right";
        EXPECT_TRUE(near(fromTop(left + 20, 40), bg)) << "right of picture " << i;
        EXPECT_TRUE(near(fromTop(left, 60), bg)) << "below picture " << i;
        EXPECT_TRUE(near(fromTop(left, 19), bg)) << "above picture " << i;
    }
}

// A small content folder of its own: a red PNG and a file that only claims to be one.
class AuthoredScene : public Render {
protected:
    void SetUp() override {
        Render::SetUp();
        // A skip in the base only leaves the base's SetUp, so it has to be asked for here before
        // going on.
        if (IsSkipped()) return;
        // The process id keeps test programs that run side by side out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("ardentfall_render_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "textures");
        std::string error;
        ASSERT_TRUE(savePng((dir / "textures/red.png").string(), makeSolidImage({1, 0, 0, 1}, 8), error)) << error;
        std::FILE* f = std::fopen((dir / "textures/broken.png").c_str(), "wb");
        // Has the right extension but not the contents, so it must be refused when it is decoded,
        // not because it is absent.
        std::fputs("not a picture", f);
        std::fclose(f);
        rt::data::setContentRoot(dir.string());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Puts the texture's path into the scene text. The ball must stay the second object with the
    // renderer as its first component, because the expected error names /objects/1/components/0.
    static std::string scene(const std::string& texture) {
        return R"({"objects": [
  {"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 0, -5]},
   "components": [{"type": "Camera", "fields": {"fieldOfView": 50, "backgroundColor": "#1a334d"}}]},
  {"name": "Ball", "components": [{"type": "MeshRenderer", "fields": {
      "mesh": "Sphere", "size": [2, 2, 2], "lit": false, "texture": {"asset": ")" + texture + R"("}}}]},
  {"name": "Sun", "transform": {"rotation": [50, 0, 0]}, "components": [{"type": "Light", "fields": {"intensity": 0.5}}]},
  {"name": "Settings", "components": [{"type": "RenderSettings", "fields": {"fogMode": "Linear", "ambientLight": [0.3, 0.3, 0.3]}}]},
  {"name": "Path", "components": [{"type": "LineRenderer", "fields": {"positions": [[0, 3, 0], [1, 3, 0]], "width": 0.05}}]},
  {"name": "Sparks", "components": [{"type": "ParticleSystem", "fields": {"playOnAwake": false, "burstCount": 5}}]}
]})";
    }

    std::filesystem::path dir;
};

TEST_F(AuthoredScene, TexturedSphereFromAFileDrawsItsPicture) {
    // The text is handed over directly; the path is the name the scene goes by in error messages.
    rt::data::BuildResult r = rt::data::buildSceneFromText(scene("textures/red.png"), "scenes/drawn.json");
    ASSERT_TRUE(r.ok()) << r.error;
    Image img = shot();
    EXPECT_TRUE(near(centre(img), {255, 0, 0})) << centre(img);
    // The bytes of #1a334d from the scene text, so the colour went through reading and drawing
    // unchanged.
    EXPECT_TRUE(near(at(img, 2, 2), {0x1a, 0x33, 0x4d})) << at(img, 2, 2);
    ASSERT_NE(Camera::main(), nullptr);
    EXPECT_FLOAT_EQ(Camera::main()->fieldOfView, 50);
}

TEST_F(AuthoredScene, PictureThatCannotBeReadIsRefusedWithItsPlace) {
    rt::data::BuildResult r = rt::data::buildSceneFromText(scene("textures/broken.png"), "scenes/drawn.json");
    ASSERT_FALSE(r.ok());
    // The message must name the scene file and the field inside it as well as the picture, so that
    // an author can find the place.
    EXPECT_NE(r.error.find("scenes/drawn.json: /objects/1/components/0/fields/texture"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("textures/broken.png"), std::string::npos) << r.error;
    // A file that does not exist is refused like one that cannot be decoded.
    r = rt::data::buildSceneFromText(scene("textures/missing.png"), "scenes/drawn.json");
    EXPECT_FALSE(r.ok());
}

TEST_F(Render, DecalShowsOnTheSurfaceItLiesOn) {
    camera({0, 0, -5});
    light();
    box({0, 0, 0}, {4, 4, 1});  // front face at z = -0.5
    GameObject* g = GameObject::create("Hole");
    // Exactly in the plane of the wall's front face, so depth alone cannot settle which of the two
    // shows; the decal flag has to.
    g->transform().setPosition({0, 0, -0.5f});
    g->transform().setEulerAngles({-90, 0, 0});  // the plane's up turned towards the camera
    auto* decal = g->addComponent<MeshRenderer>();
    decal->mesh = MeshKind::Plane;
    decal->size = {0.5f, 0, 0.5f};
    decal->color = {0, 0, 0, 1};
    // Unlit black, so neither the light nor the ambient can change the colour looked for.
    decal->lit = false;
    decal->decal = true;
    Image img = shot();
    EXPECT_TRUE(near(centre(img), {0, 0, 0})) << centre(img);
    EXPECT_TRUE(near(at(img, img.width / 2 + 30, img.height / 2), expected(shaded(kBoxColor))))
        << "the wall round the decal";
}

TEST_F(Render, MirroredObjectsStillShowTheirOutside) {
    camera({0, 0, -5});
    light();
    MeshRenderer* mr = box({0, 0, 0});
    // A negative scale on one axis reverses the winding of the triangles on screen. The box is
    // symmetric, so the picture must be the same as without the mirror.
    mr->transform().setLocalScale({-1, 1, 1});
    Image img = shot();
    EXPECT_TRUE(near(centre(img), expected(shaded(kBoxColor)))) << centre(img);
}

TEST_F(Render, ScreenshotWritesAPngOfTheScreen) {
    camera({0, 0, -5});
    light();
    box({0, 0, 0});
    auto path = std::filesystem::temp_directory_path() / ("ardentfall_shot_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(screenshot(path.string()));
    png_image png;
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << png.message;
    // Set between the two calls: beginning the read fills in the file's own format, and both the
    // buffer size and the conversion follow the one chosen here.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means tightly packed rows, which the offsets below count on.
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, px.data(), 0, nullptr)) << png.message;
    EXPECT_EQ(png.width, 1280u);
    EXPECT_EQ(png.height, 720u);
    // Row 360, column 640, the middle of the 1280 × 720 window that SetUp asked for.
    const uint8_t* mid = &px[(360u * 1280u + 640u) * 4];
    EXPECT_TRUE(near({mid[0], mid[1], mid[2]}, expected(shaded(kBoxColor))));
    const uint8_t* top = &px[(5u * 1280u + 640u) * 4];
    EXPECT_TRUE(near({top[0], top[1], top[2]}, expected(kBackground))) << "the first row is the top";
    std::filesystem::remove(path);

    // Starts after the successful screenshot, so the one record expected belongs to the failing
    // call.
    rt::LogCapture cap;
    EXPECT_FALSE(screenshot("/no/such/folder/shot.png"));
    EXPECT_EQ(cap.records().size(), 1u);
    EXPECT_NE(cap.records().at(0).text.find("Screenshot not written to /no/such/folder/shot.png"), std::string::npos);
}

TEST_F(Render, ScreenshotFromAHeadlessRunOpensAHiddenWindow) {
    // SetUp opened a window, so it is closed to get the state of a run without one.
    Display::close();
    camera({0, 0, -5});
    light();
    box({0, 0, 0});
    auto path = std::filesystem::temp_directory_path() / ("ardentfall_headless_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(screenshot(path.string()));
    EXPECT_TRUE(Display::isOpen());
    EXPECT_FALSE(Display::presenting()) << "headless frames do not draw unless asked";
    Image img;
    std::string error;
    // Read back through the program's own loader, which checks that writer and reader agree.
    ASSERT_TRUE(loadPng(path.string(), img, error)) << error;
    EXPECT_TRUE(near(centre(img), expected(shaded(kBoxColor)))) << centre(img);
    std::filesystem::remove(path);
}

TEST_F(Render, ResizingChangesTheViewportAndTheAspect) {
    camera({0, 0, -10});
    light();
    box({9, 0, 0});  // inside a 16:9 view at 10 m, outside a 4:3 one
    // Looks at every fourth pixel both ways, one in sixteen. That is enough to tell whether the
    // box is in view, which is all the test asks.
    auto boxPixels = [&](const Image& img) {
        int n = 0;
        for (int y = 0; y < img.height; y += 4)
            for (int x = 0; x < img.width; x += 4)
                if (near(at(img, x, y), expected(shaded(kBoxColor)))) ++n;
        return n;
    };
    Image wide;
    // Without a size the capture takes the window's, so the picture follows each resize.
    ASSERT_TRUE(captureFrame(wide));
    EXPECT_EQ(wide.width, 1280);
    EXPECT_GT(boxPixels(wide), 0);
    // Same field of view from top to bottom but less width for the height, so the sides of the
    // view move in and the box, at x from 8.5 to 9.5, drops out.
    Display::setWindowSize(640, 480);
    EXPECT_EQ(Screen::width(), 640);
    EXPECT_EQ(Screen::height(), 480);
    Image narrow;
    ASSERT_TRUE(captureFrame(narrow));
    EXPECT_EQ(narrow.width, 640);
    EXPECT_EQ(narrow.height, 480);
    EXPECT_EQ(boxPixels(narrow), 0);
    // Gives the shared window its usual size back.
    Display::setWindowSize(1280, 720);
}

TEST_F(Render, PictureComesBackAfterTheContextIsLost) {
    camera({0, 0, -5});
    light();
    MeshRenderer* mr = box({0, 0, 0});
    // Gives the box a texture, so that textures as well as meshes have to be restored.
    mr->pattern = TexturePattern::Checker;
    Image before = shot();
    std::string error;
    // Whatever the old context held on the GPU is gone after this, so the next picture must be
    // made from data uploaded again.
    ASSERT_TRUE(Display::recreateContext(error)) << error;
    Image after = shot();
    // Byte for byte, since the same scene is drawn by the same software renderer.
    EXPECT_EQ(before.rgba, after.rgba);
}

}  // namespace
