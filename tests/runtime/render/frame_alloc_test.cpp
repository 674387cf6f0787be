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

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
}  // namespace

// Every plain form is replaced, so that each allocation and its release meet the same allocator
// (a nothrow new left to the library would be freed here).
void* operator new(std::size_t n) {
    if (tCounting) ++tAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (tCounting) ++tAllocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// Kept out of line: inlined, the free() would meet a pointer from operator new, which GCC takes
// for a mismatched pair (-Wmismatched-new-delete) though both are ours.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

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
    tAllocations = 0;
    tCounting = true;
    drawScene(320, 180);
    tCounting = false;
    EXPECT_EQ(tAllocations, 0);
    const RenderStats& s = lastFrameStats();
    EXPECT_EQ(s.meshRenderers, 16);
    EXPECT_EQ(s.particles, 30);
}

}  // namespace
