/*
 * Reads the layer names with their collision pairs, and the list of scenes, from JSON and puts
 * them into Layers and SceneManager. Both readers reset the global state first, gather the whole
 * file into locals inside refusing, and touch the globals again only when nothing was thrown, so a
 * refused file is never half applied. applyProjectSettings runs both and connects SceneManager to
 * buildScene. The registrar at the end ties this to the start of a fresh runtime, where the
 * content root has to be set before any settings path is resolved.
 */
#include "runtime/data/project_settings.h"

#include "runtime/core/content.h"
#include "runtime/core/fresh_runtime.h"
#include "runtime/core/layers.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "runtime/data/json_util.h"
#include "runtime/data/loader.h"

#include <array>
#include <filesystem>

namespace rt::data {

using namespace detail;

namespace {

// Reads and parses a settings file; throws Refusal.
Json readSettings(const std::string& file) {
    std::string text;
    std::error_code ec;
    // The error_code form returns false for a missing path instead of throwing, so a missing file,
    // a folder and a failed read all end in the same Refusal.
    if (!std::filesystem::is_regular_file(file, ec) || !readFile(file, text)) throw Refusal(file + ": file not found");
    return parse(text, file);
}

// Runs fn and turns what it throws into a message. A Fault carries a JSON pointer, so its handler
// comes first and combines file, pointer and text; for other standard exceptions what() is used as
// it stands. On success `error` is left untouched.
template <class Fn> bool refusing(const std::string& file, std::string& error, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const Fault& f) {
        error = refusal(file, f.pointer, f.what());
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

}  // namespace

bool applyLayerNames(const std::string& file, std::string& error) {
    // Reset before reading, so a refusal leaves the built-in names and not those of an earlier
    // call.
    Layers::resetNames();
    std::array<std::string, Layers::kCount> names;
    std::vector<std::pair<int, int>> apart;
    bool ok = refusing(file, error, [&] {
        Json doc = readSettings(file);
        if (!doc.is_object()) throw Fault("", "expected an object with \"layers\", got " + got(doc));
        checkKeys(doc, "", {"layers", "ignoreCollisions"});
        const Json* layers = member(doc, "layers");
        // The size limit also keeps names[i] in the loop below inside the array.
        if (!layers || !layers->is_array() || layers->size() > size_t(Layers::kCount))
            throw Fault("/layers", "expected an array of up to 32 layer names");
        for (size_t i = 0; i < layers->size(); ++i) {
            const Json& n = (*layers)[i];
            std::string at = child("/layers", i);
            if (!n.is_string()) throw Fault(at, "expected a layer name (\"\" for none), got " + got(n));
            const std::string& name = n.get_ref<const std::string&>();
            // Empty names may repeat, as they mark unnamed layers. With ["A", "", "A"], i = 2
            // matches k = 0 and the fault is reported at /layers/2 as "also layer 0".
            for (size_t k = 0; k < i && !name.empty(); ++k)
                if (names[k] == name) throw Fault(at, "layer name \"" + name + "\" is also layer " + std::to_string(k));
            names[i] = name;
        }
        // Pairs of layer names whose bodies pass through each other.
        if (const Json* pairs = member(doc, "ignoreCollisions")) {
            if (!pairs->is_array()) throw Fault("/ignoreCollisions", "expected an array of pairs of layer names");
            for (size_t i = 0; i < pairs->size(); ++i) {
                const Json& pair = (*pairs)[i];
                std::string at = child("/ignoreCollisions", i);
                if (!pair.is_array() || pair.size() != 2)
                    throw Fault(at, "expected a pair of layer names, got " + got(pair));
                int layer[2];
                for (size_t k = 0; k < 2; ++k) {
                    const Json& n = pair[k];
                    auto found = n.is_string() ? std::find(names.begin(), names.end(), n.get_ref<const std::string&>())
                                               : names.end();
                    // An empty string would match the first unnamed slot, so it has to be refused
                    // separately from an unknown name.
                    if (found == names.end() || found->empty())
                        throw Fault(child(at, k), "expected the name of a layer above, got " + got(n));
                    layer[k] = int(found - names.begin());
                }
                // With names ["A", "B", "C"] the pair ["C", "A"] becomes (2, 0). Pairs wait here
                // so that a fault in a later one comes before any setCollision call.
                apart.emplace_back(layer[0], layer[1]);
            }
        }
    });
    if (!ok) return false;
    // Every layer is set, so layers past the end of the file's array become unnamed instead of
    // keeping a built-in name.
    for (int i = 0; i < Layers::kCount; ++i) Layers::setName(i, names[size_t(i)]);
    for (auto [a, b] : apart) Layers::setCollision(a, b, false);
    return true;
}

bool applyBuildList(const std::string& file, std::string& error) {
    SceneManager::setBuildList({});
    std::vector<SceneEntry> list;
    bool ok = refusing(file, error, [&] {
        Json doc = readSettings(file);
        if (!doc.is_object()) throw Fault("", "expected an object with \"scenes\", got " + got(doc));
        checkKeys(doc, "", {"scenes"});
        const Json* scenes = member(doc, "scenes");
        if (!scenes || !scenes->is_array()) throw Fault("/scenes", "expected an array of scenes");
        for (size_t i = 0; i < scenes->size(); ++i) {
            const Json& s = (*scenes)[i];
            std::string at = child("/scenes", i);
            if (!s.is_object()) throw Fault(at, "expected {\"name\": ..., \"path\": ...}, got " + got(s));
            checkKeys(s, at, {"name", "path"});
            std::string name = readString(s, at, "name", "");
            std::string path = readString(s, at, "path", "");
            if (name.empty()) throw Fault(child(at, "name"), "a scene needs a name");
            checkContentPath(path, child(at, "path"));
            // Entries are appended in file order, so k is the build index of the earlier scene.
            for (size_t k = 0; k < list.size(); ++k)
                if (list[k].name == name)
                    throw Fault(child(at, "name"), "scene name \"" + name + "\" is also build index " + std::to_string(k));
            std::error_code ec;
            // The check uses the resolved path, but the entry keeps the authored one, which
            // buildScene accepts relative to the content folder.
            if (!std::filesystem::is_regular_file(resolvePath(path), ec))
                throw Fault(child(at, "path"), "scene file " + resolvePath(path) + " not found");
            list.push_back(SceneEntry{name, path, {}});
        }
    });
    if (ok) SceneManager::setBuildList(std::move(list));
    return ok;
}

void applyProjectSettings() {
    std::string error;
    // The two files are independent: a refused layer file is logged and the build list is still
    // read.
    if (!applyLayerNames(resolvePath("layers.json"), error)) log::error("Layer names not applied: {}", error);
    if (!applyBuildList(resolvePath("scenes.json"), error)) log::error("Build list not applied: {}", error);
    // err is assigned on success too, which clears any older text. The result's roots are plain
    // pointers, so dropping them here does not destroy the objects.
    SceneManager::setSceneSource([](const std::string& path, std::string& err) {
        BuildResult r = buildScene(path);
        err = r.error;
        return r.ok();
    });
}

namespace {

void setUpFreshRuntime() {
    // The root comes first because applyProjectSettings resolves both settings files against it.
    setContentRoot(contentDir());
    clearCaches();
    applyProjectSettings();
}

// Constructed during static initialization, so the function is handed over without an explicit
// call from elsewhere.
const FreshRuntimeRegistrar registrar{&setUpFreshRuntime};

}  // namespace

}  // namespace rt::data
