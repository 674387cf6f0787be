// The player's vehicle ability with the player and the car from their templates and a camera
// behind the player, so that the player's own aim ray decides what it looks at.

#include "car_fixture.h"

#include "game/core/events.h"
#include "game/player/player_behaviour.h"
#include "game/vehicles/player_vehicle_ability.h"
#include "runtime/render/components.h"

#include <string>
#include <vector>

namespace cartest {
namespace {

class Ability : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        // The car across the player's way, 3 m ahead of its origin; the player faces +z.
        car->transform().setPosition({0, 0.6f, 3});
        car->transform().setEulerAngles({0, 90, 0});
        std::string error;
        rt::GameObject* original = rt::data::loadTemplate("templates/player.json", &error);
        ASSERT_NE(original, nullptr) << error;
        player = rt::instantiate(*original, rt::Vector3(0, 0, -1), rt::math::identity())->getComponent<PlayerBehaviour>();
        ability = player->getComponent<PlayerVehicleAbility>();
        ASSERT_NE(ability, nullptr);
        camera = rt::GameObject::create("Camera");
        camera->tag = "MainCamera";
        camera->addComponent<rt::render::Camera>();
        for (auto* e : {&Kestrune::Events::PlayerDetectVehicle, &Kestrune::Events::PlayerUndetectVehicle,
                        &Kestrune::Events::PlayerGetInVehicle, &Kestrune::Events::PlayerGetOutVehicle})
            *e += Kestrune::Callback::keyed<>(e, [this, e] { events.emplace_back(e->name); });
        host.seconds(1);
    }
    void TearDown() override {
        for (auto* e : {&Kestrune::Events::PlayerDetectVehicle, &Kestrune::Events::PlayerUndetectVehicle,
                        &Kestrune::Events::PlayerGetInVehicle, &Kestrune::Events::PlayerGetOutVehicle})
            *e -= Kestrune::Callback::keyed<>(e, [] {});
        CarFixture::TearDown();
    }
    // The player at (0, 0, z), the camera just behind its head looking level along +z at `aimY`.
    void StandAt(float z, float aimY = 0.7f) {
        player->transform().setPosition({0, 0, z});
        camera->transform().setPosition({0, aimY, z - 0.5f});
        camera->transform().setEulerAngles({0, 0, 0});
        host.frames(2);
    }
    int count(const std::string& name) { return int(std::count(events.begin(), events.end(), name)); }

    PlayerBehaviour* player = nullptr;
    PlayerVehicleAbility* ability = nullptr;
    rt::GameObject* camera = nullptr;
    std::vector<std::string> events;
};

TEST_F(Ability, OffersTheCarFromThreeMetresButNotFromThreeAndAHalf) {
    // Measured to the car's origin (0, 0.6, 3): 3.5 m back along z, then about 3.
    StandAt(3 - std::sqrt(3.5f * 3.5f - 0.36f));
    EXPECT_FALSE(ability->IsCarDetected());
    EXPECT_EQ(count("PlayerDetectVehicle"), 0);
    StandAt(3 - std::sqrt(2.95f * 2.95f - 0.36f));
    EXPECT_TRUE(ability->IsCarDetected());
    host.frames(5);
    EXPECT_EQ(count("PlayerDetectVehicle"), 1) << "raised on the change only";
    // Looking away takes the offer back.
    camera->transform().setEulerAngles({0, 180, 0});
    host.frame();
    EXPECT_EQ(count("PlayerUndetectVehicle"), 1);
}

TEST_F(Ability, AWreckIsNotOffered) {
    car->getComponent<VehicleHP>()->Explode();
    StandAt(1);
    EXPECT_FALSE(ability->IsCarDetected());
    Kestrune::Events::UseVehicleRequested.Call();
    EXPECT_FALSE(ability->IsDriving());
}

TEST_F(Ability, AUseRequestWithNothingDetectedDoesNothing) {
    StandAt(-5);
    Kestrune::Events::UseVehicleRequested.Call();
    host.frame();
    EXPECT_FALSE(ability->IsDriving());
    EXPECT_FALSE(car->IsPlayerIn());
    EXPECT_TRUE(events.empty());
}

TEST_F(Ability, GetsInSitsAndGetsOutOneAndAHalfMetresAboveTheStandPointWhateverTheTilt) {
    StandAt(1);
    ASSERT_TRUE(ability->IsCarDetected());
    Kestrune::Events::UseVehicleRequested.Call();
    EXPECT_TRUE(ability->IsDriving());
    EXPECT_TRUE(car->IsPlayerIn());
    EXPECT_TRUE(player->IsDrivingVehicle);
    EXPECT_FALSE(ability->skin->activeSelf()) << "the body is hidden";
    EXPECT_FALSE(player->getComponent<rt::physics::CharacterController>()->detectCollisions);
    host.frames(3);
    EXPECT_LT(rt::math::distance(player->transform().position(), car->PlayerSit()->position()), 1e-3f);

    // Tilted on its side a little: the player still comes out upright, straight above the point.
    car->transform().setEulerAngles({0, 90, 20});
    host.frame();
    const rt::Vector3 stand = car->PlayerStand()->position();
    Kestrune::Events::UseVehicleRequested.Call();
    EXPECT_FALSE(ability->IsDriving());
    EXPECT_LT(rt::math::distance(player->transform().position(), stand + rt::Vector3(0, 1.5f, 0)), 1e-4f);
    EXPECT_NEAR(player->transform().up().y, 1, 1e-4f);
    EXPECT_TRUE(ability->skin->activeSelf());
    EXPECT_FALSE(player->IsDrivingVehicle);
    EXPECT_FALSE(car->IsPlayerIn());
    EXPECT_EQ(ability->currentVechicleBehaviour.get(), car) << "kept after getting out";
    EXPECT_EQ(count("PlayerGetInVehicle"), 1);
    EXPECT_EQ(count("PlayerGetOutVehicle"), 1);
    // The capsule collides again after two fixed steps.
    host.frames(4);
    EXPECT_TRUE(player->getComponent<rt::physics::CharacterController>()->detectCollisions);
}

}  // namespace
}  // namespace cartest
