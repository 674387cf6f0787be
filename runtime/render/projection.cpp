/*
 * Builds the camera's matrices and converts between world points and viewport points, with the
 * same field of view and aspect in both directions.
 */
#include "runtime/render/projection.h"

#include <glm/gtc/matrix_transform.hpp>

namespace rt::render {

glm::mat4 viewMatrix(const Vector3& position, const Quaternion& rotation) {
    glm::mat4 cameraToWorld = glm::translate(glm::mat4(1), position) * glm::mat4_cast(rotation);
    // Mirroring Z makes our forward OpenGL's -Z and keeps X right and Y up.
    return glm::scale(glm::mat4(1), Vector3(1, 1, -1)) * glm::inverse(cameraToWorld);
}

glm::mat4 projectionMatrix(float fieldOfViewDegrees, float aspect, float nearClip, float farClip) {
    return glm::perspectiveRH_NO(fieldOfViewDegrees * math::kDeg2Rad, aspect, nearClip, farClip);
}

Vector3 CameraView::worldToViewport(const Vector3& world) const {
    Vector4 eye = view() * Vector4(world, 1);
    Vector4 clip = projection() * eye;
    float depth = -eye.z;
    // A point in the camera's own plane has no projection, so it is reported at the centre instead
    // of dividing by zero.
    if (std::abs(clip.w) < 1e-12f) return Vector3(0.5f, 0.5f, depth);
    Vector2 ndc = Vector2(clip.x, clip.y) / clip.w;
    return Vector3(ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, depth);
}

Ray CameraView::viewportPointToRay(const Vector2& viewport) const {
    float tanHalf = std::tan(fieldOfView * math::kDeg2Rad * 0.5f);
    // A point on the plane one unit ahead: with 60 degrees and an aspect of 16:9, viewport (1,
    // 0.5) gives about (1.03, 0, 1).
    Vector3 local((viewport.x * 2 - 1) * tanHalf * aspect, (viewport.y * 2 - 1) * tanHalf, 1);
    Vector3 dir = glm::normalize(rotation * local);
    return Ray{position + dir * nearClip, dir};
}

}  // namespace rt::render
