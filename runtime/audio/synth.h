#pragma once
// Sound synthesis for generated effects: noise, tones with sweeps, envelopes, filters and
// mixing on mono float buffers. Everything is deterministic for a given seed, so generated
// files come out the same on every build.
//
// Sections: buffers and noise · tones · envelopes · filters · mixing and shaping · loops.

#include "runtime/audio/clip.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace rt::audio::synth {

// ---- buffers and noise

struct Buffer {
    int rate = 22050;
    std::vector<float> s;

    std::size_t size() const { return s.size(); }
    double length() const { return rate > 0 ? static_cast<double>(s.size()) / rate : 0.0; }
    std::size_t at(double seconds) const;  // sample index, clamped to the buffer
};

Buffer silence(int rate, double seconds);

// A small PCG generator: the same seed gives the same sound on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed);
    std::uint32_t next();
    float uniform(float lo, float hi);  // both ends included
    float white() { return uniform(-1.0f, 1.0f); }

private:
    std::uint64_t state_;
};

enum class Noise { White, Pink, Brown };
Buffer noise(int rate, double seconds, Noise colour, std::uint64_t seed);

// ---- tones

enum class Wave { Sine, Square, Saw, Triangle };
enum class Sweep { Linear, Exponential };
// Frequency moves from `startHz` to `endHz` over the buffer; the waveform starts at phase 0
// (a sine starts at 0). Saw and square have their corners smoothed so high notes do not alias.
Buffer tone(int rate, double seconds, Wave wave, double startHz, double endHz, Sweep sweep = Sweep::Exponential);

// ---- envelopes (multiply a buffer in place)

struct Point {
    double t;  // seconds
    float level;
};
// Straight lines between points; before the first and after the last the end levels hold.
void envelope(Buffer& b, std::initializer_list<Point> points);
// Rises linearly over `attack`, then falls exponentially, losing 60 dB every `decay` seconds.
void attackDecay(Buffer& b, double attack, double decay);
void fadeIn(Buffer& b, double seconds);
void fadeOut(Buffer& b, double seconds);

// ---- filters (in place; two-pole filters of the audio cookbook kind)

enum class Filter { LowPass, HighPass, BandPass };
void filter(Buffer& b, Filter kind, double hz, double q = 0.7071);
// The cutoff moves exponentially from `startHz` to `endHz` across the buffer.
void sweptFilter(Buffer& b, Filter kind, double startHz, double endHz, double q = 0.7071);
// Filters as if the buffer repeated forever, so a loop stays seamless after filtering.
void filterLooped(Buffer& b, Filter kind, double hz, double q = 0.7071);

// ---- mixing and shaping

// Adds `what` × gain into `into` starting at `atSeconds`; whatever falls past the end is lost.
void mix(Buffer& into, const Buffer& what, double atSeconds, float gain = 1.0f);
// The same, but what falls past the end wraps round to the start (for loops).
void mixLooped(Buffer& into, const Buffer& what, double atSeconds, float gain = 1.0f);
void gain(Buffer& b, float g);
// Scales so that the largest magnitude becomes `peak` (a silent buffer stays silent).
void normalize(Buffer& b, float peak);
// Soft clipping: tanh(drive·x)/tanh(drive).
void saturate(Buffer& b, float drive);
// Echoes: copies delayed by `delay` seconds, each `feedback` times the one before; the buffer
// grows to hold them.
void echo(Buffer& b, double delay, float feedback, int count);
// Lengthens (with silence) or shortens the buffer.
void resize(Buffer& b, double seconds);

float peak(const Buffer& b);
float rms(const Buffer& b);

// ---- loops

// Makes the end flow into the start: the last `seconds` are faded into the first ones and cut
// off, so the buffer shortens by that much.
void crossfadeLoop(Buffer& b, double seconds);

// Rotates a loop so that it starts where it is quietest across the seam: the same loop heard
// from another point, but its first and last samples are as close to zero as it allows.
void startLoopAtQuietPoint(Buffer& b);

Clip toClip(const Buffer& b, std::string name);

}  // namespace rt::audio::synth
