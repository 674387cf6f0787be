#pragma once
// The one owner of the audio settings, kept across scene loads. It applies the stored volume and
// master mute to the listener and tells every sound-effect player whether effects may play. It
// never writes the stored settings: the settings panel does, and hands the new values over.

#include "game/core/live_instance.h"
#include "runtime/core/component.h"

class MusicManager : public rt::Component {
public:
    float volume = 1.0f;
    bool mute = false;
    bool muteSfx = false;

    // The live instance, for everyone.
    static inline LiveInstance<MusicManager> musicManager;
    static MusicManager* Singleton() { return musicManager.get(); }

    void GetVolumeStatus();
    void ChangeFromSettings(float vol, bool muteStatus, bool muteSfxStatus);
    void SetVolume();
    void VolUp();
    void VolDown();
    // Whether sound effects may play: the live instance's effects mute is off. Without a live
    // instance (a scene started on its own) effects play.
    static bool IsSfx();

    void awake() override;
    void onDestroy() override;
};
