// Our left-handed frame on screen: +X to the right, +Y up, a camera looking along +Z sees what
// is at +Z; rays through the screen and projection agree.

#include "runtime/render/components.h"
#include "runtime/render/projection.h"

#include <gtest/gtest.h>

namespace {

using rt::Vector2;
using rt::Vector3;
using rt::math::euler;
using rt::render::CameraView;

struct Case {
    const char* what;
    Vector3 cameraEuler;
    Vector3 point;
    // Expected: -1 left/below of centre, 0 at centre, +1 right/above; in front or behind.
    int right, up;
    bool inFront;
};

// The pitched case puts its point at 5 × tan(30°) below and 5 ahead, exactly on the line of sight.
// The yawed case checks handedness: looking along +X, -Z must be on the right.
const Case kCases[] = {
    {"ahead", {0, 0, 0}, {0, 0, 5}, 0, 0, true},
    {"+X is right", {0, 0, 0}, {1, 0, 5}, 1, 0, true},
    {"+Y is up", {0, 0, 0}, {0, 1, 5}, 0, 1, true},
    {"behind", {0, 0, 0}, {0, 0, -5}, 0, 0, false},
    {"yaw 90 looks along +X", {0, 90, 0}, {5, 0, 0}, 0, 0, true},
    {"yaw 90: -Z is on the right", {0, 90, 0}, {5, 0, -1}, 1, 0, true},
    {"positive pitch looks down", {30, 0, 0}, {0, -5 * 0.57735f, 5}, 0, 0, true},
    {"pitched down: level ahead is above centre", {30, 0, 0}, {0, 0, 5}, 0, 1, true},
};

class ScreenSides : public ::testing::TestWithParam<Case> {};

TEST_P(ScreenSides, PointLandsWhereAPlayerExpects) {
    const Case& c = GetParam();
    CameraView v;
    v.rotation = euler(c.cameraEuler);
    Vector3 p = v.worldToViewport(c.point);
    // The middle of the viewport is 0.5, and anything within 0.0001 of it counts as centred, so
    // rounding does not choose a side.
    auto side = [](float x) { return x > 0.5f + 1e-4f ? 1 : (x < 0.5f - 1e-4f ? -1 : 0); };
    EXPECT_EQ(p.z > 0, c.inFront) << c.what;
    // Behind the camera only the sign of the depth is compared; the sides in such a row are not
    // used.
    if (!c.inFront) return;
    EXPECT_EQ(side(p.x), c.right) << c.what << ": x = " << p.x;
    EXPECT_EQ(side(p.y), c.up) << c.what << ": y = " << p.y;
}

INSTANTIATE_TEST_SUITE_P(Frame, ScreenSides, ::testing::ValuesIn(kCases));

TEST(Projection, ClipDepthRunsFromNearToFarAsOpenGLWants) {
    CameraView v;
    v.nearClip = 0.5f;
    v.farClip = 100;
    // The view is applied first, then the projection, so points go in as world positions.
    glm::mat4 vp = v.projection() * v.view();
    auto ndcZ = [&](float z) {
        glm::vec4 c = vp * glm::vec4(0, 0, z, 1);
        // Dividing by w turns clip space into OpenGL's range of -1 at the near plane to 1 at the
        // far plane.
        return c.z / c.w;
    };
    EXPECT_NEAR(ndcZ(0.5f), -1, 1e-4f);
    EXPECT_NEAR(ndcZ(100), 1, 1e-3f);
    EXPECT_LT(ndcZ(10), ndcZ(20)) << "further is deeper";
}

TEST(Projection, FieldOfViewIsVerticalAndAspectWidens) {
    CameraView v;
    v.fieldOfView = 90;
    v.aspect = 2;
    // At distance 1 the top edge of a 90 degree view is 1 up; the right edge 2 across.
    EXPECT_NEAR(v.worldToViewport({0, 1, 1}).y, 1, 1e-5f);
    // Half of 90 degrees has a tangent of 1, so the view reaches 1 up at distance 1, and an aspect
    // of 2 makes that 2 across. Viewport 1 is the edge itself.
    EXPECT_NEAR(v.worldToViewport({2, 0, 1}).x, 1, 1e-5f);
}

TEST(Projection, RaysThroughTheViewportProjectBackToTheSamePoint) {
    CameraView v;
    v.position = {3, 2, -7};
    // Shifted and turned on two axes, so that an error in the order of the transforms cannot
    // cancel out.
    v.rotation = euler(15, -40, 0);
    v.aspect = 1280.0f / 720.0f;
    const Vector2 points[] = {{0.5f, 0.5f}, {0.1f, 0.9f}, {0.8f, 0.2f}, {0, 0}, {1, 1}};
    for (Vector2 vp : points) {
        rt::render::Ray r = v.viewportPointToRay(vp);
        EXPECT_NEAR(glm::length(r.direction), 1, 1e-5f);
        // Every point of a ray falls on the same spot of the screen; 25 is just some distance in
        // front.
        Vector3 p = v.worldToViewport(r.origin + r.direction * 25.0f);
        EXPECT_NEAR(p.x, vp.x, 1e-4f);
        EXPECT_NEAR(p.y, vp.y, 1e-4f);
    }
    rt::render::Ray centre = v.viewportPointToRay({0.5f, 0.5f});
    Vector3 forward = v.rotation * Vector3(0, 0, 1);
    EXPECT_NEAR(glm::dot(centre.direction, forward), 1, 1e-5f) << "the centre ray is the camera's forward";
}

TEST(Decal, LiesOnTheSurfaceFacingOutOfIt) {
    // Down is the exact opposite of the plane's own up, where the turn has no unique axis. The
    // zero normal has no direction at all and must fall back to +Y.
    const Vector3 normals[] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}, {0.3f, 0.4f, -0.8f}, {0, 0, 0}};
    for (Vector3 n : normals) {
        rt::render::DecalPose p = rt::render::decalPose({1, 2, 3}, n, 0.02f);
        Vector3 want = n == Vector3(0) ? Vector3(0, 1, 0) : glm::normalize(n);
        Vector3 up = p.rotation * Vector3(0, 1, 0);
        // Only the facing is fixed here; the turn about the normal is left open.
        EXPECT_NEAR(glm::dot(up, want), 1, 1e-4f) << n.x << " " << n.y << " " << n.z;
        // The position is moved 0.02 out along the unit normal, so the length of n must not affect
        // it.
        EXPECT_NEAR(glm::length(p.position - Vector3(1, 2, 3) - want * 0.02f), 0, 1e-5f);
    }
}

}  // namespace
