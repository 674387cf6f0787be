// Project settings: the layer names and the build list of the game's content, and settings files
// that do not fit.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/layers.h"
#include "runtime/core/scene_manager.h"
#include "runtime/data/loader.h"
#include "runtime/data/project_settings.h"
#include "runtime/physics/components.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Checks how layer names, layer collision pairs and the scene build list get from settings files
// into the engine's shared tables. The first fixture starts a headless host and expects the game's
// own layers and scenes to be there already, then loads the scenes by index with one frame after
// each load. The second writes small files into a temporary content folder and hands them to the
// apply functions, which return false and fill an error string with the file, the place inside it
// and the reason. Results are read back through the static functions of Layers, SceneManager and
// Physics.
class ProjectSettings : public ::testing::Test {
protected:
    rt::app::HeadlessHost host;
};

TEST_F(ProjectSettings, LayerNamesOfTheGame) {
    // The numbers 3, 6 and 7 are skipped in this table; of these, 3 is checked below to give an
    // empty name.
    const std::pair<int, const char*> expected[] = {
        {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
        {8, "Player"}, {9, "EnemyBase"}, {10, "EnemyDamagable"}, {11, "Vehicle"}, {12, "Ground"},
        {13, "Ragdoll"}, {14, "Weapon"}, {15, "PickUp"}, {16, "Bullet"},
    };
    for (auto [layer, name] : expected) {
        EXPECT_EQ(rt::Layers::layerToName(layer), name);
        EXPECT_EQ(rt::Layers::nameToLayer(name), layer);
    }
    EXPECT_EQ(rt::Layers::layerToName(3), "");
}

TEST_F(ProjectSettings, EverySceneOfTheBuildListLoadsByIndex) {
    const char* names[] = {"MainMenu", "World1", "World2", "World3", "Multiplayer"};
    const auto& list = rt::SceneManager::buildList();
    // This must stop the test on a mismatch: the loop runs to the size of the list and indexes
    // names with it, so a longer list would read past the array.
    ASSERT_EQ(list.size(), std::size(names));
    // Capturing starts before the first load, so the check at the end judges the messages of all
    // the loads together.
    rt::LogCapture log;
    for (int i = 0; i < int(list.size()); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(list[size_t(i)].name, names[i]);
        rt::SceneManager::loadScene(i);
        host.frame();
        EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, i);
        EXPECT_EQ(rt::SceneManager::activeScene().name, names[i]);
        // A scene could become active under the right name and still be empty; counting its
        // objects catches that.
        int objects = 0;
        rt::Engine::instance().forEachObject([&](rt::GameObject&) { ++objects; });
        EXPECT_GT(objects, 0);
    }
    EXPECT_EQ(rt::SceneManager::buildIndexOf("Multiplayer"), 4);
    // Scenes with a player log its start-up as info, and a machine without a sound card says so;
    // anything else is a fault of the content.
    for (const rt::LogRecord& r : log.records()) {
        // The exception goes by the exact text, so that one message may have another level; a
        // changed wording would make it fail here.
        if (r.text != "Audio: no sound device, running silent.") {
            EXPECT_EQ(r.level, rt::LogLevel::Info) << r.text;
        }
    }
}

// Gives a test its own content folder with one valid scene file, so that a build list naming
// scenes/menu.json is refused for the fault under test and not for a missing scene. The host
// member is constructed before the constructor's body runs, so the content root is changed after
// the host has started.
class BadSettings : public ::testing::Test {
protected:
    BadSettings() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ardentfall-data-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so the pattern must be
        // writable and is copied to dir afterwards. A throw here leaves the constructor, and the
        // destructor then does not run.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        std::filesystem::create_directory(dir + "/scenes");
        std::ofstream(dir + "/scenes/menu.json") << R"({"objects": []})";
        rt::data::setContentRoot(dir);
    }
    ~BadSettings() override { std::filesystem::remove_all(dir); }
    // The temporary stream closes at the end of its statement, so the text is in the file before
    // the path is returned. Writing the same name again replaces the old text, which the case
    // loops rely on.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
    rt::app::HeadlessHost host;
    std::string dir;
};

TEST_F(BadSettings, LayerFilesThatDoNotFitKeepTheBuiltInNames) {
    struct Case {
        const char* text;
        const char* error;  // after "<file>: "
    };
    // The first text shows how columns count from 1: the opening bracket is column 12, "Default"
    // with its quotes fills 13 to 21, the comma is 22 and the unexpected bracket 23.
    const Case cases[] = {
        {R"({"layers": ["Default",])", "line 1, column 23: syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal"},
        {R"({"layer": []})", "/layer: unknown key \"layer\" (expected layers, ignoreCollisions)"},
        {R"({"layers": {}})", "/layers: expected an array of up to 32 layer names"},
        {R"({"layers": ["Default", 1]})", "/layers/1: expected a layer name (\"\" for none), got 1"},
        {R"({"layers": ["Default", "Player", "", "Player"]})", "/layers/3: layer name \"Player\" is also layer 1"},
        {R"({"layers": ["Default", "Player"], "ignoreCollisions": {}})", "/ignoreCollisions: expected an array of pairs of layer names"},
        {R"({"layers": ["Default", "Player"], "ignoreCollisions": [["Player"]]})", "/ignoreCollisions/0: expected a pair of layer names, got [\"Player\"]"},
        {R"({"layers": ["Default", "Player"], "ignoreCollisions": [["Player", "Ghost"]]})", "/ignoreCollisions/0/1: expected the name of a layer above, got \"Ghost\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string file = write("layers.json", c.text);
        // This name is planted before each case and must be gone after it: a refused file puts the
        // table back to the built-in names instead of leaving it as it was.
        rt::Layers::setName(20, "Leftover");
        std::string error;
        EXPECT_FALSE(rt::data::applyLayerNames(file, error));
        EXPECT_EQ(error, file + ": " + c.error);
        EXPECT_EQ(rt::Layers::nameToLayer("Leftover"), -1);
        EXPECT_EQ(rt::Layers::nameToLayer("Default"), 0);
    }
    std::string error;
    EXPECT_FALSE(rt::data::applyLayerNames(dir + "/none.json", error));
    EXPECT_EQ(error, dir + "/none.json: file not found");
}

TEST_F(BadSettings, LayerPairsApartStopMeetingInTheWorldAndAFreshFileBringsThemBack) {
    std::string error;
    // A layer's number is its position in the array, so Body is 1 and Zone is 2 in the checks
    // below.
    ASSERT_TRUE(rt::data::applyLayerNames(
        write("layers.json", R"({"layers": ["Default", "Body", "Zone"], "ignoreCollisions": [["Body", "Zone"]]})"), error))
        << error;
    // The pair is written once but holds in both orders, and a layer named in it still collides
    // with itself.
    EXPECT_FALSE(rt::Layers::collide(1, 2));
    EXPECT_FALSE(rt::Layers::collide(2, 1));
    EXPECT_TRUE(rt::Layers::collide(1, 1));
    rt::physics::World* w = rt::physics::Physics::world();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->layersCollide(1, 2)) << "the physics world follows the settings";
    // This file lists no pairs, so applying it must replace the earlier pairs, not add to them.
    ASSERT_TRUE(rt::data::applyLayerNames(write("layers.json", R"({"layers": ["Default", "Body", "Zone"]})"), error));
    EXPECT_TRUE(rt::Layers::collide(1, 2));
    EXPECT_TRUE(rt::physics::Physics::world()->layersCollide(1, 2));
}

TEST_F(BadSettings, BuildListsThatDoNotFitLeaveTheListEmpty) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {R"({"scenes": "menu"})", "/scenes: expected an array of scenes"},
        {R"({"scenes": [{"name": "Menu", "path": "scenes/menu.json", "index": 0}]})",
         "/scenes/0/index: unknown key \"index\" (expected name, path)"},
        {R"({"scenes": [{"path": "scenes/menu.json"}]})", "/scenes/0/name: a scene needs a name"},
        {R"({"scenes": [{"name": "Menu", "path": "scenes/menu.json"}, {"name": "Menu", "path": "scenes/menu.json"}]})",
         "/scenes/1/name: scene name \"Menu\" is also build index 0"},
        {R"({"scenes": [{"name": "Menu", "path": "scenes/nothing.json"}]})",
         "/scenes/0/path: scene file {dir}/scenes/nothing.json not found"},
        {R"({"scenes": [{"name": "Menu", "path": "/etc/hosts"}]})",
         "/scenes/0/path: path \"/etc/hosts\" must be relative to the content folder and stay inside it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string file = write("scenes.json", c.text);
        std::string error;
        EXPECT_FALSE(rt::data::applyBuildList(file, error));
        std::string expected = c.error;
        // The temporary folder's name is known only at run time, so the table holds a
        // five-character mark that is replaced here.
        if (auto p = expected.find("{dir}"); p != std::string::npos) expected.replace(p, 5, dir);
        EXPECT_EQ(error, file + ": " + expected);
        // Nothing of a refused list is kept, even where its first entry was good, as in the case
        // of the name used twice.
        EXPECT_TRUE(rt::SceneManager::buildList().empty());
    }
}

TEST_F(BadSettings, ApplyingLogsEachRefusalWithItsFile) {
    // No scenes.json is written, so one call meets two refusals, and a bad layer file must not
    // stop the build list from being tried.
    write("layers.json", R"({"layers": [1]})");
    rt::LogCapture log;
    rt::data::applyProjectSettings();
    EXPECT_EQ(log.count("Layer names not applied: " + dir + "/layers.json: /layers/0: expected a layer name (\"\" for none), got 1"), 1);
    EXPECT_EQ(log.count("Build list not applied: " + dir + "/scenes.json: file not found"), 1);
}

}  // namespace
