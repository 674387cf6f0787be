// The stored sound settings reach a level as it is played: world 1 brings the music manager, so
// the effects mute a player set in the menu silences the gun they fire.

#include "game/combat/enemy_behaviour.h"
#include "game/meta/music_manager.h"
#include "game/meta/pref_keys.h"
#include "game/player/player_behaviour.h"
#include "game/player/player_weapon.h"
#include "runtime/app/headless_host.h"
#include "runtime/audio/audio_source.h"
#include "runtime/core/engine.h"
#include "runtime/core/scene_manager.h"
#include "runtime/input/input.h"
#include "tests/game/meta/store_fixture.h"

namespace {

using rt::store::Settings;

class MusicInPlayTest : public StoreFixture {};

TEST_F(MusicInPlayTest, StoredEffectsMuteSilencesThePlayersShotInWorldOne) {
    struct Case {
        const char* muteSfx;
        bool shotHeard;
    };
    for (Case c : {Case{"True", false}, Case{"False", true}}) {
        SCOPED_TRACE(c.muteSfx);
        Settings::setFloat(PrefKeys::VOLUME_KEY, 0.8f);
        Settings::setString(PrefKeys::MUTE_KEY, "False");
        Settings::setString(PrefKeys::MUTE_SFX_KEY, c.muteSfx);
        rt::app::HeadlessHost run;  // a fresh run that starts in world 1
        rt::SceneManager::loadScene(1);
        run.frame();
        rt::Engine::instance().forEachObject([](rt::GameObject& g) {
            if (!g.isTemplate() && g.getComponent<EnemyBehaviour>()) g.setActive(false);
        });
        run.seconds(2.5);  // the pistol is drawn at the start

        PlayerBehaviour* player = PlayerBehaviour::GetInstance();
        ASSERT_NE(player, nullptr);
        PlayerWeapon* gun = player->weaponSettings.CurrentWeapon.get();
        ASSERT_NE(gun, nullptr);
        ASSERT_NE(gun->FireSound.get(), nullptr);
        const int before = gun->BulletsInMag;
        rt::input::InputFeed::mouseTap(0);
        run.frames(2);
        ASSERT_EQ(gun->BulletsInMag, before - 1) << "the shot was fired";
        EXPECT_EQ(gun->FireSound->isPlaying(), c.shotHeard);
        EXPECT_EQ(MusicManager::IsSfx(), c.shotHeard);
    }
}

}  // namespace
