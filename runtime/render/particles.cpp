/*
 * Simulates particles on the CPU: a step ages and moves the living ones, removes the expired and
 * then emits new ones from a burst and a steady rate. play() starts a fresh cycle and stop() ends
 * the emission while simulate() carries the remaining particles on. Enabled systems enter
 * themselves in a shared list, which the renderer walks to draw them.
 */
#include "runtime/render/particles.h"

#include "runtime/core/game_object.h"
#include "runtime/core/time.h"
#include "runtime/core/transform.h"
#include "runtime/render/components.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace rt::render {

RT_COMPONENT_NAMED(ParticleSystem, "ParticleSystem") {
    t.field("duration", &ParticleSystem::duration)
        .field("looping", &ParticleSystem::looping)
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("emissionRate", &ParticleSystem::emissionRate)
        .field("burstCount", &ParticleSystem::burstCount)
        .field("startLifetime", &ParticleSystem::startLifetime)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("startSize", &ParticleSystem::startSize)
        .field("startColor", &ParticleSystem::startColor)
        .field("endColor", &ParticleSystem::endColor)
        .field("gravityModifier", &ParticleSystem::gravityModifier)
        .field("spreadAngle", &ParticleSystem::spreadAngle)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("texture", &ParticleSystem::texture)
        .field("randomSeed", &ParticleSystem::randomSeed)
        .method("Play", &ParticleSystem::play)
        .method("Stop", &ParticleSystem::stop)
        .method("Clear", &ParticleSystem::clear)
        .method("Emit", &ParticleSystem::emit)
        .method("IsPlaying", &ParticleSystem::isPlaying);
}

namespace {
const Vector3 kGravity{0, -9.81f, 0};
}

void ParticleSystem::awake() {
    // A private generator: effects must not shift the game's own random sequence.
    static std::atomic<uint32_t> counter{0x9E3779B9u};
    // The step is odd, so the counter passes through all 32-bit values before one repeats, and
    // successive systems start from different states.
    rng_ = randomSeed != 0 ? uint32_t(randomSeed) : (counter += 0x6D2B79F5u);
    // Zero is a fixed point of the xorshift in random01: it would return 0 forever.
    if (rng_ == 0) rng_ = 1;
    particles_.reserve(size_t(std::max(maxParticles, 0)));
    if (playOnAwake) play();
}

void ParticleSystem::onEnable() { enabledList<ParticleSystem>().push_back(this); }

void ParticleSystem::onDisable() {
    auto& l = enabledList<ParticleSystem>();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

float ParticleSystem::random01() {
    // xorshift32
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result stays below 1: at most 16777215 /
    // 16777216.
    return float(rng_ >> 8) / float(1u << 24);
}

void ParticleSystem::play() {
    // Calling this while emitting changes nothing; after a stop it begins a new cycle, burst
    // included.
    if (emitting_) return;
    emitting_ = true;
    cycleTime_ = 0;
    emitCarry_ = 0;
    burstDone_ = false;
}

void ParticleSystem::stop() { emitting_ = false; }

void ParticleSystem::clear() { particles_.clear(); }

bool ParticleSystem::isPlaying() const { return emitting_ || !particles_.empty(); }

void ParticleSystem::emit(int count) {
    for (int i = 0; i < count && int(particles_.size()) < maxParticles; ++i) spawn();
}

void ParticleSystem::spawn() {
    // Uniform over the cone's cap: cos(theta) uniform between cos(spread) and 1.
    float cosMax = std::cos(math::clamp(spreadAngle, 0.0f, 180.0f) * math::kDeg2Rad);
    // A spread of 0 gives cosMax 1 and so straight ahead; 180 gives -1 and so any direction.
    float cosT = 1 - random01() * (1 - cosMax);
    float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
    float phi = random01() * 6.2831853f;
    Vector3 local(sinT * std::cos(phi), sinT * std::sin(phi), cosT);
    Particle p;
    p.position = transform().position();
    p.velocity = transform().rotation() * local * startSpeed;
    // colorOf divides by the lifetime, so it must not be zero.
    p.lifetime = std::max(startLifetime, 1e-4f);
    p.size = startSize;
    particles_.push_back(p);
}

const Texture& ParticleSystem::currentTexture() const {
    if (Texture2D* t = texture.get(); t && t->texture) return *t->texture;
    // Kept in a static, so the reference returned stays valid after the call.
    static const std::shared_ptr<const Texture> dot = patternTexture(TexturePattern::Dot);
    return *dot;
}

Color ParticleSystem::colorOf(const Particle& p) const {
    return math::lerp(startColor, endColor, math::clamp01(p.age / p.lifetime));
}

void ParticleSystem::simulate(float dt) {
    // A step of zero goes on and can still release a waiting burst.
    if (dt < 0) return;
    for (Particle& p : particles_) p.age += dt;
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    Vector3 g = kGravity * gravityModifier;
    for (Particle& p : particles_) {
        // The velocity changes first and the position then uses the new value. Particles emitted
        // further down start at age 0 and move from the next step on.
        p.velocity += g * dt;
        p.position += p.velocity * dt;
    }
    if (!emitting_) return;
    if (!burstDone_) {
        burstDone_ = true;
        emit(burstCount);
    }
    float emitTime = dt;
    cycleTime_ += dt;
    if (cycleTime_ >= duration) {
        if (looping && duration > 0) {
            cycleTime_ = std::fmod(cycleTime_, duration);
            // The burst comes with the next step, since this step's check has already passed.
            burstDone_ = false;  // the next cycle bursts again
        } else {
            // Emission counts just up to the end of the cycle: with duration 1, a step of 0.1 from
            // 0.95 reaches 1.05 and emits for 0.05.
            emitTime = std::max(0.0f, dt - (cycleTime_ - duration));
            emitting_ = false;
        }
    }
    emitCarry_ += std::max(emissionRate, 0.0f) * emitTime;
    // A hair of slack: a rate times a frame time that should make a whole particle must.
    int n = int(emitCarry_ + 1e-4f);
    // The fraction carries over: 10 per second at 60 frames per second adds 0.167 a frame, one
    // particle every sixth frame. The slack can leave the carry slightly below zero, which the
    // next steps make up.
    emitCarry_ -= float(n);
    emit(n);
}

void ParticleSystem::update() { simulate(Time::deltaTime()); }

}  // namespace rt::render
