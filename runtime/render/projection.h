#pragma once
// Our frame is left-handed (X right, Y up, Z forward); OpenGL's eye space is right-handed and
// looks down -Z. The turn from one to the other happens here, in the view matrix, and nowhere
// else: everything above works in our frame.

#include "runtime/math/math.h"

namespace rt::render {

struct Ray {
    Vector3 origin{0};
    Vector3 direction{0, 0, 1};
};

// World to OpenGL eye space for a camera at `position` turned by `rotation`.
glm::mat4 viewMatrix(const Vector3& position, const Quaternion& rotation);
// Vertical field of view in degrees; clip space as OpenGL wants it (depth -1 .. 1).
glm::mat4 projectionMatrix(float fieldOfViewDegrees, float aspect, float nearClip, float farClip);

// A camera's view of the world, with viewport points in 0..1 from the bottom left.
struct CameraView {
    Vector3 position{0};
    Quaternion rotation{1, 0, 0, 0};
    float fieldOfView = 60;
    float aspect = 16.0f / 9.0f;
    float nearClip = 0.3f;
    float farClip = 1000;

    glm::mat4 view() const { return viewMatrix(position, rotation); }
    glm::mat4 projection() const { return projectionMatrix(fieldOfView, aspect, nearClip, farClip); }
    // x, y in 0..1 of the viewport; z is the distance in front of the camera (negative behind).
    Vector3 worldToViewport(const Vector3& world) const;
    // The ray from the camera through a viewport point.
    Ray viewportPointToRay(const Vector2& viewport) const;
};

}  // namespace rt::render
