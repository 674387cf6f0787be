// The game's generated sounds: each is as long as its use needs, audible, free of clicks at its
// ends (loops run seamlessly into themselves), and the committed files match their recipes.

#include "runtime/audio/clip.h"
#include "runtime/audio/synth.h"
#include "tools/soundgen/recipes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

using rt::audio::synth::Buffer;

struct Expected {
    double minSeconds;
    double maxSeconds;
    bool loop;
};

// What the game needs of each sound. A footstep fits between two steps; a shot of the automatic
// rifle fits its rate of fire; the loops are long enough not to be heard repeating.
const std::map<std::string, Expected>& expectations() {
    static const std::map<std::string, Expected> e = {
        {"pistol_shot", {0.3, 0.8, false}},
        {"automatic_rifle_shot", {0.15, 0.5, false}},
        {"scoped_rifle_shot", {0.8, 2.5, false}},
        {"dry_fire", {0.05, 0.3, false}},
        {"reload", {0.6, 2.5, false}},
        {"footstep_concrete_1", {0.1, 0.4, false}},
        {"footstep_concrete_2", {0.1, 0.4, false}},
        {"footstep_concrete_3", {0.1, 0.4, false}},
        {"footstep_concrete_4", {0.1, 0.4, false}},
        {"footstep_grass_1", {0.1, 0.4, false}},
        {"footstep_grass_2", {0.1, 0.4, false}},
        {"footstep_grass_3", {0.1, 0.4, false}},
        {"footstep_grass_4", {0.1, 0.4, false}},
        {"jump", {0.15, 0.6, false}},
        {"land", {0.15, 0.6, false}},
        {"zoom_in", {0.1, 0.5, false}},
        {"zoom_out", {0.1, 0.5, false}},
        {"weapon_change", {0.2, 0.8, false}},
        {"hit_flesh", {0.1, 0.5, false}},
        {"explosion", {1.5, 4.0, false}},
        // Heard while the grenade's blast still shows; gone before the next throw could be.
        {"grenade_blast", {1.0, 3.0, false}},
        {"car_motor_loop", {0.5, 2.0, true}},
        {"helicopter_rotor_loop", {0.5, 2.0, true}},
        {"ui_click", {0.02, 0.15, false}},
        {"music_loop", {6.0, 20.0, true}},
    };
    return e;
}

float peakOf(const Buffer& b, double from, double to) {
    float p = 0.0f;
    for (std::size_t i = b.at(from); i < b.at(to); ++i) p = std::max(p, std::fabs(b.s[i]));
    return p;
}

class Effects : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const soundgen::Recipe& r : soundgen::recipes()) made_[r.name] = r.make();
    }
    static std::map<std::string, Buffer> made_;
};
std::map<std::string, Buffer> Effects::made_;

TEST_F(Effects, EveryNeededSoundHasARecipeAndNoneIsExtra) {
    std::set<std::string> names, wanted;
    for (const soundgen::Recipe& r : soundgen::recipes()) {
        EXPECT_TRUE(names.insert(r.name).second) << "two recipes named " << r.name;
        const auto e = expectations().find(r.name);
        if (e != expectations().end()) {
            EXPECT_EQ(r.loop, e->second.loop) << r.name;
        }
    }
    for (const auto& [name, e] : expectations()) wanted.insert(name);
    EXPECT_EQ(names, wanted);
}

TEST_F(Effects, EachIsAudibleAndFitsItsUse) {
    for (const auto& [name, e] : expectations()) {
        ASSERT_TRUE(made_.count(name)) << name;
        const Buffer& b = made_.at(name);
        EXPECT_EQ(b.rate, soundgen::kRate) << name;
        EXPECT_GE(b.length(), e.minSeconds) << name;
        EXPECT_LE(b.length(), e.maxSeconds) << name;
        EXPECT_GT(rt::audio::synth::peak(b), 0.3f) << name;
        EXPECT_GT(rt::audio::synth::rms(b), 0.01f) << name;
        EXPECT_LE(rt::audio::synth::peak(b), 1.0f) << name << " would clip";
    }
}

TEST_F(Effects, EndsMeetWithoutAClick) {
    for (const auto& [name, e] : expectations()) {
        const Buffer& b = made_.at(name);
        ASSERT_GT(b.size(), 100u) << name;
        const float first = b.s.front();
        const float last = b.s.back();
        EXPECT_LT(std::fabs(first), 0.05f) << name << " starts with a step";
        if (e.loop) {
            EXPECT_LT(std::fabs(last), 0.05f) << name;
            float step = 0.0f;  // the largest step inside the loop
            for (std::size_t i = 1; i < b.size(); ++i) step = std::max(step, std::fabs(b.s[i] - b.s[i - 1]));
            EXPECT_LE(std::fabs(last - first), step) << name << " jumps where it loops";
        } else {
            // A one-shot dies away; the last few milliseconds are close to silence.
            EXPECT_LT(peakOf(b, b.length() - 0.005, b.length()), 0.01f) << name << " is cut off";
        }
    }
}

TEST_F(Effects, NoTwoSoundsAreTheSame) {
    // Catches a name wired to another sound's recipe: the variations and the three guns differ.
    for (auto a = made_.begin(); a != made_.end(); ++a) {
        for (auto b = std::next(a); b != made_.end(); ++b) {
            if (a->second.size() != b->second.size()) continue;
            double ab = 0, aa = 0, bb = 0;
            for (std::size_t i = 0; i < a->second.size(); ++i) {
                ab += a->second.s[i] * b->second.s[i];
                aa += a->second.s[i] * a->second.s[i];
                bb += b->second.s[i] * b->second.s[i];
            }
            EXPECT_LT(ab / std::sqrt(aa * bb), 0.9) << a->first << " and " << b->first;
        }
    }
}

TEST_F(Effects, CommittedFilesMatchTheirRecipes) {
    const char* env = std::getenv("ARDENTFALL_CONTENT_DIR");
    const std::filesystem::path sounds = std::filesystem::path(env ? env : "content") / "sounds";
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(sounds))
        if (entry.path().extension() == ".wav") files.insert(entry.path().stem().string());
    for (const auto& [name, buffer] : made_) {
        EXPECT_TRUE(files.erase(name)) << name << ".wav is missing: run the soundgen tool";
        const rt::audio::WavResult r = rt::audio::loadWav(sounds / (name + ".wav"));
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.clip.rate(), 22050) << name;
        EXPECT_EQ(r.clip.channels(), 1) << name;
        const rt::audio::Clip fresh = rt::audio::synth::toClip(buffer, name);
        ASSERT_EQ(r.clip.frames(), fresh.frames()) << name << " is stale: run the soundgen tool";
        int worst = 0;
        for (std::size_t i = 0; i < fresh.samples().size(); ++i)
            worst = std::max(worst, std::abs(int(fresh.samples()[i]) - int(r.clip.samples()[i])));
        // One step of rounding is allowed for compilers that order float operations differently.
        EXPECT_LE(worst, 1) << name << " is stale: run the soundgen tool";
    }
    EXPECT_TRUE(files.empty()) << "a sound file has no recipe: " << (files.empty() ? "" : *files.begin());
}

}  // namespace
