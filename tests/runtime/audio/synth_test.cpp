// The synthesis building blocks: pitches come out at the asked frequency, filters pass and stop
// what they should, and the loop helpers leave no step at the seam.

#include "runtime/audio/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace rt::audio::synth {
namespace {

constexpr int kRate = 22050;

int upwardCrossings(const Buffer& b, double from, double to) {
    int n = 0;
    for (std::size_t i = std::max<std::size_t>(b.at(from), 1); i < b.at(to); ++i)
        if (b.s[i - 1] < 0.0f && b.s[i] >= 0.0f) ++n;
    return n;
}

float maxStep(const Buffer& b) {
    float m = 0.0f;
    for (std::size_t i = 1; i < b.size(); ++i) m = std::max(m, std::fabs(b.s[i] - b.s[i - 1]));
    return m;
}

TEST(Synth, TonesHaveTheirPitchAndStartAtZero) {
    struct Case {
        Wave wave;
        double hz;
    };
    const Case cases[] = {{Wave::Sine, 440}, {Wave::Square, 300}, {Wave::Saw, 200}, {Wave::Triangle, 100}};
    for (const Case& c : cases) {
        const Buffer b = tone(kRate, 1.0, c.wave, c.hz, c.hz);
        EXPECT_NEAR(upwardCrossings(b, 0.0, 1.0), c.hz, 2) << static_cast<int>(c.wave);
        EXPECT_LT(std::fabs(b.s[0]), 0.05f) << static_cast<int>(c.wave);
        EXPECT_GT(peak(b), 0.5f) << static_cast<int>(c.wave);
        EXPECT_LT(peak(b), 1.3f) << static_cast<int>(c.wave);
    }
}

TEST(Synth, SweepsMoveFromStartToEndFrequency) {
    // Cycles counted in three tenths of a second of a 200 -> 800 Hz sweep: the mean frequency
    // over each window, a tenth of it.
    struct Case {
        Sweep sweep;
        double first, middle, last;
    };
    const Case cases[] = {{Sweep::Linear, 23.0, 50.0, 77.0}, {Sweep::Exponential, 21.5, 40.0, 74.6}};
    for (const Case& c : cases) {
        const Buffer b = tone(kRate, 1.0, Wave::Sine, 200, 800, c.sweep);
        EXPECT_NEAR(upwardCrossings(b, 0.0, 0.1), c.first, 1.5);
        EXPECT_NEAR(upwardCrossings(b, 0.45, 0.55), c.middle, 1.5);
        EXPECT_NEAR(upwardCrossings(b, 0.9, 1.0), c.last, 1.5);
    }
}

double gainAt(Filter kind, double cutoff, double q, double hz) {
    Buffer b = tone(kRate, 0.5, Wave::Sine, hz, hz);
    const float before = rms(b);
    filter(b, kind, cutoff, q);
    Buffer tail{kRate, std::vector<float>(b.s.begin() + static_cast<long>(b.size() / 2), b.s.end())};
    return rms(tail) / before;
}

TEST(Synth, FiltersPassAndStopTheRightBands) {
    struct Case {
        Filter kind;
        double cutoff;
        double q;
        double hz;
        double minGain;
        double maxGain;
    };
    const Case cases[] = {
        {Filter::LowPass, 500, 0.7071, 100, 0.95, 1.05},  {Filter::LowPass, 500, 0.7071, 5000, 0.0, 0.02},
        {Filter::HighPass, 2000, 0.7071, 200, 0.0, 0.02}, {Filter::HighPass, 2000, 0.7071, 8000, 0.9, 1.05},
        {Filter::BandPass, 1000, 2.0, 1000, 0.9, 1.05},   {Filter::BandPass, 1000, 2.0, 100, 0.0, 0.1},
        {Filter::BandPass, 1000, 2.0, 8000, 0.0, 0.1},
    };
    for (const Case& c : cases) {
        const double g = gainAt(c.kind, c.cutoff, c.q, c.hz);
        EXPECT_GE(g, c.minGain) << static_cast<int>(c.kind) << " " << c.cutoff << " at " << c.hz;
        EXPECT_LE(g, c.maxGain) << static_cast<int>(c.kind) << " " << c.cutoff << " at " << c.hz;
    }
    // A cutoff above what the rate can carry is held just below it, not turned unstable.
    Buffer b = noise(kRate, 0.2, Noise::White, 1);
    filter(b, Filter::LowPass, 1e6);
    EXPECT_TRUE(std::isfinite(rms(b)));
    EXPECT_LT(peak(b), 4.0f);
}

TEST(Synth, LoopHelpersLeaveNoStepAtTheSeam) {
    // Filtered as a loop, noise continues from its end into its start as smoothly as inside.
    Buffer n = noise(kRate, 0.5, Noise::White, 7);
    filterLooped(n, Filter::LowPass, 300);
    EXPECT_LE(std::fabs(n.s.back() - n.s.front()), maxStep(n) * 1.01f);

    // 3.25 cycles: cut off at a crest, the raw loop would jump from 1 back to 0.
    Buffer s = tone(kRate, 1.0, Wave::Sine, 3.25, 3.25);
    ASSERT_GT(std::fabs(s.s.back() - s.s.front()), 0.9f);
    const std::size_t before = s.size();
    crossfadeLoop(s, 0.2);
    EXPECT_EQ(s.size(), before - s.at(0.2));
    EXPECT_LE(std::fabs(s.s.back() - s.s.front()), maxStep(s) * 1.01f);

    // Rotating a loop to its quietest seam keeps every sample, in the same circular order.
    Buffer loud = tone(kRate, 1.0, Wave::Saw, 50, 50);  // starts at 0 but falls steeply there
    mix(loud, tone(kRate, 1.0, Wave::Sine, 7, 7), 0.0, 0.5f);
    const Buffer original = loud;
    startLoopAtQuietPoint(loud);
    ASSERT_EQ(loud.size(), original.size());
    EXPECT_LE(std::fabs(loud.s.front()) + std::fabs(loud.s.back()),
              std::fabs(original.s.front()) + std::fabs(original.s.back()));
    EXPECT_LT(std::fabs(loud.s.front()) + std::fabs(loud.s.back()), 0.01f);
    const auto shift = static_cast<std::size_t>(
        std::find(original.s.begin(), original.s.end(), loud.s.front()) - original.s.begin());
    for (std::size_t i = 0; i < loud.size(); i += 97) EXPECT_EQ(loud.s[i], original.s[(i + shift) % original.size()]);

    // Mixing into a loop wraps what falls past the end round to the start.
    Buffer into = silence(100, 1.0);
    Buffer ones{100, std::vector<float>(20, 1.0f)};
    mixLooped(into, ones, 0.9, 0.5f);
    EXPECT_EQ(into.s[95], 0.5f);
    EXPECT_EQ(into.s[5], 0.5f);
    EXPECT_EQ(into.s[50], 0.0f);
    Buffer cut = silence(100, 1.0);
    mix(cut, ones, 0.9);
    EXPECT_EQ(cut.s[5], 0.0f);
    EXPECT_EQ(cut.s[99], 1.0f);
}

TEST(Synth, EnvelopesShapeLevelsOverTime) {
    Buffer b{10, std::vector<float>(30, 1.0f)};
    envelope(b, {{0.5, 0.0f}, {1.5, 1.0f}, {2.0, 0.5f}});
    struct Case {
        std::size_t i;
        float level;
    };
    const Case cases[] = {{0, 0.0f}, {5, 0.0f}, {10, 0.5f}, {15, 1.0f}, {18, 0.7f}, {20, 0.5f}, {29, 0.5f}};
    for (const Case& c : cases) EXPECT_NEAR(b.s[c.i], c.level, 1e-5) << c.i;

    Buffer d{1000, std::vector<float>(2000, 1.0f)};
    attackDecay(d, 0.1, 1.0);
    EXPECT_NEAR(d.s[50], 0.5f, 1e-5);
    EXPECT_NEAR(d.s[100], 1.0f, 1e-5);
    EXPECT_NEAR(d.s[1100], 0.001f, 1e-5);  // 60 dB down after one decay time

    Buffer f{10, std::vector<float>(10, 1.0f)};
    fadeIn(f, 0.5);
    fadeOut(f, 0.5);
    EXPECT_EQ(f.s[0], 0.0f);
    EXPECT_EQ(f.s[9], 0.0f);
    EXPECT_EQ(f.s[4], 0.8f);  // last step of the fade in
    EXPECT_EQ(f.s[5], 0.8f);  // first step of the fade out
}

TEST(Synth, EchoRepeatsWithFeedback) {
    Buffer b{100, std::vector<float>(10, 0.0f)};
    b.s[0] = 1.0f;
    echo(b, 0.25, 0.5f, 3);
    ASSERT_EQ(b.size(), 85u);
    EXPECT_EQ(b.s[25], 0.5f);
    EXPECT_EQ(b.s[50], 0.25f);
    EXPECT_EQ(b.s[75], 0.125f);
    EXPECT_EQ(std::accumulate(b.s.begin(), b.s.end(), 0.0f), 1.875f);
}

TEST(Synth, NoiseIsRepeatableAndBounded) {
    for (Noise colour : {Noise::White, Noise::Pink, Noise::Brown}) {
        const Buffer a = noise(kRate, 0.2, colour, 42);
        const Buffer b = noise(kRate, 0.2, colour, 42);
        const Buffer c = noise(kRate, 0.2, colour, 43);
        EXPECT_EQ(a.s, b.s);
        EXPECT_NE(a.s, c.s);
        EXPECT_LE(peak(a), 1.0f);
        EXPECT_GT(rms(a), 0.05f);
    }
    Random r(5);
    double sum = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const float u = r.uniform(2.0f, 3.0f);
        ASSERT_GE(u, 2.0f);
        ASSERT_LE(u, 3.0f);
        sum += u;
    }
    EXPECT_NEAR(sum / 20000.0, 2.5, 0.01);
    Buffer quiet = silence(kRate, 0.1);
    normalize(quiet, 1.0f);
    EXPECT_EQ(peak(quiet), 0.0f);
}

}  // namespace
}  // namespace rt::audio::synth
