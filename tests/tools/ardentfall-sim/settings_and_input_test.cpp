// The runner's stored-settings, preferences-file and scripted-input commands.

#include "game/meta/save_load.h"
#include "runtime/core/game_object.h"
#include "runtime/input/input.h"
#include "runtime/store/settings.h"
#include "tests/support/temp_folder.h"
#include "tools/ardentfall-sim/script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include <sstream>

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(const std::string& script, std::function<void()> prepare = {}) {
    sim::Options o;
    o.prepare = prepare ? prepare : [] {};
    std::istringstream in(script);
    std::ostringstream out, err;
    int status = sim::run(in, out, err, o);
    return {status, out.str(), err.str()};
}

// Gives each test an empty data folder of its own. Members are built before SetUp, so the variable
// already names the folder when the store reopens. TearDown runs before they are destroyed, so the
// store is closed while the folder still exists.
class StoredData : public ::testing::Test {
protected:
    void SetUp() override { rt::store::Settings::reopen(); }
    void TearDown() override { rt::store::Settings::close(); }
    TempFolder folder;
    // Declared after `folder` because its initialiser reads the folder's path.
    ScopedEnv dataDir{"ARDENTFALL_DATA_DIR", folder.path().c_str()};
};

// The quotes make "Ada Lovelace" one token, as `pref set` takes exactly four. The last two gets
// ask for a stored float as an int and for a key never set; they print 0 and empty text, and the
// script goes on.
TEST_F(StoredData, PrefSetThenGetPrintsEachTypeAndMissingKeysReadAsDefaults) {
    Outcome r = run(
        "pref set int coins 1500\npref set float volume 0.25\npref set string name \"Ada Lovelace\"\n"
        "pref get int coins\npref get float volume\npref get string name\n"
        "pref get int volume\npref get string missing\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "pref coins = 1500\npref volume = 0.25\npref name = Ada Lovelace\n"
              "pref volume = 0\npref missing = \n");
}

TEST_F(StoredData, PreferencesFileSavedAndLoadedBackInAnotherRun) {
    Outcome first = run("prefsfile show\nprefsfile save\n", [] { SaveLoad::SetWeaponIndex(2); });
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out,
              "weaponIndex = 2\nisAutoShoot = false\ntouchpadSensitivity = 30\ntouchpadAimingSensitivity = 14\n");
    // The record in memory still holds 2 from the first run. Setting it to -1 means that a 2 seen
    // after the load can only have come from the file.
    SaveLoad::SetWeaponIndex(-1);
    Outcome second = run("prefsfile show\nprefsfile load\nprefsfile show\n");
    // Fifteen characters reach just past the minus sign: the first `show` prints the value from
    // before the load.
    EXPECT_EQ(second.out.substr(0, 15), "weaponIndex = -");
    // The leading newline keeps the match off the very first line, so it is the second `show` that
    // must print 2.
    EXPECT_NE(second.out.find("\nweaponIndex = 2\n"), std::string::npos) << second.out;
    SaveLoad::SetWeaponIndex(-1);
}

// A data folder that cannot be made (a file stands in its way): the store and the preferences
// file log their failure and carry on, and the script stops with that reason.
class BlockedData : public ::testing::Test {
protected:
    void SetUp() override {
        // A regular file where a parent folder is needed makes creating "file/data" fail with "Not
        // a directory".
        std::ofstream(folder / "file") << "in the way";
        rt::store::Settings::reopen();
    }
    void TearDown() override { rt::store::Settings::close(); }
    TempFolder folder;
    // Sits between `folder` and `dataDir`: it is built from the first and read by the second.
    std::string blocked = folder / "file/data";
    ScopedEnv dataDir{"ARDENTFALL_DATA_DIR", blocked.c_str()};
};

TEST_F(BlockedData, RefusedSettingsAndPreferencesFileAreBadLinesWithTheCause) {
    // The same cause ends every reason below. A refused `pref` names the action, type and key
    // before it, but not the value: "pref set int coins was refused: ...".
    std::string cannotCreate = "Data folder: cannot create " + blocked + ": Not a directory";
    struct RefusedCase {
        std::string line, reason;
    };
    for (const RefusedCase& c : std::vector<RefusedCase>{
             {"pref set int coins 3", "pref set int coins was refused: " + cannotCreate},
             {"pref set string name Ada", "pref set string name was refused: " + cannotCreate},
             {"pref get float volume", "pref get float volume was refused: " + cannotCreate},
             {"prefsfile save", "prefsfile save failed: " + cannotCreate},
             {"prefsfile load", "prefsfile load failed: " + cannotCreate},
         }) {
        // A line is judged by the errors logged while it runs, so each case starts from a freshly
        // reopened store.
        rt::store::Settings::reopen();
        Outcome r = run("prefsfile show\n" + c.line + "\nprefsfile show\n");
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_THAT(r.err, ::testing::StartsWith("line 2: " + c.reason)) << c.line;
        EXPECT_EQ(r.out.find("weaponIndex", 1), std::string::npos) << "the line after ran: " << c.line;
    }
}

TEST_F(StoredData, APreferencesFileThatCannotBeReadIsABadLine) {
    // The file has to exist with unreadable contents, because `prefsfile load` takes a missing
    // file as no failure.
    std::ofstream(SaveLoad::FilePath()) << "not a preferences record";
    Outcome r = run("prefsfile load\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, ::testing::StartsWith("line 1: prefsfile load failed: SaveLoad: cannot load " + SaveLoad::FilePath()));
}

TEST(ScriptedInput, KeyNamesAreTakenInAnyCase) {
    using rt::input::Key;
    struct KeyCase {
        std::string name;
        Key key;
    };
    // An exact name is tried first, then the names without regard to case. Failing both, six
    // letters starting with "alpha" are rebuilt with a capital, so "alpha3" is looked up as
    // "Alpha3".
    for (const KeyCase& c : std::vector<KeyCase>{
             {"Space", Key::Space},
             {"space", Key::Space},
             {"ESCAPE", Key::Escape},
             {"leftShift", Key::LeftShift},
             {"r", Key::R},
             {"f1", Key::F1},
             {"3", Key::Alpha3},
             {"alpha3", Key::Alpha3},
         }) {
        Outcome r = run("key down " + c.name + "\nframes 1\n");
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_TRUE(rt::input::Input::getKey(c.key)) << c.name;
        // The key still reads as held after the run has ended. "Space" and "space" name one key,
        // so a hold left over could pass the next case by itself.
        rt::input::InputFeed::keyUp(c.key);
    }
}

TEST(ScriptedInput, KeysButtonsAndAxesReachTheInputState) {
    using rt::input::Input;
    using rt::input::Key;
    bool heldAfterDown = false, releasedAfterUp = false, tapped = false, leftDown = false;
    float vertical = 0, mouseX = 0;
    // Read the input state from inside the run, between the lines, through a probe scene.
    struct Probe : rt::Component {
        std::function<void()> each;
        void update() override { each(); }
    };
    // Counts the probe's updates, one for each `frames 1` in the script. Frame 1 follows the Space
    // press, 2 its release, 3 the tap and the mouse button, 4 the two axes.
    int frame = 0;
    Outcome r = run("key down Space\nframes 1\nkey up Space\nframes 1\nkey tap R\nmouse down 0\nframes 1\n"
                    "axis Vertical 0.5\nmouse move 30 0\nframes 1\n",
                    [&] {
                        // Creating an object needs the runtime, which `run` has built by the time
                        // it calls this.
                        auto* p = rt::GameObject::create("Probe")->addComponent<Probe>();
                        p->each = [&] {
                            ++frame;
                            if (frame == 1) heldAfterDown = Input::getKey(Key::Space);
                            if (frame == 2) releasedAfterUp = Input::getKeyUp(Key::Space);
                            if (frame == 3) {
                                // Read during the frame itself and kept in locals, since a press
                                // counts as new only in the frame that takes it.
                                tapped = Input::getKeyDown(Key::R);
                                leftDown = Input::getMouseButtonDown(0);
                            }
                            if (frame == 4) {
                                vertical = Input::getAxis("Vertical");
                                mouseX = Input::getAxis("Mouse X");
                            }
                        };
                    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(heldAfterDown);
    EXPECT_TRUE(releasedAfterUp);
    EXPECT_TRUE(tapped);
    EXPECT_TRUE(leftDown);
    EXPECT_FLOAT_EQ(vertical, 0.5f);
    // 30 pixels at 0.1 axis units per pixel give 3. `aim` relies on the same factor to turn
    // degrees into mouse motion.
    EXPECT_FLOAT_EQ(mouseX, 3.0f);
    // A scripted axis value is cleared here so that it does not carry over into later tests.
    rt::input::InputFeed::clearAxis("Vertical");
}

// `aim` turns the view through the mouse until the screen centre, where the guns fire, rests on
// the object: ahead, behind, to the side, once or again on every frame while it settles, and on a
// soldier walking its route.
TEST_F(StoredData, AimTurnsTheViewThroughTheMouseUntilTheCentreRestsOnTheObject) {
    struct AimCase {
        std::string target;
        int everyFrameFor;  // aims again on each of these frames; 0 aims once and lets it settle
        // The reference as `get` prints it: the object's path, then ":Transform".
        std::string hit;
    };
    for (const AimCase& c : std::vector<AimCase>{
             {"Level/Crate 4", 0, "Level/Crate 4:Transform"},
             {"Level/Crate 5", 0, "Level/Crate 5:Transform"},
             {"Level/Low wall 1", 0, "Level/Low wall 1:Transform"},
             {"Level/Crate 4", 30, "Level/Crate 4:Transform"},
             {"Soldier 1/Hips/Spine/Chest", 40, "Soldier 1:Transform"},
         }) {
        std::string script = "scene scenes/world1.json\nseconds 1.5\n";
        // One aim feeds the whole turn at once but the rig eases into it, so a second passes
        // before the hit is read.
        if (c.everyFrameFor == 0) script += "aim " + c.target + "\nseconds 1\n";
        // Repeated aims must not add up to an overshoot: each starts from the angles the rig is
        // easing to, not from where the view is now.
        for (int i = 0; i < c.everyFrameFor; ++i) script += "aim " + c.target + "\nframes 1\n";
        script += "get @PlayerBehaviour.FireHitObject\n";
        Outcome r = run(script);
        EXPECT_EQ(r.status, 0) << c.target << ": " << r.err;
        // For the soldier the aim is at its chest bone, while the object hit is reported as the
        // soldier's root.
        EXPECT_EQ(r.out, "@PlayerBehaviour.FireHitObject = " + c.hit + "\n") << c.target << ", " << c.everyFrameFor;
    }
}

TEST(ScriptedInput, AimWantsOneObjectAndTheCameraRig) {
    struct AimCase {
        std::string script, reason;
    };
    // The cases stop at different steps: a member after the selector is refused before any lookup,
    // a missing object while it is resolved, and a missing TPSCamera only once the target has been
    // found.
    for (const AimCase& c : std::vector<AimCase>{
             {"scene scenes/test_range.json\naim Target 1\n", "line 2: no object carries a TPSCamera component"},
             {"scene scenes/world1.json\naim Level/Crate 4.position\n", "line 2: aim takes one object selector"},
             {"scene scenes/world1.json\naim Level/Nothing\n", "line 2: no object at 'Level/Nothing'"},
         }) {
        Outcome r = run(c.script);
        EXPECT_EQ(r.status, 2) << c.script;
        EXPECT_THAT(r.err, ::testing::StartsWith(c.reason)) << c.script;
    }
}

// `walkto` steers the player onto the point and brakes there: it stops within a stride and stays
// stopped, walking or running, straight ahead, to the side or behind.
TEST_F(StoredData, WalktoStopsWithinAStrideOfThePointAndStaysThere) {
    for (const std::string walk : {"walkto 3 6", "walkto -4 -3 run", "walkto 8 0.5", "walkto 0 9 run"}) {
        // The position is read as soon as the walk returns and again a second later, with no input
        // in between.
        std::string script = "scene scenes/world1.json\nseconds 1.5\n" + walk +
                             "\nget @PlayerBehaviour.position\nseconds 1\nget @PlayerBehaviour.position\n";
        Outcome r = run(script);
        // Stops the test here on failure, as the parsing below needs both output lines.
        ASSERT_EQ(r.status, 0) << walk << ": " << r.err;
        std::istringstream lines(r.out);
        std::string arrived, later;
        std::getline(lines, arrived);
        std::getline(lines, later);
        EXPECT_EQ(arrived, later) << walk << ": the player drifted on after the walk";
        float x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(arrived.c_str(), "@PlayerBehaviour.position = (%f, %f, %f)", &x, &y, &z), 3) << arrived;
        // Skips the seven characters of "walkto ", so "walkto -4 -3 run" leaves -4 and -3 to read;
        // a trailing "run" is left unread.
        std::istringstream args(walk.substr(7));
        float wx = 0, wz = 0;
        args >> wx >> wz;
        // The limit equals the distance at which `walkto` counts as arrived, and height is
        // ignored. Ending at x 3.2, z 6.1 for "walkto 3 6" is about 0.22 away and passes.
        EXPECT_LE(std::hypot(x - wx, z - wz), 0.3f) << walk << " ended at " << arrived;
    }
}

// `engage` fires only at a soldier it sees, kills the one by the building's door from the street,
// and reloads an empty gun even with nobody in sight.
TEST_F(StoredData, EngageShootsSoldiersInSightAndReloadsAnEmptyGun) {
    struct EngageCase {
        std::string lines, out;
    };
    const std::string rifle = "scene scenes/world1.json\nseconds 1.5\nkey tap 1\nseconds 2\n";
    // With nobody in sight a full magazine of 30 shows that no shot was fired. The last case
    // engages for only 0.2 seconds, so the reload is still under way when it is read.
    for (const EngageCase& c : std::vector<EngageCase>{
             {"engage 2\nget @PlayerBehaviour.weaponSettings.CurrentWeapon.BulletsInMag\n",
              "@PlayerBehaviour.weaponSettings.CurrentWeapon.BulletsInMag = 30\n"},
             {"walkto 22 26 run\nengage 2\nget Soldier 4:EnemyBehaviour._isalive\n",
              "Soldier 4:EnemyBehaviour._isalive = false\n"},
             {"set @PlayerBehaviour.weaponSettings.CurrentWeapon.BulletsInMag 0\nengage 0.2\nget @PlayerBehaviour.IsReloading\n",
              "@PlayerBehaviour.IsReloading = true\n"},
         }) {
        Outcome r = run(rifle + c.lines);
        EXPECT_EQ(r.status, 0) << c.lines << r.err;
        // Compares the whole output, so the walking, engaging and setting lines must print nothing
        // themselves.
        EXPECT_EQ(r.out, c.out) << c.lines;
    }
}

TEST(ScriptedInput, SteeringCommandsWantTheirArgumentsAndAWayThrough) {
    struct SteerCase {
        std::string line, reason;
    };
    // The argument errors are raised before any steering starts. The last reason is matched only
    // up to "still " because the distance left and the final position follow it.
    for (const SteerCase& c : std::vector<SteerCase>{
             {"walkto 3", "line 2: walkto needs X Z and an optional run"},
             {"walkto 3 4 sprint", "line 2: walkto needs X Z and an optional run"},
             {"walkto 3 north", "line 2: walkto needs two numbers X Z, not '3' 'north'"},
             {"face 3", "line 2: face needs X Z"},
             {"engage", "line 2: engage needs a number of seconds, not ''"},
             {"engage -1", "line 2: engage needs a number of seconds, not '-1'"},
             // Past the north wall: the player walks into it until the walk gives up.
             {"walkto 0 70", "line 2: walkto 0 70: still "},
         }) {
        Outcome r = run("scene scenes/world1.json\n" + c.line + "\n");
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_THAT(r.err, ::testing::StartsWith(c.reason)) << c.line;
    }
}

}  // namespace
