/*
 * Builds mono sounds as float samples: noise and tone create a buffer, the other functions reshape
 * or combine buffers in place, and toClip hands the result over as a Clip. Times given in seconds
 * become sample counts through samplesFor, so rounding and negative times are treated alike
 * throughout. Filters run through one Biquad whose memory passes from sample to sample. Nothing is
 * shared between calls, and randomness comes solely from the seed passed in. Samples may go beyond
 * -1..1 after mixing or echoes, so normalize or saturate belongs after those steps.
 */
#include "runtime/audio/synth.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace rt::audio::synth {

namespace {

constexpr double kTau = 2.0 * std::numbers::pi;

// Rounds to the nearest sample: 0.0001 s at 22050 Hz is 2.205, so 2. Zero, negative and NaN times
// give 0, which also keeps the unsigned cast in range.
std::size_t samplesFor(int rate, double seconds) {
    return seconds > 0.0 ? static_cast<std::size_t>(std::llround(seconds * rate)) : 0;
}

// Smooths the corner of a naive saw or square at a phase wrap (polynomial band-limited step).
double polyBlep(double t, double dt) {
    // t is the phase in 0..1 and dt the phase step per sample. The correction rises from 0 to 1
    // over the last step before the wrap, jumps to -1 at the wrap and returns to 0 one step later.
    // With dt 0 neither branch is taken, so nothing divides by zero.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// A two-pole filter whose z1 and z2 carry what past samples still contribute. Until set is called
// the coefficients pass the input through unchanged.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    // Changes the coefficients but not z1 and z2, so it may be called in mid-signal, as
    // sweptFilter does. The cutoff is held below half the sample rate (at 22050 Hz, at most
    // 10804.5), and the floor on q keeps alpha finite.
    void set(Filter kind, double hz, double q, int rate) {
        hz = std::clamp(hz, 1.0, 0.49 * rate);
        q = std::max(q, 0.05);
        const double w0 = kTau * hz / rate;
        const double c = std::cos(w0);
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        switch (kind) {
            // Scaled so that a constant input comes out at gain 1.
            case Filter::LowPass:
                b0 = (1.0 - c) / 2.0;
                b1 = 1.0 - c;
                b2 = b0;
                break;
            // The three b terms sum to 0, so a constant offset is removed.
            case Filter::HighPass:
                b0 = (1.0 + c) / 2.0;
                b1 = -(1.0 + c);
                b2 = b0;
                break;
            case Filter::BandPass:
                b0 = alpha;
                b1 = 0.0;
                b2 = -alpha;
                break;
        }
        // Dividing by a0 once here spares run from doing it per sample.
        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }
    float run(float x) {
        const double y = b0 * x + z1;
        // Needs the old z2, so it has to be updated before z2 is.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return static_cast<float>(y);
    }
};

}  // namespace

std::size_t Buffer::at(double seconds) const { return std::min(samplesFor(rate, seconds), s.size()); }

Buffer silence(int rate, double seconds) {
    assert(rate > 0);
    return Buffer{rate, std::vector<float>(samplesFor(rate, seconds), 0.0f)};
}

// One output is thrown away so that the state has been stepped once more before the first number
// is used.
Random::Random(std::uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) { next(); }

// The output is derived from the state before the step; the step itself relies on unsigned
// arithmetic wrapping at 64 bits.
std::uint32_t Random::next() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    // Rotates right by rot. The mask turns the left shift into 0 when rot is 0, where a shift by
    // 32 would be undefined.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

float Random::uniform(float lo, float hi) {
    // Divides by the largest 32-bit value, so the top draw gives exactly 1 and hi can be reached.
    const double u = static_cast<double>(next()) / 4294967295.0;
    return static_cast<float>(lo + (hi - lo) * u);
}

Buffer noise(int rate, double seconds, Noise colour, std::uint64_t seed) {
    Buffer b = silence(rate, seconds);
    Random r(seed);
    double p0 = 0, p1 = 0, p2 = 0, brown = 0;
    for (float& x : b.s) {
        // One draw per sample whatever the colour, so a seed yields the same white sequence
        // beneath each colour.
        const double w = r.white();
        switch (colour) {
            case Noise::White: x = static_cast<float>(w); break;
            case Noise::Pink:
                // Three one-pole stages approximate the -3 dB per octave slope.
                p0 = 0.99765 * p0 + w * 0.0990460;
                p1 = 0.96300 * p1 + w * 0.2965164;
                p2 = 0.57000 * p2 + w * 1.0526913;
                x = static_cast<float>(p0 + p1 + p2 + w * 0.1848);
                break;
            case Noise::Brown:
                // A leaky sum keeps the walk from drifting away from zero.
                brown = 0.998 * brown + w * 0.05;
                x = static_cast<float>(brown);
                break;
        }
    }
    // The coloured sums can leave -1..1: brown is bounded only by 0.05 / (1 - 0.998) = 25. White
    // is already in range and keeps its level.
    if (colour != Noise::White) normalize(b, 1.0f);
    return b;
}

// Phase is accumulated step by step instead of computed from time, so a changing frequency never
// makes the waveform jump.
Buffer tone(int rate, double seconds, Wave wave, double startHz, double endHz, Sweep sweep) {
    Buffer b = silence(rate, seconds);
    const double n = static_cast<double>(b.size());
    // An exponential sweep needs both ends above 0; otherwise the sweep falls back to linear.
    const bool expo = sweep == Sweep::Exponential && startHz > 0.0 && endHz > 0.0;
    double phase = 0.0;  // in cycles, 0..1
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double u = n > 0 ? static_cast<double>(i) / n : 0.0;
        // Half-way from 100 to 400 Hz the exponential sweep is at 200 and the linear one at 250.
        // As u stops one sample short of 1, endHz itself is approached but not reached.
        const double hz = expo ? startHz * std::pow(endHz / startHz, u) : startHz + (endHz - startHz) * u;
        // Half a cycle per sample is the highest frequency the rate can carry. The limit also
        // means one subtraction below is enough to wrap the phase.
        const double dt = std::clamp(hz / rate, 0.0, 0.5);
        double v = 0.0;
        switch (wave) {
            case Wave::Sine: v = std::sin(kTau * phase); break;
            // The saw drops by 2 at the wrap, so the correction is subtracted; at phase 0 this
            // gives -1 + 1 = 0.
            case Wave::Saw: v = 2.0 * phase - 1.0 - polyBlep(phase, dt); break;
            case Wave::Square:
                // Started half-way up its rising edge so that it begins at 0 like a sine.
                v = (phase < 0.5 ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(std::fmod(phase + 0.5, 1.0), dt);
                break;
            case Wave::Triangle: {
                // Its harmonics fall fast enough that the plain shape barely aliases; the
                // quarter-cycle offset starts it at 0, rising.
                const double p = std::fmod(phase + 0.25, 1.0);
                // Phase 0 gives p = 0.25 and so 0; phase 0.25 gives the peak 1 and phase 0.75 the
                // trough -1.
                v = 1.0 - 4.0 * std::fabs(p - 0.5);
                break;
            }
        }
        b.s[i] = static_cast<float>(v);
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
    }
    return b;
}

// Walks the points once alongside the samples, so they must be in ascending time. Two points at
// the same time make a step, because the walk moves on to the later one. No points leaves the
// buffer as it is.
void envelope(Buffer& b, std::initializer_list<Point> points) {
    if (points.size() == 0) return;
    const Point* p = points.begin();
    const Point* end = points.end();
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / b.rate;
        while (p + 1 != end && (p + 1)->t <= t) ++p;
        float level = p->level;
        if (t < p->t) {
            level = p->level;
        } else if (p + 1 != end) {
            const double span = (p + 1)->t - p->t;
            const double u = span > 0 ? (t - p->t) / span : 1.0;
            // From level 0 at 0 s to level 1 at 0.1 s, the sample at 0.025 s has u = 0.25 and
            // level 0.25.
            level = static_cast<float>(p->level + ((p + 1)->level - p->level) * u);
        }
        b.s[i] *= level;
    }
}

void attackDecay(Buffer& b, double attack, double decay) {
    // After decay seconds the exponent is -ln(1000), a level of 1/1000, which is -60 dB.
    const double k = std::log(1000.0) / std::max(decay, 1e-6);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / b.rate;
        // With an attack of 0 the first branch is never taken, so there is no division by it and
        // the sound starts at full level.
        const double level = t < attack ? t / attack : std::exp(-k * (t - attack));
        b.s[i] *= static_cast<float>(level);
    }
}

void fadeIn(Buffer& b, double seconds) {
    const std::size_t n = b.at(seconds);
    // Over four samples the factors are 0, 0.25, 0.5 and 0.75, and the fifth sample is untouched.
    // fadeOut mirrors this, ending on exactly 0.
    for (std::size_t i = 0; i < n; ++i) b.s[i] *= static_cast<float>(i) / static_cast<float>(n);
}

void fadeOut(Buffer& b, double seconds) {
    const std::size_t n = b.at(seconds);
    for (std::size_t i = 0; i < n; ++i) b.s[b.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

void filter(Buffer& b, Filter kind, double hz, double q) {
    Biquad f;
    f.set(kind, hz, q, b.rate);
    for (float& x : b.s) x = f.run(x);
}

// One filter runs the whole length, so its memory carries across coefficient changes. The ratio of
// the two frequencies requires both to be above 0.
void sweptFilter(Buffer& b, Filter kind, double startHz, double endHz, double q) {
    Biquad f;
    const double n = static_cast<double>(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Coefficients every 16 samples: smooth enough, and far cheaper than every sample.
        if (i % 16 == 0) {
            const double u = static_cast<double>(i) / n;
            f.set(kind, startHz * std::pow(endHz / startHz, u), q, b.rate);
        }
        b.s[i] = f.run(b.s[i]);
    }
}

void filterLooped(Buffer& b, Filter kind, double hz, double q) {
    Biquad f;
    f.set(kind, hz, q, b.rate);
    // One pass to bring the filter's memory to where the loop's end leaves it.
    for (float x : b.s) f.run(x);
    for (float& x : b.s) x = f.run(x);
}

void mix(Buffer& into, const Buffer& what, double atSeconds, float g) {
    assert(into.rate == what.rate);
    const std::size_t start = samplesFor(into.rate, atSeconds);
    // Stops at the end of either buffer, so into never grows; a negative atSeconds starts at 0.
    for (std::size_t i = 0; i < what.size() && start + i < into.size(); ++i) into.s[start + i] += what.s[i] * g;
}

void mixLooped(Buffer& into, const Buffer& what, double atSeconds, float g) {
    assert(into.rate == what.rate);
    // Avoids a remainder by 0 below.
    if (into.s.empty()) return;
    const std::size_t start = samplesFor(into.rate, atSeconds);
    // With 10 samples in into and a start of 8, five samples land on 8, 9, 0, 1 and 2. A longer
    // sound wraps as often as it needs to and adds onto itself.
    for (std::size_t i = 0; i < what.size(); ++i) into.s[(start + i) % into.size()] += what.s[i] * g;
}

void gain(Buffer& b, float g) {
    for (float& x : b.s) x *= g;
}

void normalize(Buffer& b, float target) {
    const float p = peak(b);
    if (p > 0.0f) gain(b, target / p);
}

void saturate(Buffer& b, float drive) {
    // At 0 the divisor tanh(drive) would be 0.
    if (drive <= 0.0f) return;
    const float norm = std::tanh(drive);
    // The division keeps full scale at full scale: with drive 2, an input of 1 stays 1 while 0.5
    // rises to about 0.79.
    for (float& x : b.s) x = std::tanh(drive * x) / norm;
}

void echo(Buffer& b, double delay, float feedback, int count) {
    // Mixed from an untouched copy; reading from b would echo the echoes already added.
    const Buffer dry = b;
    // A 1 s sound with three echoes 0.25 s apart grows to 1.75 s, so the last echo fits whole.
    resize(b, b.length() + delay * count);
    float g = 1.0f;
    for (int i = 1; i <= count; ++i) {
        g *= feedback;
        mix(b, dry, delay * i, g);
    }
}

void resize(Buffer& b, double seconds) { b.s.resize(samplesFor(b.rate, seconds), 0.0f); }

float peak(const Buffer& b) {
    float p = 0.0f;
    for (float x : b.s) p = std::max(p, std::fabs(x));
    return p;
}

float rms(const Buffer& b) {
    if (b.s.empty()) return 0.0f;
    double sum = 0.0;
    for (float x : b.s) sum += static_cast<double>(x) * x;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(b.size())));
}

void crossfadeLoop(Buffer& b, double seconds) {
    const std::size_t n = b.at(seconds);
    // A fade longer than half the buffer would make the head and tail overlap, so the buffer is
    // left as it is.
    if (n == 0 || 2 * n > b.size()) return;
    const std::size_t tail = b.size() - n;
    for (std::size_t i = 0; i < n; ++i) {
        // Equal-power curves: the parts are unrelated, so their loudness, not amplitude, adds.
        const double u = static_cast<double>(i) / static_cast<double>(n);
        const double in = std::sin(u * std::numbers::pi / 2.0);
        const double out = std::cos(u * std::numbers::pi / 2.0);
        // At i = 0 only the tail sample counts, and it originally followed the sample that becomes
        // the new end, so the seam runs on unbroken. With 10 samples and a fade of 3, samples 7 to
        // 9 fade into 0 to 2 and 7 remain.
        b.s[i] = static_cast<float>(b.s[i] * in + b.s[tail + i] * out);
    }
    b.s.resize(tail);
}

void startLoopAtQuietPoint(Buffer& b) {
    if (b.size() < 2) return;
    std::size_t best = 0;
    // Candidate 0 is the present seam, between the last sample and the first.
    float quietest = std::fabs(b.s.front()) + std::fabs(b.s.back());
    for (std::size_t i = 1; i < b.size(); ++i) {
        const float seam = std::fabs(b.s[i]) + std::fabs(b.s[i - 1]);
        // A strict comparison keeps the earliest of equally quiet seams. For 0.5, 0.1, 0, 0.4 the
        // sums are 0.9, 0.6, 0.1 and 0.4, so the loop is rotated to 0, 0.4, 0.5, 0.1.
        if (seam < quietest) {
            quietest = seam;
            best = i;
        }
    }
    std::rotate(b.s.begin(), b.s.begin() + static_cast<std::ptrdiff_t>(best), b.s.end());
}

Clip toClip(const Buffer& b, std::string name) { return Clip::fromFloat(std::move(name), b.rate, 1, b.s); }

}  // namespace rt::audio::synth
