#pragma once
// Scenes by build index and name; loading at once or in the background with activation held
// back; a notification after each load.
//
// Loads are carried out at the end of a frame, never in the middle of a behaviour's call: a
// load asked for now replaces the scene when this frame ends. A background load's progress rises
// in equal steps over its frames (backgroundLoadFrames) to 0.9, then waits until activation is
// allowed; it activates at the end of that frame and reports done from then on. One for a scene that is not in the build
// list is logged and reports done and failed at once.

#include "runtime/core/engine.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {

struct SceneEntry {
    std::string name;
    std::string path;  // file under the content folder, read by the scene source
    // Scenes made in code (tests, tools): builds the objects instead of reading a file.
    std::function<void()> build;
};

class AsyncOperation {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    // The scene could not be loaded; the fault has been logged.
    bool failed() const { return failed_; }
    bool allowSceneActivation = true;

private:
    friend class SceneManager;
    int buildIndex_ = -1;
    float progress_ = 0;
    int framesLoaded_ = 0;
    bool prepared_ = false;
    bool done_ = false;
    bool failed_ = false;
};

class SceneManager {
public:
    // Reads a scene file into the current scene's objects; returns false with a message.
    using SceneSource = std::function<bool(const std::string& path, std::string& error)>;

    static void setBuildList(std::vector<SceneEntry> scenes);
    static const std::vector<SceneEntry>& buildList();
    static int buildIndexOf(const std::string& name);
    static void setSceneSource(SceneSource source);

    static void loadScene(int buildIndex);
    static void loadScene(const std::string& name);
    static std::shared_ptr<AsyncOperation> loadSceneAsync(int buildIndex);
    static std::shared_ptr<AsyncOperation> loadSceneAsync(const std::string& name);
    // Loads a scene file that is not in the build list (tools and tests); build index -1.
    static void loadSceneFile(const std::string& path);

    static const SceneInfo& activeScene() { return Engine::instance().activeScene(); }

    // Called after every scene load with the new active scene, while `owner` is alive.
    static void addSceneLoadedListener(const Object& owner, std::function<void(const SceneInfo&)> fn);
    static void removeSceneLoadedListeners(const Object& owner);

    // How many frames a background load takes to reach 0.9 (at least 1, and 1 by default, so
    // that a load takes the frames it always took). A loading screen that shows the percentage
    // sets more; 90 steps through every percent.
    static void setBackgroundLoadFrames(int frames);
    static int backgroundLoadFrames();

    // Carries out a pending load right away (for tools that start a scene before any frame).
    static void flushPendingLoad();

    static void resetState();

private:
    static void process();
    static std::shared_ptr<AsyncOperation> failedOperation(int buildIndex);
};

}  // namespace rt
