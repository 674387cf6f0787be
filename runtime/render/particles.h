#pragma once
// Particle effects simulated on the CPU (muzzle flashes, blood, sparks) and drawn as quads that
// face the camera. Particles live in world space: moving the emitter leaves them behind.

#include "runtime/core/component.h"
#include "runtime/render/texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rt::render {

struct Particle {
    Vector3 position{0};
    Vector3 velocity{0};
    float age = 0;
    float lifetime = 1;
    float size = 1;
};

class ParticleSystem final : public Component {
public:
    float duration = 1;  // seconds of emission per cycle
    bool looping = false;
    bool playOnAwake = true;
    float emissionRate = 10;  // particles per second while emitting
    int burstCount = 0;       // emitted at once at the start of each cycle
    float startLifetime = 1;
    float startSpeed = 5;
    float startSize = 0.2f;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};  // reached at the end of each particle's life
    float gravityModifier = 0;   // times the world's gravity
    float spreadAngle = 25;      // half-angle of the cone round the object's forward, degrees
    int maxParticles = 1000;
    Ref<Texture2D> texture;  // none: a soft round dot
    const Texture& currentTexture() const;
    // 0: a different sequence for every system; otherwise the same particles every run.
    int randomSeed = 0;

    void play();
    // Stops emitting; particles already out live their time.
    void stop();
    void clear();
    void emit(int count);
    // From play until it stops emitting (stop, or the end of a cycle that does not loop) and its
    // last particle is gone.
    bool isPlaying() const;
    bool isEmitting() const { return emitting_; }
    int particleCount() const { return int(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    Color colorOf(const Particle& p) const;

    // Advances the simulation by `dt` seconds (update() does it with the frame's scaled time).
    void simulate(float dt);

    void awake() override;
    void update() override;
    void onEnable() override;
    void onDisable() override;

private:
    float random01();
    void spawn();

    std::vector<Particle> particles_;
    bool emitting_ = false;
    float cycleTime_ = 0;
    float emitCarry_ = 0;
    bool burstDone_ = false;
    uint32_t rng_ = 0;
};

}  // namespace rt::render
