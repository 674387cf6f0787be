// The scenario runner's script language on scenes built in code: selectors, reading, writing and
// calling through them, stepping time, the log, scene loads, and the lines that stop a run.

#include "game/core/events.h"
#include "runtime/data/loader.h"
#include "runtime/data/project_settings.h"
#include "runtime/core/engine.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/time.h"
#include "tools/ardentfall-sim/script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The numbers behind the names are used too: "set @SimProbe.Mode 1" must read back as Run, so Run
// has to stay the second enumerator.
enum class ProbeMode { Idle, Run };

// Element type of a list inside a record, so that one selector can pass through each kind of
// nesting: settings.Points.1.At goes from the component to a record, a list, a record again and
// then a vector.
struct ProbeWaypoint {
    rt::Vector3 At{0.0f};
    float Wait = 0;
};

// Printed as a whole by one of the cases, which expects the untouched default of Count (3) next to
// the Points and Marker that buildLevel fills in.
struct ProbeSettings {
    int Count = 3;
    std::vector<ProbeWaypoint> Points;
    rt::Ref<rt::GameObject> Marker;
};

// The component the scripts work on, with one field for each kind of value they read or write. Its
// defaults are part of the expected results: the cases read Speed 1.5, Label "probe", Offset (1,
// 2, 3) and Ammo [30, 60] although buildLevel does not set them on the first probe. Changing a
// default here breaks those cases.
class SimProbe : public rt::Component {
public:
    int Hits = 0;
    float Speed = 1.5f;
    bool Armed = false;
    std::string Label = "probe";
    rt::Vector3 Offset{1, 2, 3};
    ProbeMode Mode = ProbeMode::Idle;
    std::vector<int> Ammo{30, 60};
    ProbeSettings settings;
    // A reference to the same component type, so a selector can go on through it to the other
    // probe's fields. Only Enemy 1's probe gets one; the null in Enemy 2's probe (#1) serves the
    // cases that stop at a null reference.
    rt::Ref<SimProbe> Partner;
    // Target and Pivot end up on the same object, Spot, but print differently: the object
    // reference as "Level/Spot", the component reference as "Level/Spot:Transform".
    rt::Ref<rt::GameObject> Target;
    rt::Ref<rt::Transform> Pivot;
    // Counts the updates this probe has received. The time tests read it from Player's probe to
    // learn how many frames a script line really ran.
    int Frames = 0;

    void update() override { ++Frames; }

    int Add(int a, int b) { return a + b; }
    // Returns nothing, so a call line for it prints nothing; its effect shows only when Hits, 5 on
    // the first probe, reads back as 0.
    void Reset() { Hits = 0; }
    std::string Greet(std::string who) { return "hello " + who; }
    // Returns an enum so that a call result is seen to print by its registered name, "Idle", and
    // not as a number.
    ProbeMode CurrentMode() { return Mode; }
    void Aim(rt::Vector3 at) { Offset = at; }
    // Changes the global scale and nothing in the probe, which is how a script can alter what its
    // next timescale line prints.
    void SetTimeScale(float s) { rt::Time::setTimeScale(s); }
    // The text goes in as an argument and not as the format itself, so braces in a script's string
    // are logged as they are.
    void Shout(std::string text) { rt::log::warning("{}", text); }
    // The object is not gone at once: in the Exists cases "exists Level/Spot" is still true on the
    // line after this call, and turns false only after "frames 1".
    void DestroyTarget() { rt::destroy(Target.get()); }
};

}  // namespace

// Ties names to values in both directions: values print by these names, set accepts them, and the
// message for a name that does not fit lists them as (Idle|Run).
RT_ENUM(ProbeMode, {"Idle", ProbeMode::Idle}, {"Run", ProbeMode::Run});
// The strings here, not the C++ member names, are what a selector must spell. The expected text
// {At: (1, 2, 3), Wait: 0.5} has the fields in the order they are registered.
RT_RECORD(ProbeWaypoint) { r.field("At", &ProbeWaypoint::At).field("Wait", &ProbeWaypoint::Wait); }
RT_RECORD(ProbeSettings) {
    r.field("Count", &ProbeSettings::Count).field("Points", &ProbeSettings::Points).field("Marker", &ProbeSettings::Marker);
}
// Scripts reach only what is registered here. A new member of SimProbe stays unknown to them, with
// "SimProbe has no field" or "has no method" as the answer, until it gets a line below. Parameter
// types come along with the method pointers: the cases expect them in messages such as
// "SimProbe.Add(int, int)".
RT_COMPONENT(SimProbe) {
    t.field("Hits", &SimProbe::Hits)
        .field("Speed", &SimProbe::Speed)
        .field("Armed", &SimProbe::Armed)
        .field("Label", &SimProbe::Label)
        .field("Offset", &SimProbe::Offset)
        .field("Mode", &SimProbe::Mode)
        .field("Ammo", &SimProbe::Ammo)
        .field("settings", &SimProbe::settings)
        .field("Partner", &SimProbe::Partner)
        .field("Target", &SimProbe::Target)
        .field("Pivot", &SimProbe::Pivot)
        .field("Frames", &SimProbe::Frames)
        .method("Add", &SimProbe::Add)
        .method("Reset", &SimProbe::Reset)
        .method("Greet", &SimProbe::Greet)
        .method("CurrentMode", &SimProbe::CurrentMode)
        .method("Aim", &SimProbe::Aim)
        .method("SetTimeScale", &SimProbe::SetTimeScale)
        .method("Shout", &SimProbe::Shout)
        .method("DestroyTarget", &SimProbe::DestroyTarget);
}

namespace {

// Makes an object below the given parent, which must not be null. The false keeps the local
// position, so a child starts out exactly where its parent is: Spot is never moved, and the cases
// expect it at Level's (10, 0, 0).
rt::GameObject* child(const char* name, rt::GameObject* parent) {
    auto* g = rt::GameObject::create(name);
    g->transform().setParent(&parent->transform(), false);
    return g;
}

// Level (at x 10)           Player           Odd.Name
//   Enemy 1 (SimProbe)        (SimProbe)       Child
//   Enemy 2 (inactive, SimProbe)
//   Spot
void buildLevel() {
    // Level has to be created before Player: @SimProbe#N counts through the hierarchy in order,
    // and the cases rely on #0 being Enemy 1, #1 Enemy 2 and #2 Player.
    auto* level = rt::GameObject::create("Level");
    level->transform().setPosition({10, 0, 0});
    auto* e1 = child("Enemy 1", level);
    // A local position with a parent away from the origin tells world from local coordinates:
    // "position" must read (10 + 1, 0, 0 + 2) = (11, 0, 2).
    e1->transform().setLocalPosition({1, 0, 2});
    auto* e2 = child("Enemy 2", level);
    auto* spot = child("Spot", level);
    auto* player = rt::GameObject::create("Player");
    // The dot in the name is there on purpose. A dot separates members in a selector, so this
    // object can be addressed only with its name in quotes, as in "Odd.Name"/Child.
    child("Child", rt::GameObject::create("Odd.Name"));

    auto* p1 = e1->addComponent<SimProbe>();
    // The first probe has 5 hits and Player's has 9, so a printed number alone tells which of the
    // two a selector reached.
    p1->Hits = 5;
    p1->settings.Points = {{{1, 2, 3}, 0.5f}, {{4, 5, 6}, 0.25f}};
    p1->settings.Marker = spot;
    p1->Target = spot;
    p1->Pivot = &spot->transform();
    // The label marks this probe as the second one, and its object is switched off below, so that
    // the cases can show that inactive objects are still found and still counted.
    e2->addComponent<SimProbe>()->Label = "second";
    e2->setActive(false);
    auto* pp = player->addComponent<SimProbe>();
    pp->Hits = 9;
    // Set last, since the probe it refers to is only added just above.
    p1->Partner = pp;
}

// What one run left behind. Printed results and error messages are kept apart, so a test can check
// that a failing line wrote its message to err and nothing to out.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs a script held in a string and collects everything it gave. The options come in by value:
// filling in prepare below does not change the caller's copy, which some tests use again for a
// second run.
Outcome runScript(const std::string& script, sim::Options options = {}) {
    // Only a missing prepare is filled in. A test that brings its own gets exactly that, and has
    // to build the level and set the build list itself if it needs them.
    if (!options.prepare)
        options.prepare = [] {
            // The build list outlives a run, so one left by a scene test would still be there. The
            // bad-line cases that expect "the build list has 0 scenes" depend on this reset.
            rt::SceneManager::setBuildList({});
            buildLevel();
        };
    std::istringstream in(script);
    std::ostringstream out, err;
    int status = sim::run(in, out, err, options);
    return {status, out.str(), err.str()};
}

// One row of a table test. The script has no final newline, because the tests add it; what
// expected holds depends on the test: the full output, or the error message without its "line N: "
// part.
struct Case {
    std::string script;
    std::string expected;
};

// GoogleTest finds this by argument lookup and uses it to show a failing row by its script instead
// of its raw bytes. For that it must stay in the same namespace as Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.script; }

// ---- selectors and reading ------------------------------------------------------------------

class Reading : public ::testing::TestWithParam<Case> {};

// The whole output is compared, so a row also fails if its line prints anything beyond the one
// expected result.
TEST_P(Reading, PrintsTheSelectorAndItsValue) {
    Outcome r = runScript(GetParam().script + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, sim::kOk);
    EXPECT_EQ(r.out, GetParam().expected + "\n");
}

// Numbers after # start at 0, and a type without one means the first, so @SimProbe and @SimProbe#0
// both give 5. A component of a named object can follow a colon or a dot. Object names may hold
// spaces, as "Enemy 1" does, while spaces around the whole selector are dropped and do not show in
// the output.
INSTANTIATE_TEST_SUITE_P(Selectors, Reading, ::testing::ValuesIn(std::vector<Case>{
    {"get @SimProbe.Hits", "@SimProbe.Hits = 5"},
    {"get @SimProbe#0.Hits", "@SimProbe#0.Hits = 5"},
    // Inactive objects count in hierarchy order: Enemy 2 comes before Player.
    {"get @SimProbe#1.Label", "@SimProbe#1.Label = second"},
    {"get @SimProbe#2.name", "@SimProbe#2.name = Player"},
    {"get Level/Enemy 1:SimProbe.Hits", "Level/Enemy 1:SimProbe.Hits = 5"},
    {"get Level/Enemy 1:SimProbe#0.Hits", "Level/Enemy 1:SimProbe#0.Hits = 5"},
    {"get Player.SimProbe.Hits", "Player.SimProbe.Hits = 9"},
    {"get Level/Enemy 2.active", "Level/Enemy 2.active = false"},
    {"get Level.active", "Level.active = true"},
    {"get \"Odd.Name\"/Child.name", "\"Odd.Name\"/Child.name = Child"},
    {"  get   @SimProbe.Hits  ", "@SimProbe.Hits = 5"},
}));

// Lists print in brackets, records in braces with their field names, and references as the path of
// what they point to, with ":Type" added for a component. A number after a list selects an element
// from 0 on, so Ammo.1 of [30, 60] is 60.
INSTANTIATE_TEST_SUITE_P(Values, Reading, ::testing::ValuesIn(std::vector<Case>{
    {"get Level/Enemy 1.position", "Level/Enemy 1.position = (11, 0, 2)"},
    {"get @SimProbe.position", "@SimProbe.position = (11, 0, 2)"},
    {"get Level.eulerAngles", "Level.eulerAngles = (0, 0, 0)"},
    {"get @SimProbe.Speed", "@SimProbe.Speed = 1.5"},
    {"get @SimProbe.Armed", "@SimProbe.Armed = false"},
    {"get @SimProbe.Label", "@SimProbe.Label = probe"},
    {"get @SimProbe.Offset", "@SimProbe.Offset = (1, 2, 3)"},
    {"get @SimProbe.Mode", "@SimProbe.Mode = Idle"},
    {"get @SimProbe.Ammo", "@SimProbe.Ammo = [30, 60]"},
    {"get @SimProbe.Ammo.1", "@SimProbe.Ammo.1 = 60"},
    {"get @SimProbe.settings.Points.1.At", "@SimProbe.settings.Points.1.At = (4, 5, 6)"},
    {"get @SimProbe.settings",
     "@SimProbe.settings = {Count: 3, Points: [{At: (1, 2, 3), Wait: 0.5}, {At: (4, 5, 6), Wait: 0.25}], Marker: Level/Spot}"},
    {"get @SimProbe.Target", "@SimProbe.Target = Level/Spot"},
    {"get @SimProbe.Partner", "@SimProbe.Partner = Player:SimProbe"},
    {"get @SimProbe#1.Partner", "@SimProbe#1.Partner = null"},
    // Through references.
    {"get @SimProbe.Partner.Hits", "@SimProbe.Partner.Hits = 9"},
    {"get @SimProbe.Partner.name", "@SimProbe.Partner.name = Player"},
    {"get @SimProbe.settings.Marker.position", "@SimProbe.settings.Marker.position = (10, 0, 0)"},
    // A reference to a Transform prints and reads as its object's.
    {"get @SimProbe.Pivot", "@SimProbe.Pivot = Level/Spot:Transform"},
    {"get @SimProbe.Pivot.position", "@SimProbe.Pivot.position = (10, 0, 0)"},
    {"get @SimProbe.Partner.Pivot", "@SimProbe.Partner.Pivot = null"},
    {"get Level/Spot:Transform.name", "Level/Spot:Transform.name = Spot"},
    {"get Player.Transform.SimProbe.Hits", "Player.Transform.SimProbe.Hits = 9"},
    {"get Level/Enemy 1:SimProbe.Pivot.Transform.name", "Level/Enemy 1:SimProbe.Pivot.Transform.name = Spot"},
}));

// ---- whether something exists ---------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Exists, Reading, ::testing::ValuesIn(std::vector<Case>{
    {"exists @SimProbe", "exists @SimProbe = true"},
    {"exists @SimProbe#3", "exists @SimProbe#3 = false"},
    {"exists Level/Enemy 2", "exists Level/Enemy 2 = true"},  // inactive objects count
    {"exists Level/Nobody", "exists Level/Nobody = false"},
    {"exists Nobody/Enemy 1", "exists Nobody/Enemy 1 = false"},
    {"exists Level/Spot:SimProbe", "exists Level/Spot:SimProbe = false"},
    {"exists Level/Spot.SimProbe", "exists Level/Spot.SimProbe = false"},
    {"exists Level/Spot:Transform", "exists Level/Spot:Transform = true"},
    {"exists @SimProbe.Partner", "exists @SimProbe.Partner = true"},
    {"exists @SimProbe#1.Partner", "exists @SimProbe#1.Partner = false"},
    {"exists @SimProbe#1.Partner.Hits", "exists @SimProbe#1.Partner.Hits = false"},
    {"exists @SimProbe.Pivot", "exists @SimProbe.Pivot = true"},
    {"exists @SimProbe.Ammo.1", "exists @SimProbe.Ammo.1 = true"},
    {"exists @SimProbe.Ammo.2", "exists @SimProbe.Ammo.2 = false"},
    // The object goes at the end of the frame, and every reference to it reads null.
    {"call @SimProbe.DestroyTarget\nexists Level/Spot\nframes 1\nexists Level/Spot\nget @SimProbe.Target\nexists "
     "@SimProbe.Target",
     "exists Level/Spot = true\nexists Level/Spot = false\n@SimProbe.Target = null\nexists @SimProbe.Target = false"},
}));

// ---- writing --------------------------------------------------------------------------------

class Writing : public ::testing::TestWithParam<Case> {};

// A set line prints nothing when it succeeds, so the expected output is the line of the get that
// follows. The same test serves the call cases, where the call itself prints its result after an
// arrow.
TEST_P(Writing, TheValueReadsBack) {
    Outcome r = runScript(GetParam().script + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, GetParam().expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(Set, Writing, ::testing::ValuesIn(std::vector<Case>{
    {"set @SimProbe.Hits 7\nget @SimProbe.Hits", "@SimProbe.Hits = 7"},
    {"set @SimProbe.Hits -3\nget @SimProbe.Hits", "@SimProbe.Hits = -3"},
    {"set @SimProbe.Speed 0.1\nget @SimProbe.Speed", "@SimProbe.Speed = 0.1"},
    {"set @SimProbe.Speed 2\nget @SimProbe.Speed", "@SimProbe.Speed = 2"},
    {"set @SimProbe.Armed true\nget @SimProbe.Armed", "@SimProbe.Armed = true"},
    {"set @SimProbe.Offset (4, 5.5, -6)\nget @SimProbe.Offset", "@SimProbe.Offset = (4, 5.5, -6)"},
    {"set @SimProbe.Offset 4,5,6\nget @SimProbe.Offset", "@SimProbe.Offset = (4, 5, 6)"},
    {"set @SimProbe.Label \"two \\\"quoted\\\" words\"\nget @SimProbe.Label", "@SimProbe.Label = two \"quoted\" words"},
    {"set @SimProbe.Label 12\nget @SimProbe.Label", "@SimProbe.Label = 12"},
    {"set @SimProbe.Mode Run\nget @SimProbe.Mode", "@SimProbe.Mode = Run"},
    {"set @SimProbe.Mode 1\nget @SimProbe.Mode", "@SimProbe.Mode = Run"},
    {"set @SimProbe.Ammo.0 5\nget @SimProbe.Ammo", "@SimProbe.Ammo = [5, 60]"},
    {"set @SimProbe.Ammo (1, 2, 3)\nget @SimProbe.Ammo", "@SimProbe.Ammo = [1, 2, 3]"},
    {"set @SimProbe.settings.Points.0.Wait 2\nget @SimProbe.settings.Points.0.Wait", "@SimProbe.settings.Points.0.Wait = 2"},
    {"set @SimProbe.Partner null\nget @SimProbe.Partner", "@SimProbe.Partner = null"},
    {"set @SimProbe.Target Player\nget @SimProbe.Target", "@SimProbe.Target = Player"},
    {"set @SimProbe.Target \"Odd.Name\"/Child\nget @SimProbe.Target", "@SimProbe.Target = Odd.Name/Child"},
    // An object given for a component reference stands for its Transform or its fitting component.
    {"set @SimProbe.Pivot Player\nget @SimProbe.Pivot", "@SimProbe.Pivot = Player:Transform"},
    {"set @SimProbe.Pivot \"Level/Enemy 1:Transform\"\nget @SimProbe.Pivot", "@SimProbe.Pivot = Level/Enemy 1:Transform"},
    {"set @SimProbe.Pivot @SimProbe.Target\nget @SimProbe.Pivot", "@SimProbe.Pivot = Level/Spot:Transform"},
    {"set @SimProbe#1.Partner Player\nget @SimProbe#1.Partner", "@SimProbe#1.Partner = Player:SimProbe"},
    {"set @SimProbe.Pivot.position (0, 4, 0)\nget Level/Spot.position", "Level/Spot.position = (0, 4, 0)"},
    {"set @SimProbe.Speed 3.4e38\nget @SimProbe.Speed", "@SimProbe.Speed = 3.4e+38"},
    {"set @SimProbe#1.Partner @SimProbe#2\nget @SimProbe#1.Partner.Hits", "@SimProbe#1.Partner.Hits = 9"},
    {"set @SimProbe.Partner.Hits 4\nget Player:SimProbe.Hits", "Player:SimProbe.Hits = 4"},
    {"set Level/Enemy 2.active true\nget @SimProbe#1.active", "@SimProbe#1.active = true"},
    {"set Level.position (0, 1, 0)\nget Level/Enemy 1.position", "Level/Enemy 1.position = (1, 1, 2)"},
    {"set Player.eulerAngles (0, 90, 0)\nget Player.eulerAngles", "Player.eulerAngles = (0, 90, 0)"},
    {"set Player.name Hero\nget Hero.name", "Hero.name = Hero"},
}));

// ---- calling --------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Call, Writing, ::testing::ValuesIn(std::vector<Case>{
    {"call @SimProbe.Add 2 3", "@SimProbe.Add -> 5"},
    {"call Level/Enemy 1:SimProbe.Add -1 1", "Level/Enemy 1:SimProbe.Add -> 0"},
    {"call @SimProbe.Greet \"you there\"", "@SimProbe.Greet -> hello you there"},
    {"call @SimProbe.CurrentMode", "@SimProbe.CurrentMode -> Idle"},
    {"call @SimProbe.Partner.Add 1 1", "@SimProbe.Partner.Add -> 2"},
    // Methods that return nothing print nothing.
    {"call @SimProbe.Reset\nget @SimProbe.Hits", "@SimProbe.Hits = 0"},
    {"call @SimProbe.Aim (7, 8, 9)\nget @SimProbe.Offset", "@SimProbe.Offset = (7, 8, 9)"},
}));

// ---- bad lines ------------------------------------------------------------------------------

class BadLines : public ::testing::TestWithParam<Case> {};

// The line before the bad one runs and prints, the one after it does not.
TEST_P(BadLines, StopTheRunWithStatusTwoAndTheLineNumber) {
    Outcome r = runScript("get @SimProbe.Hits\n" + GetParam().script + "\ncall @SimProbe.Add 1 1\n");
    EXPECT_EQ(r.status, sim::kBadLine);
    EXPECT_EQ(r.err, "line 2: " + GetParam().expected + "\n");
    EXPECT_EQ(r.out, "@SimProbe.Hits = 5\n");
}

// The time limits are on the number of frames. 2147483648 is one more than the largest int.
// "seconds 1e9" is refused for the frames it comes to: 1e9 divided by the frame time passes
// 2147483647 for any frame time below about 0.46 seconds. The scene rows need the empty build list
// that runScript sets up, and the screenshot row with a path needs a folder that does not exist
// below the working directory.
INSTANTIATE_TEST_SUITE_P(Commands, BadLines, ::testing::ValuesIn(std::vector<Case>{
    {"jump", "unknown command 'jump'"},
    {"pref get bool KEY", "'bool' is not int, float or string"},
    {"pref put int KEY 1", "pref needs get int|float|string KEY, or set int|float|string KEY VALUE"},
    {"pref set int KEY 1.5", "'1.5' is not an int"},
    {"pref set float KEY much", "'much' is not a number"},
    {"pref get int KEY extra", "pref get takes a type and a key"},
    {"prefsfile print", "prefsfile needs load, save or show"},
    {"key press Space", "key needs down, up or tap, not 'press'"},
    {"key down Spacebar",
     "'Spacebar' is not a key name: the names are A-Z, 0-9, Space, LeftShift, RightShift, LeftControl, RightControl, "
     "LeftAlt, Escape, Return, Tab, Backspace, Up, Down, Left, Right, F1, F2, F3, F4 (in any case)"},
    {"mouse down 3", "'3' is not a mouse button (0 left, 1 right, 2 middle)"},
    {"mouse move 1", "mouse move needs DX and DY"},
    {"axis Vertical up", "'up' is not a number"},
    {"touch press 0 10 10", "touch needs down, move or up, not 'press'"},
    {"screenshot", "screenshot needs one file name"},
    {"screenshot a.png b.png", "screenshot needs one file name"},
    // The reason comes from the log, since the run stops before a `log` line could print it.
    {"screenshot no/such/folder/a.png",
     "screenshot no/such/folder/a.png could not be taken or written: Screenshot not written to no/such/folder/a.png: "
     "No such file or directory"},
    {"screenshot shot.jpg", "screenshot shot.jpg: pictures are written as PNG only, so the file name must end in .png"},
    {"screenshot shot", "screenshot shot: pictures are written as PNG only, so the file name must end in .png"},
    {"exists", "a selector is missing"},
    {"exists @Nope", "unknown component type 'Nope'"},
    {"exists @SimProbe.Missing", "SimProbe has no field 'Missing'"},
    {"exists Level.Missing", "'Level' has no property or component 'Missing'"},
    {"exists @SimProbe.Hits extra", "exists takes one selector, then nothing: 'extra'"},
    {"frames", "frames needs a whole number of frames, not ''"},
    {"frames -1", "frames needs a whole number of frames, not '-1'"},
    {"frames 2.5", "frames needs a whole number of frames, not '2.5'"},
    {"seconds soon", "seconds needs a number of seconds, not 'soon'"},
    {"seconds -1", "seconds needs a number of seconds, not '-1'"},
    {"frames 2147483648", "frames 2147483648 is more than 2147483647 frames"},
    {"seconds 1e9", "seconds 1e9 is more than 2147483647 frames"},
    {"trace maybe", "trace takes on or off, not 'maybe'"},
    {"timescale 1", "timescale takes no arguments"},
    {"log all", "log takes no arguments"},
    {"raise", "raise takes an event name and an optional int"},
    {"raise GamePaused x", "'x' is not an int"},
    {"slot", "slot needs a slot name"},
    {"scene", "scene needs a build index, a scene name or a .json file"},
    {"scene 4", "no scene with build index 4: the build list has 0 scenes"},
    {"scene Nowhere", "no scene named 'Nowhere' in the build list"},
}));

// The message names the step at which the search failed. With three probes the valid numbers are 0
// to 2, so #3 is the first one too many. "Enemy 1" alone is not found because a path starts at a
// root object, and Enemy 1 is below Level.
INSTANTIATE_TEST_SUITE_P(Selectors, BadLines, ::testing::ValuesIn(std::vector<Case>{
    {"get @Nope.Hits", "unknown component type 'Nope'"},
    {"get @.Hits", "'@' must be followed by a component type"},
    {"get @SimProbe#.Hits", "'#' must be followed by a number"},
    {"get @SimProbe#3.Hits", "@SimProbe#3 does not exist: there are 3 SimProbe components in the hierarchy"},
    {"get Level/Nobody.name", "no object at 'Level/Nobody'"},
    {"get Enemy 1.name", "no object at 'Enemy 1'"},
    {"get Level//Spot.name", "an object path has an empty name: 'Level//Spot.name'"},
    {"get Level/Spot:SimProbe.Hits", "'Level/Spot' has no SimProbe component"},
    {"get Level/Enemy 1:SimProbe#1.Hits", "'Level/Enemy 1' has no SimProbe component #1"},
    {"get Level/Spot:Nope.Hits", "unknown component type 'Nope'"},
    {"get \"Odd.Name/Child.name", "a quoted name is not closed"},
}));

INSTANTIATE_TEST_SUITE_P(Fields, BadLines, ::testing::ValuesIn(std::vector<Case>{
    {"get @SimProbe", "get needs a field after the selector: @SimProbe.field"},
    {"get @SimProbe.Hits extra", "get takes one selector with a field, then nothing: 'extra'"},
    {"get @SimProbe.Missing", "SimProbe has no field 'Missing'"},
    {"get @SimProbe..Hits", "an empty member name in '@SimProbe.'"},
    {"get Level.Missing", "'Level' has no property or component 'Missing'"},
    {"get @SimProbe.Hits.x", "@SimProbe.Hits is an int and has no field 'x'"},
    {"get @SimProbe.settings.Nope", "ProbeSettings has no field 'Nope'"},
    {"get @SimProbe.Ammo.2", "@SimProbe.Ammo has 2 elements: index 2 is out of range"},
    {"get @SimProbe.Ammo.first", "@SimProbe.Ammo is a list: 'first' is not an index"},
    {"get @SimProbe#1.Partner.Hits", "@SimProbe#1.Partner is null"},
    {"get @SimProbe.position.x", "@SimProbe.position has no field 'x'"},
}));

// Two kinds of refusal are kept apart. A value of the wrong kind "does not fit": 1.5 is not cut
// down to an int, and 1 is not taken as a bool. A number of the right kind but too large is "out
// of range", such as 3000000000 for an int, whose largest value is 2147483647. References must
// point to an object or component that suits the field, so Level/Spot, which has no SimProbe,
// cannot be a Partner.
INSTANTIATE_TEST_SUITE_P(Set, BadLines, ::testing::ValuesIn(std::vector<Case>{
    {"set @SimProbe.Hits", "set takes one value, 0 given"},
    {"set @SimProbe.Hits 1 2", "set takes one value, 2 given"},
    {"set @SimProbe.Hits abc", "@SimProbe.Hits is an int: 'abc' does not fit"},
    {"set @SimProbe.Hits 1.5", "@SimProbe.Hits is an int: '1.5' does not fit"},
    {"set @SimProbe.Armed 1", "@SimProbe.Armed is a bool: '1' does not fit"},
    {"set @SimProbe.Speed (1, 2)", "@SimProbe.Speed is a float: '(1, 2)' does not fit"},
    {"set @SimProbe.Offset (1, 2)", "@SimProbe.Offset is a Vector3: '(1, 2)' does not fit"},
    {"set @SimProbe.Offset (1, x, 2)", "'(1, x, 2)' is not a vector of numbers"},
    {"set @SimProbe.Offset (1, 2", "a vector is not closed: '(1, 2'"},
    {"set @SimProbe.Mode Fly", "@SimProbe.Mode is a ProbeMode (Idle|Run): 'Fly' does not fit"},
    {"set @SimProbe.Label \"open", "a quoted string is not closed"},
    {"set @SimProbe.settings 1", "@SimProbe.settings is a record: set its fields one by one"},
    {"set @SimProbe.Partner Level/Spot", "@SimProbe.Partner is a reference to SimProbe: 'Level/Spot' does not fit"},
    {"set @SimProbe.Target Nobody", "no object at 'Nobody'"},
    {"set @SimProbe.Target @SimProbe.Hits", "'@SimProbe.Hits' names an int, not an object or component"},
    {"set Player.position up", "Player.position is a Vector3: 'up' does not fit"},
    {"set Player.active yes", "Player.active is a bool: 'yes' does not fit"},
    {"set @SimProbe.Pivot @SimProbe", "@SimProbe.Pivot is a reference to Transform: '@SimProbe' does not fit"},
    // Beyond the float range, as authored scenes refuse it, instead of infinity.
    {"set @SimProbe.Speed 1e39", "'1e39' is out of range for a float"},
    {"set @SimProbe.Speed -1e39", "'-1e39' is out of range for a float"},
    {"set @SimProbe.Offset (1, 1e39, 0)", "'(1, 1e39, 0)' is out of range for a float"},
    {"set @SimProbe.settings.Points.0.At 1e39,0,0", "'1e39,0,0' is out of range for a float"},
    {"set Player.position (0, 0, 1e39)", "'(0, 0, 1e39)' is out of range for a float"},
    {"set @SimProbe.Hits 3000000000", "'3000000000' is out of range for @SimProbe.Hits"},
    {"set @SimProbe 1", "set needs a field after the selector: @SimProbe.field VALUE"},
    {"set Player.SimProbe 1", "Player.SimProbe is a component, not a field"},
}));

// A wrong number of arguments gets a message with both counts, while the right number with an
// unsuitable value gets one with the parameter types. Floats in arguments have the same range
// limit as in set, also inside a vector.
INSTANTIATE_TEST_SUITE_P(Call, BadLines, ::testing::ValuesIn(std::vector<Case>{
    {"call @SimProbe", "call needs a method after the selector: @SimProbe.Method"},
    {"call @SimProbe.Fly", "SimProbe has no method 'Fly'"},
    {"call @SimProbe.Add 1", "SimProbe.Add takes 2 arguments, 1 given"},
    {"call @SimProbe.Reset now", "SimProbe.Reset takes 0 arguments, 1 given"},
    {"call @SimProbe.Add 1 x", "the arguments do not fit SimProbe.Add(int, int)"},
    {"call @SimProbe.Aim 3", "the arguments do not fit SimProbe.Aim(Vector3)"},
    {"call Level/Spot.Reset", "Level/Spot is a scene object: name a component with PATH:Component.Reset"},
    {"call @SimProbe.Hits.Reset", "@SimProbe.Hits is not a component"},
    {"call @SimProbe#1.Partner.Reset", "@SimProbe#1.Partner is null"},
    {"call @SimProbe.SetTimeScale 1e39", "'1e39' is out of range for a float"},
    {"call @SimProbe.Aim (1e39, 0, 0)", "'(1e39, 0, 0)' is out of range for a float"},
}));

// Numbers for simulated input and for stored preferences are held to the float range as well: 1e39
// is refused with the same words as in a set line instead of turning into infinity.
INSTANTIATE_TEST_SUITE_P(Input, BadLines, ::testing::ValuesIn(std::vector<Case>{
    {"axis Vertical 1e39", "'1e39' is out of range for a float"},
    {"mouse move 0 1e39", "'1e39' is out of range for a float"},
    {"touch down 0 1e39 0", "'1e39' is out of range for a float"},
    {"pref set float volume 1e39", "'1e39' is out of range for a float"},
}));

// The lines count as follows: comment, blank, indented comment, get, blank, bogus, which makes 6.
// Two of them end in \r\n, so this also shows that a carriage return does not become part of the
// selector or its value.
TEST(Script, CommentsAndBlankLinesAreSkippedButCounted) {
    Outcome r = runScript("# a comment\n\n   # indented\r\nget @SimProbe.Hits\r\n\nbogus\n");
    EXPECT_EQ(r.out, "@SimProbe.Hits = 5\n");
    EXPECT_EQ(r.err, "line 6: unknown command 'bogus'\n");
}

// The status is checked as well, since an empty output alone would also fit a run that stopped
// with an error.
TEST(Script, AnEmptyScriptSucceeds) {
    Outcome r = runScript("");
    EXPECT_EQ(r.status, sim::kOk);
    EXPECT_EQ(r.out, "");
}

// ---- time -----------------------------------------------------------------------------------

TEST(Time, FramesAndSecondsAdvanceWholeFramesAtTheFrameTime) {
    // One row: the length of a frame in seconds, the lines to run, and the number of updates
    // Player's probe must have seen afterwards.
    struct TimeCase {
        float frameTime;
        std::string script;
        int frames;
    };
    // Seconds are turned into frames by dividing by the frame time: 0.25 / 0.1 = 2.5 gives 3
    // frames. Neither 1/60 nor 0.1 is exact as a float, yet 0.5 seconds must give 30 frames and
    // not 31, so the rounding up must not add a frame for a tiny error. The last row adds up over
    // two lines, 2 + 2 = 4, and "frames 0" shows that no frame runs before the first line.
    for (const TimeCase& c : std::vector<TimeCase>{
             {1.0f / 60.0f, "frames 3", 3},
             {1.0f / 60.0f, "frames 0", 0},
             {1.0f / 60.0f, "seconds 0.5", 30},
             {0.1f, "seconds 1", 10},
             {0.1f, "seconds 0.25", 3},  // a part frame rounds up
             {0.1f, "frames 2\nseconds 0.2", 4},
         }) {
        // Made anew for each row and without a prepare, so every run starts on a fresh level with
        // Frames at 0.
        sim::Options o;
        o.frameTime = c.frameTime;
        Outcome r = runScript(c.script + "\nget Player:SimProbe.Frames\n", o);
        EXPECT_EQ(r.out, "Player:SimProbe.Frames = " + std::to_string(c.frames) + "\n") << c.script;
    }
}

TEST(Time, TimescalePrintsTheGlobalScale) {
    // SetTimeScale returns nothing and its call lines print nothing, so the output has one line
    // for each timescale and one for the final get.
    Outcome r = runScript("timescale\ncall @SimProbe.SetTimeScale 0\ntimescale\ncall @SimProbe.SetTimeScale 0.25\n"
                      "timescale\nframes 2\nget Player:SimProbe.Frames\n");
    // Frames go on while time stands still or crawls.
    EXPECT_EQ(r.out, "timescale = 1\ntimescale = 0\ntimescale = 0.25\nPlayer:SimProbe.Frames = 2\n");
}

// ---- the log --------------------------------------------------------------------------------

TEST(Log, PrintsOnlyTheRecordsWrittenSinceTheLastLogLine) {
    sim::Options o;
    // Writes a record while the scene is being set up, before any script line runs. The first log
    // line must print it too.
    o.prepare = [] {
        buildLevel();
        rt::log::info("built");
    };
    // The first log prints "built", the second the two warnings in the order they were written,
    // and the third nothing, because no record has come since.
    Outcome r = runScript("log\ncall @SimProbe.Shout \"too loud\"\ncall @SimProbe.Shout again\nlog\nlog\n", o);
    EXPECT_EQ(r.out, "log info: built\nlog warning: too loud\nlog warning: again\n");
}

// ---- scenes ---------------------------------------------------------------------------------

class Scenes : public ::testing::Test {
protected:
    // Options for a build list of two scenes made in code: index 0 is Menu, with a single object,
    // and index 1 is World, the usual level. The setup sits in prepare, so each run puts the list
    // back to these two, even after a run that added a scene file to it.
    static sim::Options withScenes() {
        sim::Options o;
        o.prepare = [] {
            rt::SceneManager::setBuildList({
                {"Menu", "", [] { rt::GameObject::create("MenuThing"); }},
                {"World", "", buildLevel},
            });
            // Reads nothing: a scene file becomes one object named after it, or fails on request.
            rt::SceneManager::setSceneSource([](const std::string& path, std::string& error) {
                std::string stem = std::filesystem::path(path).stem().string();
                // The comma sets the error text first and then returns false, which reports the
                // failure; the text must come out at the end of the runner's message.
                if (stem == "broken") return error = "it is broken", false;
                rt::GameObject::create("From " + stem);
                return true;
            });
        };
        return o;
    }
    // The scene source is shared by the whole process and would stay in place for the tests that
    // come after, so it is taken out again here.
    void TearDown() override { rt::SceneManager::setSceneSource(nullptr); }
};

TEST_F(Scenes, LoadByIndexNameOrFileIsCarriedOutBeforeTheNextLine) {
    // The process id keeps test programs that run at the same time out of each other's folders.
    std::string dir = std::filesystem::temp_directory_path() / ("sim-scenes-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The source installed by withScenes does not read the file, but it has to exist: a path to a
    // missing file is refused by the runner with a message of its own.
    std::ofstream(dir + "/arena.json") << "{}";
    // The last line names the same file in a roundabout way, as dir/../name/arena.json. It must be
    // recognised as the scene already in the list and not added as a fourth entry.
    Outcome r = runScript("scene 1\nget @SimProbe.Hits\nscene Menu\nget MenuThing.name\nscene " + dir +
                              "/arena.json\nget From arena.active\nscene " + dir + "/../" +
                              std::filesystem::path(dir).filename().string() + "/arena.json\n",
                          withScenes());
    // Removed before the checks, so that a failing assertion, which leaves the test at once, does
    // not leave the folder behind.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "@SimProbe.Hits = 5\nMenuThing.name = MenuThing\nFrom arena.active = true\n");
    // The file joined the build list once, under its own name, so that it can be loaded again.
    const auto& list = rt::SceneManager::buildList();
    // An assertion and not an expectation, because the next lines read list[2], which must not
    // happen on a shorter list.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].name, "arena");
    EXPECT_EQ(list[2].path, dir + "/arena.json");
}

TEST_F(Scenes, TheOldSceneIsGoneAfterALoad) {
    // World brings three probes and Menu none. A type with no component left at all gets its own
    // message here, unlike a number that is too high, which is answered with how many there are.
    Outcome r = runScript("scene World\nscene Menu\nget @SimProbe.Hits\n", withScenes());
    EXPECT_EQ(r.err, "line 3: no object carries a SimProbe component\n");
}

TEST_F(Scenes, AFileThatCannotBeReadIsABadLine) {
    std::string dir = std::filesystem::temp_directory_path() / ("sim-broken-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string file = dir + "/broken.json";
    std::ofstream(file) << "{";
    // Two different failures. The absent file is refused because it is not there: the test's scene
    // source would have accepted its name. The broken file exists and gets as far as the source,
    // which then refuses it by name.
    Outcome missing = runScript("scene " + dir + "/absent.json\n", withScenes());
    Outcome broken = runScript("scene " + file + "\n", withScenes());
    std::filesystem::remove_all(dir);
    // Only the start of the message is compared, so it may say more after the path.
    EXPECT_THAT(missing.err, ::testing::StartsWith("line 1: no scene file '" + dir + "/absent.json'"));
    EXPECT_EQ(broken.status, sim::kBadLine);
    EXPECT_EQ(broken.err, "line 1: Scene 'broken' (" + file + ") could not be loaded: it is broken\n");
}

TEST_F(Scenes, TheOptionsSceneIsLoadedBeforeTheFirstLine) {
    sim::Options o = withScenes();
    // The option takes a name or a build index, as the scene line does; "7" further down is read
    // as an index.
    o.scene = "World";
    Outcome ok = runScript("get @SimProbe.Hits\n", o);
    EXPECT_EQ(ok.out, "@SimProbe.Hits = 5\n");
    o.scene = "7";
    Outcome bad = runScript("get @SimProbe.Hits\n", o);
    EXPECT_EQ(bad.status, sim::kBadLine);
    // No script line has run yet, so the message starts with "scene: " where others have a line
    // number. The list is back to 2 scenes because prepare runs again for the second run.
    EXPECT_EQ(bad.err, "scene: no scene with build index 7: the build list has 2 scenes\n");
    EXPECT_EQ(bad.out, "");
}

// The project's build list refused at the start leaves it empty; asking for a scene by index or
// name then says why.
TEST(BuildList, ARefusedListGivesItsCauseWhenASceneIsAskedFor) {
    std::string dir = std::filesystem::temp_directory_path() / ("sim-list-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Valid JSON with the wrong type: a number where a list of scenes is expected, so the refusal
    // is about the content and not about the syntax.
    std::ofstream(dir + "/scenes.json") << R"({"scenes": 3})";
    sim::Options o;
    // Holds dir by reference, which works because both runs below end before dir goes out of
    // scope. The content root has to be set before the settings are applied, since scenes.json is
    // looked for below it.
    o.prepare = [&] {
        rt::data::setContentRoot(dir);
        rt::data::applyProjectSettings();
    };
    // The part that both messages end with. The usual "no scene" text stays in front, and the
    // reason for the empty list is added after it.
    std::string cause = "; the project's build list was refused: " + dir + "/scenes.json: /scenes: expected an array of scenes";
    for (const Case& c : std::vector<Case>{
             {"scene 1", "line 1: no scene with build index 1: the build list has 0 scenes" + cause},
             {"scene World1", "line 1: no scene named 'World1' in the build list" + cause},
         }) {
        Outcome r = runScript(c.script + "\n", o);
        EXPECT_EQ(r.status, sim::kBadLine);
        EXPECT_EQ(r.err, c.expected + "\n");
    }
    std::filesystem::remove_all(dir);
}

// ---- script files ---------------------------------------------------------------------------

TEST(ScriptFile, AFolderOrAMissingFileIsRefusedAndAFileRuns) {
    std::string dir = std::filesystem::temp_directory_path() / ("sim-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/ok.sim") << "get @SimProbe.Hits\n";
    sim::Options o;
    // These runs call sim::runFile directly and so miss the default that runScript fills in;
    // without this line the script that does run would find no probe.
    o.prepare = [] { buildLevel(); };
    // An empty expected text stands for success. The checks in the loop derive the status and the
    // output from it: kOk with the line of the get, or kBadLine with no output at all.
    for (const Case& c : std::vector<Case>{
             {dir, "ardentfall-sim: cannot read the script '" + dir + "': it is a folder\n"},
             {dir + "/absent.sim", "ardentfall-sim: cannot read the script '" + dir + "/absent.sim': No such file or directory\n"},
             {dir + "/ok.sim", ""},
         }) {
        // Fresh streams for each file, or the message of one case would show up in the next.
        std::ostringstream out, err;
        int status = sim::runFile(c.script, out, err, o);
        EXPECT_EQ(err.str(), c.expected) << c.script;
        EXPECT_EQ(status, c.expected.empty() ? sim::kOk : sim::kBadLine) << c.script;
        EXPECT_EQ(out.str(), c.expected.empty() ? "@SimProbe.Hits = 5\n" : "") << c.script;
    }
    std::filesystem::remove_all(dir);
}

// ---- events ---------------------------------------------------------------------------------

// Subscribes a logging callback for one test; the registries outlive every runtime.
class Events : public ::testing::Test {
protected:
    void SetUp() override {
        Kestrune::Events::SwapWeaponRequested += swap_;
        Shooter::Events::OnLevelSelected += selected_;
    }
    // Each test has its own fixture object, but the events live on. A handler left subscribed
    // would go on logging in later tests, under the key of an object that no longer exists.
    void TearDown() override {
        Kestrune::Events::SwapWeaponRequested -= swap_;
        Shooter::Events::OnLevelSelected -= selected_;
    }
    // Kept as members so that TearDown removes the very handlers that SetUp added. They only write
    // to the log, which the script then prints with its log line; that is how the test sees which
    // arguments arrived.
    Kestrune::Handler<int> swap_ = Kestrune::Callback::keyed<int>(this, [](int slot) { rt::log::info("swap to {}", slot); });
    Kestrune::Handler<int, int, bool> selected_ = Kestrune::Callback::keyed<int, int, bool>(
        this, [](int level, int world, bool locked) { rt::log::info("level {} of world {} locked {}", level, world, locked); });
};

TEST_F(Events, RaiseAndSlotReachTheSubscribersAndTracePrintsEachRaise) {
    // GamePaused is raised once before tracing starts and GameResumed after it stops, so neither
    // of those two may print. The slot call is not traced although tracing is on: only its
    // subscriber's log record shows it. The event lines come first in the output because log
    // records wait for the log line at the end.
    Outcome r = runScript(
        "raise GamePaused\ntrace on\nraise GamePaused\nraise SwapWeaponRequested 2\nslot OnLevelSelected 3 1 false\n"
        "trace off\nraise GameResumed\nlog\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "event GamePaused\nevent SwapWeaponRequested\n"
              "log info: swap to 2\nlog info: level 3 of world 1 locked false\n");
}

TEST_F(Events, TraceStopsWithTheRun) {
    // The script turns tracing on and never off, so ending it is up to the run. The stream that
    // run printed to is a local of runScript and is gone when the event is raised below.
    runScript("trace on\n");
    testing::internal::CaptureStdout();
    Kestrune::Events::GamePaused.Call();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// These rows run on the BadLines fixture, which subscribes nothing: an unknown name or unsuitable
// arguments are refused whether or not anyone listens. OnLevelSelected takes (int, int, bool), so
// two values are too few, and "maybe" fails as the third.
INSTANTIATE_TEST_SUITE_P(Events, BadLines, ::testing::ValuesIn(std::vector<Case>{
    {"raise NoSuchEvent", "no event named NoSuchEvent"},
    {"raise SwapWeaponRequested", "event SwapWeaponRequested needs an int argument"},
    {"raise GamePaused 1", "event GamePaused takes no argument"},
    {"raise SwapWeaponRequested 1 2", "raise takes an event name and an optional int"},
    {"slot NoSuchSlot", "no slot named NoSuchSlot"},
    {"slot OnLevelSelected 1 2", "slot OnLevelSelected takes 3 arguments, not 2"},
    {"slot OnLevelSelected 1 2 maybe", "'maybe' is not true or false"},
}));

}  // namespace
