// The enemy's gun: the rate of fire at any frame rate, the cool-down in game time, the bullet it
// fires and its master, and the sound-effects switch that silences the shot but not the flash.
// The gun is the soldier template's, so its wiring is tested too.

#include "combat_fixture.h"

#include "game/combat/enemy_weapon.h"
#include "game/meta/music_manager.h"

namespace combattest {
namespace {

class EnemyWeaponTest : public CombatFixture {
protected:
    // A soldier with nobody to fight: its gun fires only when a test pulls the trigger.
    EnemyWeapon& SoldiersGun() {
        std::string error;
        rt::GameObject* original = rt::data::loadTemplate("templates/enemies/soldier.json", &error);
        EXPECT_NE(original, nullptr) << error;
        rt::GameObject* soldier = rt::instantiate(*original, {0, 0, 0}, rt::math::identity());
        EnemyWeapon* gun = soldier->getComponentInChildren<EnemyWeapon>();
        EXPECT_NE(gun, nullptr);
        return *gun;
    }

    static std::vector<EnemyBullet*> BulletsOf(const EnemyWeapon& gun) {
        std::vector<EnemyBullet*> out;
        rt::Engine::instance().forEachObject([&](rt::GameObject& g) {
            EnemyBullet* b = g.isTemplate() ? nullptr : g.getComponent<EnemyBullet>();
            if (b && b->MasterOfBullet.get() == &gun.transform()) out.push_back(b);
        });
        return out;
    }
};

TEST_F(EnemyWeaponTest, FiresAtMostAboutThreeShotsASecondAtAnyFrameRate) {
    for (float fps : {15.0f, 30.0f, 60.0f, 144.0f, 240.0f}) {
        SCOPED_TRACE(fps);
        rt::app::HeadlessHost run{1.0f / fps};
        EnemyWeapon& gun = SoldiersGun();
        ASSERT_FLOAT_EQ(gun.ShootFrequency, 0.3f);
        run.frame();
        // The trigger pulled on every frame the gun allows, for 3 seconds.
        int shots = 0;
        const int frames = int(3 * fps);
        for (int i = 0; i < frames; ++i) {
            if (gun.CanShoot()) {
                gun.Fire({0, 1.5f, 20});
                ++shots;
            }
            run.frame();
        }
        EXPECT_LE(shots, int(3 / 0.3f) + 1);
        // Slower frames round each wait up to a whole frame, but never by more than one.
        EXPECT_GE(shots, int(3 / (0.3f + 1 / fps)));
    }
}

TEST_F(EnemyWeaponTest, TheCoolDownRunsOnGameTimeAndStopsWhilePaused) {
    EnemyWeapon& gun = SoldiersGun();
    host.frame();
    gun.Fire({0, 1.5f, 20});
    EXPECT_FALSE(gun.CanShoot());
    rt::Time::setTimeScale(0);
    host.seconds(1);
    EXPECT_FALSE(gun.CanShoot());
    rt::Time::setTimeScale(1);
    host.seconds(0.25f);
    EXPECT_FALSE(gun.CanShoot());
    host.seconds(0.06f);
    EXPECT_TRUE(gun.CanShoot());
}

TEST_F(EnemyWeaponTest, AShotLeavesTheMuzzleTowardsTheTargetStampedWithTheGun) {
    EnemyWeapon& gun = SoldiersGun();
    host.frame();
    const rt::Vector3 target{3, 1.5f, 20};
    gun.Fire(target);
    std::vector<EnemyBullet*> bullets = BulletsOf(gun);
    ASSERT_EQ(bullets.size(), 1u);
    const rt::Transform& muzzle = *gun.BulletPosition;
    const rt::Transform& bullet = bullets[0]->transform();
    EXPECT_LT(rt::math::distance(bullet.position(), muzzle.position()), 1e-5f);
    const rt::Vector3 towards = rt::math::normalized(target - muzzle.position());
    EXPECT_GT(rt::math::dot(bullet.forward(), towards), 0.9999f);
    EXPECT_GT(rt::math::dot(muzzle.forward(), towards), 0.9999f) << "the muzzle turned to the target";
}

TEST_F(EnemyWeaponTest, WithSoundEffectsOffAShotStillFlashesAndFires) {
    struct Case {
        const char* what;
        bool manager;
        bool muted;
        bool sound;
    } cases[] = {
        {"effects on", true, false, true},
        {"effects off", true, true, false},
        {"no music manager", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::app::HeadlessHost run{1.0f / 60.0f};
        if (c.manager) rt::GameObject::create("Music")->addComponent<MusicManager>()->muteSfx = c.muted;
        EnemyWeapon& gun = SoldiersGun();
        run.frame();
        ASSERT_NE(gun.FireSound.get(), nullptr);
        ASSERT_NE(gun.FireParticleSystem.get(), nullptr);
        gun.Fire({0, 1.5f, 20});
        EXPECT_EQ(gun.FireSound->isPlaying(), c.sound);
        EXPECT_TRUE(gun.FireParticleSystem->isPlaying());
        EXPECT_EQ(BulletsOf(gun).size(), 1u);
        EXPECT_FALSE(gun.CanShoot());
    }
}

}  // namespace
}  // namespace combattest
