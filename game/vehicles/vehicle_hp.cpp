/*
 * Blows the car up once: the first Explode sets the flag, starts the flames and the sound where
 * they are assigned and calls for the brakes, and while the flag stays set further calls return
 * before doing anything.
 */
#include "game/vehicles/vehicle_hp.h"

#include "game/vehicles/wheel_drive.h"

RT_COMPONENT(VehicleHP) {
    t.field("_explosionSound", &VehicleHP::_explosionSound)
        .field("_flameEffect", &VehicleHP::_flameEffect)
        .field("_wheelDrive", &VehicleHP::_wheelDrive)
        .field("WasExplode", &VehicleHP::_wasExplode)
        .method("Explode", &VehicleHP::Explode)
        .method("WasExplode", &VehicleHP::WasExplode);
}

void VehicleHP::start() { _wheelDrive = getComponent<WheelDrive>(); }

void VehicleHP::Explode() {
    if (_wasExplode) return;
    _wasExplode = true;
    if (rt::render::ParticleSystem* f = _flameEffect.get()) f->play();
    if (rt::audio::AudioSource* s = _explosionSound.get()) s->play();
    // A grenade may come before the car's first frame.
    if (!_wheelDrive) _wheelDrive = getComponent<WheelDrive>();
    if (WheelDrive* d = _wheelDrive.get()) d->Brake();
}
