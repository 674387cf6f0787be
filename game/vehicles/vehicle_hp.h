#pragma once
// A car that a grenade can blow up: once, with flames and a bang, and with every brake on. The
// wreck stays in the scene and is no longer offered to the player.

#include "runtime/audio/audio_source.h"
#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/render/particles.h"

class WheelDrive;

class VehicleHP : public rt::Component {
public:
    rt::Ref<rt::audio::AudioSource> _explosionSound;
    rt::Ref<rt::render::ParticleSystem> _flameEffect;
    rt::Ref<WheelDrive> _wheelDrive;

    bool WasExplode() const { return _wasExplode; }
    void Explode();

    void start() override;

    // Public only for the field registry; read it through WasExplode().
    bool _wasExplode = false;
};
