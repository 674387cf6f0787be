// The whole path to a real output: a generated tone played through OpenAL Soft's wave-file
// back-end must come out in the file, and the listener's volume and pause, and a source's settings
// changed once it has started, must reach it.

#include "runtime/audio/audio.h"
#include "runtime/audio/synth.h"
#include "tests/runtime/audio/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace rt::audio {
namespace {

int waveChild() {
    const char* what = std::getenv("AUDIO_TEST_CASE");
    const std::string c = what ? what : "";
    Source s;
    s.setClip(synth::toClip(synth::tone(22050, 1.0, synth::Wave::Sine, 440, 440), "tone"));
    s.setLoop(true);
    if (c == "quiet") Listener::setVolume(0.0f);
    const bool changedAfterStart = c == "moved" || c == "hushed";
    if (c == "paused" || c == "resumed" || changedAfterStart) Listener::setPaused(true);
    if (c == "right") {
        s.setSpatial(true);
        s.setPosition({5.0f, 0.0f, 0.0f});  // to the right of a listener facing +Z
    }
    if (c == "turned") {
        // Facing +X (a quarter turn clockwise seen from above), +Z is on the left.
        Listener::setOrientation({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        s.setSpatial(true);
        s.setPosition({0.0f, 0.0f, 5.0f});
    }
    if (c == "moved") {
        s.setSpatial(true);
        s.setPosition({5.0f, 0.0f, 0.0f});
    }
    s.play();
    // Held by the pause, the source already has its device voice: what changes now must reach it.
    if (c == "moved") s.setPosition({-5.0f, 0.0f, 0.0f});
    if (c == "hushed") s.setVolume(0.0f);
    if (c == "resumed" || changedAfterStart) Listener::setPaused(false);
    audio_test::report("output", output() == Output::Device ? "device" : "silent");
    // The wave back-end mixes in real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    shutdown();  // closing the device completes the file's header
    return 0;
}
const audio_test::ChildRole kWave("wave", waveChild);

struct WaveFile {
    int format = 0;  // the sub-format for extensible files
    int channels = 0;
    int bits = 0;
    std::vector<float> samples;
    std::string problem;
};

std::uint32_t le32(const std::vector<char>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::uint16_t le16(const std::vector<char>& b, std::size_t at) {
    std::uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// Reads the float32 WAVE_FORMAT_EXTENSIBLE file the back-end writes.
WaveFile readWave(const std::filesystem::path& path) {
    WaveFile w;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) {
        w.problem = "not a RIFF file of " + std::to_string(b.size()) + " bytes";
        return w;
    }
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::size_t size = le32(b, at + 4);
        const std::size_t body = at + 8;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && body + 16 <= b.size()) {
            w.format = le16(b, body);
            w.channels = le16(b, body + 2);
            w.bits = le16(b, body + 14);
            if (w.format == 0xFFFE && body + 26 <= b.size()) w.format = le16(b, body + 24);
        }
        if (std::memcmp(b.data() + at, "data", 4) == 0) {
            const std::size_t n = std::min(size, b.size() - body) / 4;
            w.samples.resize(n);
            std::memcpy(w.samples.data(), b.data() + body, n * 4);
        }
        at = body + size + (size & 1);
    }
    return w;
}

TEST(WaveBackend, WrittenFileCarriesWhatTheListenerHears) {
    struct Case {
        const char* name;
        float minLeft, maxLeft, minRight, maxRight;  // peak of each channel
    };
    // A placed source 5 m away is quieter than a flat one; which ear gets more tells whether
    // our left-handed axes reached OpenAL's right-handed ones the right way round.
    const Case cases[] = {
        {"normal", 0.2f, 1.0f, 0.2f, 1.0f},  {"quiet", 0.0f, 1e-4f, 0.0f, 1e-4f},
        {"paused", 0.0f, 1e-4f, 0.0f, 1e-4f}, {"resumed", 0.2f, 1.0f, 0.2f, 1.0f},
        {"right", 0.0f, 0.02f, 0.05f, 1.0f}, {"turned", 0.05f, 1.0f, 0.0f, 0.02f},
        {"moved", 0.05f, 1.0f, 0.0f, 0.02f}, {"hushed", 0.0f, 1e-4f, 0.0f, 1e-4f},
    };
    const auto dir = std::filesystem::temp_directory_path() /
                     ("ardentfall_wave_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        const auto wav = dir / (std::string(c.name) + ".wav");
        const auto conf = dir / (std::string(c.name) + ".conf");
        {
            std::ofstream out(conf);
            out << "[general]\ndrivers=wave\nchannels=stereo\n[wave]\nfile=" << wav.string() << "\n";
        }
        auto r = audio_test::runChild(
            "wave", {{"ALSOFT_CONF", conf.string()}, {"ALSOFT_DRIVERS", "wave"}, {"AUDIO_TEST_CASE", c.name}});
        EXPECT_EQ(r["exit"], "0") << c.name;
        EXPECT_EQ(r["output"], "device") << c.name;
        const WaveFile w = readWave(wav);
        ASSERT_EQ(w.problem, "") << c.name;
        EXPECT_EQ(w.format, 3) << c.name;  // IEEE float
        EXPECT_EQ(w.bits, 32) << c.name;
        ASSERT_EQ(w.channels, 2) << c.name;
        ASSERT_GT(w.samples.size(), 4000u) << c.name;  // some tenths of a second were written
        float left = 0.0f, right = 0.0f;
        for (std::size_t i = 0; i + 1 < w.samples.size(); i += 2) {
            left = std::max(left, std::fabs(w.samples[i]));
            right = std::max(right, std::fabs(w.samples[i + 1]));
        }
        EXPECT_GE(left, c.minLeft) << c.name;
        EXPECT_LE(left, c.maxLeft) << c.name;
        EXPECT_GE(right, c.minRight) << c.name;
        EXPECT_LE(right, c.maxRight) << c.name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rt::audio
