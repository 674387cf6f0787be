// The runtime's frame loop drives the audio clock with real time.

#include "runtime/audio/audio.h"
#include "runtime/audio/synth.h"
#include "runtime/core/engine.h"

#include <gtest/gtest.h>

namespace rt::audio {
namespace {

TEST(AudioFrames, SoundsFollowRealTimeWhateverTheTimeScale) {
    struct Case {
        float timeScale;
        float frame;
    };
    // A frame longer than the longest game step still counts in full.
    const Case cases[] = {{1.0f, 0.1f}, {0.0f, 0.1f}, {1.0f, 0.75f}};
    for (const Case& c : cases) {
        Engine::instance().reset();
        Time::setTimeScale(c.timeScale);
        Source s;
        s.setClip(synth::toClip(synth::tone(22050, 1.5, synth::Wave::Sine, 440, 440), "beep"));
        s.play();
        float t = 0.0f;
        while (t + c.frame < 1.5f - 1e-4f) {
            Engine::instance().step(c.frame);
            t += c.frame;
        }
        EXPECT_TRUE(s.isPlaying()) << c.timeScale << " " << c.frame << " at " << t;
        Engine::instance().step(c.frame);
        EXPECT_FALSE(s.isPlaying()) << c.timeScale << " " << c.frame << " at " << t + c.frame;
    }
    Time::setTimeScale(1.0f);
    Engine::instance().reset();
}

}  // namespace
}  // namespace rt::audio
