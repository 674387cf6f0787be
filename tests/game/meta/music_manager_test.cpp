// The music manager: stored audio settings onto the listener, one instance for the whole run.

#include "game/meta/music_manager.h"
#include "game/meta/pref_keys.h"
#include "runtime/app/headless_host.h"
#include "runtime/audio/listener.h"
#include "runtime/core/engine.h"
#include "runtime/core/scene_manager.h"
#include "tests/game/meta/store_fixture.h"

namespace {

using rt::audio::Listener;
using rt::store::Settings;

class MusicManagerTest : public StoreFixture {
protected:
    // Half volume and paused both differ from what a first start gives (1.0 and not paused), so a
    // check that finds the latter proves the manager wrote them.
    void SetUp() override {
        StoreFixture::SetUp();
        Listener::setVolume(0.5f);
        Listener::setPaused(true);
    }
    // The listener is reached through static calls and outlasts the test, so full volume and sound
    // are put back for the next one.
    void TearDown() override {
        Listener::setVolume(1.0f);
        Listener::setPaused(false);
        StoreFixture::TearDown();
    }
    // Starting happens inside addComponent: tests read the volume and the listener straight after
    // make(), without running a frame.
    MusicManager* make() { return rt::GameObject::create("Music")->addComponent<MusicManager>(); }
    rt::app::HeadlessHost host;
};

TEST_F(MusicManagerTest, FirstStartPlaysAtFullVolumeUnmutedAndWritesNothing) {
    MusicManager* m = make();
    EXPECT_EQ(MusicManager::musicManager, m);
    EXPECT_FLOAT_EQ(m->volume, 1.0f);
    EXPECT_FALSE(m->mute);
    EXPECT_FLOAT_EQ(Listener::volume(), 1.0f);
    EXPECT_FALSE(Listener::paused());
    EXPECT_TRUE(MusicManager::IsSfx());
    for (auto key : {PrefKeys::VOLUME_KEY, PrefKeys::MUTE_KEY, PrefKeys::MUTE_SFX_KEY})
        EXPECT_FALSE(Settings::hasKey(key)) << key;
}

TEST_F(MusicManagerTest, StoredSettingsReachTheListener) {
    struct Case {
        const char* mute;
        const char* muteSfx;
        bool paused;
        bool sfx;
        float listenerVolume;  // 0.5 when the reading stopped before touching the listener
    };
    // In the third case "yes" is no boolean, so the manager's volume is already 0.25 while the
    // listener stays at 0.5 and paused. The fourth ends the same way although its mute parses, so
    // the listener waits for both flags.
    for (Case c : {Case{"True", "False", true, true, 0.25f}, Case{" false ", "TRUE", false, false, 0.25f},
                   Case{"yes", "False", true, true, 0.5f}, Case{"False", "", true, true, 0.5f}}) {
        Settings::setFloat(PrefKeys::VOLUME_KEY, 0.25f);
        Settings::setString(PrefKeys::MUTE_KEY, c.mute);
        Settings::setString(PrefKeys::MUTE_SFX_KEY, c.muteSfx);
        Listener::setVolume(0.5f);
        Listener::setPaused(true);
        MusicManager* m = make();
        EXPECT_FLOAT_EQ(m->volume, 0.25f) << c.mute;
        EXPECT_FLOAT_EQ(Listener::volume(), c.listenerVolume) << c.mute << "/" << c.muteSfx;
        EXPECT_EQ(Listener::paused(), c.paused) << c.mute << "/" << c.muteSfx;
        EXPECT_EQ(MusicManager::IsSfx(), c.sfx) << c.mute << "/" << c.muteSfx;
        // This instance must be gone before the next case, or the next manager would count as a
        // duplicate and destroy itself.
        rt::Engine::instance().destroyImmediate(&m->gameObject());
    }
}

TEST_F(MusicManagerTest, SecondManagerInALaterSceneDestroysItself) {
    rt::SceneManager::setBuildList({{"Menu", "", [] {}}, {"World", "", [] {
                                        auto* late = rt::GameObject::create("LateMusic");
                                        // The volume is written after addComponent returns, so a
                                        // duplicate must still be a live object here and be
                                        // removed later.
                                        late->addComponent<MusicManager>()->volume = 0.9f;
                                    }}});
    MusicManager* first = make();
    first->ChangeFromSettings(0.4f, false, true);
    rt::SceneManager::loadScene(1);
    host.frames(2);
    EXPECT_EQ(MusicManager::musicManager, first);
    EXPECT_FLOAT_EQ(first->volume, 0.4f);
    EXPECT_EQ(rt::GameObject::find("LateMusic"), nullptr);
    EXPECT_FALSE(MusicManager::IsSfx());
}

TEST_F(MusicManagerTest, VolDownThenVolUpReturnsToTheStoredVolume) {
    // Both flags are stored too, because one that does not parse would leave the listener at 0.5.
    // From 0.6, VolDown gives 0.3 and VolUp 0.6 again.
    Settings::setFloat(PrefKeys::VOLUME_KEY, 0.6f);
    Settings::setString(PrefKeys::MUTE_KEY, "False");
    Settings::setString(PrefKeys::MUTE_SFX_KEY, "False");
    MusicManager* m = make();
    m->VolDown();
    EXPECT_FLOAT_EQ(Listener::volume(), 0.3f);
    m->VolUp();
    EXPECT_FLOAT_EQ(Listener::volume(), 0.6f);
}

TEST_F(MusicManagerTest, ChangeFromSettingsLogsAndWritesNothing) {
    // The capture opens before the manager starts, so a count of one also shows that starting does
    // not log this line.
    rt::LogCapture log;
    MusicManager* m = make();
    m->ChangeFromSettings(0.2f, true, false);
    EXPECT_EQ(log.count("Receiving Values"), 1);
    EXPECT_TRUE(Listener::paused());
    EXPECT_FLOAT_EQ(Listener::volume(), 0.2f);
    EXPECT_FALSE(Settings::hasKey(PrefKeys::VOLUME_KEY));
}

}  // namespace
