// Advances the audio clock once per frame of the runtime's loop, by real time: pausing the game
// (time scale 0) does not hold sounds, only the listener's pause does, and a long frame counts
// in full because the device kept playing through it.

#include "runtime/audio/audio.h"
#include "runtime/core/subsystem.h"
#include "runtime/core/time.h"

#include <memory>

namespace rt::audio {
namespace {

class AudioClock final : public Subsystem {
public:
    void pollInput() override {
        const double now = Time::realtimeSinceStartup();
        rt::audio::update(now - last_);  // a clock reset between runs gives a negative step, which is ignored
        last_ = now;
    }

private:
    double last_ = Time::realtimeSinceStartup();
};

const SubsystemRegistrar kAudioClock("audio", 900, []() -> std::unique_ptr<Subsystem> {
    return std::make_unique<AudioClock>();
});

}  // namespace
}  // namespace rt::audio
