// World 1 as a player meets it: it loads cleanly, its player and soldiers are placed from their
// templates, the soldiers walk their routes and leave a player standing at the start alone for its
// first seconds, what collides is drawn, and with the desktop keys the player walks, the camera
// follows, and a soldier can be shot dead.

#include "game/combat/enemy_behaviour.h"
#include "game/core/game_manager.h"
#include "game/player/player_weapon.h"
#include "game/ui/desktop_input.h"
#include "runtime/core/content.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "runtime/data/loader.h"
#include "runtime/input/input.h"
#include "runtime/nav/components.h"
#include "runtime/render/screen.h"
#include "tests/game/camera/camera_fixture.h"
#include "tests/support/content_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace cameratest;

namespace {

using rt::input::InputFeed;
using rt::input::Key;

rt::GameObject* Root(std::string_view name) {
    rt::GameObject* found = nullptr;
    rt::Engine::instance().forEachObject([&](rt::GameObject& g) {
        if (!found && !g.transform().parent() && !g.isTemplate() && g.name == name) found = &g;
    });
    return found;
}

std::vector<EnemyBehaviour*> Soldiers() {
    std::vector<EnemyBehaviour*> all;
    rt::Engine::instance().forEachObject([&](rt::GameObject& g) {
        if (g.isTemplate()) return;
        if (auto* e = g.getComponent<EnemyBehaviour>()) all.push_back(e);
    });
    return all;
}

class World1Test : public ::testing::Test {
protected:
    void SetUp() override {
        ClearLook();
        GameManager::IsGamePaused = false;
        rt::SceneManager::loadScene(1);
        rt::SceneManager::flushPendingLoad();
        host.frames(30);  // the player settles on the ground and draws its pistol
        player = PlayerBehaviour::GetInstance();
        rig = rt::Engine::instance().findObjectOfType<TPSCamera>();
    }
    // Takes the soldiers out of the level, but for `keep`: the tests of walking and looking are
    // not about being shot.
    void standDownSoldiers(const EnemyBehaviour* keep = nullptr) {
        for (EnemyBehaviour* e : Soldiers())
            if (e != keep) e->gameObject().setActive(false);
    }
    void TearDown() override {
        for (const char* axis : {"Mouse X", "Mouse Y"}) InputFeed::clearAxis(axis);
        ClearLook();
    }

    // Turns the view by a yaw and a pitch in one frame, through the mouse axes.
    void look(float yaw, float pitch, float sensitivity) {
        InputFeed::setAxis("Mouse X", yaw / sensitivity);
        InputFeed::setAxis("Mouse Y", -pitch / sensitivity);
        host.frame();
        InputFeed::setAxis("Mouse X", 0);
        InputFeed::setAxis("Mouse Y", 0);
    }

    rt::app::HeadlessHost host{1.0f / 60.0f};
    rt::LogCapture log;
    PlayerBehaviour* player = nullptr;
    TPSCamera* rig = nullptr;
};

TEST_F(World1Test, LoadsWithoutErrorsAndHoldsWhatALevelNeeds) {
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 1);
    for (const rt::LogRecord& r : log.records()) EXPECT_NE(r.level, rt::LogLevel::Error) << r.text;
    ASSERT_NE(player, nullptr);
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->target.get(), &player->transform());
    EXPECT_NE(rt::Engine::instance().findObjectOfType<GameManager>(), nullptr);
    EXPECT_NE(rt::Engine::instance().findObjectOfType<DesktopInput>(), nullptr);
    EXPECT_NE(rt::Engine::instance().findObjectOfType<rt::render::Light>(), nullptr);
    auto* settings = rt::Engine::instance().findObjectOfType<rt::render::RenderSettings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->fog);
    EXPECT_EQ(rt::render::Camera::main(), rig->cameraTransform->gameObject().getComponent<rt::render::Camera>());
    EXPECT_TRUE(player->IsGrounded);
    std::vector<EnemyBehaviour*> soldiers = Soldiers();
    EXPECT_GE(soldiers.size(), 4u);
    EXPECT_LE(soldiers.size(), 6u);
    // Every soldier patrols a route whose points lie on the navigation mesh, so none stands
    // waiting for a path it cannot have.
    for (EnemyBehaviour* e : soldiers) {
        SCOPED_TRACE(e->gameObject().name);
        EXPECT_TRUE(e->IsAlive());
        EXPECT_EQ(e->State(), EnemyState::Patrol);
        const std::vector<WaypointBase>& route = e->PatrollingSettings.Waypoints;
        EXPECT_GE(route.size(), 3u);
        for (const WaypointBase& w : route) {
            ASSERT_NE(w.Destination.get(), nullptr);
            SCOPED_TRACE(w.Destination->gameObject().name);
            rt::nav::NavMeshHit hit;
            EXPECT_TRUE(rt::nav::NavMesh::SamplePosition(w.Destination->position(), 0.5f, hit));
        }
    }
}

// A player that stands at the start and looks round is left alone for the first seconds: no
// soldier sees or hears it, and none comes near.
TEST_F(World1Test, NoSoldierNoticesAPlayerStandingAtTheStartForItsFirstSeconds) {
    ASSERT_NE(player, nullptr);
    const rt::Vector3 start = player->transform().position();
    for (int quarter = 0; quarter < 4; ++quarter) {
        look(90, 0, 4);
        host.seconds(1);
        for (EnemyBehaviour* e : Soldiers()) {
            SCOPED_TRACE(e->gameObject().name);
            EXPECT_EQ(e->State(), EnemyState::Patrol) << "after " << quarter + 1 << " s";
            EXPECT_GT(rt::math::distance(e->transform().position(), start), 30) << "within earshot of a shot";
        }
    }
    EXPECT_EQ(player->hp, PlayerBehaviour::MaxHP);
}

// With the player dead every soldier only patrols: within a minute each comes to every point of
// its route, so no route leads into a wall or off the mesh.
TEST_F(World1Test, EverySoldierWalksItsWholeRoute) {
    ASSERT_NE(player, nullptr);
    player->Isalive = false;
    std::map<EnemyBehaviour*, std::set<size_t>> reached;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        host.frame();
        if (frame % 6) continue;
        for (EnemyBehaviour* e : Soldiers()) {
            const std::vector<WaypointBase>& route = e->PatrollingSettings.Waypoints;
            for (size_t i = 0; i < route.size(); ++i) {
                rt::Vector3 d = route[i].Destination->position() - e->transform().position();
                d.y = 0;
                if (rt::math::magnitude(d) < 1.6f) reached[e].insert(i);
            }
        }
    }
    for (EnemyBehaviour* e : Soldiers()) {
        SCOPED_TRACE(e->gameObject().name);
        EXPECT_EQ(reached[e].size(), e->PatrollingSettings.Waypoints.size());
    }
}

// The scene places the templates rather than copies that could drift from them; the soldiers
// differ from theirs only in their routes, how they move while shooting, and world 1's shorter
// range and later aim.
TEST(World1Content, PlayerAndSoldiersArePlacedFromTheirTemplates) {
    int players = 0, soldiers = 0;
    const nlohmann::json scene = ReadContentJson("scenes/world1.json");
    for (const nlohmann::json& object : scene.at("objects")) {
        std::string name = object.value("name", "");
        std::string from = object.value("template", "");
        SCOPED_TRACE(name.empty() ? from : name);
        if (from == "templates/player.json") {
            ++players;
            EXPECT_FALSE(object.contains("components")) << "the player as its template has it";
        } else if (from == "templates/enemies/soldier.json") {
            ++soldiers;
            EXPECT_TRUE(name.starts_with("Soldier ")) << "placed and named by the scene";
            for (const nlohmann::json& c : object.value("components", nlohmann::json::array())) {
                EXPECT_EQ(c.value("type", ""), "EnemyBehaviour");
                for (const auto& [field, value] : c.at("fields").items())
                    EXPECT_TRUE(field == "PatrollingSettings" || field == "AI_Behaviour") << field;
            }
        } else {
            EXPECT_NE(from, "templates/enemies/target.json") << "the standing targets gave way to soldiers";
            EXPECT_NE(name, "Player") << "an inline player beside the template's";
            EXPECT_FALSE(name.starts_with("Soldier ")) << "an inline soldier beside the template's";
        }
    }
    EXPECT_EQ(players, 1);
    EXPECT_GE(soldiers, 4);
}

TEST_F(World1Test, EveryLevelColliderIsDrawnAtItsSize) {
    rt::GameObject* level = Root("Level");
    ASSERT_NE(level, nullptr);
    int boxes = 0;
    std::vector<rt::physics::BoxCollider*> colliders;
    level->getComponentsInChildren<rt::physics::BoxCollider>(colliders, true);
    for (auto* c : colliders) {
        SCOPED_TRACE(c->gameObject().name);
        ++boxes;
        auto* drawn = c->gameObject().getComponent<rt::render::MeshRenderer>();
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn->mesh, rt::render::MeshKind::Box);
        EXPECT_EQ(drawn->size, c->size);
        EXPECT_EQ(c->center, rt::Vector3(0));
    }
    EXPECT_GT(boxes, 20);
    std::vector<rt::physics::Collider*> all;
    level->getComponentsInChildren<rt::physics::Collider>(all, true);
    EXPECT_EQ(all.size(), size_t(boxes)) << "only boxes, so the drawing check above covers every shape";
}

TEST_F(World1Test, HoldingForwardWalksThePlayerAndTheCameraFollows) {
    ASSERT_NE(player, nullptr);
    rt::Vector3 start = player->transform().position();
    InputFeed::keyDown(Key::W);
    host.seconds(1);
    InputFeed::keyUp(Key::W);
    host.frames(30);
    rt::Vector3 end = player->transform().position();
    EXPECT_GT(end.z - start.z, 1.5f);
    EXPECT_NEAR(end.x, start.x, 0.1f);
    rt::Vector3 rigAt = rig->transform().position();
    EXPECT_NEAR(rt::math::distance(rigAt, end), 0, 1e-3f);
    // The camera stays behind the player at its distance and over its right shoulder, looking the
    // way the player faces.
    rt::Vector3 cam = rig->cameraTransform->position();
    const rt::Vector3 place = RigField<rt::Vector3>(*rig, "_startCamContainterLocalPosition");
    EXPECT_NEAR(end.z - cam.z, -place.z, 0.05f);
    EXPECT_GT(cam.x - end.x, 0.5f);

    look(90, 0, 4);
    host.frames(60);
    EXPECT_NEAR(rt::math::wrapAngle(player->transform().eulerAngles().y), 90, 0.5f);
}

// A soldier straight ahead of the player is in plain sight, in the open street and with the
// player's back to a wall: the camera looks over the right shoulder, so the player stands left of
// the screen's centre, the aim ray through the centre passes it by, and nothing of its body stands
// between the camera and the soldier's head or chest.
TEST_F(World1Test, ASoldierStraightAheadIsNotHiddenByThePlayer) {
    ASSERT_NE(player, nullptr);
    rt::GameObject* found = Root("Soldier 1");
    ASSERT_NE(found, nullptr);
    standDownSoldiers(found->getComponent<EnemyBehaviour>());
    const rt::LayerMask body = rt::Layers::getMask({"Player"});
    rt::render::Camera* camera = rig->cameraTransform->gameObject().getComponent<rt::render::Camera>();
    ASSERT_NE(camera, nullptr);
    const float width = float(rt::render::Screen::width()), height = float(rt::render::Screen::height());

    struct Case {
        const char* where;
        rt::Vector3 stand;  // facing north, along +z
    };
    const Case cases[] = {
        {"in the open street", {0, 0.02f, 0}},
        {"with its back to the south wall", {0, 0.02f, -59.3f}},
    };
    for (const Case& c : cases) {
        for (float ahead : {10.0f, 15.0f, 20.0f}) {
            SCOPED_TRACE(std::string(c.where) + ", soldier " + std::to_string(int(ahead)) + " m ahead");
            player->hp = PlayerBehaviour::MaxHP;
            player->transform().setPosition(c.stand);
            found->transform().setPosition(c.stand + rt::Vector3(0, 0, ahead));
            found->transform().setEulerAngles(rt::Vector3(0, 180, 0));
            host.frames(10);
            ASSERT_NEAR(rt::math::wrapAngle(rig->pivot->eulerAngles().y), 0, 0.5f);

            const rt::Vector3 eye = rig->cameraTransform->position();
            for (float h : {1.3f, 1.65f}) {  // chest and head
                rt::Vector3 to = found->transform().position() + rt::Vector3(0, h, 0) - eye;
                EXPECT_FALSE(rt::physics::Physics::raycast(eye, rt::math::normalized(to), rt::math::magnitude(to),
                                                           nullptr, body))
                    << "the player's body hides the soldier at " << h << " m";
                rt::Vector3 seen = camera->worldToScreenPoint(eye + to);
                EXPECT_GT(seen.z, 0);
                EXPECT_GT(seen.x, 0);
                EXPECT_LT(seen.x, width);
                EXPECT_GT(seen.y, 0);
                EXPECT_LT(seen.y, height);
            }
            const rt::render::Ray aim = camera->screenPointToRay({float(int(width) / 2), float(int(height) / 2)});
            EXPECT_FALSE(rt::physics::Physics::raycast(aim.origin, aim.direction, 100, nullptr, body))
                << "the player stands where the shots go";
            for (float h : {0.9f, 1.65f}) {  // hips and head
                rt::Vector3 at = camera->worldToScreenPoint(player->transform().position() + rt::Vector3(0, h, 0));
                EXPECT_LT(at.x, width / 2) << "the player at " << h << " m is left of the centre";
            }
        }
    }
}

// The look delta of the frame that pauses stays in the input values while the desktop input is
// paused; the view must not take it again on every paused frame and swing round on resume.
TEST_F(World1Test, ALookDeltaLeftInPlaceByThePauseDoesNotTurnTheViewWhilePaused) {
    ASSERT_NE(rig, nullptr);
    standDownSoldiers();
    const float before = RigField<float>(*rig, "_newX");
    InputFeed::setAxis("Mouse X", 10.0f / 4);  // 10 degrees, in the frame that raises the pause
    InputFeed::keyTap(Key::Escape);
    host.frame();
    InputFeed::setAxis("Mouse X", 0);
    ASSERT_TRUE(GameManager::IsGamePaused);
    ASSERT_NE(InputController::HorizontalRotation(), 0) << "the paused desktop input leaves its last value";
    host.frames(120);
    Kestrune::Events::GameResumeRequested.Call();
    host.frames(60);
    EXPECT_FALSE(GameManager::IsGamePaused);
    EXPECT_LE(std::fabs(RigField<float>(*rig, "_newX") - before), 10.001f);
    EXPECT_LE(std::fabs(rt::math::deltaAngle(player->transform().eulerAngles().y, before)), 10.5f);
}

// Turns the view towards `to` and holds forward until the player is within `near` of it.
bool WalkTo(rt::app::HeadlessHost& host, PlayerBehaviour& player, TPSCamera& rig, rt::Vector3 to, float near) {
    InputFeed::keyDown(Key::W);
    bool arrived = false;
    for (int step = 0; step < 1800 && !arrived; ++step) {
        rt::Vector3 d = to - player.transform().position();
        d.y = 0;
        arrived = rt::math::magnitude(d) < near;
        if (step % 10 == 0 && !arrived) {
            float wantYaw = std::atan2(d.x, d.z) * rt::math::kRad2Deg;
            float turn = rt::math::deltaAngle(rig.pivot->eulerAngles().y, wantYaw);
            InputFeed::setAxis("Mouse X", turn / 4);
            host.frame();
            InputFeed::setAxis("Mouse X", 0);
        } else {
            host.frame();
        }
    }
    InputFeed::keyUp(Key::W);
    host.frames(20);
    return arrived;
}

TEST_F(World1Test, ThePlayerWalksInThroughTheBuildingsDoorAndTheCameraKeepsInside) {
    ASSERT_NE(player, nullptr);
    standDownSoldiers();
    rt::Transform* found = Root("Level")->transform().find("Building");
    ASSERT_NE(found, nullptr);
    rt::GameObject* building = &found->gameObject();
    const rt::Vector3 door = building->transform().position() + rt::Vector3(0, 0, -5);
    ASSERT_TRUE(WalkTo(host, *player, *rig, door + rt::Vector3(0, 0, -4), 0.5f)) << "in front of the door";
    // Two metres in: without the wall check the camera, 3.2 m behind, would be outside.
    ASSERT_TRUE(WalkTo(host, *player, *rig, door + rt::Vector3(0, 0, 2), 0.4f)) << "through it";
    rt::Vector3 inside = building->transform().inverseTransformPoint(player->transform().position());
    EXPECT_LT(std::fabs(inside.x), 6);
    EXPECT_GT(inside.z, -5);
    // Turned half right, the camera's place 3.2 m behind is beyond the front wall beside the
    // door: it is pulled in, nothing of the level stands between it and the pivot, and it is
    // inside no wall.
    look(45, 0, 4);
    host.frames(60);
    const rt::LayerMask walls = rt::Layers::getMask({"Default", "Ground"});
    rt::Vector3 cam = rig->cameraContainer->position();
    EXPECT_FALSE(rt::physics::Physics::linecast(rig->pivot->position(), cam, nullptr, walls));
    EXPECT_TRUE(rt::physics::Physics::overlapSphere(cam, 0.05f, walls).empty());
    EXPECT_LT(rt::math::distance(rig->pivot->position(), cam), 3.2f) << "pulled in by the front wall";
}

// A soldier come round into the street in front of the player, shooting back, is shot dead by
// aiming and firing as a player would, and its death is told once.
TEST_F(World1Test, ASoldierCanBeShotDeadAndItsDeathIsToldOnce) {
    ASSERT_NE(player, nullptr);
    rt::GameObject* found = Root("Soldier 1");
    ASSERT_NE(found, nullptr);
    EnemyBehaviour* target = found->getComponent<EnemyBehaviour>();
    ASSERT_NE(target, nullptr);
    standDownSoldiers(target);
    target->transform().setPosition(player->transform().position() + rt::Vector3(-3, 0, 18));
    target->transform().setEulerAngles(rt::Vector3(0, 180, 0));

    // Standing while it shoots back, so that where it is aimed at is where it is when the shot lands.
    target->AI_Behaviour.AttackMotion = AttackMotion::None;

    std::vector<rt::GameObject*> deaths;
    int key = 0;
    auto counter = Shooter::Callback::keyed<rt::GameObject*>(&key, [&](rt::GameObject* g) { deaths.push_back(g); });
    Shooter::Events::OnEnimyDie += counter;

    // Its fire would kill the player within seconds: this test is about the player's aim.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            player->hp = PlayerBehaviour::MaxHP;
            host.frame();
        }
    };
    // Aim the screen centre at the soldier's chest and fire single shots, aiming again after
    // each kick, as a player would.
    rt::Transform& cam = *rig->cameraTransform;
    auto aim = [&] {
        for (int i = 0; i < 3; ++i) {
            rt::Vector3 to = target->transform().position() + rt::Vector3(0, 1.3f, 0) - cam.position();
            float wantYaw = std::atan2(to.x, to.z) * rt::math::kRad2Deg;
            float wantPitch = -std::atan2(to.y, std::sqrt(to.x * to.x + to.z * to.z)) * rt::math::kRad2Deg;
            rt::Vector3 e = cam.eulerAngles();
            player->hp = PlayerBehaviour::MaxHP;
            look(rt::math::deltaAngle(e.y, wantYaw), rt::math::deltaAngle(e.x, wantPitch), 4);
            frames(30);
        }
    };
    for (int shot = 0; shot < 40 && target->IsAlive(); ++shot) {
        aim();
        InputFeed::mouseTap(0);
        frames(2);
        if (player->weaponSettings.CurrentWeapon->BulletsInMag == 0) frames(150);  // the reload
    }
    EXPECT_FALSE(target->IsAlive());
    EXPECT_TRUE(player->Isalive);
    frames(120);  // the body falls and the player's last shots land
    Shooter::Events::OnEnimyDie -= counter;
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0], found);
}

TEST_F(World1Test, TheScopedRifleZoomsTheCameraIntoItsScopeAndOut) {
    ASSERT_NE(player, nullptr);
    standDownSoldiers();
    host.seconds(2.5);  // the pistol is drawn at the start
    InputFeed::keyTap(Key::Alpha2);
    host.seconds(2.5);  // the change-weapon clip
    PlayerWeapon* rifle = player->weaponSettings.CurrentWeapon.get();
    ASSERT_NE(rifle, nullptr);
    ASSERT_TRUE(rifle->ScopeSettings.IsScopeAvailable) << rifle->gameObject().name;
    auto* camera = rig->cameraTransform->gameObject().getComponent<rt::render::Camera>();
    const rt::Vector3 normalPlace = rig->cameraContainer->localPosition();

    InputFeed::mouseTap(1);
    host.seconds(1);
    EXPECT_TRUE(rig->IsScopeActivated());
    EXPECT_NEAR(camera->fieldOfView, rifle->ScopeSettings.FieldOfView, 0.01f);
    EXPECT_EQ(rig->cameraContainer->localPosition(), rifle->ScopeSettings.CameraPosition->localPosition());

    InputFeed::mouseTap(1);
    host.seconds(1);
    EXPECT_FALSE(rig->IsScopeActivated());
    EXPECT_NEAR(camera->fieldOfView, 60, 0.01f);
    EXPECT_EQ(rig->cameraContainer->localPosition(), normalPlace);
}

TEST(MainMenuStandIn, ReturnOrSpaceStartsTheFirstWorld) {
    for (Key key : {Key::Return, Key::Space}) {
        SCOPED_TRACE(std::string(rt::input::keyName(key)));
        rt::app::HeadlessHost host;
        rt::SceneManager::loadScene(0);
        rt::SceneManager::flushPendingLoad();
        host.frames(3);
        InputFeed::keyTap(Key::W);
        host.frames(3);
        EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 0);
        InputFeed::keyTap(key);
        host.frames(3);
        EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 1);
    }
}

}  // namespace
