// Feeds arbitrary text to the scene and template loader. Whatever it is given, the loader must
// either build the file or refuse it with a message, a refusal must leave nothing behind, and
// what it builds must save into a file that loads again.

#include "runtime/core/asset.h"
#include "runtime/core/component.h"
#include "runtime/core/engine.h"
#include "runtime/core/layers.h"
#include "runtime/data/assets.h"
#include "runtime/data/loader.h"
#include "runtime/data/saver.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

volatile std::size_t sink;

enum class FuzzMode { A, B = 3 };

struct FuzzRecord {
    int I = 0;
    std::vector<float> F;
    std::array<std::string, 2> S;
};

struct FuzzAsset : rt::Asset {
    static constexpr const char* kAssetType = "FuzzAsset";
};

struct FuzzPart : rt::Component {
    float X = 0;
    rt::Ref<rt::GameObject> Back;
    void awake() override { sink = X > 0 ? 1 : 0; }
};

struct FuzzAll : rt::Component {
    bool B = false;
    int I = 0;
    uint8_t U8 = 0;
    uint32_t Mask = 0;
    float F = 0;
    double D = 0;
    std::string S;
    rt::Vector2 V2{0};
    rt::Vector3 V3{0};
    rt::Vector4 V4{0};
    rt::Quaternion Q{1, 0, 0, 0};
    rt::Color C;
    FuzzMode E = FuzzMode::A;
    FuzzRecord R;
    std::vector<FuzzRecord> Rs;
    std::vector<std::vector<int>> Nested;
    rt::Ref<rt::GameObject> O;
    rt::Ref<rt::Transform> T;
    rt::Ref<FuzzPart> P;
    rt::Ref<rt::Component> Any;
    rt::Ref<FuzzAsset> A;
    std::vector<rt::Ref<rt::Transform>> Ts;
};

}  // namespace

RT_ENUM(FuzzMode, {"A", FuzzMode::A}, {"B", FuzzMode::B});
RT_RECORD(FuzzRecord) { r.field("I", &FuzzRecord::I).field("F", &FuzzRecord::F).field("S", &FuzzRecord::S); }
RT_COMPONENT(FuzzPart) { t.field("X", &FuzzPart::X).field("Back", &FuzzPart::Back); }
RT_COMPONENT(FuzzAll) {
    t.field("B", &FuzzAll::B).field("I", &FuzzAll::I).field("U8", &FuzzAll::U8).field("Mask", &FuzzAll::Mask);
    t.field("F", &FuzzAll::F).field("D", &FuzzAll::D).field("S", &FuzzAll::S).field("V2", &FuzzAll::V2);
    t.field("V3", &FuzzAll::V3).field("V4", &FuzzAll::V4).field("Q", &FuzzAll::Q).field("C", &FuzzAll::C);
    t.field("E", &FuzzAll::E).field("R", &FuzzAll::R).field("Rs", &FuzzAll::Rs).field("Nested", &FuzzAll::Nested);
    t.field("O", &FuzzAll::O).field("T", &FuzzAll::T).field("P", &FuzzAll::P).field("Any", &FuzzAll::Any);
    t.field("A", &FuzzAll::A).field("Ts", &FuzzAll::Ts);
}

namespace {

// A small content folder: one good template, one that includes itself, one asset file.
void makeContent() {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "ardentfall-scene-fuzz";
    fs::create_directories(root / "templates");
    std::ofstream(root / "templates/part.json")
        << R"({"root": {"name": "Part", "id": "p", "components": [{"type": "FuzzPart", "fields": {"Back": {"object": "p"}}}],
              "children": [{"name": "Tip"}]}})";
    std::ofstream(root / "templates/loop.json")
        << R"({"root": {"components": [{"type": "FuzzAll", "fields": {"O": {"template": "templates/loop.json"}}}]}})";
    std::ofstream(root / "asset.bin") << "x";
    rt::data::setContentRoot(root.string());
    rt::data::registerAssetLoader("FuzzAsset", [](const std::string&, std::string&) {
        return std::unique_ptr<rt::Asset>(new FuzzAsset);
    });
    rt::Layers::setName(8, "Player");
}

std::size_t liveObjects() {
    std::size_t n = 0;
    rt::Engine::instance().forEachObject([&](rt::GameObject&) { ++n; });
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (makeContent(), true);
    (void)ready;
    rt::log::setSink({});
    rt::Engine& engine = rt::Engine::instance();
    engine.reset();
    rt::data::clearCaches();

    // The first byte chooses a scene or a template file; the rest is the file.
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        // A good template that a refused file placed stays cached, rightly: load it before
        // counting, so that only what the refused file built itself would show.
        rt::data::loadTemplate("templates/part.json");
        rt::GameObject* probe = engine.createObject("Probe", true);
        std::size_t before = engine.rootsOf(*probe).size();
        std::string error;
        rt::GameObject* root = rt::data::buildTemplateFromText(text, "fuzz.json", &error);
        if (!root && engine.rootsOf(*probe).size() != before) __builtin_trap();
        if (!root && error.empty()) __builtin_trap();
        sink = error.size();
    } else {
        rt::data::BuildResult r = rt::data::buildSceneFromText(text, "fuzz.json");
        if (!r.ok() && (liveObjects() != 0 || !r.roots.empty())) __builtin_trap();
        // What was built can be saved, and what was saved loads again.
        if (r.ok()) {
            std::vector<const rt::GameObject*> roots(r.roots.begin(), r.roots.end());
            rt::data::SaveResult saved = rt::data::saveScene(roots);
            rt::data::BuildResult again = rt::data::buildSceneFromText(saved.json, "saved.json");
            if (!again.ok()) __builtin_trap();
        }
        for (rt::GameObject* g : r.roots)
            if (rt::GameObject* copy = rt::instantiate(*g)) sink = copy->name.size();
        sink = r.error.size();
    }
    engine.reset();
    return 0;
}
