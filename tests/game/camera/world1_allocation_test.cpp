// A steady frame of world 1 allocates nothing: the player walking up and down the street while
// the soldiers hunt it (input, their perception and aim, navigation, animation with its clip
// events and root motion, the arms' IK, the camera, physics with its contacts and their calls,
// sound). Counted through the program's own operator new once the first frames have grown every
// list and pool to its size.

#include "game/player/player_behaviour.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/scene_manager.h"
#include "runtime/input/input.h"
#include "tests/support/counting_new.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool watching = false;

using rt::input::InputFeed;
using rt::input::Key;

// As the benchmark walks: forward for two seconds, back for two, the hit points topped up so
// that the soldiers keep hunting a living player. Only the frame itself is counted.
void walk(rt::app::HeadlessHost& host, int frame) {
    if (PlayerBehaviour* p = PlayerBehaviour::GetInstance()) p->hp = PlayerBehaviour::MaxHP;
    if (frame % 240 == 0) {
        InputFeed::keyUp(Key::S);
        InputFeed::keyDown(Key::W);
    } else if (frame % 240 == 120) {
        InputFeed::keyUp(Key::W);
        InputFeed::keyDown(Key::S);
    }
    counting = watching;
    host.frame();
    counting = false;
}

TEST(World1Allocations, NoneOnASteadyFrame) {
    rt::app::HeadlessHost host;
    rt::SceneManager::loadScene(1);
    rt::SceneManager::flushPendingLoad();
    host.frames(60);
    int frame = 0;
    for (; frame < 480; ++frame) walk(host, frame);

    allocations = 0;
    watching = true;
    for (; frame < 960; ++frame) walk(host, frame);
    watching = false;
    InputFeed::releaseAll();
    EXPECT_EQ(allocations, 0);
    ASSERT_NE(PlayerBehaviour::GetInstance(), nullptr);
    EXPECT_TRUE(PlayerBehaviour::GetInstance()->Isalive) << "the frames counted were frames of play";
}

}  // namespace
