/*
 * Keeps the application-wide values in one static State that hosts write and the game reads. Most
 * calls just store or return a value; changes of focus and suspension are also passed to the
 * engine. Quitting merely raises a flag that has to be polled through quitRequested.
 */
#include "runtime/core/application.h"

#include "runtime/core/engine.h"
#include "runtime/core/log.h"

#include <algorithm>

namespace rt {

namespace {
struct State {
    bool quit = false;
    int targetFrameRate = -1;
    int quality = 2;
    bool focused = true;
    bool suspended = false;
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    std::function<void(const std::string&)> openURL;
};
// Built on first use, so it is ready however early a caller asks.
State& state() {
    static State s;
    return s;
}
}  // namespace

void Application::quit() {
    if (!state().quit) log::info("Application quit requested");
    state().quit = true;
}
bool Application::quitRequested() { return state().quit; }

void Application::openURL(const std::string& url) {
    if (state().openURL) state().openURL(url);
    else log::info("Open URL: {}", url);
}
void Application::setOpenURLHandler(std::function<void(const std::string&)> handler) {
    state().openURL = std::move(handler);
}

int Application::targetFrameRate() { return state().targetFrameRate; }
// Zero and negative rates are stored as -1, the platform's default.
void Application::setTargetFrameRate(int fps) { state().targetFrameRate = fps <= 0 ? -1 : fps; }

const std::vector<std::string>& Application::qualityNames() {
    static const std::vector<std::string> names{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    return names;
}
int Application::qualityLevel() { return state().quality; }
void Application::setQualityLevel(int level) {
    // Kept a valid index into qualityNames: 9 becomes 5, -1 becomes 0.
    state().quality = std::clamp(level, 0, int(qualityNames().size()) - 1);
}

NetworkReachability Application::internetReachability() { return state().reachability; }
void Application::setInternetReachability(NetworkReachability r) { state().reachability = r; }

bool Application::isFocused() { return state().focused; }

void Application::setFocused(bool focused) {
    // Hosts may report the same focus repeatedly; only a change is sent on. It is stored first, so
    // isFocused already gives the new value to whoever is told.
    if (state().focused == focused) return;
    state().focused = focused;
    Engine::instance().sendApplicationFocus(focused);
}

void Application::setSuspended(bool suspended) {
    if (state().suspended == suspended) return;
    state().suspended = suspended;
    Engine::instance().sendApplicationPause(suspended);
}

void Application::resetState() {
    // Moved out before the state is overwritten, so the host's handler survives a reset.
    auto handler = std::move(state().openURL);
    state() = State{};
    state().openURL = std::move(handler);
}

}  // namespace rt
