// Sources and the listener, run once on OpenAL's null device and once on the silent path: a
// player hears the same timing either way, so the state reads the same.

#include "runtime/audio/audio.h"
#include "runtime/audio/synth.h"
#include "runtime/core/log.h"
#include "tests/runtime/audio/child_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

namespace rt::audio {
namespace {

// Run directly (not through CTest), the program still gets the null device rather than none.
const bool kNullDriver = (setenv("ALSOFT_DRIVERS", "null", 0), true);

// Each call makes a separate clip. A second one counts as a different clip to setClip, even with
// identical samples.
Clip oneSecond() { return synth::toClip(synth::tone(22050, 1.0, synth::Wave::Sine, 440, 440), "beep"); }

enum class Mode { NullDevice, Silent };
// GoogleTest finds this by argument-dependent lookup and prints the mode by name in its messages.
void PrintTo(Mode m, std::ostream* os) { *os << (m == Mode::Silent ? "silent" : "null device"); }

class SourceTest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        // Initialising kNullDriver sets ALSOFT_DRIVERS before main, and its last argument of 0
        // keeps a value that is already in the environment.
        ASSERT_TRUE(kNullDriver);
        forceSilent(GetParam() == Mode::Silent);
        // The listener is shared by the whole process, so its pause and volume are reset here and
        // again in TearDown; otherwise a test that fails halfway would affect the next.
        Listener::setPaused(false);
        Listener::setVolume(1.0f);
    }
    void TearDown() override {
        // A test that never caused the output to open has nothing to compare.
        if (output() != Output::NotOpened) expectOutput();
        Listener::setPaused(false);
        Listener::setVolume(1.0f);
    }
    // Without this check, a null device that failed to open would fall back to the silent path and
    // both modes would test the same thing.
    void expectOutput() const {
        EXPECT_EQ(output(), GetParam() == Mode::Silent ? Output::Silent : Output::Device);
    }
    const Clip clip_ = oneSecond();
};

INSTANTIATE_TEST_SUITE_P(Output, SourceTest, ::testing::Values(Mode::NullDevice, Mode::Silent),
                         [](const auto& info) { return info.param == Mode::Silent ? "Silent" : "NullDevice"; });

TEST_P(SourceTest, OneShotPlaysForItsLengthScaledByPitch) {
    struct Case {
        float pitch;
        double stillPlayingAt;
        double stoppedAt;
    };
    // The clip lasts 1 / pitch seconds: at pitch 2 it ends at 0.5, so it still plays at 0.45 and
    // has stopped by 0.55.
    const Case cases[] = {{1.0f, 0.95, 1.05}, {2.0f, 0.45, 0.55}, {0.5f, 1.9, 2.1}};
    for (const Case& c : cases) {
        Source s;
        s.setClip(clip_);
        s.setPitch(c.pitch);
        s.play();
        expectOutput();
        EXPECT_TRUE(s.isPlaying()) << c.pitch;
        // Frame by frame, as the app calls it.
        double t = 0.0;
        // The small slack keeps rounding in the repeated additions of 0.05 from dropping the last
        // frame.
        for (; t + 0.05 <= c.stillPlayingAt + 1e-9; t += 0.05) update(0.05);
        EXPECT_TRUE(s.isPlaying()) << "pitch " << c.pitch << " at " << t;
        // time() is the position in the clip, not the time elapsed: 0.45 s at pitch 2 reads 0.9.
        // Once the sound ends it reads 0 again.
        EXPECT_NEAR(s.time(), t * c.pitch, 1e-6);
        update(c.stoppedAt - t);
        EXPECT_FALSE(s.isPlaying()) << "pitch " << c.pitch << " at " << c.stoppedAt;
        EXPECT_EQ(s.time(), 0.0);
    }
}

TEST_P(SourceTest, LoopPlaysUntilStopped) {
    Source s;
    s.setClip(clip_);
    s.setLoop(true);
    s.play();
    for (int i = 0; i < 25; ++i) update(0.4);
    EXPECT_TRUE(s.isPlaying());
    // 25 steps of 0.4 s are 10 s, ten whole passes, so the position is back at the start of the
    // clip.
    EXPECT_NEAR(s.time(), std::fmod(25 * 0.4, 1.0), 1e-6);
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    // Turning the loop off lets the current pass finish.
    s.play();
    update(0.7);
    s.setLoop(false);
    // Reaches 0.9 of the pass, still inside it. The next 0.2 goes past the end, and with looping
    // off the source stops.
    update(0.2);
    EXPECT_TRUE(s.isPlaying());
    update(0.2);
    EXPECT_FALSE(s.isPlaying());
}

TEST_P(SourceTest, PlayRestartsAndClipChangesStop) {
    Source s;
    s.setClip(clip_);
    s.play();
    update(0.6);
    s.play();  // cuts off and starts again
    EXPECT_EQ(s.time(), 0.0);
    // Without the restart the two stretches would add up to 1.2 s and the one-second clip would be
    // over.
    update(0.6);
    EXPECT_TRUE(s.isPlaying());

    s.setClip(clip_);  // the same clip: nothing changes
    EXPECT_TRUE(s.isPlaying());
    s.setClip(oneSecond());
    EXPECT_FALSE(s.isPlaying());
}

TEST_P(SourceTest, NothingPlaysWithoutAClip) {
    Source none;
    none.play();
    EXPECT_FALSE(none.isPlaying());
    Source empty;
    empty.setClip(Clip::fromSamples("empty", 22050, 1, {}));
    // Looping is switched on because a loop of no length has no end to reach, and it must still
    // not count as playing.
    empty.setLoop(true);
    empty.play();
    update(0.1);
    EXPECT_FALSE(empty.isPlaying());
}

TEST_P(SourceTest, PitchAndVolumeAreClampedToWhatOpenAlAccepts) {
    struct Case {
        float asked;
        float pitch;
        float volume;
    };
    // Pitch is held to 0..255 and volume to 0..1, so 1.5 passes as a pitch but becomes 1 as a
    // volume. The source is playing while these are set.
    const Case cases[] = {
        {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.3f, 0.3f, 0.3f}, {1.5f, 1.5f, 1.0f}, {1000.0f, 255.0f, 1.0f},
    };
    Source s;
    s.setClip(clip_);
    s.setLoop(true);
    s.play();
    for (const Case& c : cases) {
        s.setPitch(c.asked);
        s.setVolume(c.asked);
        EXPECT_EQ(s.pitch(), c.pitch) << c.asked;
        EXPECT_EQ(s.volume(), c.volume) << c.asked;
        Listener::setVolume(c.asked);
        EXPECT_EQ(Listener::volume(), c.volume) << c.asked;
    }
    s.setPitch(0.7f);
    s.setVolume(0.4f);
    // NaN is ignored, and the last good values of 0.7 and 0.4 stay.
    s.setPitch(std::nanf(""));
    s.setVolume(std::nanf(""));
    EXPECT_EQ(s.pitch(), 0.7f);
    EXPECT_EQ(s.volume(), 0.4f);
    // At pitch 0 a one-shot never ends, as on the device.
    Source frozen;
    frozen.setClip(clip_);
    frozen.setPitch(0.0f);
    frozen.play();
    update(5.0);
    EXPECT_TRUE(frozen.isPlaying());
}

TEST_P(SourceTest, ListenerPauseHoldsEverySource) {
    Source a;
    a.setClip(clip_);
    a.play();
    update(0.3);
    Listener::setPaused(true);
    Source b;  // started during the pause: waits for the unpause
    b.setClip(clip_);
    b.play();
    update(5.0);
    EXPECT_TRUE(a.isPlaying());
    EXPECT_TRUE(b.isPlaying());
    // Five seconds passed during the pause, and neither source moved.
    EXPECT_NEAR(a.time(), 0.3, 1e-9);
    EXPECT_EQ(b.time(), 0.0);
    Listener::setPaused(false);
    update(0.5);
    EXPECT_TRUE(a.isPlaying());
    EXPECT_NEAR(b.time(), 0.5, 1e-9);
    // Brings a to 0.3 + 0.5 + 0.3 = 1.1, past its end, and b only to 0.8, since its time began at
    // the unpause.
    update(0.3);
    EXPECT_FALSE(a.isPlaying());
    EXPECT_TRUE(b.isPlaying());
}

TEST_P(SourceTest, OddFrameTimesAreIgnored) {
    Source s;
    s.setClip(clip_);
    s.play();
    // Negative, NaN and zero steps must neither move the position nor end the sound.
    update(-1.0);
    update(std::nan(""));
    update(0.0);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.0);
}

TEST_P(SourceTest, CopiesTakeSettingsNotPlayback) {
    Source s;
    s.setClip(clip_);
    s.setPitch(1.2f);
    s.setVolume(0.5f);
    s.setLoop(true);
    s.setSpatial(true);
    s.setPosition({1.0f, 2.0f, 3.0f});
    s.setDistanceRange(2.0f, 40.0f);
    s.play();
    Source copy(s);
    EXPECT_EQ(copy.clip(), clip_);
    EXPECT_EQ(copy.pitch(), 1.2f);
    EXPECT_EQ(copy.volume(), 0.5f);
    EXPECT_TRUE(copy.loop());
    EXPECT_TRUE(copy.spatial());
    EXPECT_EQ(copy.position().z, 3.0f);
    EXPECT_EQ(copy.maxDistance(), 40.0f);
    EXPECT_FALSE(copy.isPlaying());

    // A move, unlike a copy, takes the running playback along. The 0.25 s that follow at pitch 1.2
    // give a position of 0.3.
    Source moved(std::move(s));
    EXPECT_TRUE(moved.isPlaying());
    update(0.25);
    EXPECT_NEAR(moved.time(), 0.3, 1e-6);
    // The moved-from source is still usable, with default settings.
    s.setClip(clip_);  // NOLINT(bugprone-use-after-move)
    s.play();
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.pitch(), 1.0f);

    std::vector<Source> many(3);
    for (Source& m : many) {
        m.setClip(clip_);
        m.play();
    }
    // Erasing the first element move-assigns the later ones into its place, so this covers move
    // assignment as well as construction.
    many.erase(many.begin());  // sources shift inside the vector
    update(0.5);
    for (const Source& m : many) EXPECT_TRUE(m.isPlaying());
}

TEST_P(SourceTest, MoreSoundsThanTheDeviceHasVoicesStillKeepTheirState) {
    rt::LogCapture cap;
    std::vector<std::unique_ptr<Source>> sources;
    for (int i = 0; i < 300; ++i) {
        sources.push_back(std::make_unique<Source>());
        sources.back()->setClip(clip_);
        sources.back()->play();
    }
    for (const auto& s : sources) EXPECT_TRUE(s->isPlaying());
    // The message comes once on the device, however many of the 300 find no voice, and not at all
    // on the silent path. Sources without a voice must still keep time and end with the others.
    const int expected = GetParam() == Mode::Silent ? 0 : 1;
    EXPECT_EQ(cap.count("Audio: too many sounds at once; new ones play silently."), expected);
    update(1.1);
    for (const auto& s : sources) EXPECT_FALSE(s->isPlaying());
    // The voices came back: new sounds are heard again.
    sources.resize(10);
    cap.clear();
    for (const auto& s : sources) s->play();
    EXPECT_EQ(cap.countContaining("too many"), 0);
}

TEST(Listener, KeepsWhereTheEarsAre) {
    Listener::setPosition({1.0f, 2.0f, 3.0f});
    Listener::setOrientation({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(Listener::position().y, 2.0f);
    EXPECT_EQ(Listener::forward().x, 1.0f);
    EXPECT_EQ(Listener::up().y, 1.0f);
    // Puts the shared listener back at the origin, facing +z, for the tests that follow.
    Listener::setPosition({0.0f, 0.0f, 0.0f});
    Listener::setOrientation({0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f});
}

// ---- the silent path says so exactly once

TEST(SilentAudio, SwitchedOffRunsSilentWithOneLogLine) {
    struct Case {
        const char* how;
        bool force;
        bool environment;
    };
    const Case cases[] = {{"forceSilent", true, false}, {"ARDENTFALL_AUDIO=off", false, true}};
    for (const Case& c : cases) {
        // Closes whatever an earlier test opened, so that the output is opened afresh under this
        // case's settings and the log line can appear again.
        forceSilent(false);
        shutdown();
        if (c.environment) setenv("ARDENTFALL_AUDIO", "off", 1);
        forceSilent(c.force);
        rt::LogCapture cap;
        // Several new sources and updates, because the line must come once for the output and not
        // once per sound.
        for (int i = 0; i < 3; ++i) {
            Source s;
            s.setClip(oneSecond());
            s.play();
            Listener::setVolume(0.5f);
            update(0.1);
            EXPECT_TRUE(s.isPlaying()) << c.how;
        }
        EXPECT_EQ(output(), Output::Silent) << c.how;
        ASSERT_EQ(cap.records().size(), 1u) << c.how;
        EXPECT_EQ(cap.records()[0].text, "Audio: switched off, running silent.") << c.how;
        // Undone inside the loop so that neither the next case nor a later test inherits the
        // switch.
        unsetenv("ARDENTFALL_AUDIO");
        forceSilent(false);
        shutdown();
        Listener::setVolume(1.0f);
    }
}

// Runs in the child before any test starts, so it makes no assertions: it reports what it saw and
// the parent does the checking.
int noDeviceChild() {
    rt::LogCapture cap;
    Source a;
    a.setClip(oneSecond());
    a.play();
    update(0.5);
    audio_test::report("playing_half_way", a.isPlaying() ? "yes" : "no");
    // Makes 1.1 s in all, just past the end of the one-second clip.
    update(0.6);
    audio_test::report("playing_after_end", a.isPlaying() ? "yes" : "no");
    Source b;
    b.setClip(oneSecond());
    b.setLoop(true);
    b.play();
    update(3.0);
    audio_test::report("loop_playing", b.isPlaying() ? "yes" : "no");
    audio_test::report("output", output() == Output::Silent ? "silent" : "other");
    audio_test::report("log_lines", std::to_string(cap.records().size()));
    audio_test::report("log", cap.records().empty() ? "" : cap.records()[0].text);
    return 0;
}
// In the child this constructor runs the routine and never returns; in a normal run it only
// registers it. It comes after kNullDriver, which leaves the back-end named by the parent in
// place.
const audio_test::ChildRole kNoDevice("no-device", noDeviceChild);

TEST(SilentAudio, NoSoundDeviceRunsSilentWithOneLogLine) {
    // A back-end that does not exist is what a machine without a sound card looks like.
    auto r = audio_test::runChild("no-device", {{"ALSOFT_DRIVERS", "no-such-backend"}});
    // A key the child never printed reads as an empty string here, so a child that died early
    // fails these comparisons.
    EXPECT_EQ(r["exit"], "0");
    EXPECT_EQ(r["output"], "silent");
    EXPECT_EQ(r["playing_half_way"], "yes");
    EXPECT_EQ(r["playing_after_end"], "no");
    EXPECT_EQ(r["loop_playing"], "yes");
    EXPECT_EQ(r["log_lines"], "1");
    EXPECT_EQ(r["log"], "Audio: no sound device, running silent.");
}

}  // namespace
}  // namespace rt::audio
