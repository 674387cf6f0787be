// The authored player: its template is wired as the player component expects, carries the
// standard mannequin bones, and the flat test scene places that template.

#include "runtime/anim/mannequin.h"
#include "runtime/core/content.h"
#include "runtime/core/layers.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "tests/game/player/player_fixture.h"
#include "tests/support/content_json.h"

#include <nlohmann/json.hpp>


using namespace playertest;

namespace {

// Checks the authored player from two sides. Two tests clone templates/player.json and inspect the
// clone rather than the loaded original, and two go through scenes/test_flat.json, one for how it
// places the template and one by running it. Each test that creates objects makes its HeadlessHost
// first, and it lives until the test ends. The log captures are opened before the load, so that
// messages raised while loading or cloning are counted too.
TEST(PlayerContentTest, TemplateIsWiredForThePlayer) {
    rt::app::HeadlessHost host;
    rt::LogCapture log;
    std::string error;
    rt::GameObject* original = rt::data::loadTemplate("templates/player.json", &error);
    ASSERT_NE(original, nullptr) << error;
    rt::GameObject* player = rt::instantiate(*original);
    host.frame();
    EXPECT_EQ(log.count("PlayerBehaviour: Player has to be layered as Player."), 0);

    EXPECT_EQ(player->tag, "Player");
    EXPECT_EQ(rt::Layers::layerToName(player->layer), "Player");
    auto* cc = player->getComponent<rt::physics::CharacterController>();
    ASSERT_NE(cc, nullptr);
    EXPECT_FLOAT_EQ(cc->height, 1.8f);
    // Half of the 1.8 height, so the capsule runs from local y 0 to 1.8 and the player's origin
    // lies at its feet.
    EXPECT_EQ(cc->center, rt::Vector3(0, 0.9f, 0));
    EXPECT_FLOAT_EQ(cc->radius, 0.35f);
    auto* animator = player->getComponent<rt::anim::Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_NE(animator->controller(), nullptr);
    EXPECT_FALSE(animator->applyRootMotion);

    auto* p = player->getComponent<PlayerBehaviour>();
    ASSERT_NE(p, nullptr);
    // Compared by address: the clone has to refer to its own source, and a reference still
    // pointing into the original would fail here. The spine check below works the same way.
    EXPECT_EQ(p->sounds.AudioSource.get(), player->getComponent<rt::audio::AudioSource>());
    for (const auto* clip : {&p->sounds.JumpSound, &p->sounds.LandSound, &p->sounds.ZoomInSound, &p->sounds.ZoomOutSound,
                             &p->sounds.ChangeWeaponSound, &p->sounds.HitSound})
        EXPECT_NE(clip->get(), nullptr);
    EXPECT_EQ(p->IkSettings.Spine.get(), animator->GetBoneTransform(rt::anim::Bone::Spine));
    ASSERT_NE(p->IkSettings.LookAt.get(), nullptr);
    // A direct child of the player's root, so the aim point moves and turns with the player and
    // the local offsets below are measured from its feet.
    EXPECT_EQ(p->IkSettings.LookAt->parent(), &player->transform());
    // Ahead of the player, about chest high.
    const rt::Vector3 lookAt = p->IkSettings.LookAt->localPosition();
    EXPECT_GT(lookAt.z, 2);
    EXPECT_NEAR(lookAt.y, 1.3f, 0.2f);
}

TEST(PlayerContentTest, TemplateBonesAreTheStandardMannequin) {
    rt::app::HeadlessHost host;
    rt::GameObject* original = rt::data::loadTemplate("templates/player.json");
    ASSERT_NE(original, nullptr);
    rt::GameObject* player = rt::instantiate(*original);
    rt::GameObject* reference = rt::GameObject::create("Reference");
    rt::anim::buildMannequin(*reference);
    auto* animator = player->getComponent<rt::anim::Animator>();

    // Count is the end marker, so the values before it cover the whole enum and a bone missing
    // from the template fails under its own name.
    for (int b = 0; b < int(rt::anim::Bone::Count); ++b) {
        const auto bone = rt::anim::Bone(b);
        SCOPED_TRACE(std::string(rt::anim::boneName(bone)));
        rt::Transform* ours = animator->GetBoneTransform(bone);
        ASSERT_NE(ours, nullptr);
        // The reference built in code, found by the same name.
        rt::Transform* theirs = nullptr;
        // Depth-first search with an explicit stack. It stops at the first match, and a name that
        // is nowhere in the tree leaves theirs null for the assertion below.
        std::vector<rt::Transform*> open{&reference->transform()};
        while (!open.empty() && !theirs) {
            rt::Transform* t = open.back();
            open.pop_back();
            if (t->gameObject().name == rt::anim::boneName(bone)) theirs = t;
            for (rt::Transform* c : t->children()) open.push_back(c);
        }
        ASSERT_NE(theirs, nullptr);
        // Parents are compared as bones, so their raw names may differ as long as boneFromName
        // gives the same result for both.
        EXPECT_EQ(rt::anim::boneFromName(ours->parent()->gameObject().name),
                  rt::anim::boneFromName(theirs->parent()->gameObject().name));
        // Local offsets keep an error at one bone from showing up again at its descendants.
        EXPECT_NEAR(rt::math::distance(ours->localPosition(), theirs->localPosition()), 0, 1e-5f);
        // Each bone is an object with a layer of its own, so the check on the root's layer says
        // nothing about these.
        EXPECT_EQ(rt::Layers::layerToName(ours->gameObject().layer), "Player");
    }
}

// The scene places the template rather than a copy that could drift from it.
TEST(PlayerContentTest, FlatTestScenePlacesTheTemplatesPlayer) {
    ExpectPlacesTemplateOnce("scenes/test_flat.json", "templates/player.json", "Player");
}

TEST(PlayerContentTest, FlatTestSceneLoadsWithThePlayerOnTheGround) {
    rt::app::HeadlessHost host;
    rt::LogCapture log;
    rt::SceneManager::loadSceneFile("scenes/test_flat.json");
    rt::SceneManager::flushPendingLoad();
    host.frames(2);
    // Covers errors from the whole scene, not just the player's, and prints the text of the one
    // that failed.
    for (const rt::LogRecord& r : log.records()) EXPECT_NE(r.level, rt::LogLevel::Error) << r.text;
    PlayerBehaviour* p = PlayerBehaviour::GetInstance();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsGrounded);
    // The tolerance is two-sided: a player sunk through the floor fails as well as one hanging
    // above it.
    EXPECT_NEAR(p->transform().position().y, 0, 0.05f);
}

}  // namespace
