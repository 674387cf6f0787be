// Files that do not fit are refused as a whole, with the file and the JSON pointer of the fault,
// and leave nothing behind: no scene objects, no template objects, nothing cached.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/data/loader.h"
#include "tests/runtime/data/fixture_components.h"

#include <gtest/gtest.h>

namespace {

// A table of faulty scene texts drives one parameterised test: each text goes to the loader, the
// returned error is compared word for word, and the engine's objects are counted to see that the
// refusal took everything back. The helpers scene and gun wrap a small faulty fragment in a
// well-formed file, so an entry shows little more than its fault. The plain tests at the end cover
// files that are asked for by path, where a template must be refused again on a second request and
// a missing scene file has its own message.
struct Case {
    // Also becomes part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // The complete text of the file, already wrapped by scene or gun where those are used.
    std::string json;
    std::string error;  // after "scenes/bad.json: "; {root} is the fixtures folder
};

// The test framework finds this overload when it prints a parameter, and so shows the short name
// instead of the whole JSON text.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A valid object with children and components comes first in most cases, so that a refusal
// has something to take back.
std::string scene(const std::string& objects) {
    // The good object takes index 0, so the fragment starts at /objects/1. A fragment may hold
    // several objects separated by commas, in which case the second is /objects/2. The id "child"
    // is there for entries that need a valid target or a duplicate.
    return R"({"objects": [{"name": "Built", "children": [{"name": "Child", "id": "child",
        "components": [{"type": "FixtureGun"}]}]}, )" + objects + "]}";
}
// The fields are pasted between the braces of a gun on the second object, so they are given as
// JSON members without braces of their own.
std::string gun(const std::string& fields) {
    return scene(R"({"name": "Bad", "id": "bad", "components": [{"type": "FixtureGun", "fields": {)" + fields + "}}]}");
}
// The pointer to the fields that gun writes. It relies on the good object being first and the gun
// being the first component, so it has to change together with the two helpers.
const std::string at = "/objects/1/components/0/fields/";

// The list is built on the first call and then kept, so the returned reference stays valid. The
// expected texts also fix where a fault is reported: a wrong key inside a reference is named with
// that key, as in Muzzle/object or Muzzle/path, while a reference that is wrong as a whole is
// reported at the field. A fault found inside a template is given with that template's own file
// and pointer, not with the place in the scene that asked for it.
const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"SyntaxError", "{\n  \"objects\": [\n    {\"name\": \"A\",, }\n  ]\n}",
         "line 3, column 18: syntax error while parsing object key - unexpected ','; expected string literal"},
        {"TruncatedFile", R"({"objects": [)",
         "line 1, column 14: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"DuplicateKey", R"({"objects": [{"name": "A"}, {"name": "B", "components": [], "name": "C"}]})",
         "/objects/1/name: duplicate key \"name\""},
        {"DuplicateFieldInAList", gun(R"("Stats": {"Weights": [1]}, "Clips": [{"a": 1, "a": 2}])"),
         at + "Clips/0/a: duplicate key \"a\""},
        {"DuplicateKeyInALargeObject",
         [] {
             // Builds an object with many keys, so that duplicates are also found when an object
             // is large.
             std::string keys;
             // Writes k0 to k39, and the line after adds k5 a second time. None of these is a
             // known object key, so the expected error also shows that duplicates are looked for
             // before unknown keys.
             for (int i = 0; i < 40; ++i) keys += "\"k" + std::to_string(i) + "\": 0, ";
             return R"({"objects": [{)" + keys + R"("k5": 1}]})";
         }(),
         "/objects/0/k5: duplicate key \"k5\""},
        {"TopIsNotAnObject", "[]", "/: expected an object, got []"},
        {"UnknownTopKey", R"({"object": []})", "/object: unknown key \"object\" (expected objects)"},
        {"ObjectsNotAnArray", R"({"objects": {}})", "/objects: expected an array of objects, got {}"},
        {"ObjectNotAnObject", scene("3"), "/objects/1: expected an object, got 3"},
        {"UnknownObjectKey", scene(R"({"nmae": "X"})"),
         "/objects/1/nmae: unknown key \"nmae\" (expected name, id, tag, layer, active, transform, components, children)"},
        {"NameNotAString", scene(R"({"name": 5})"), "/objects/1/name: expected a string, got 5"},
        {"ActiveNotABool", scene(R"({"active": "yes"})"), "/objects/1/active: expected true or false, got \"yes\""},
        {"UnknownLayerName", scene(R"({"layer": "Playr"})"), "/objects/1/layer: no layer is named \"Playr\""},
        {"LayerNumberTooLarge", scene(R"({"layer": 32})"),
         "/objects/1/layer: expected a layer name or a layer number from 0 to 31, got 32"},
        {"DuplicateId", scene(R"({"id": "child"})"), "/objects/1/id: duplicate id \"child\" (first at /objects/0/children/0/id)"},
        {"EmptyId", scene(R"({"id": ""})"), "/objects/1/id: expected a non-empty string, got \"\""},
        {"TransformUnknownKey", scene(R"({"transform": {"postion": [0, 0, 0]}})"),
         "/objects/1/transform/postion: unknown key \"postion\" (expected position, rotation, scale)"},
        {"PositionTooShort", scene(R"({"transform": {"position": [1, 2]}})"),
         "/objects/1/transform/position: expected an array of 3 numbers, got [1,2]"},
        {"RotationOfTwoNumbers", scene(R"({"transform": {"rotation": [1, 2]}})"),
         "/objects/1/transform/rotation: expected Euler angles [x, y, z] in degrees or a quaternion [x, y, z, w], got [1,2]"},
        {"ZeroQuaternion", scene(R"({"transform": {"rotation": [0, 0, 0, 0]}})"),
         "/objects/1/transform/rotation: a rotation quaternion cannot be zero"},
        {"ComponentsNotAnArray", scene(R"({"components": {"type": "FixtureGun"}})"),
         "/objects/1/components: expected an array of components, got {\"type\":\"FixtureGun\"}"},
        {"ComponentWithoutType", scene(R"({"components": [{"fields": {}}]})"),
         "/objects/1/components/0: a component needs its \"type\""},
        {"UnknownComponentType", scene(R"({"components": [{"type": "FixtureGnu"}]})"),
         "/objects/1/components/0/type: unknown component type \"FixtureGnu\""},
        {"TransformAsComponent", scene(R"({"components": [{"type": "Transform"}]})"),
         "/objects/1/components/0/type: every object has a Transform: give it as the object's \"transform\""},
        {"UnknownField", gun(R"("Sped": 3)"), at + "Sped: FixtureGun has no field \"Sped\""},
        {"RunTimeStateField", gun(R"("_heat": 3)"), at + "_heat: FixtureGun._heat is run-time state, not an authored field"},
        {"RunTimeStateInARecord", gun(R"("Stats": {"Health": 5, "_hitsTaken": 1})"),
         at + "Stats/_hitsTaken: FixtureStats._hitsTaken is run-time state, not an authored field"},
        {"InheritedRunTimeStateField",
         scene(R"({"components": [{"type": "FixtureSlugGun", "fields": {"Speed": 1, "_heat": 3}}]})"),
         "/objects/1/components/0/fields/_heat: FixtureSlugGun._heat is run-time state, not an authored field"},
        {"StringForNumber", gun(R"("Speed": "fast")"), at + "Speed: expected a number, got \"fast\""},
        {"FloatOutOfRange", gun(R"("Speed": 1e39)"), at + "Speed: 1e+39 is out of range for float"},
        {"FractionForInteger", gun(R"("Ammo": 1.5)"), at + "Ammo: expected an integer, got 1.5"},
        {"IntegerTooLargeForByte", gun(R"("Small": 256)"), at + "Small: 256 is out of range for this field"},
        {"NegativeMask", gun(R"("Mask": -1)"), at + "Mask: -1 is out of range for this field"},
        {"UnknownLayerInMask", gun(R"("Mask": {"layers": ["Default", "Nope"]})"), at + "Mask/layers/1: no layer is named \"Nope\""},
        {"NumberForBool", gun(R"("Auto": 1)"), at + "Auto: expected true or false, got 1"},
        {"NumberForString", gun(R"("Label": 7)"), at + "Label: expected a string, got 7"},
        {"VectorWithAString", gun(R"("Offset": [1, "2", 3])"), at + "Offset: expected an array of 3 numbers, got [1,\"2\",3]"},
        {"BadHexColour", gun(R"("Colour": "#12345g")"),
         at + "Colour: expected a colour [r, g, b], [r, g, b, a] or \"#rrggbb\" / \"#rrggbbaa\", got \"#12345g\""},
        {"UnknownEnumName", gun(R"("Mode": "Fly")"), at + "Mode: expected one of FixtureMode (Walk, Run) by name or number, got \"Fly\""},
        {"UnknownEnumNumber", gun(R"("Mode": 3)"), at + "Mode: expected one of FixtureMode (Walk, Run) by name or number, got 3"},
        {"RecordNotAnObject", gun(R"("Stats": 5)"), at + "Stats: expected an object with the fields of FixtureStats, got 5"},
        {"UnknownRecordField", gun(R"("Stats": {"Heath": 5})"), at + "Stats/Heath: FixtureStats has no field \"Heath\""},
        {"BadListElement", gun(R"("Clips": [1, 2, "x"])"), at + "Clips/2: expected an integer, got \"x\""},
        {"ListNotAnArray", gun(R"("Clips": 3)"), at + "Clips: expected an array, got 3"},
        {"FixedArrayWrongSize", gun(R"("Spread": [1, 2])"), at + "Spread: expected an array of 3 elements, got 2"},
        {"DanglingReference", gun(R"("Muzzle": {"object": "nowhere"})"),
         at + "Muzzle/object: no object in this file has the id \"nowhere\""},
        {"ReferenceNotAnObject", gun(R"("Owner": "child")"),
         at + "Owner: expected a reference to an object ({\"object\": id}, {\"template\": path}, {\"asset\": path} or null), got \"child\""},
        {"ReferenceOfTwoKinds", gun(R"("Owner": {"object": "child", "template": "templates/bullet.json"})"),
         at + "Owner: a reference names exactly one of \"object\", \"template\" or \"asset\""},
        {"ReferenceUnknownKey", gun(R"("Owner": {"obj": "child"})"),
         at + "Owner/obj: unknown key \"obj\" (expected object, template, asset, component, path)"},
        {"ReferenceToMissingComponent", gun(R"("BulletPrefab": {"object": "child"})"),
         at + "BulletPrefab: object \"child\" has no FixtureBullet component"},
        {"ReferenceToComponentOfWrongType", gun(R"("Partner": {"object": "child", "component": "Transform"})"),
         at + "Partner/component: expected a reference to a FixtureGun component, got a Transform component"},
        {"ComponentNamedForAnObjectField", gun(R"("Owner": {"object": "child", "component": "FixtureGun"})"),
         at + "Owner/component: the field refers to an object, not to a component"},
        {"MissingChildPath", gun(R"("Muzzle": {"object": "child", "path": "Hand"})"),
         at + "Muzzle/path: object \"child\" has no child at \"Hand\""},
        {"AssetForObjectField", gun(R"("Owner": {"asset": "textures/skin.txt"})"),
         at + "Owner/asset: expected a reference to an object, got an asset reference"},
        {"ObjectForAssetField", gun(R"("Skin": {"object": "child"})"),
         at + "Skin/object: expected a reference to an asset of type FixtureTexture ({\"asset\": path}), got a reference to object \"child\""},
        {"MissingAssetFile", gun(R"("Skin": {"asset": "textures/none.txt"})"),
         at + "Skin/asset: asset file {root}/textures/none.txt not found"},
        {"UnreadableAsset", gun(R"("Skin": {"asset": "textures/empty.txt"})"),
         at + "Skin/asset: asset {root}/textures/empty.txt could not be loaded: empty texture"},
        {"PathLeavingTheContent", gun(R"("Skin": {"asset": "../secret.txt"})"),
         at + "Skin/asset: path \"../secret.txt\" must be relative to the content folder and stay inside it"},
        {"AbsolutePath", gun(R"("Prefab": {"template": "/etc/passwd"})"),
         at + "Prefab/template: path \"/etc/passwd\" must be relative to the content folder and stay inside it"},
        {"MissingTemplateFile", gun(R"("Prefab": {"template": "templates/none.json"})"),
         at + "Prefab/template: template file {root}/templates/none.json not found"},
        {"TemplateThatIncludesItself", gun(R"("Prefab": {"template": "templates/loop_a.json"})"),
         "{root}/templates/loop_b.json: /root/components/0/fields/Next/template: template templates/loop_a.json includes "
         "itself (templates/loop_a.json -> templates/loop_b.json -> templates/loop_a.json)"},
        {"FaultInsideATemplate", gun(R"("Prefab": {"template": "templates/broken.json"})"),
         "{root}/templates/broken.json: /root/components/0/fields/Damage: expected a number, got \"lots\""},
        {"InstanceOfAMissingTemplate", scene(R"({"template": "templates/none.json"})"),
         "/objects/1/template: template file {root}/templates/none.json not found"},
        {"InstanceTemplateNotAString", scene(R"({"template": 3})"),
         "/objects/1/template: expected the path of a template file, got 3"},
        {"InstanceTemplateOutsideTheContent", scene(R"({"template": "../gun.json"})"),
         "/objects/1/template: path \"../gun.json\" must be relative to the content folder and stay inside it"},
        {"InstanceIncludesItsOwnTemplate", scene(R"({"name": "Outer", "children": [{"template": "templates/nest_a.json"}]})"),
         "{root}/templates/nest_b.json: /root/children/0/children/0/template: template templates/nest_a.json includes itself "
         "(templates/nest_a.json -> templates/nest_b.json -> templates/nest_a.json)"},
        {"UnknownInstanceKey", scene(R"({"template": "templates/gun.json", "children": []})"),
         "/objects/1/children: unknown key \"children\" (expected template, id, name, active, transform, components)"},
        {"InstanceDuplicateId", scene(R"({"template": "templates/gun.json", "id": "child"})"),
         "/objects/1/id: duplicate id \"child\" (first at /objects/0/children/0/id)"},
        {"OverrideOfAnUnknownField",
         scene(R"({"template": "templates/gun.json", "components": [{"type": "FixtureGun", "fields": {"Sped": 1}}]})"),
         "/objects/1/components/0/fields/Sped: FixtureGun has no field \"Sped\""},
        {"OverrideOfAWrongValue",
         scene(R"({"template": "templates/gun.json", "components": [{"type": "FixtureGun", "fields": {"Speed": "fast"}}]})"),
         "/objects/1/components/0/fields/Speed: expected a number, got \"fast\""},
        {"OverrideOfARunTimeStateField",
         scene(R"({"template": "templates/gun.json", "components": [{"type": "FixtureGun", "fields": {"_heat": 1}}]})"),
         "/objects/1/components/0/fields/_heat: FixtureGun._heat is run-time state, not an authored field"},
        {"OverrideOfAComponentTheRootLacks",
         scene(R"({"template": "templates/gun.json", "components": [{"type": "FixtureBullet"}]})"),
         "/objects/1/components/0/type: the root of template templates/gun.json has no FixtureBullet component"},
        {"OverridesMoreThanTheRootHas",
         scene(R"({"template": "templates/gun.json", "components": [{"type": "FixtureGun"}, {"type": "FixtureGun"}]})"),
         "/objects/1/components/1/type: the root of template templates/gun.json has only 1 FixtureGun component"},
        {"OverrideOfTheTransform", scene(R"({"template": "templates/gun.json", "components": [{"type": "Transform"}]})"),
         "/objects/1/components/0/type: give the instance's pose as its \"transform\""},
        {"PathNotInTheInstance",
         scene(R"({"template": "templates/gun.json", "id": "g"}, {"components": [{"type": "FixtureGun", "fields": {"Muzzle": {"object": "g", "path": "Barrel/Tip"}}}]})"),
         "/objects/2/components/0/fields/Muzzle/path: object \"g\" has no child at \"Barrel/Tip\""},
        {"IdInsideAnInstanceIsNotTheFilesOwn",
         scene(R"({"template": "templates/gun.json"}, {"components": [{"type": "FixtureGun", "fields": {"Muzzle": {"object": "muzzle"}}}]})"),
         "/objects/2/components/0/fields/Muzzle/object: no object in this file has the id \"muzzle\""},
        {"TooDeep", "{\"objects\": " + std::string(300, '[') + std::string(300, ']') + "}",
         "/objects" + [] {
             // The pointer to the first value that is too deep. The top object is level 1 and the
             // array at /objects is level 2, so each "/0" adds one more level.
             std::string p;
             // 255 steps below level 2 lead to level 257, the first one beyond 256. The text nests
             // 300 arrays, so there is a value at that depth.
             for (int i = 0; i < 255; ++i) p += "/0";
             return p;
         }() + ": nesting deeper than 256 levels"},
    };
    return list;
}

// Each case gets a new fixture and with it a new host, so templates cached during one case cannot
// influence the next.
class Malformed : public ::testing::TestWithParam<Case> {
protected:
    // Loading the gun template here, before the test body counts the template roots, keeps that
    // count steady: cases that place an instance of it find it in the cache and add no new root.
    void SetUp() override {
        rt::data::setContentRoot(fixturesDir());
        // Templates that load well stay cached after a scene that places them is refused.
        ASSERT_NE(rt::data::loadTemplate("templates/gun.json"), nullptr);
    }
    rt::app::HeadlessHost host;
};

// Counts what the engine visits as scene objects. Templates are not among them: the test expects 0
// although the cached gun template and the probe both exist at that moment.
int sceneObjects() {
    int n = 0;
    rt::Engine::instance().forEachObject([&](rt::GameObject&) { ++n; });
    return n;
}

TEST_P(Malformed, IsRefusedWithItsPlaceAndLeavesNothingBehind) {
    const Case& c = GetParam();
    rt::Engine& engine = rt::Engine::instance();
    // The probe is created on the template side and serves as a handle, since rootsOf needs an
    // object to tell which set of roots is meant.
    rt::GameObject* probe = engine.createObject("Probe", true);
    // Taken after the probe exists and before the build, so the difference seen later can come
    // from the build alone.
    size_t templatesBefore = engine.rootsOf(*probe).size();

    auto r = rt::data::buildSceneFromText(c.json, "scenes/bad.json");
    std::string expected = c.error;
    // Replaces one mark of 6 characters at a time until none is left. The search starts from the
    // beginning each time, so the fixtures path must not contain the mark itself or the loop would
    // not end.
    for (size_t p; (p = expected.find("{root}")) != std::string::npos;) expected.replace(p, 6, fixturesDir());
    // An error that starts with the fixtures folder names another file and stands as it is, as
    // with a fault inside a template. Others get the scene's name in front, including those that
    // mention the folder further on, such as a missing asset.
    if (expected.rfind(fixturesDir(), 0) != 0) expected = "scenes/bad.json: " + expected;
    // The comparison is exact, so a changed wording in the loader has to be changed in the table
    // too.
    EXPECT_EQ(r.error, expected);
    EXPECT_TRUE(r.roots.empty());
    // In entries wrapped by scene, the good object and its child come before the fault; if they
    // were not taken back, this would count at least 2.
    EXPECT_EQ(sceneObjects(), 0);
    EXPECT_EQ(engine.rootsOf(*probe).size(), templatesBefore) << "no template objects left half-built";
}

// Uses the name of the case instead of a running number, so a single case can be picked by name
// and keeps its name when entries are added above it.
INSTANTIATE_TEST_SUITE_P(Files, Malformed, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A template that failed must leave no entry in the cache, or the second request could return a
// half-built object, or null without a reason.
TEST(MalformedTemplate, IsNotCachedAndIsRefusedAgainOnTheNextAsk) {
    // These tests have no fixture class, so each makes its own host and sets the content root
    // before it loads anything.
    rt::app::HeadlessHost host;
    rt::data::setContentRoot(fixturesDir());
    std::string first, second;
    EXPECT_EQ(rt::data::loadTemplate("templates/broken.json", &first), nullptr);
    EXPECT_EQ(rt::data::loadTemplate("templates/broken.json", &second), nullptr);
    EXPECT_EQ(first, fixturesDir() + "/templates/broken.json: /root/components/0/fields/Damage: expected a number, got \"lots\"");
    // The second request reads the file again and so must give the same full text, with file,
    // pointer and fault.
    EXPECT_EQ(second, first);
    std::string missing;
    EXPECT_EQ(rt::data::loadTemplate("templates/none.json", &missing), nullptr);
    // Asked for directly, there is no place in a scene to report, so the message has no pointer.
    // The same text follows the field's pointer when a scene refers to the missing template.
    EXPECT_EQ(missing, "template file " + fixturesDir() + "/templates/none.json not found");
}

// Unlike buildSceneFromText, buildScene reads the file itself, so a missing file is reported
// through the same error member as a faulty one.
TEST(MalformedScene, MissingSceneFileIsRefused) {
    rt::app::HeadlessHost host;
    rt::data::setContentRoot(fixturesDir());
    auto r = rt::data::buildScene("scenes/none.json");
    // The file comes first here and the reason after it, in the order used for faults inside a
    // file; the message for a missing template is worded the other way round.
    EXPECT_EQ(r.error, fixturesDir() + "/scenes/none.json: scene file not found");
}

}  // namespace
