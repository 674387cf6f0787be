/*
 * Holds sample data behind shared handles and converts it to and from 16-bit PCM WAV bytes.
 * Loading runs from loadWav() through parseWav(), which finds the chunks, checks the format and
 * hands the samples to Clip::fromSamples(); saving runs from saveWav() through encodeWav(). Bad
 * file content comes back as an error text with a byte offset, while bad arguments from code trip
 * asserts. The samples are not changed after construction, which lets copies of a handle share
 * them.
 */
#include "runtime/audio/clip.h"

#include "runtime/audio/engine.h"
#include "runtime/core/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

namespace rt::audio {

namespace {

// name() returns a reference, so the empty handle needs a string that outlives the call.
const std::string kEmptyName;

// Little-endian read: bytes 34 12 (hex) give 0x1234. Neither this nor u32() checks bounds; the
// caller must have done so.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// Each byte is widened to 32 bits unsigned before shifting, because a top byte of 0x80 or more
// would otherwise be shifted into the sign bit of an int.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
bool tag(std::span<const std::uint8_t> b, std::size_t at, const char* id) {
    return std::memcmp(b.data() + at, id, 4) == 0;
}
// Bytes outside printable ASCII become '?', so a damaged chunk id cannot put control characters
// into the error text.
std::string tagText(std::span<const std::uint8_t> b, std::size_t at) {
    std::string s;
    for (std::size_t i = 0; i < 4; ++i) {
        char c = static_cast<char>(b[at + i]);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

WavResult refuse(const std::string& where, std::size_t at, const std::string& why) {
    return WavResult{Clip(), fmt::format("{}: byte {}: {}", where, at, why)};
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}
void putTag(std::vector<std::uint8_t>& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id[i]));
}

}  // namespace

// A non-zero buffer means the engine still lists this object's address in its upload registry, so
// it must be removed there before the memory goes. A clip that was never uploaded does not touch
// the engine.
ClipData::~ClipData() {
    if (buffer != 0) Engine::get().forget(*this);
}

Clip Clip::fromSamples(std::string name, int rate, int channels, std::vector<std::int16_t> samples) {
    assert(channels == 1 || channels == 2);
    assert(rate > 0);
    // Stereo data must hold an even number of samples, since frames() divides by the channel count
    // and would lose an odd one.
    assert(samples.size() % static_cast<std::size_t>(channels) == 0);
    auto d = std::make_shared<ClipData>();
    d->name = std::move(name);
    d->rate = rate;
    d->channels = channels;
    d->samples = std::move(samples);
    return Clip(std::move(d));
}

Clip Clip::fromFloat(std::string name, int rate, int channels, std::span<const float> samples) {
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float v = samples[i];
        if (!(v == v)) v = 0.0f;  // NaN would otherwise become an arbitrary integer
        v = std::clamp(v, -1.0f, 1.0f);
        // Scaling by 32767 keeps both ends in range: 1.0 gives 32767, -1.0 gives -32767, and 0.5
        // gives 16383.5, which lround takes to 16384.
        pcm[i] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
    }
    return fromSamples(std::move(name), rate, channels, std::move(pcm));
}

const std::string& Clip::name() const { return data_ ? data_->name : kEmptyName; }
int Clip::rate() const { return data_ ? data_->rate : 0; }
int Clip::channels() const { return data_ ? data_->channels : 0; }
std::int64_t Clip::frames() const { return data_ ? data_->frames() : 0; }
double Clip::length() const { return data_ ? data_->length() : 0.0; }
std::span<const std::int16_t> Clip::samples() const {
    return data_ ? std::span<const std::int16_t>(data_->samples) : std::span<const std::int16_t>();
}

// Works in two passes: first walk the chunks and remember where the first 'fmt ' and 'data' lie,
// then check the format and copy the samples. The chunks may therefore come in either order, and
// unknown ones are stepped over. Errors are only returned here; loadWav() does the logging.
WavResult parseWav(std::span<const std::uint8_t> b, const std::string& where, std::string name) {
    if (b.size() < 12)
        return refuse(where, 0, fmt::format("truncated header: {} bytes, a RIFF/WAVE header needs 12", b.size()));
    if (!tag(b, 0, "RIFF")) return refuse(where, 0, "not a RIFF file");
    if (!tag(b, 8, "WAVE")) return refuse(where, 8, "RIFF file is not WAVE");

    struct Span {
        std::size_t at = 0;  // offset of the chunk header
        std::size_t size = 0;
    };
    std::optional<Span> fmtChunk, dataChunk;
    std::size_t at = 12;
    // Writers often get the RIFF size wrong, so the chunks are walked to the end of the bytes.
    while (at < b.size()) {
        if (b.size() - at < 8) {
            if (fmtChunk && dataChunk) break;  // stray padding after the chunks that matter
            return refuse(where, at, fmt::format("truncated chunk header: {} bytes left, 8 needed", b.size() - at));
        }
        std::size_t size = u32(b, at + 4);
        std::size_t left = b.size() - at - 8;
        // Compared with what is left rather than by adding to the offset, so a huge size cannot
        // wrap around. Passing this check is also what keeps the later reads inside a chunk within
        // the bytes.
        if (size > left)
            return refuse(where, at,
                          fmt::format("'{}' chunk says {} bytes but only {} remain", tagText(b, at), size, left));
        // Only the first chunk of each kind counts; later duplicates are skipped.
        if (tag(b, at, "fmt ") && !fmtChunk) fmtChunk = Span{at, size};
        if (tag(b, at, "data") && !dataChunk) dataChunk = Span{at, size};
        // Chunks are padded to an even length and the pad byte is not in the size: a size of 5
        // advances 8 + 5 + 1 = 14 bytes. If the final pad byte is absent, the offset lands one
        // past the end and the loop simply stops.
        at += 8 + size + (size & 1);
    }
    if (!fmtChunk) return refuse(where, 12, "no 'fmt ' chunk");
    if (!dataChunk) return refuse(where, 12, "no 'data' chunk");

    // Skips the 8-byte chunk header; the field offsets below count from the chunk's body.
    const std::size_t f = fmtChunk->at + 8;
    if (fmtChunk->size < 16)
        return refuse(where, fmtChunk->at, fmt::format("'fmt ' chunk of {} bytes, at least 16 needed", fmtChunk->size));
    std::uint16_t format = u16(b, f);
    const int channels = u16(b, f + 2);
    const std::uint32_t rate = u32(b, f + 4);
    const int blockAlign = u16(b, f + 12);
    const int bits = u16(b, f + 14);
    if (format == 0xFFFE) {
        // WAVE_FORMAT_EXTENSIBLE: the real format is the first two bytes of the sub-format GUID.
        if (fmtChunk->size < 40)
            return refuse(where, fmtChunk->at,
                          fmt::format("extensible 'fmt ' chunk of {} bytes, 40 needed", fmtChunk->size));
        format = u16(b, f + 24);
    }
    if (format == 3) return refuse(where, f, "float samples (format 3); only 16-bit PCM is read");
    if (format != 1) return refuse(where, f, fmt::format("format tag {} is not PCM (1)", format));
    if (bits != 16) return refuse(where, f + 14, fmt::format("{}-bit samples; only 16-bit PCM is read", bits));
    if (channels != 1 && channels != 2)
        return refuse(where, f + 2, fmt::format("{} channels; only mono or stereo is read", channels));
    // Zero would trip the assert in fromSamples(), and anything above the int maximum would turn
    // negative in the cast below.
    if (rate == 0 || rate > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return refuse(where, f + 4, fmt::format("sample rate {} is out of range", rate));
    // With channels already known to be 1 or 2, this pins the block align to 2 or 4, so the
    // division below cannot be by zero.
    if (blockAlign != channels * 2)
        return refuse(where, f + 12,
                      fmt::format("block align {} does not fit {} channels of 16 bits", blockAlign, channels));

    // A trailing partial frame is dropped rather than refused; it cannot be played anyway.
    const std::size_t count = dataChunk->size / static_cast<std::size_t>(blockAlign) * static_cast<std::size_t>(channels);
    // For example, 10 data bytes of stereo hold 10 / 4 = 2 whole frames, so count is 2 * 2 = 4
    // samples and the last 2 bytes are left out. An empty data chunk still yields a valid clip
    // with no samples.
    std::vector<std::int16_t> samples(count);
    const std::size_t d = dataChunk->at + 8;
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(u16(b, d + 2 * i));
    return WavResult{Clip::fromSamples(std::move(name), static_cast<int>(rate), channels, std::move(samples)), {}};
}

WavResult loadWav(const std::filesystem::path& path) {
    const std::string where = path.generic_string();
    std::ifstream in(path, std::ios::binary);
    WavResult r;
    if (!in) {
        r.error = fmt::format("{}: cannot be opened ({})", where, std::strerror(errno));
    } else {
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            r.error = fmt::format("{}: read failed", where);
        else
            r = parseWav(bytes, where, path.stem().string());
    }
    // Open, read and parse failures all meet here, so a refused file is logged once whatever the
    // cause.
    if (!r.ok()) rt::log::error("{}", r.error);
    return r;
}

std::vector<std::uint8_t> encodeWav(const Clip& clip) {
    const auto samples = clip.samples();
    const int channels = clip ? clip.channels() : 1;
    const int rate = clip ? clip.rate() : 22050;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the 'fmt ' chunk and 8
    // for the 'data' header make 36. A stereo clip of 100 frames has 400 data bytes, so this
    // writes 436 and the file is 444 bytes long.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, static_cast<std::uint16_t>(channels));
    put32(out, static_cast<std::uint32_t>(rate));
    put32(out, static_cast<std::uint32_t>(rate * channels * 2));
    put16(out, static_cast<std::uint16_t>(channels * 2));
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
    return out;
}

std::string saveWav(const Clip& clip, const std::filesystem::path& path) {
    const auto bytes = encodeWav(clip);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return fmt::format("{}: cannot be created ({})", path.generic_string(), std::strerror(errno));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the check after it also catches a failure that only
    // shows at the final write, such as a full disk.
    out.close();
    if (!out) return fmt::format("{}: write failed", path.generic_string());
    return {};
}

}  // namespace rt::audio
