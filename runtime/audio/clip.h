#pragma once
// Sound clips: 16-bit PCM samples shared by every source that plays them. A clip is a cheap
// handle; copies share the same samples, and an empty handle means "no clip".

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace rt::audio {

struct ClipData;

class Clip {
public:
    Clip() = default;

    // Interleaved samples, `channels` of 1 or 2, `rate` in hertz. Float samples are clamped to
    // -1..1 before conversion. Programmer misuse (bad channel count, rate, or a sample count
    // that is not a whole number of frames) asserts.
    static Clip fromSamples(std::string name, int rate, int channels, std::vector<std::int16_t> samples);
    static Clip fromFloat(std::string name, int rate, int channels, std::span<const float> samples);

    explicit operator bool() const { return data_ != nullptr; }
    bool operator==(const Clip& other) const { return data_ == other.data_; }

    // An empty clip reports "", 0 and 0.
    const std::string& name() const;
    int rate() const;
    int channels() const;
    std::int64_t frames() const;
    double length() const;  // seconds
    std::span<const std::int16_t> samples() const;

    const ClipData* data() const { return data_.get(); }

private:
    explicit Clip(std::shared_ptr<const ClipData> data) : data_(std::move(data)) {}
    std::shared_ptr<const ClipData> data_;
};

// Outcome of reading a WAV file: a clip, or an empty clip and a sentence that names the file,
// the byte offset of the fault and what is wrong.
struct WavResult {
    Clip clip;
    std::string error;
    bool ok() const { return static_cast<bool>(clip); }
};

// Reads a RIFF/WAVE file of 16-bit PCM, mono or stereo. The clip is named after the file's stem.
// A refused file is also written to the log as an error.
WavResult loadWav(const std::filesystem::path& path);

// The same for bytes already in memory; `where` names them in the error.
WavResult parseWav(std::span<const std::uint8_t> bytes, const std::string& where, std::string name);

// A canonical 44-byte-header 16-bit PCM WAV file of the clip.
std::vector<std::uint8_t> encodeWav(const Clip& clip);

// Writes encodeWav(clip) to `path`; returns an empty string or the reason it failed.
std::string saveWav(const Clip& clip, const std::filesystem::path& path);

}  // namespace rt::audio
