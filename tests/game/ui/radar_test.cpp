// The radar: where a marker sits for an object around the player, and, in world 1 as placed, a
// marker for each soldier that goes the moment the soldier dies.

#include "game/combat/enemy_behaviour.h"
#include "game/ui/radar.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/scene_manager.h"
#include "runtime/store/settings.h"
#include "runtime/ui/image.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

struct Placement {
    const char* what;
    rt::Vector3 player;
    // Degrees about the vertical axis, growing as the player turns right: at 90 the player faces
    // +x.
    float yaw;
    rt::Vector3 object;
    rt::Vector2 drawn;
};

// Range 50, disc half-height 100, marker half-height 10: the rim is 90 from the centre.
TEST(RadarPlacement, HeadingUpWithinTheRangeAndOnTheRimBeyondIt) {
    // Inside the range one unit of distance is 90 / 50 = 1.8 on the disc, so 25 away is drawn at
    // 45. Beyond 50 the distance is capped, so 500 lands on 90. Height adds to the distance: 30
    // straight up gives 54, and having no sideways direction it is drawn ahead.
    const Placement cases[] = {
        {"at the player", {3, 0, 4}, 0, {3, 0, 4}, {0, 0}},
        {"25 ahead", {0, 0, 0}, 0, {0, 0, 25}, {0, 45}},
        {"500 ahead, pinned to the rim", {0, 0, 0}, 0, {0, 0, 500}, {0, 90}},
        {"25 to the right", {0, 0, 0}, 0, {25, 0, 0}, {45, 0}},
        {"the same after turning 90 to the right: now ahead", {0, 0, 0}, 90, {25, 0, 0}, {0, 45}},
        {"25 behind", {0, 0, 0}, 0, {0, 0, -25}, {0, -45}},
        {"to the left of a player facing -z", {10, 0, 10}, 180, {35, 0, 10}, {-45, 0}},
        {"30 above: counts 30 away, drawn straight ahead", {0, 0, 0}, 0, {0, 30, 0}, {0, 54}},
    };
    for (const Placement& c : cases) {
        const rt::Vector3 p = Radar::MarkerPosition(c.player, c.yaw, c.object, 50, 100, 10);
        EXPECT_NEAR(p.x, c.drawn.x, 1e-3f) << c.what;
        EXPECT_NEAR(p.y, c.drawn.y, 1e-3f) << c.what;
    }
}

class RadarInWorld : public ::testing::Test {
protected:
    // Runs after the members below are built, so the settings are reopened with the data folder
    // already pointing at the temporary one.
    void SetUp() override { rt::store::Settings::reopen(); }
    void TearDown() override {
        // The world goes before the settings close, so that whatever is torn down with it still
        // finds them open.
        rt::Engine::instance().reset();
        rt::store::Settings::close();
    }
    TempFolder folder;
    // The order of the members matters: this needs the folder's path, and the host is built after
    // it. Destruction runs the other way, so the folder goes last.
    ScopedEnv dataDir{"ARDENTFALL_DATA_DIR", folder.path().c_str()};
    rt::app::HeadlessHost host;
};

TEST_F(RadarInWorld, EverySoldierHasAMarkerOnTheDiscAndADeadOnesGoesAtOnce) {
    rt::SceneManager::loadScene(1);
    host.frames(3);
    Radar* radar = Radar::GetInstance();
    ASSERT_NE(radar, nullptr);
    // An assert, not an expect, because the next line takes the first entry and would read past
    // the end of an empty list.
    ASSERT_EQ(radar->RadarableObjects().size(), 5u);
    RadarableObject* first = radar->RadarableObjects()[0].get();
    rt::GameObject* marker = first->Marker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->transform().parent(), &radar->GetRadarImage()->transform());
    EXPECT_EQ(marker->transform().localScale(), rt::Vector3(1.0f));
    // Soldier 1 stands 46 ahead of the player: near the top of the disc.
    EXPECT_GT(marker->transform().localPosition().y, 60.0f);
    EXPECT_NEAR(marker->transform().localPosition().x, 0.0f, 10.0f);

    first->gameObject().getComponent<EnemyBehaviour>()->EnemyDie();
    // No frame has run since the death: the marker is switched off and the soldier taken off the
    // radar's list inside EnemyDie.
    EXPECT_FALSE(marker->activeSelf());
    EXPECT_EQ(radar->RadarableObjects().size(), 4u);
    host.frame();
    // The marker object is gone after this frame, so the soldier is asked for it again and the old
    // pointer is not touched.
    EXPECT_EQ(first->Marker(), nullptr);
}

}  // namespace
