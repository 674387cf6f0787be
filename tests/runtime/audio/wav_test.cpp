// Reading and writing WAV files: what a sound designer's files look like, and the ways a broken
// file must be refused without a crash.

#include "runtime/audio/clip.h"
#include "runtime/core/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace rt::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low byte first, the order WAV fields use on any host: 0x1234 becomes 34 12. The cast
// keeps only the lowest eight bits.
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters without the terminator, so t needs at least four; that is why the
// format tag is spelled "fmt " with a trailing space.
void putTag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// A WAV file as a writer might produce it; every field can be set wrong on purpose.
struct WavLayout {
    std::uint16_t format = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    int blockAlign = -1;  // -1: channels × bits / 8
    bool extensible = false;
    // Written only when extensible is set. The main format field then holds 0xFFFE and the format
    // member is ignored.
    std::uint16_t subFormat = 1;
    std::vector<std::int16_t> samples = {0, 1000, -1000, 32767};
    // Changes only the size field of the data chunk. All samples are still written, so a large
    // value makes the header promise more than the file holds.
    long dataSize = -1;  // -1: the real size
    // Inserted as raw bytes between the fmt and data chunks, so it must bring its own tag, size
    // and any pad byte.
    Bytes chunkBeforeData;

    // Writes the chunks front to back. With the defaults the fmt chunk header is at byte 12, its
    // body at 20, the data header at 36 and the samples at 44, 52 bytes in all. The tests below
    // edit and cut by these offsets.
    Bytes build() const {
        Bytes b;
        putTag(b, "RIFF");
        put32(b, 0);  // fixed below
        putTag(b, "WAVE");
        putTag(b, "fmt ");
        // The extensible body is 40 bytes: the 16 basic ones, a 2-byte extension size and the 22
        // bytes that size announces.
        put32(b, extensible ? 40 : 16);
        put16(b, extensible ? 0xFFFE : format);
        put16(b, channels);
        put32(b, rate);
        const int align = blockAlign >= 0 ? blockAlign : channels * bits / 8;
        put32(b, rate * static_cast<std::uint32_t>(align));
        put16(b, static_cast<std::uint16_t>(align));
        put16(b, bits);
        if (extensible) {
            put16(b, 22);
            put16(b, bits);
            // Speaker mask: front left and front right (1 + 2) for stereo, front centre (4) for
            // anything else.
            put32(b, channels == 2 ? 3 : 4);
            put16(b, subFormat);
            // Together with the two bytes of subFormat these 14 fill the 16-byte sub-format field.
            const std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            b.insert(b.end(), guidTail, guidTail + 14);
        }
        b.insert(b.end(), chunkBeforeData.begin(), chunkBeforeData.end());
        putTag(b, "data");
        put32(b, dataSize >= 0 ? static_cast<std::uint32_t>(dataSize) : static_cast<std::uint32_t>(samples.size() * 2));
        // Samples take two bytes each whatever the bits field says, so changing the depth alters
        // the header and not the data.
        for (std::int16_t s : samples) put16(b, static_cast<std::uint16_t>(s));
        // The RIFF size leaves out the tag and the size field itself, and is known only once
        // everything is appended: 52 - 8 = 44 for the default layout.
        const auto riff = static_cast<std::uint32_t>(b.size() - 8);
        std::memcpy(b.data() + 4, &riff, 4);
        return b;
    }
};

// Takes its argument by value, so the caller's bytes stay whole and one good file can be cut many
// times. Callers keep n within the size, since resize would otherwise pad with zeros.
Bytes cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

TEST(Wav, EncodedClipsReadBackSampleForSample) {
    // Eight samples divide evenly into mono and stereo frames (8 or 4), and both 16-bit extremes
    // are included.
    const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321, 7};
    for (int channels : {1, 2}) {
        const Clip clip = Clip::fromSamples("tone", 44100, channels, samples);
        const WavResult r = parseWav(encodeWav(clip), "mem", "tone");
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.clip.channels(), channels);
        EXPECT_EQ(r.clip.rate(), 44100);
        EXPECT_EQ(r.clip.frames(), 8 / channels);
        EXPECT_THAT(std::vector<std::int16_t>(r.clip.samples().begin(), r.clip.samples().end()),
                    ::testing::ElementsAreArray(samples));
        EXPECT_DOUBLE_EQ(r.clip.length(), (8.0 / channels) / 44100.0);
    }
}

TEST(Wav, FilesOtherWritersMakeAreRead) {
    struct Case {
        const char* what;
        WavLayout layout;
        std::int64_t frames;
    };
    WavLayout oddChunk;  // an odd-sized chunk is followed by a pad byte that is not part of it
    // Tag, size 3, three bytes and the pad make 12 bytes, so the data header moves to byte 48. A
    // reader that ignored the pad would look for it at 47 and miss it.
    oddChunk.chunkBeforeData = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    WavLayout extensible;
    extensible.extensible = true;
    WavLayout partialFrame;  // a stereo file whose data ends half-way through a frame
    partialFrame.channels = 2;
    // Five samples are 10 bytes; a stereo frame takes 4, so two frames are kept and the last 2
    // bytes dropped.
    partialFrame.samples = {1, 2, 3, 4, 5};
    WavLayout stereo;
    stereo.channels = 2;
    const Case cases[] = {
        {"plain mono", WavLayout{}, 4},
        {"odd-sized chunk before the data", oddChunk, 4},
        {"extensible header with PCM inside", extensible, 4},
        {"partial last frame dropped", partialFrame, 2},
        {"stereo", stereo, 2},
    };
    for (const Case& c : cases) {
        const WavResult r = parseWav(c.layout.build(), "mem", "x");
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error;
        EXPECT_EQ(r.clip.frames(), c.frames) << c.what;
        // In the stereo cases index 1 is the right channel of the first frame, so this also checks
        // interleaving.
        EXPECT_EQ(r.clip.samples()[1], c.layout.samples[1]) << c.what;
    }
}

TEST(Wav, BrokenFilesAreRefusedWithTheirPlaceAndReason) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    };
    const Bytes good = WavLayout{}.build();
    Bytes notRiff = good;
    notRiff[0] = 'X';
    Bytes notWave = good;
    notWave[8] = 'A';
    WavLayout adpcm;
    adpcm.format = 2;
    WavLayout eightBit;
    eightBit.bits = 8;
    WavLayout floats;
    floats.format = 3;
    // The depth is wrong for the reader too, but the expected error names the format tag, so the
    // format has to be judged before the depth.
    floats.bits = 32;
    WavLayout extFloat;
    extFloat.extensible = true;
    extFloat.subFormat = 3;
    extFloat.bits = 32;
    WavLayout longData;
    longData.dataSize = 1000;
    WavLayout threeChannels;
    threeChannels.channels = 3;
    // One whole frame of three channels, leaving the channel count as the only thing to refuse.
    threeChannels.samples = {1, 2, 3};
    WavLayout badAlign;
    badAlign.blockAlign = 4;
    WavLayout zeroRate;
    zeroRate.rate = 0;
    Bytes noData = cut(good, 36);
    Bytes shortFmt = good;  // a fmt chunk of 12 bytes, without block align and bit depth
    // Bytes 32 to 35 hold block align and bit depth. With them gone the size at byte 16 must drop
    // to 12, so that the data header still follows directly.
    shortFmt.erase(shortFmt.begin() + 32, shortFmt.begin() + 36);
    shortFmt[16] = 12;
    const Case cases[] = {
        {"truncated header", cut(good, 8), "f.wav: byte 0: truncated header: 8 bytes, a RIFF/WAVE header needs 12"},
        {"not RIFF", notRiff, "f.wav: byte 0: not a RIFF file"},
        {"RIFF but not WAVE", notWave, "f.wav: byte 8: RIFF file is not WAVE"},
        {"wrong format tag", adpcm.build(), "f.wav: byte 20: format tag 2 is not PCM (1)"},
        {"8-bit samples", eightBit.build(), "f.wav: byte 34: 8-bit samples; only 16-bit PCM is read"},
        {"float samples", floats.build(), "f.wav: byte 20: float samples (format 3); only 16-bit PCM is read"},
        {"extensible float", extFloat.build(), "f.wav: byte 20: float samples (format 3); only 16-bit PCM is read"},
        {"data longer than the file", longData.build(), "f.wav: byte 36: 'data' chunk says 1000 bytes but only 8 remain"},
        {"header cut inside a chunk header", cut(good, 40), "f.wav: byte 36: truncated chunk header: 4 bytes left, 8 needed"},
        {"no data chunk", noData, "f.wav: byte 12: no 'data' chunk"},
        {"three channels", threeChannels.build(), "f.wav: byte 22: 3 channels; only mono or stereo is read"},
        {"block align wrong", badAlign.build(), "f.wav: byte 32: block align 4 does not fit 1 channels of 16 bits"},
        {"sample rate 0", zeroRate.build(), "f.wav: byte 24: sample rate 0 is out of range"},
        {"fmt chunk too short", shortFmt, "f.wav: byte 12: 'fmt ' chunk of 12 bytes, at least 16 needed"},
        {"empty", Bytes{}, "f.wav: byte 0: truncated header: 0 bytes, a RIFF/WAVE header needs 12"},
    };
    for (const Case& c : cases) {
        const WavResult r = parseWav(c.bytes, "f.wav", "f");
        EXPECT_FALSE(r.ok()) << c.what;
        // The full text is compared, so a change of wording, byte offset or order of checks in the
        // parser shows up here.
        EXPECT_EQ(r.error, c.error) << c.what;
    }
}

// Every prefix of a valid file is refused or read, never read past its end (the sanitizer
// build turns an overread into a failure).
TEST(Wav, EveryTruncationIsHandled) {
    WavLayout layout;
    layout.chunkBeforeData = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    const Bytes good = layout.build();
    // The data chunk comes last and states its full size, so every shorter prefix lacks something
    // and must be refused, even one that loses only the final byte.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const WavResult r = parseWav(cut(good, n), "f.wav", "f");
        EXPECT_FALSE(r.ok()) << "prefix of " << n << " bytes was accepted";
        EXPECT_THAT(r.error, ::testing::StartsWith("f.wav: byte ")) << n;
    }
}

class WavFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name in the path keeps the tests of this fixture out of each other's directory.
        dir_ = std::filesystem::temp_directory_path() /
               ("ardentfall_wav_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(WavFiles, SavedFileLoadsUnderItsStemName) {
    const Clip clip = Clip::fromSamples("whatever", 22050, 1, {5, -5, 100, -100});
    const auto path = dir_ / "pistol_shot.wav";
    ASSERT_EQ(saveWav(clip, path), "");
    // Capturing starts after the save, so the check for an empty log covers the load alone.
    rt::LogCapture cap;
    const WavResult r = loadWav(path);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.clip.name(), "pistol_shot");
    EXPECT_EQ(r.clip.frames(), 4);
    EXPECT_TRUE(cap.records().empty());
}

TEST_F(WavFiles, UnreadableOrBrokenFilesAreLoggedWithTheirPath) {
    const auto missing = dir_ / "missing.wav";
    const auto broken = dir_ / "broken.wav";
    {
        // The inner scope closes the stream, which puts the bytes on disk before loadWav reads
        // them. The 12-byte header is followed by only 4 bytes, too few for a chunk header.
        std::ofstream out(broken, std::ios::binary);
        out << "RIFF1234WAVEjunk";
    }
    rt::LogCapture cap;
    const WavResult a = loadWav(missing);
    const WavResult b = loadWav(broken);
    EXPECT_FALSE(a.ok());
    EXPECT_FALSE(b.ok());
    EXPECT_EQ(a.error, missing.generic_string() + ": cannot be opened (No such file or directory)");
    EXPECT_EQ(b.error, broken.generic_string() + ": byte 12: truncated chunk header: 4 bytes left, 8 needed");
    // One record per failed load, in call order, each repeating the returned error.
    ASSERT_EQ(cap.records().size(), 2u);
    EXPECT_EQ(cap.records()[0].level, rt::LogLevel::Error);
    EXPECT_EQ(cap.records()[0].text, a.error);
    EXPECT_EQ(cap.records()[1].text, b.error);
}

TEST(Clip, FloatSamplesAreClampedAndRounded) {
    const float in[] = {0.0f, 1.0f, -1.0f, 2.0f, -3.0f, 0.5f, std::nanf("")};
    const Clip c = Clip::fromFloat("f", 8000, 1, in);
    // Full scale is 32767 on both sides, so -1 gives -32767 and not -32768. Values beyond ±1 clamp
    // to the same limits, 0.5 × 32767 = 16383.5 rounds to 16384, and NaN becomes silence.
    const std::vector<std::int16_t> expected = {0, 32767, -32767, 32767, -32767, 16384, 0};
    EXPECT_THAT(std::vector<std::int16_t>(c.samples().begin(), c.samples().end()), ::testing::ElementsAreArray(expected));
    const Clip none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.name(), "");
    EXPECT_EQ(none.length(), 0.0);
}

}  // namespace
}  // namespace rt::audio
