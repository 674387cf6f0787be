#pragma once
// Inside the audio module only: the lazily opened OpenAL device, the registry of live sources
// and uploaded clips, and the listener's state. Everything runs on the game thread.

#include "runtime/audio/clip.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace rt::audio {

struct ClipData {
    std::string name;
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
    // The OpenAL buffer, valid only while `bufferGeneration` matches the open device.
    mutable unsigned buffer = 0;
    mutable std::uint64_t bufferGeneration = 0;

    std::int64_t frames() const { return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
    double length() const { return rate ? static_cast<double>(frames()) / rate : 0.0; }
    ~ClipData();
};

struct SourceState {
    Clip clip;
    float pitch = 1.0f;
    float volume = 1.0f;
    bool loop = false;
    bool spatial = false;
    glm::vec3 position{0.0f};
    float minDistance = 1.0f;
    float maxDistance = 500.0f;

    bool playing = false;
    double cursor = 0.0;  // seconds into the clip
    unsigned al = 0;      // OpenAL source while one is held
    bool heldByPause = false;
    std::size_t slot = 0;  // index in the engine's registry
};

// A setting of a source, as the device is told it.
enum class SourceSetting { Pitch, Volume, Loop, Spatial, Position, DistanceRange };

class Engine {
public:
    static Engine& get();

    // Opens the device on first need. True while a device is live.
    bool ready();
    bool live() const { return state_ == State::Live; }

    void add(SourceState* s);
    void remove(SourceState* s);
    void forget(const ClipData& clip);

    // Starts `s` from its cursor on the device (or holds it when the listener is paused).
    void start(SourceState& s);
    // Stops the device side of `s` and gives its OpenAL source back.
    void release(SourceState& s);
    void applyAll(const SourceState& s);
    // Tells the device one setting that changed, when `s` holds an OpenAL source; the others
    // are as they were told before.
    void apply(const SourceState& s, SourceSetting what);

    void update(double seconds);
    void shutdown();
    void setForcedSilent(bool on);

    enum class State { Closed, Live, Silent };
    State state() const { return state_; }
    std::string deviceName() const;

    // Listener.
    float volume = 1.0f;
    bool paused = false;
    glm::vec3 listenerPosition{0.0f};
    glm::vec3 listenerForward{0.0f, 0.0f, 1.0f};
    glm::vec3 listenerUp{0.0f, 1.0f, 0.0f};
    void applyListener();
    void setPaused(bool on);

private:
    Engine() = default;
    void open();
    unsigned bufferFor(const ClipData& clip);
    unsigned acquireSource();

    State state_ = State::Closed;
    bool forcedSilent_ = false;
    void* device_ = nullptr;
    void* context_ = nullptr;
    std::uint64_t generation_ = 0;
    std::vector<const ClipData*> uploaded_;
    std::vector<SourceState*> sources_;
    static constexpr size_t kPoolReserve = 64;
    std::vector<unsigned> pool_;
    bool exhaustedLogged_ = false;
};

}  // namespace rt::audio
