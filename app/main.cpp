// ardentfall: the game in a window.
//   ardentfall [--frames N] [--frame-stats SECONDS] [--no-vsync] [SCENE]
// SCENE is a build index, a scene name or a .json file under the content folder; without one the
// first world (build index 1) is loaded. --frames N stops after N frames (smoke runs); only then
// is SDL's offscreen driver accepted, since nobody could see or close an offscreen game.
// --frame-stats SECONDS times the frames after a second to settle, prints their mean and median
// rate and ends the game (benchmarks); --no-vsync lets frames go as fast as they are made
// (no swap interval, no sleeping to the game's target frame rate).

#include "runtime/app/window_host.h"
#include "runtime/core/content.h"
#include "runtime/core/scene_manager.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr int kNoDisplay = 3;
constexpr int kBadArguments = 2;

bool parseInt(std::string_view s, int& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// False when there is no such scene: a build index out of range, a name not in the build list,
// or a file that is not there.
bool loadScene(const std::string& scene) {
    int index = 0;
    int count = int(rt::SceneManager::buildList().size());
    if (parseInt(scene, index)) {
        if (index < 0 || index >= count) return false;
        rt::SceneManager::loadScene(index);
    } else if (scene.ends_with(".json")) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(rt::contentPath(scene), ec)) return false;
        rt::SceneManager::loadSceneFile(scene);
    } else {
        if (rt::SceneManager::buildIndexOf(scene) < 0) return false;
        rt::SceneManager::loadScene(scene);
    }
    return true;
}

}  // namespace

constexpr const char* kUsage = "usage: ardentfall [--frames N] [--frame-stats SECONDS] [--no-vsync] [SCENE]";

int main(int argc, char** argv) {
    int frames = -1;
    int statsSeconds = 0;
    std::string scene;
    rt::app::WindowHostOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--frames" && i + 1 < argc && parseInt(argv[i + 1], frames) && frames > 0) {
            ++i;
        } else if (a == "--frame-stats" && i + 1 < argc && parseInt(argv[i + 1], statsSeconds) && statsSeconds > 0) {
            options.frameStatsSeconds = statsSeconds;
            ++i;
        } else if (a == "--no-vsync") {
            options.display.vsync = false;
            options.paced = false;
        } else if (a == "--help" || a == "-h") {
            std::puts(kUsage);
            return 0;
        } else if (!a.empty() && a.front() == '-') {
            std::fprintf(stderr, "ardentfall: unknown option '%s'\n%s\n", argv[i], kUsage);
            return kBadArguments;
        } else {
            scene = std::string(a);
        }
    }

    rt::app::WindowHost host(options);
    std::string error;
    if (!host.open(error)) {
        std::fprintf(stderr, "No display: the game window cannot be opened (%s).\n", error.c_str());
        return kNoDisplay;
    }
    if (host.driver() == "offscreen" && frames < 0) {
        std::fprintf(stderr, "No display: only SDL's offscreen driver is available, so the game would not be seen.\n");
        return kNoDisplay;
    }

    if (!scene.empty()) {
        if (!loadScene(scene)) {
            std::fprintf(stderr, "ardentfall: no scene '%s' (a build index, a name from scenes.json or a .json file under the content folder)\n", scene.c_str());
            return kBadArguments;
        }
    } else if (rt::SceneManager::buildList().size() > 1) rt::SceneManager::loadScene(1);
    rt::SceneManager::flushPendingLoad();

    if (frames < 0) return host.run();
    for (int i = 0; i < frames && host.frame(); ++i) {
    }
    return 0;
}
