#pragma once
// The template's player with its guns in hand, and a journal of the weapon notifications and
// requests in the order they are raised.

#include "game/player/player_weapon.h"
#include "tests/game/player/player_fixture.h"

#include <string>
#include <vector>

namespace playertest {

class WeaponJournal {
public:
    WeaponJournal() {
        for (auto* e : {&E::PlayerFire, &E::ReloadRequested, &E::PlayerReloaded, &E::PlayerShowWeapon,
                        &E::PlayerHideWeapon, &E::PlayerAimActivated, &E::PlayerAimDeactivated}) {
            *e += Kestrune::Callback::keyed<>(this, [this, e] { names.emplace_back(e->name); });
            plain_.push_back(e);
        }
        for (auto* e : {&E::PlayerDropWeapon, &E::PlayerPickedUpWeapon}) {
            *e += Kestrune::Callback::keyed<PlayerWeapon*>(this, [this, e](PlayerWeapon* w) {
                names.emplace_back(e->name);
                weapons.push_back(w);
            });
            withWeapon_.push_back(e);
        }
        Shooter::Events::onBulletsEmpty += Kestrune::Callback::keyed<>(this, [this] { names.emplace_back("onBulletsEmpty"); });
    }
    ~WeaponJournal() {
        for (auto* e : plain_) *e -= Kestrune::Callback::keyed<>(this, [] {});
        for (auto* e : withWeapon_) *e -= Kestrune::Callback::keyed<PlayerWeapon*>(this, [](PlayerWeapon*) {});
        Shooter::Events::onBulletsEmpty -= Kestrune::Callback::keyed<>(this, [] {});
    }
    WeaponJournal(const WeaponJournal&) = delete;
    WeaponJournal& operator=(const WeaponJournal&) = delete;

    std::vector<std::string> names;
    std::vector<PlayerWeapon*> weapons;

private:
    using E = Kestrune::Events;
    std::vector<Kestrune::Event<>*> plain_;
    std::vector<Kestrune::Event<PlayerWeapon*>*> withWeapon_;
};

class WeaponFixture : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        if (player) Settle();
    }

    // Long enough for the change-weapon clip to end (and a reload clip, when one runs).
    void Settle() { host.seconds(2.5); }

    PlayerWeapon* current() { return player->weaponSettings.CurrentWeapon.get(); }
    PlayerWeapon* slot(int i) { return player->weaponSettings.AllWeapons.at(size_t(i)).get(); }

    // Sets the gun's ammunition and makes it ready to fire.
    static void Load(PlayerWeapon& w, int inMag, int capacity, int reserve) {
        w.BulletsInMag = inMag;
        w.MagCapacity = capacity;
        w.BulletsAmount = reserve;
        w._canShoot = inMag > 0;
        w._canReload = true;
        w._isReloading = false;
    }

    void SwapTo(int index) {
        Kestrune::Events::SwapWeaponRequested.Call(index);
        Settle();
    }
};

}  // namespace playertest
