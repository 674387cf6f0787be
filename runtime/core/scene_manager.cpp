/*
 * Queues scene load requests and carries them out later, in process, so that asking for a load
 * does not tear down the scene the caller is running in. Each call of process handles at most one
 * load: it unloads the active scene, begins the new one, fills it from the entry's build function
 * or the scene source, ends the load and then tells the listeners. Background requests first count
 * through their loading frames and wait for permission to activate. The build list, source, queue
 * and listeners sit in one shared state.
 */
#include "runtime/core/scene_manager.h"

#include "runtime/core/log.h"

#include <algorithm>

namespace rt {

namespace {

struct Listener {
    ObjectId owner;
    std::function<void(const SceneInfo&)> fn;
};

struct Pending {
    int buildIndex = -1;
    std::string filePath;  // for loadSceneFile
    std::shared_ptr<AsyncOperation> op;  // null for an immediate load
};

constexpr int kDefaultLoadFrames = 1;

struct State {
    int loadFrames = kDefaultLoadFrames;
    std::vector<SceneEntry> buildList;
    SceneManager::SceneSource source;
    std::vector<Listener> listeners;
    std::vector<Pending> pending;
};

State& state() {
    static State s;
    return s;
}

bool validIndex(int i) { return i >= 0 && i < int(state().buildList.size()); }

}  // namespace

void SceneManager::setBuildList(std::vector<SceneEntry> scenes) { state().buildList = std::move(scenes); }
const std::vector<SceneEntry>& SceneManager::buildList() { return state().buildList; }
void SceneManager::setSceneSource(SceneSource source) { state().source = std::move(source); }

// With duplicate names the first entry wins.
int SceneManager::buildIndexOf(const std::string& name) {
    const auto& list = state().buildList;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return int(i);
    return -1;
}

void SceneManager::loadScene(int buildIndex) {
    if (!validIndex(buildIndex)) {
        log::error("Scene with build index {} could not be loaded: it is not in the build list", buildIndex);
        return;
    }
    // The null operation is what marks the request as immediate for process.
    state().pending.push_back({buildIndex, {}, nullptr});
}

void SceneManager::loadScene(const std::string& name) {
    int i = buildIndexOf(name);
    if (i < 0) {
        log::error("Scene '{}' could not be loaded: it is not in the build list", name);
        return;
    }
    loadScene(i);
}

// The index -1 makes process take the path from the request instead of the build list.
void SceneManager::loadSceneFile(const std::string& path) { state().pending.push_back({-1, path, nullptr}); }

// Done at once: a caller waiting for the load to finish would otherwise wait for ever.
std::shared_ptr<AsyncOperation> SceneManager::failedOperation(int buildIndex) {
    auto op = std::make_shared<AsyncOperation>();
    op->buildIndex_ = buildIndex;
    op->failed_ = true;
    op->done_ = true;
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(int buildIndex) {
    if (!validIndex(buildIndex)) {
        log::error("Scene with build index {} could not be loaded: it is not in the build list", buildIndex);
        return failedOperation(buildIndex);
    }
    auto op = std::make_shared<AsyncOperation>();
    op->buildIndex_ = buildIndex;
    state().pending.push_back({buildIndex, {}, op});
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(const std::string& name) {
    int i = buildIndexOf(name);
    if (i < 0) {
        log::error("Scene '{}' could not be loaded: it is not in the build list", name);
        return failedOperation(-1);
    }
    return loadSceneAsync(i);
}

void SceneManager::addSceneLoadedListener(const Object& owner, std::function<void(const SceneInfo&)> fn) {
    // Keeps the owner's id rather than a pointer, so process can tell when the owner is gone.
    state().listeners.push_back({owner.id(), std::move(fn)});
}

void SceneManager::removeSceneLoadedListeners(const Object& owner) {
    std::erase_if(state().listeners, [&](const Listener& l) { return l.owner == owner.id(); });
}

// The build list and the scene source stay as they are.
void SceneManager::resetState() {
    State& s = state();
    s.pending.clear();
    s.listeners.clear();
    s.loadFrames = kDefaultLoadFrames;
}

void SceneManager::flushPendingLoad() { process(); }

void SceneManager::setBackgroundLoadFrames(int frames) { state().loadFrames = std::max(1, frames); }
int SceneManager::backgroundLoadFrames() { return state().loadFrames; }

void SceneManager::process() {
    State& s = state();
    if (s.pending.empty()) return;

    // The newest immediate request wins over everything before it.
    auto immediate = std::find_if(s.pending.rbegin(), s.pending.rend(), [](const Pending& p) { return !p.op; });
    Pending chosen;
    if (immediate != s.pending.rend()) {
        // Copied out before the clear, which would leave the iterator dangling.
        chosen = *immediate;
        s.pending.clear();
    } else {
        // Background loads: read their data this frame, activate once allowed, one at a time.
        Pending& first = s.pending.front();
        if (!first.op->prepared_) {
            const int frames = std::max(1, s.loadFrames);
            // With 3 load frames, three calls bring progress to 0.3, 0.6 and 0.9, and a fourth can
            // activate the scene. Even with 1 frame, activation comes no sooner than the second
            // call.
            first.op->framesLoaded_ = std::min(first.op->framesLoaded_ + 1, frames);
            first.op->prepared_ = first.op->framesLoaded_ >= frames;
            first.op->progress_ = first.op->prepared_ ? 0.9f : 0.9f * float(first.op->framesLoaded_) / float(frames);
            return;
        }
        // Until activation is allowed the request stays at the front, and background loads behind
        // it wait.
        if (!first.op->allowSceneActivation) return;
        chosen = first;
        // Removed before the load runs, so requests made while the scene is being built join the
        // queue for a later call.
        s.pending.erase(s.pending.begin());
    }

    Engine& engine = Engine::instance();
    std::string name, path;
    const SceneEntry* entry = nullptr;
    if (chosen.buildIndex >= 0) {
        // Points into the build list, so the list must not be replaced while the entry's build
        // function runs.
        entry = &s.buildList[size_t(chosen.buildIndex)];
        name = entry->name;
        path = entry->path;
    } else {
        path = chosen.filePath;
        // "levels/cave.json" becomes "cave.json" and then "cave". Without a slash, npos + 1 wraps
        // to 0 and the whole path is used.
        name = path.substr(path.find_last_of('/') + 1);
        if (auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    }

    // Read before unloading, since activeScene needs at least one scene in the list.
    int old = engine.activeScene().handle;
    engine.unloadScene(old);
    int handle = engine.beginSceneLoad(name, path, chosen.buildIndex);
    std::string error;
    bool ok = true;
    // A build function takes precedence over the scene source, and its load counts as successful
    // once it returns.
    if (entry && entry->build) {
        entry->build();
    } else if (s.source) {
        ok = s.source(path, error);
    } else {
        ok = false;
        error = "no scene source is set";
    }
    // A failed load is still ended below, so the new scene becomes active with whatever was
    // created in it, and listeners are called as usual.
    if (!ok) log::error("Scene '{}' ({}) could not be loaded: {}", name, path, error);
    engine.endSceneLoad(handle);
    // Settled before the listeners run, so they see the operation as done.
    if (chosen.op) {
        chosen.op->progress_ = 1.0f;
        chosen.op->done_ = true;
        chosen.op->failed_ = !ok;
    }
    // Listeners may add or remove listeners; call a copy, skipping owners that are gone.
    auto listeners = s.listeners;
    for (auto& l : listeners)
        if (Object::find(l.owner)) l.fn(engine.activeScene());
    std::erase_if(s.listeners, [](const Listener& l) { return !Object::find(l.owner); });
}

}  // namespace rt
