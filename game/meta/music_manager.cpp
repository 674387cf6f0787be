/*
 * Holds the volume and the two mutes and applies them to the audio listener. Values arrive either
 * from the store, when the first instance awakes, or through ChangeFromSettings; both routes end
 * in SetVolume. The effects mute never touches the listener, so players of effects have to ask
 * IsSfx.
 */
#include "game/meta/music_manager.h"

#include "game/meta/pref_keys.h"
#include "runtime/audio/listener.h"
#include "runtime/core/engine.h"
#include "runtime/store/settings.h"

RT_COMPONENT(MusicManager) {
    t.field("volume", &MusicManager::volume)
        .field("mute", &MusicManager::mute)
        .field("muteSfx", &MusicManager::muteSfx)
        .method("GetVolumeStatus", &MusicManager::GetVolumeStatus)
        .method("ChangeFromSettings", &MusicManager::ChangeFromSettings)
        .method("SetVolume", &MusicManager::SetVolume)
        .method("VolUp", &MusicManager::VolUp)
        .method("VolDown", &MusicManager::VolDown);
}

namespace {
// The level's listener volume while a level runs.
constexpr float kGameplayVolume = 0.3f;
}  // namespace

void MusicManager::awake() {
    // A later copy leaves the settings the first one holds alone.
    if (!musicManager.claim(*this)) return;
    GetVolumeStatus();
}

void MusicManager::onDestroy() { musicManager.release(*this); }

void MusicManager::GetVolumeStatus() {
    using rt::store::Settings;
    // The volume key alone decides whether settings were ever stored. Without it, full volume and
    // no mutes apply, and nothing is written back.
    if (Settings::hasKey(PrefKeys::VOLUME_KEY)) {
        volume = Settings::getFloat(PrefKeys::VOLUME_KEY);
        // A stored mute that is not a boolean ends the reading here; the listener stays as it was.
        auto storedMute = StoredBool::Parse(Settings::getString(PrefKeys::MUTE_KEY));
        if (!storedMute) return;
        mute = *storedMute;
        auto storedMuteSfx = StoredBool::Parse(Settings::getString(PrefKeys::MUTE_SFX_KEY));
        if (!storedMuteSfx) return;
        muteSfx = *storedMuteSfx;
    } else {
        mute = false;
        muteSfx = false;
        volume = 1.0f;
    }
    SetVolume();
}

void MusicManager::ChangeFromSettings(float vol, bool muteStatus, bool muteSfxStatus) {
    rt::log::info("Receiving Values");
    volume = vol;
    mute = muteStatus;
    muteSfx = muteSfxStatus;
    SetVolume();
}

void MusicManager::SetVolume() {
    rt::audio::Listener::setVolume(volume);
    // Mute pauses the listener instead of zeroing its volume, so unmuting needs no remembered
    // level.
    rt::audio::Listener::setPaused(mute);
}

void MusicManager::VolUp() { rt::audio::Listener::setVolume(volume); }

// Leaves the volume field alone, which is how VolUp can bring the player's own setting back.
void MusicManager::VolDown() { rt::audio::Listener::setVolume(kGameplayVolume); }

bool MusicManager::IsSfx() {
    const MusicManager* live = musicManager.get();
    return !live || !live->muteSfx;
}
