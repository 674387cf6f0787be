// The enemy's health: hit zones, damage, one death whatever kills it, the two ways of falling,
// dropped items, blood and the sound-effects switch, and the layer checks.

#include "combat_fixture.h"

#include "game/meta/music_manager.h"
#include "game/player/player_behaviour.h"
#include "runtime/anim/animator.h"
#include "runtime/core/log.h"
#include "runtime/render/particles.h"

#include <functional>

namespace combattest {
namespace {

using rt::physics::Rigidbody;

// Compared with the whole log line. It names Head, which is the bone aimed at in the folder case
// and the name given to the lone zone in the last one.
const char* const kNoEnemy = "EnemyDamagable: Head has no EnemyBehaviour among its parents.";

// Damage reaches the enemy either through a real bullet that meets a zone, or by calling EnemyDie,
// ApplyDamage and OnVehicleCollision directly where only what follows the hit matters. Cases that
// loop step a host of their own.
class EnemyTest : public CombatFixture {
protected:
    // Whether every rigid body of the enemy is held kinematic, in the component and in the world.
    static bool AllKinematic(EnemyBehaviour& e, bool kinematic) {
        // True when each body is in the state asked for, so a false answer for one state does not
        // imply the other: a mixture fails both. The component's flag and the physics world are
        // compared separately, as one could change without the other. A body without a valid id
        // counts as not kinematic in the world.
        bool all = true;
        std::vector<Rigidbody*> bodies;
        e.gameObject().getComponentsInChildren<Rigidbody>(bodies, true);
        EXPECT_FALSE(bodies.empty());
        for (Rigidbody* rb : bodies) {
            const bool inWorld = rb->bodyId().valid() && rt::physics::Physics::world()->isKinematic(rb->bodyId());
            all = all && rb->isKinematic == kinematic && inWorld == kinematic;
        }
        return all;
    }

    // The player stands at x = 20, away from the enemy near the origin. It is there only for its
    // driving flag.
    PlayerBehaviour* SpawnPlayer(bool driving) {
        std::string error;
        rt::GameObject* original = rt::data::loadTemplate("templates/player.json", &error);
        EXPECT_NE(original, nullptr) << error;
        auto* p = rt::instantiate(*original, {20, 0, 0}, rt::math::identity())->getComponent<PlayerBehaviour>();
        p->IsDrivingVehicle = driving;
        return p;
    }
};

// With 100 hit points and a damage of 10, the head (3) leaves 70, the trunk (1) leaves 90 and a
// limb (0.5) leaves 95.
TEST_F(EnemyTest, APlayerBulletCostsTheBulletsDamageTimesTheZonesMultiplier) {
    struct Case {
        const char* zone;
        rt::Vector3 aim;  // the centre of the zone's collider, in the bone's space
        float multiplier;
    } cases[] = {
        {"Hips/Spine/Chest/Neck/Head", {0, 0.1f, 0}, 3},
        {"Hips/Spine/Chest", {0, 0.1f, 0}, 1},
        {"Hips", {0, 0.04f, 0}, 1},
        {"Hips/Spine/Chest/LeftUpperArm", {0, -0.27f, 0}, 0.5f},
        {"Hips/RightUpperLeg", {0, -0.45f, 0}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        rt::app::HeadlessHost run{1.0f / 60.0f};
        EnemyBehaviour* enemy = SpawnTarget();
        ASSERT_NE(enemy, nullptr);
        run.frames(5);  // in its held pose
        // From in front: the target faces +z.
        const rt::Vector3 from = Bone(*enemy, c.zone).transformPoint(c.aim) + rt::Vector3(0, 0, 3);
        // The mask leaves out EnemyBase, the layer of the enemy's root, so that the bullet is
        // stopped by a zone and not by the body around it.
        PlayerBullet* bullet = Fire<PlayerBullet>(from, {0, 0, -1}, 100, 10, nullptr,
                                                  rt::Layers::getMask({"Default", "EnemyDamagable"}));
        // Set before the next frame, so the bullet already carries it when it hits.
        bullet->damage = 10;
        rt::Ref<rt::GameObject> ref = &bullet->gameObject();
        rt::Vector3 lastPosition = from;
        rt::Vector3 bodyMoved{0};
        // Ends with the frame in which the bullet disappears, so lastPosition and bodyMoved both
        // belong to the frame of the hit.
        for (int i = 0; i < 10 && ref; ++i) {
            lastPosition = ref->transform().position();
            const rt::Vector3 body = enemy->transform().position();
            run.frame();
            bodyMoved = enemy->transform().position() - body;
        }
        ASSERT_FALSE(ref);
        EXPECT_FLOAT_EQ(enemy->HP(), 100 - 10 * c.multiplier);
        // The blood shows where the bullet was at the start of the frame that hit. It hangs below
        // the body, which still settles under gravity and makes its move of the frame after the
        // hit, at the end of the animation pass: the blood goes along with that move.
        EXPECT_LT(rt::math::distance(enemy->BloodEffect->transform().position(), lastPosition + bodyMoved), 1e-5f);
    }
}

TEST_F(EnemyTest, AGrenadeABulletAndACarInOneFrameKillOnce) {
    using Hit = std::function<void(EnemyBehaviour&)>;
    // The grenade kills outright without applying damage, the bullet takes more than the 100 hit
    // points, and the car only works because the case spawns a driving player.
    const Hit grenade = [](EnemyBehaviour& e) { e.EnemyDie(); };
    const Hit bullet = [](EnemyBehaviour& e) { e.ApplyDamage(150, e.transform().position()); };
    const Hit car = [](EnemyBehaviour& e) { e.OnVehicleCollision(); };
    struct Case {
        const char* order;
        std::vector<Hit> hits;
        // Only the bullets log damage, so this is the number of bullets in `hits`.
        int damageLines;
    } cases[] = {
        {"grenade, bullet, car", {grenade, bullet, car}, 1},
        {"bullet, car, grenade, bullet", {bullet, car, grenade, bullet}, 2},
        {"car, grenade, bullet", {car, grenade, bullet}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        rt::app::HeadlessHost run{1.0f / 60.0f};
        SpawnPlayer(true);
        EnemyBehaviour* enemy = SpawnTarget();
        ASSERT_NE(enemy, nullptr);
        int died = 0;
        // The enemy's own event is counted apart from DeathCounter, so that both announcements are
        // checked for coming exactly once.
        enemy->DiedEvent += Shooter::Callback::keyed<>(this, [&] { ++died; });
        DeathCounter deaths;
        rt::LogCapture log;
        // No frame runs between the hits, so the first must mark the enemy dead at once for the
        // others to find it so.
        for (const Hit& h : c.hits) h(*enemy);
        run.frame();
        for (const Hit& h : c.hits) h(*enemy);  // and again on a later frame

        EXPECT_EQ(deaths.dead, std::vector<rt::GameObject*>{&enemy->gameObject()});
        EXPECT_EQ(died, 1);
        EXPECT_EQ(log.count("Enimy Died"), 1);
        // Damage after death is still logged, and ignored.
        EXPECT_EQ(log.count("Enimy Apply damage"), 2 * c.damageLines);
        EXPECT_FALSE(enemy->IsAlive());
    }
}

TEST_F(EnemyTest, ACarKillsOnlyWhileThePlayerDrives) {
    struct Case {
        const char* what;
        bool player;
        bool driving;
        bool dies;
    } cases[] = {
        {"driving", true, true, true},
        {"on foot", true, false, false},
        {"no player", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::app::HeadlessHost run{1.0f / 60.0f};
        if (c.player) SpawnPlayer(c.driving);
        EnemyBehaviour* enemy = SpawnTarget();
        enemy->OnVehicleCollision();
        EXPECT_EQ(enemy->IsAlive(), !c.dies);
        // The hit points stay full even when the car kills, because this death does not go through
        // damage.
        EXPECT_FLOAT_EQ(enemy->HP(), 100);
    }
}

TEST_F(EnemyTest, ARagdollFallsWhileTheOtherWayPlaysTheDeathAnimationAndStaysKinematic) {
    for (bool ragdoll : {true, false}) {
        SCOPED_TRACE(ragdoll ? "ragdoll" : "death animation");
        rt::app::HeadlessHost run{1.0f / 60.0f};
        Wall("Ground", {0, -0.5f, 0}, {20, 1, 20});
        EnemyBehaviour* enemy = SpawnTarget({0, 0, 0}, false);
        enemy->DeathSettings.IsRagdolled = ragdoll;
        run.frames(3);
        EXPECT_TRUE(AllKinematic(*enemy, true)) << "while alive";
        const float headHeight = Bone(*enemy, "Hips/Spine/Chest/Neck/Head").position().y;

        enemy->EnemyDie();
        auto* animator = enemy->getComponent<rt::anim::Animator>();
        // Checked before another frame runs: the controller and the capsule must be off as soon as
        // EnemyDie returns.
        EXPECT_FALSE(enemy->getComponent<rt::physics::CharacterController>()->enabled());
        EXPECT_FALSE(enemy->getComponent<rt::physics::CapsuleCollider>()->enabled());
        // A running animator would go on posing the bones that the ragdoll leaves to physics, so
        // it stays on only for the death animation.
        EXPECT_EQ(animator->enabled(), !ragdoll);
        run.seconds(1);
        if (ragdoll) {
            EXPECT_TRUE(AllKinematic(*enemy, false));
            // Released bodies alone would not prove a fall; the head must also have dropped by
            // half a metre.
            EXPECT_LT(Bone(*enemy, "Hips/Spine/Chest/Neck/Head").position().y, headHeight - 0.5f);
        } else {
            EXPECT_TRUE(AllKinematic(*enemy, true));
            EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).isName("Die"));
        }
    }
}

TEST_F(EnemyTest, ABoneAuthoredKinematicStillFallsWhenTheEnemyDies) {
    // Bodies made kinematic from the start, not only by the enemy before its first frame.
    rt::GameObject* root = rt::GameObject::create("Enemy");
    // Kept inactive while it is put together, so that the enemy starts up only when the bone and
    // its body are already there.
    root->setActive(false);
    root->layer = rt::Layers::nameToLayer("EnemyBase");
    auto* enemy = root->addComponent<EnemyBehaviour>();
    enemy->DeathSettings.IsRagdolled = true;
    rt::GameObject* bone = rt::GameObject::create("Bone");
    bone->transform().setParent(&root->transform());
    bone->transform().setLocalPosition({0, 5, 0});
    bone->addComponent<rt::physics::BoxCollider>()->size = {0.2f, 0.2f, 0.2f};
    bone->addComponent<Rigidbody>()->isKinematic = true;
    root->setActive(true);
    host.frames(3);
    enemy->EnemyDie();
    host.seconds(0.5);
    // From a height of 5, half a second of free fall covers about 1.2 m, which ends just below 4.
    // A bone still held kinematic would stay at 5.
    EXPECT_LT(bone->transform().position().y, 4.0f);
}

TEST_F(EnemyTest, DroppedItemsLeaveTheBodyOnceFallAndGoWithItAfterTheDieTime) {
    Wall("Ground", {0, -0.5f, 0}, {20, 1, 20});
    EnemyBehaviour* enemy = SpawnTarget();
    enemy->DeathSettings.IsRagdolled = false;
    // The references turn false once their objects are destroyed, so the body and the item can
    // still be asked about at the end.
    rt::Ref<rt::GameObject> body = &enemy->gameObject();
    rt::Transform& helmet = Bone(*enemy, "Hips/Spine/Chest/Neck/Head/Helmet");
    rt::Ref<rt::GameObject> item = &helmet.gameObject();
    const float height = helmet.position().y;
    ASSERT_EQ(enemy->DeathSettings.Items.size(), 1u);
    EXPECT_EQ(enemy->DeathSettings.Items[0].get(), &helmet) << "the clone's own helmet";

    enemy->EnemyDie();
    // The second call must not drop the helmet again, which the count of one below confirms.
    enemy->EnemyDie();
    EXPECT_EQ(helmet.parent(), nullptr);
    int helmets = 0;
    rt::Engine::instance().forEachObject([&](rt::GameObject& g) { helmets += g.name == "Helmet"; });
    EXPECT_EQ(helmets, 1);
    // The template keeps its own.
    rt::GameObject* original = rt::data::loadTemplate("templates/enemies/target.json");
    EXPECT_NE(original->transform().find("Hips/Spine/Chest/Neck/Head/Helmet"), nullptr);

    host.seconds(2);
    EXPECT_LT(item->transform().position().y, height - 1);
    host.seconds(17.5);
    // 19.5 s have passed since the death and both are still there; at 20.1 s both must be gone.
    // The item goes with the body although it is no longer its child.
    EXPECT_TRUE(body);
    EXPECT_TRUE(item);
    host.seconds(0.6);
    EXPECT_FALSE(body);
    EXPECT_FALSE(item);
}

TEST_F(EnemyTest, HitsCostHitPointsButShowBloodOnlyWhileSoundEffectsAreOn) {
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "effects off" : "effects on");
        rt::app::HeadlessHost run{1.0f / 60.0f};
        rt::GameObject* music = rt::GameObject::create("Music");
        music->addComponent<MusicManager>()->muteSfx = muted;
        EnemyBehaviour* enemy = SpawnTarget();
        rt::render::ParticleSystem& blood = *enemy->BloodEffect;
        enemy->ApplyDamage(30, {0.5f, 1.4f, 0.2f});
        EXPECT_FLOAT_EQ(enemy->HP(), 70);
        // The effect is moved to the hit even with sound effects off; the switch only decides
        // whether it plays.
        EXPECT_LT(rt::math::distance(blood.transform().position(), rt::Vector3(0.5f, 1.4f, 0.2f)), 1e-5f);
        EXPECT_EQ(blood.isPlaying(), !muted);
    }
}

TEST_F(EnemyTest, TheBloodEffectGoesWhenItHasPlayedAfterDeath) {
    EnemyBehaviour* enemy = SpawnTarget();
    rt::Ref<rt::GameObject> blood = &enemy->BloodEffect->gameObject();
    // Read now, because the effect will be gone by the end. The two waits then check it 0.05 s
    // before and 0.05 s after this time.
    const float duration = enemy->BloodEffect->duration;
    enemy->ApplyDamage(100, enemy->transform().position());
    host.seconds(duration - 0.05);
    EXPECT_TRUE(blood);
    host.seconds(0.1);
    EXPECT_FALSE(blood);
}

TEST_F(EnemyTest, LayerChecksNameTheLayerEachObjectNeedsAndTheZoneStillWorks) {
    const char* kBase = "EnemyBahaviour: GameObject has to be layered as EnemyBase.";
    const char* kZone = "EnemyDamagable: GameObject has to be layered as EnemyDamagable.";
    struct Case {
        const char* what;
        const char* root;
        const char* head;
        int baseErrors, zoneErrors;
    } cases[] = {
        {"as authored", "EnemyBase", "EnemyDamagable", 0, 0},
        {"root on Default", "Default", "EnemyDamagable", 1, 0},
        {"head on Default", "EnemyBase", "Default", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::app::HeadlessHost run{1.0f / 60.0f};
        EnemyBehaviour* enemy = SpawnTarget({0, 0, 0}, false);
        // The layers are changed before the first frame, when both the root and the zones check
        // theirs.
        enemy->gameObject().layer = rt::Layers::nameToLayer(c.root);
        rt::Transform& head = Bone(*enemy, "Hips/Spine/Chest/Neck/Head");
        head.gameObject().layer = rt::Layers::nameToLayer(c.head);
        rt::LogCapture log;
        run.frame();
        EXPECT_EQ(log.count(kBase), c.baseErrors);
        EXPECT_EQ(log.count(kZone), c.zoneErrors);
        for (const rt::LogRecord& r : log.records())
            if (r.text == kBase || r.text == kZone) {
                EXPECT_EQ(r.level, rt::LogLevel::Error);
            }

        // Held still from here: a head on Default is inside the enemy's own capsule, which would
        // push the body away from it as soon as the enemy moves.
        enemy->setEnabled(false);
        const rt::Vector3 aim = head.transformPoint({0, 0.1f, 0});
        // The bullet looks only on the layer the head is really on, so it finds the zone even
        // where the check has complained. The head's multiplier of 3 turns 10 into 30 and leaves
        // 70.
        Fire<PlayerBullet>(aim + rt::Vector3(0, 0, 3), {0, 0, -1}, 100, 10, nullptr,
                           rt::Layers::getMask({c.head}))->damage = 10;
        run.frames(5);
        EXPECT_FLOAT_EQ(enemy->HP(), 70);
    }
}

// Levels group their enemies under folder objects; a zone still has to find its own enemy.
TEST_F(EnemyTest, AnEnemyUnderFolderObjectsStillTakesDamage) {
    for (int depth : {0, 1, 2}) {
        SCOPED_TRACE(depth);
        rt::app::HeadlessHost run{1.0f / 60.0f};
        EnemyBehaviour* enemy = SpawnTarget({0, 0, 0}, false);
        rt::Transform* parent = nullptr;
        for (int i = 0; i < depth; ++i) {
            rt::GameObject* folder = rt::GameObject::create("Enemies");
            folder->transform().setPosition({1, 0, 2});
            // The first folder has a null parent and stays at the top; each later one goes under
            // the one before. After the loop `parent` is the innermost folder, or null at depth 0.
            folder->transform().setParent(parent, true);
            parent = &folder->transform();
        }
        enemy->transform().setParent(parent, true);
        rt::LogCapture log;
        run.frame();
        enemy->setEnabled(false);  // held still where it is aimed at

        // Taken through the bone's own transform, so the aim is right wherever the folders have
        // put the enemy.
        const rt::Vector3 aim = Bone(*enemy, "Hips/Spine/Chest/Neck/Head").transformPoint({0, 0.1f, 0});
        Fire<PlayerBullet>(aim + rt::Vector3(0, 0, 3), {0, 0, -1}, 100, 10, nullptr,
                           rt::Layers::getMask({"EnemyDamagable"}))->damage = 10;
        run.frames(5);
        EXPECT_FLOAT_EQ(enemy->HP(), 70);
        EXPECT_EQ(log.count("Enimy Apply damage"), 1);
        EXPECT_EQ(log.count(kNoEnemy), 0);
    }
}

TEST_F(EnemyTest, AZoneWithNoEnemyAboveItSaysSo) {
    rt::GameObject* folder = rt::GameObject::create("Props");
    rt::GameObject* zone = rt::GameObject::create("Head");
    // On the right layer, so the zone has only its lack of an enemy to report.
    zone->layer = rt::Layers::nameToLayer("EnemyDamagable");
    zone->transform().setParent(&folder->transform());
    zone->addComponent<rt::physics::SphereCollider>();
    zone->addComponent<EnemyDamagable>();
    rt::LogCapture log;
    host.frame();
    EXPECT_EQ(log.count(kNoEnemy), 1);
    const rt::LogRecord* line = nullptr;
    for (const rt::LogRecord& r : log.records())
        if (r.text == kNoEnemy) line = &r;
    // Stops here if no line was found, since the next check reads through the pointer.
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->level, rt::LogLevel::Error);
}

}  // namespace
}  // namespace combattest
