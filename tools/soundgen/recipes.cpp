#include "tools/soundgen/recipes.h"

#include <array>
#include <cmath>
#include <numbers>

// Sections: building blocks · guns · player · world · interface · music.

namespace soundgen {

namespace {

using namespace rt::audio::synth;

constexpr double kTau = 2.0 * std::numbers::pi;

// ---- building blocks

Buffer burst(double seconds, Filter kind, double hz, double q, double attack, double decay, std::uint64_t seed,
             Noise colour = Noise::White) {
    Buffer b = noise(kRate, seconds, colour, seed);
    filter(b, kind, hz, q);
    attackDecay(b, attack, decay);
    return b;
}

Buffer thump(double seconds, double fromHz, double toHz, double decay) {
    Buffer b = tone(kRate, seconds, Wave::Sine, fromHz, toHz);
    attackDecay(b, 0.002, decay);
    return b;
}

// A small hard impact: metal on metal, a trigger, a latch.
Buffer click(double hz, double decay, std::uint64_t seed) {
    Buffer b = burst(decay * 2.0, Filter::BandPass, hz, 3.0, 0.0002, decay, seed);
    normalize(b, 1.0f);
    return b;
}

// A struck metal part: a few inharmonic partials ringing out.
Buffer ring(double hz, double decay) {
    Buffer b = silence(kRate, decay * 1.5);
    const double partials[] = {1.0, 2.76, 5.40};
    const float levels[] = {1.0f, 0.5f, 0.25f};
    for (int i = 0; i < 3; ++i) mix(b, tone(kRate, b.length(), Wave::Sine, hz * partials[i], hz * partials[i]), 0.0, levels[i]);
    attackDecay(b, 0.0005, decay);
    return b;
}

Buffer finish(Buffer b, float level, double fade = 0.02) {
    normalize(b, level);
    fadeOut(b, fade);
    return b;
}

// ---- guns

Buffer gunshot(double seconds, double brightHz, double darkHz, double bodyDecay, double crackHz, double boomHz,
               double drive, std::uint64_t seed) {
    Buffer out = silence(kRate, seconds);
    Buffer body = noise(kRate, seconds, Noise::White, seed);
    sweptFilter(body, Filter::LowPass, brightHz, darkHz);
    attackDecay(body, 0.0008, bodyDecay);
    mix(out, body, 0.0);
    mix(out, burst(0.04, Filter::HighPass, crackHz, 0.7, 0.0003, 0.02, seed + 1), 0.0, 0.8f);
    mix(out, thump(seconds * 0.6, boomHz, boomHz * 0.35, bodyDecay * 0.5), 0.0, 0.8f);
    saturate(out, static_cast<float>(drive));
    return finish(std::move(out), 0.92f, 0.04);
}

Buffer pistolShot() { return gunshot(0.45, 6000, 700, 0.32, 2000, 180, 2.0, 101); }

Buffer automaticRifleShot() {
    Buffer b = gunshot(0.30, 9000, 1400, 0.20, 3200, 130, 3.0, 202);
    mix(b, click(5200, 0.006, 203), 0.0, 0.3f);  // the bolt cycling under the bang
    return finish(std::move(b), 0.92f, 0.03);
}

Buffer scopedRifleShot() {
    Buffer out = silence(kRate, 1.0);
    Buffer body = noise(kRate, 1.0, Noise::Brown, 301);
    mix(body, noise(kRate, 1.0, Noise::White, 302), 0.0, 0.4f);
    sweptFilter(body, Filter::LowPass, 5000, 250);
    attackDecay(body, 0.001, 0.6);
    mix(out, body, 0.0);
    mix(out, burst(0.06, Filter::HighPass, 1500, 0.7, 0.0003, 0.03, 303), 0.0, 1.0f);
    mix(out, thump(0.8, 75, 32, 0.5), 0.0, 1.0f);
    saturate(out, 2.5f);
    // The report coming back off distant hills.
    Buffer tail = out;
    filter(tail, Filter::LowPass, 900);
    echo(tail, 0.23, 0.35f, 3);
    mix(tail, out, 0.0, 1.0f);
    resize(tail, 1.6);
    return finish(std::move(tail), 0.95f, 0.3);
}

Buffer dryFire() {
    Buffer b = silence(kRate, 0.12);
    mix(b, click(4500, 0.006, 401), 0.0);
    mix(b, click(3000, 0.008, 402), 0.045, 0.6f);
    mix(b, ring(2800, 0.03), 0.045, 0.15f);
    return finish(std::move(b), 0.6f);
}

Buffer reload() {
    Buffer b = silence(kRate, 1.3);
    mix(b, click(3000, 0.008, 501), 0.0, 0.7f);  // magazine catch
    Buffer slide = noise(kRate, 0.25, Noise::White, 502);
    filter(slide, Filter::BandPass, 1500, 2.0);
    envelope(slide, {{0.0, 0.0f}, {0.05, 1.0f}, {0.2, 0.6f}, {0.25, 0.0f}});
    mix(b, slide, 0.05, 0.35f);  // magazine sliding out
    mix(b, click(1800, 0.02, 503), 0.55, 1.0f);  // new magazine seated
    mix(b, thump(0.15, 220, 120, 0.08), 0.55, 0.5f);
    mix(b, click(4000, 0.006, 504), 0.6, 0.5f);
    Buffer pull = noise(kRate, 0.12, Noise::White, 505);
    sweptFilter(pull, Filter::BandPass, 1800, 3200, 2.0);
    envelope(pull, {{0.0, 0.0f}, {0.02, 1.0f}, {0.12, 0.0f}});
    mix(b, pull, 0.95, 0.4f);  // bolt drawn back
    mix(b, click(2500, 0.015, 506), 1.1, 1.0f);  // bolt slams home
    mix(b, ring(2100, 0.1), 1.1, 0.25f);
    return finish(std::move(b), 0.8f, 0.05);
}

// ---- player

Buffer footstepConcrete(int variant) {
    // One draw per statement: the order of a call's arguments is up to the compiler.
    Random r(600 + static_cast<std::uint64_t>(variant));
    const std::uint64_t seed = 610 + static_cast<std::uint64_t>(variant) * 7;
    const double heelHz = r.uniform(1100, 1700);
    const double thudHz = r.uniform(95, 120);
    const double toe = r.uniform(0.035f, 0.055f);
    const double toeHz = r.uniform(2200, 2800);
    const float toeLevel = r.uniform(0.35f, 0.55f);
    const float level = r.uniform(0.5f, 0.6f);
    Buffer b = silence(kRate, 0.2);
    mix(b, burst(0.12, Filter::BandPass, heelHz, 0.8, 0.001, 0.06, seed), 0.0);
    mix(b, thump(0.1, thudHz, 60, 0.05), 0.0, 0.6f);
    mix(b, burst(0.08, Filter::BandPass, toeHz, 1.0, 0.001, 0.04, seed + 1), toe, toeLevel);
    mix(b, burst(0.03, Filter::HighPass, 5000, 0.7, 0.0005, 0.02, seed + 2), toe, 0.15f);  // grit
    return finish(std::move(b), level);
}

Buffer footstepGrass(int variant) {
    Random r(700 + static_cast<std::uint64_t>(variant));
    const std::uint64_t seed = 710 + static_cast<std::uint64_t>(variant) * 7;
    Buffer b = silence(kRate, 0.3);
    Buffer swish = noise(kRate, 0.26, Noise::White, seed);
    filter(swish, Filter::LowPass, r.uniform(1800, 2800));
    attackDecay(swish, 0.012, 0.16);
    mix(b, swish, 0.0, 0.6f);
    // Stalks and twigs snapping under the foot.
    const int snaps = 10 + static_cast<int>(r.next() % 8);
    for (int i = 0; i < snaps; ++i) {
        const double at = r.uniform(0.0f, 0.15f);
        mix(b, burst(0.006, Filter::HighPass, 3000, 0.7, 0.0002, 0.003, seed + 10 + static_cast<std::uint64_t>(i)), at,
            r.uniform(0.1f, 0.4f));
    }
    mix(b, burst(0.12, Filter::LowPass, 300, 0.7, 0.003, 0.06, seed + 1), 0.0, 0.5f);  // soft earth
    return finish(std::move(b), r.uniform(0.42f, 0.5f), 0.04);
}

Buffer jump() {
    Buffer b = silence(kRate, 0.35);
    Buffer whoosh = noise(kRate, 0.32, Noise::White, 801);
    sweptFilter(whoosh, Filter::BandPass, 500, 1800, 1.2);
    envelope(whoosh, {{0.0, 0.0f}, {0.08, 1.0f}, {0.32, 0.0f}});
    mix(b, whoosh, 0.0, 0.6f);
    mix(b, burst(0.1, Filter::BandPass, 1300, 0.8, 0.001, 0.05, 802), 0.0, 0.7f);  // push-off scuff
    mix(b, thump(0.1, 110, 70, 0.05), 0.0, 0.4f);
    return finish(std::move(b), 0.5f, 0.03);
}

Buffer land() {
    Buffer b = silence(kRate, 0.4);
    mix(b, thump(0.35, 80, 45, 0.2), 0.0, 1.0f);
    mix(b, burst(0.25, Filter::LowPass, 600, 0.7, 0.001, 0.12, 901), 0.0, 0.8f);
    mix(b, burst(0.12, Filter::BandPass, 1800, 0.8, 0.001, 0.06, 902), 0.01, 0.3f);
    saturate(b, 1.5f);
    return finish(std::move(b), 0.7f, 0.04);
}

// The scope's servo: a buzzing tone gliding between two pitches, with a latch at the end.
Buffer zoom(double fromHz, double toHz, bool latchAtEnd) {
    Buffer b = silence(kRate, 0.3);
    Buffer motor = tone(kRate, 0.24, Wave::Square, fromHz, toHz);
    filter(motor, Filter::LowPass, 1500);
    envelope(motor, {{0.0, 0.0f}, {0.03, 1.0f}, {0.2, 0.8f}, {0.24, 0.0f}});
    mix(b, motor, latchAtEnd ? 0.0 : 0.03, 0.35f);
    mix(b, click(3500, 0.008, 1001), latchAtEnd ? 0.24 : 0.0, 0.8f);
    return finish(std::move(b), 0.4f);
}

Buffer zoomIn() { return zoom(300, 700, true); }
Buffer zoomOut() { return zoom(700, 300, false); }

Buffer weaponChange() {
    Buffer b = silence(kRate, 0.5);
    Buffer cloth = noise(kRate, 0.25, Noise::White, 1101);
    filter(cloth, Filter::BandPass, 1200, 0.7);
    envelope(cloth, {{0.0, 0.0f}, {0.05, 0.6f}, {0.2, 0.2f}, {0.25, 0.0f}});
    mix(b, cloth, 0.0, 1.0f);
    mix(b, click(2500, 0.012, 1102), 0.28, 0.9f);
    mix(b, ring(1800, 0.12), 0.28, 0.3f);
    return finish(std::move(b), 0.6f, 0.03);
}

Buffer hitFlesh() {
    Buffer b = silence(kRate, 0.25);
    mix(b, thump(0.2, 140, 60, 0.12), 0.0, 1.0f);
    mix(b, burst(0.15, Filter::LowPass, 900, 0.7, 0.0008, 0.08, 1201), 0.0, 0.8f);
    mix(b, burst(0.2, Filter::BandPass, 600, 2.0, 0.004, 0.15, 1202), 0.005, 0.4f);  // the wet part
    saturate(b, 1.5f);
    return finish(std::move(b), 0.75f, 0.03);
}

// ---- world

Buffer explosion() {
    Buffer out = silence(kRate, 2.8);
    Buffer body = noise(kRate, 2.8, Noise::Brown, 1301);
    mix(body, noise(kRate, 2.8, Noise::White, 1302), 0.0, 0.3f);
    sweptFilter(body, Filter::LowPass, 4000, 150);
    attackDecay(body, 0.005, 2.2);
    mix(out, body, 0.0);
    mix(out, burst(0.1, Filter::HighPass, 1000, 0.7, 0.0005, 0.05, 1303), 0.0, 0.9f);
    mix(out, thump(2.0, 45, 28, 1.2), 0.0, 1.0f);
    // Debris and flames crackling as the blast dies down.
    Random r(1304);
    for (int i = 0; i < 40; ++i) {
        const double at = 0.05 + std::pow(r.uniform(0.0f, 1.0f), 2.0f) * 1.4;
        const float level = r.uniform(0.1f, 0.35f) * static_cast<float>(1.0 - at / 1.6);
        mix(out, burst(0.01, Filter::HighPass, 2500, 0.7, 0.0002, 0.005, 1310 + static_cast<std::uint64_t>(i)), at, level);
    }
    saturate(out, 2.5f);
    return finish(std::move(out), 0.95f, 0.4);
}

// A hand grenade: a sharper crack and a shorter tail than a car going up, with fragments
// rattling off the ground instead of flames.
Buffer grenadeBlast() {
    Buffer out = silence(kRate, 1.8);
    Buffer body = noise(kRate, 1.8, Noise::Brown, 1401);
    mix(body, noise(kRate, 1.8, Noise::White, 1402), 0.0, 0.45f);
    sweptFilter(body, Filter::LowPass, 7000, 220);
    attackDecay(body, 0.002, 1.1);
    mix(out, body, 0.0);
    mix(out, burst(0.06, Filter::HighPass, 1800, 0.7, 0.0002, 0.025, 1403), 0.0, 1.0f);
    mix(out, thump(1.2, 70, 35, 0.6), 0.0, 0.9f);
    Random r(1404);
    for (int i = 0; i < 24; ++i) {
        const double at = 0.08 + r.uniform(0.0f, 1.0f) * 0.7;
        const float level = r.uniform(0.08f, 0.25f) * static_cast<float>(1.0 - at / 0.9);
        mix(out, click(r.uniform(2500.0f, 6000.0f), 0.004, 1410 + static_cast<std::uint64_t>(i)), at, level);
    }
    saturate(out, 3.0f);
    return finish(std::move(out), 0.95f, 0.3);
}

// One second of an idling engine. Every part repeats a whole number of times per second, so
// the end meets the start exactly; the car raises the pitch with speed.
Buffer carMotorLoop() {
    constexpr double kFiring = 30.0;  // combustions per second at idle
    Buffer b = silence(kRate, 1.0);
    // Harmonics up to about 1.4 kHz with a resonance near 600 Hz: phone speakers hardly move
    // below 200 Hz, so the motor must be heard through its upper partials.
    for (int k = 1; k <= 48; ++k) {
        const double hz = kFiring * k;
        const double resonance = (hz - 600.0) / 250.0;
        const double level = (1.0 + 2.0 * std::exp(-resonance * resonance)) / std::pow(k, 0.8);
        mix(b, tone(kRate, 1.0, Wave::Sine, hz, hz), 0.0, static_cast<float>(level));
    }
    // Cylinders that do not fire quite evenly: a throb at half the firing rate.
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        b.s[i] *= static_cast<float>(0.8 + 0.2 * std::cos(kTau * kFiring / 2.0 * t));
    }
    normalize(b, 1.0f);
    // Each cylinder's bark: a pulse of air noise, zero at the loop's ends.
    Buffer air = noise(kRate, 1.0, Noise::White, 1401);
    filterLooped(air, Filter::BandPass, 700, 0.8);
    filterLooped(air, Filter::LowPass, 1500);
    for (std::size_t i = 0; i < air.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        air.s[i] *= static_cast<float>(0.5 - 0.5 * std::cos(kTau * kFiring / 2.0 * t));
    }
    normalize(air, 1.0f);
    mix(b, air, 0.0, 0.35f);
    normalize(b, 0.6f);
    startLoopAtQuietPoint(b);
    return b;
}

// A helicopter overhead: the chop of the main blades as pulses of low air noise, a faster buzz
// of the tail rotor, and a turbine whine. Every rate is a whole number per second, so the one
// second loops into itself.
Buffer helicopterRotorLoop() {
    constexpr double kBladePass = 18.0;  // main-blade passes per second
    constexpr double kTailPass = 75.0;
    Buffer chop = noise(kRate, 1.0, Noise::Pink, 1701);
    filterLooped(chop, Filter::LowPass, 420);
    for (std::size_t i = 0; i < chop.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double phase = std::fmod(t * kBladePass, 1.0);
        // A quick swell and a slower fall in each pass.
        const double pulse = phase < 0.15 ? phase / 0.15 : std::exp(-(phase - 0.15) * 5.0);
        chop.s[i] *= static_cast<float>(0.15 + pulse);
    }
    normalize(chop, 1.0f);
    Buffer tail = noise(kRate, 1.0, Noise::White, 1702);
    filterLooped(tail, Filter::BandPass, 900, 1.5);
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        tail.s[i] *= static_cast<float>(0.5 - 0.5 * std::cos(kTau * kTailPass * t));
    }
    normalize(tail, 1.0f);
    Buffer b = silence(kRate, 1.0);
    mix(b, chop, 0.0, 1.0f);
    mix(b, tail, 0.0, 0.25f);
    mix(b, tone(kRate, 1.0, Wave::Sine, 1250, 1250), 0.0, 0.06f);
    mix(b, tone(kRate, 1.0, Wave::Sine, 2500, 2500), 0.0, 0.03f);
    normalize(b, 0.6f);
    startLoopAtQuietPoint(b);
    return b;
}

// ---- interface

Buffer uiClick() {
    Buffer b = silence(kRate, 0.06);
    Buffer blip = tone(kRate, 0.05, Wave::Sine, 1800, 1200);
    attackDecay(blip, 0.0005, 0.03);
    mix(b, blip, 0.0);
    mix(b, burst(0.01, Filter::HighPass, 4000, 0.7, 0.0002, 0.004, 1501), 0.0, 0.3f);
    return finish(std::move(b), 0.5f, 0.01);
}

// ---- music: four bars of A minor, F, C, G at 120 beats a minute, eight seconds in all.

constexpr double kBeat = 0.5;
constexpr double kBar = 4 * kBeat;

double noteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

Buffer note(Wave wave, double hz, double seconds, double attack, double release, double cutoff) {
    Buffer n = tone(kRate, seconds, wave, hz, hz);
    filter(n, Filter::LowPass, cutoff);
    envelope(n, {{0.0, 0.0f}, {attack, 1.0f}, {seconds - release, 0.8f}, {seconds, 0.0f}});
    return n;
}

Buffer musicLoop() {
    Buffer m = silence(kRate, 4 * kBar);
    // Chord roots (semitones from A4) and their triads.
    const int roots[4] = {0, -4, 3, -2};  // A, F, C, G
    const int thirds[4] = {3, 4, 4, 4};   // minor for A, major for the rest

    const Buffer kick = thump(0.3, 120, 45, 0.22);
    Buffer snare = burst(0.3, Filter::BandPass, 1800, 0.8, 0.001, 0.16, 1601);
    mix(snare, thump(0.15, 190, 160, 0.07), 0.0, 0.6f);
    const Buffer hat = burst(0.05, Filter::HighPass, 7000, 0.7, 0.0005, 0.035, 1602);

    for (int beat = 0; beat < 16; ++beat) {
        const double t = beat * kBeat;
        mixLooped(m, kick, t, 0.9f);
        if (beat % 2 == 1) mixLooped(m, snare, t, 0.5f);
        mixLooped(m, hat, t, 0.08f);
        mixLooped(m, hat, t + kBeat / 2, 0.14f);
    }
    for (int bar = 0; bar < 4; ++bar) {
        const double start = bar * kBar;
        const int root = roots[bar];
        // Bass: the root in eighths, two octaves down.
        for (int e = 0; e < 8; ++e) {
            const int n = root - 24 + (e == 6 ? 12 : 0);
            mixLooped(m, note(Wave::Saw, noteHz(n), 0.22, 0.005, 0.06, 500), start + e * kBeat / 2, 0.35f);
        }
        // Pad: the triad held for the bar, two slightly detuned saws per voice.
        for (int interval : {0, thirds[bar], 7}) {
            const double hz = noteHz(root - 12 + interval);
            mixLooped(m, note(Wave::Saw, hz * 1.003, 1.9, 0.3, 0.5, 1200), start, 0.07f);
            mixLooped(m, note(Wave::Saw, hz / 1.003, 1.9, 0.3, 0.5, 1200), start, 0.07f);
        }
        // Arpeggio: up and down the chord in eighths.
        const int arp[8] = {0, thirds[bar], 7, 12, 7, thirds[bar], 0, 7};
        for (int e = 0; e < 8; ++e)
            mixLooped(m, note(Wave::Triangle, noteHz(root + arp[e]), 0.2, 0.005, 0.1, 3000), start + e * kBeat / 2, 0.12f);
    }
    saturate(m, 1.2f);
    normalize(m, 0.7f);
    return m;
}

constexpr std::array kRecipes = {
    Recipe{"pistol_shot", false, pistolShot},
    Recipe{"automatic_rifle_shot", false, automaticRifleShot},
    Recipe{"scoped_rifle_shot", false, scopedRifleShot},
    Recipe{"dry_fire", false, dryFire},
    Recipe{"reload", false, reload},
    Recipe{"footstep_concrete_1", false, [] { return footstepConcrete(1); }},
    Recipe{"footstep_concrete_2", false, [] { return footstepConcrete(2); }},
    Recipe{"footstep_concrete_3", false, [] { return footstepConcrete(3); }},
    Recipe{"footstep_concrete_4", false, [] { return footstepConcrete(4); }},
    Recipe{"footstep_grass_1", false, [] { return footstepGrass(1); }},
    Recipe{"footstep_grass_2", false, [] { return footstepGrass(2); }},
    Recipe{"footstep_grass_3", false, [] { return footstepGrass(3); }},
    Recipe{"footstep_grass_4", false, [] { return footstepGrass(4); }},
    Recipe{"jump", false, jump},
    Recipe{"land", false, land},
    Recipe{"zoom_in", false, zoomIn},
    Recipe{"zoom_out", false, zoomOut},
    Recipe{"weapon_change", false, weaponChange},
    Recipe{"hit_flesh", false, hitFlesh},
    Recipe{"explosion", false, explosion},
    Recipe{"grenade_blast", false, grenadeBlast},
    Recipe{"car_motor_loop", true, carMotorLoop},
    Recipe{"helicopter_rotor_loop", true, helicopterRotorLoop},
    Recipe{"ui_click", false, uiClick},
    Recipe{"music_loop", true, musicLoop},
};

}  // namespace

std::span<const Recipe> recipes() { return kRecipes; }

}  // namespace soundgen
