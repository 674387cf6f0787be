// A steady drawn frame allocates nothing in the renderer: every pass, the instance data, lines
// and particles reuse the storage of the frames before. Counted by the program's own operator new
// on the drawing thread (Mesa's own memory is C and not counted).

#include "runtime/app/headless_host.h"
#include "runtime/core/game_object.h"
#include "runtime/render/components.h"
#include "runtime/render/display.h"
#include "runtime/render/particles.h"
#include "runtime/render/renderer.h"
#include "tests/runtime/render/virtual_display.h"
#include "tests/support/counting_new.h"

#include <gtest/gtest.h>

namespace {

using rt::GameObject;
using rt::Vector3;
using namespace rt::render;

TEST(FrameAllocations, SteadyFrameOfEveryKindOfDrawAllocatesNothing) {
    testing_display::VirtualDisplay::get();
    if (!Display::isOpen()) {
        DisplayOptions hidden;
        hidden.visible = false;
        std::string error;
        if (!Display::open(hidden, error)) GTEST_SKIP() << "no display: " << error;
    }
    rt::app::HeadlessHost host;
    GameObject* cam = GameObject::create("Camera");
    cam->transform().setPosition({0, 2, -10});
    cam->addComponent<Camera>();
    GameObject::create("Sun")->addComponent<Light>()->transform().setEulerAngles({50, 30, 0});
    auto* rs = GameObject::create("Settings")->addComponent<RenderSettings>();
    rs->fog = true;
    auto meshAt = [](Vector3 p, MeshKind kind, float alpha, bool decal) {
        GameObject* g = GameObject::create("Thing");
        g->transform().setPosition(p);
        auto* mr = g->addComponent<MeshRenderer>();
        mr->mesh = kind;
        mr->color = {0.5f, 0.6f, 0.7f, alpha};
        mr->decal = decal;
        return mr;
    };
    for (int i = 0; i < 12; ++i) meshAt({float(i % 4) * 2 - 3, 0, float(i / 4) * 3}, MeshKind::Box, 1, false);
    meshAt({0, 1, 2}, MeshKind::Sphere, 1, false)->pattern = TexturePattern::Checker;
    meshAt({1, 1, 0}, MeshKind::Sphere, 0.5f, false);
    meshAt({-1, 1, 0}, MeshKind::Box, 0.5f, false);
    meshAt({0, 0.51f, 0}, MeshKind::Plane, 1, true);
    auto* line = GameObject::create("Tracer")->addComponent<LineRenderer>();
    line->positions = {{-2, 1, 0}, {0, 1.5f, 0}, {2, 1, 0}};
    auto* ps = GameObject::create("Sparks")->addComponent<ParticleSystem>();
    ps->burstCount = 30;
    ps->startLifetime = 100;
    host.frames(3);

    OffscreenTarget target(320, 180);
    ASSERT_TRUE(target.complete());
    for (int i = 0; i < 3; ++i) drawScene(320, 180);  // GPU copies and first sizes of the storage
    allocations = 0;
    counting = true;
    drawScene(320, 180);
    counting = false;
    EXPECT_EQ(allocations, 0);
    const RenderStats& s = lastFrameStats();
    EXPECT_EQ(s.meshRenderers, 16);
    EXPECT_EQ(s.particles, 30);
}

}  // namespace
