/*
 * Plays out a matchmaking lobby as a chain of routines. StartMatch shows the panel and starts
 * GenerateList, which draws the room size and the join delays, starts the repeating clock and
 * announces the players one after another. When the last has joined it stops the clock and starts
 * LoadGameScene, which loads the match scene in the background and holds it back until the bar has
 * stood full. The frame setting changed for that load is put back in onDestroy.
 */
#include "game/meta/game_start_manager.h"

#include "game/meta/names_list.h"
#include "game/meta/pref_keys.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/random.h"
#include "runtime/core/scene_manager.h"
#include "runtime/store/settings.h"
#include "runtime/ui/image.h"
#include "runtime/ui/text.h"

#include <cctype>
#include <cmath>
#include <fmt/format.h>

RT_COMPONENT(GameStartManager) {
    t.field("opponentDiaplayText", &GameStartManager::opponentDiaplayText)
        .field("TimeText", &GameStartManager::TimeText)
        .field("progressBarImg", &GameStartManager::progressBarImg)
        .field("LoadingScene", &GameStartManager::LoadingScene)
        .stateField("seconds", &GameStartManager::seconds)
        .stateField("minutes", &GameStartManager::minutes)
        .stateField("reqSeconds", &GameStartManager::reqSeconds)
        .stateField("reqMinutes", &GameStartManager::reqMinutes)
        .stateField("ReqSecondsList", &GameStartManager::ReqSecondsList)
        .method("StartMatch", &GameStartManager::StartMatch)
        .method("UpdateClock", &GameStartManager::UpdateClock)
        .method("GetRandomName", &GameStartManager::GetRandomName);
}

void GameStartManager::StartMatch() {
    // Comes before the check for a running lobby, so a second press still brings the panel up.
    if (LoadingScene) LoadingScene->setActive(true);
    else rt::log::error("GameStartManager: LoadingScene is not set; the lobby fills unseen.");
    // One lobby a visit: a second press while it fills would draw a second room over the first.
    if (_started) return;
    _started = true;
    startRoutine(GenerateList());
}

rt::Routine GameStartManager::GenerateList() {
    reqSeconds = 0;
    reqMinutes = 0;
    // The upper bound is exclusive, so the room holds 10 to 19 players, the user included.
    const int roomSize = rt::Random::range(10, 20);
    rt::store::Settings::setInt(PrefKeys::ROOM_SIZE_KEY, roomSize);
    for (int i = 0; i < roomSize; ++i) {
        const float d = rt::Random::range(0.3f, 0.5f);
        reqSeconds += d;
        // Appended in slot order, so that index i is the delay of slot i in the loop below.
        ReqSecondsList.push_back(d);
    }
    // The estimate is the sum of the delays plus three seconds: 15 delays of 0.4 s make 6, shown
    // as 00:09.
    reqSeconds += 3;
    if (reqSeconds > 60) {
        reqSeconds -= 60;
        reqMinutes += 1;
        if (reqSeconds > 60) {
            reqSeconds -= 60;
            reqMinutes += 1;
        }
    }
    // Slot 0 is the user, which is why the joining loop starts at 1.
    AllPlayers[0] = "You";
    invokeRepeating("UpdateClock", 0, 1);

    const std::vector<std::string>& names = NamesList::All();
    for (int i = 1; i < roomSize; ++i) {
        // An empty name list falls back to "player", as there would be no valid index to draw.
        std::string given = names.empty() ? std::string("player") : names[size_t(rt::Random::range(0, int(names.size())))];
        // The cast matters: std::tolower is undefined for negative values, which a plain char can
        // hold for non-ASCII bytes.
        for (char& c : given) c = char(std::tolower(static_cast<unsigned char>(c)));
        AllPlayers[i] = given + GetRandomName();
        // The first delay only counts towards the estimate: the first player joins after the second.
        co_await rt::waitSeconds(ReqSecondsList[size_t(i)]);
        if (opponentDiaplayText) opponentDiaplayText->setText(AllPlayers[i] + " Joined");
    }
    if (opponentDiaplayText) opponentDiaplayText->setText("");
    cancelInvoke("UpdateClock");
    startRoutine(LoadGameScene());
}

std::string GameStartManager::GetRandomName() {
    // About half of the names stay bare; the others get a suffix, for example "player-407" or
    // "player407".
    if (rt::Random::range(0, 2) == 0) return "";
    const int n = rt::Random::range(3, 5);
    std::string digits;
    for (int i = 0; i < n; ++i) digits += char('0' + rt::Random::range(0, 9));
    static const char* const prefixes[] = {"-", ""};
    return prefixes[rt::Random::range(0, 2)] + digits;
}

void GameStartManager::UpdateClock() {
    // Comparing floats with == works here because seconds moves in whole steps, which a float
    // holds exactly.
    if (seconds == 60) seconds = 1;
    else seconds += 1;
    // Tested after the step, so the minute turns in the same tick that reaches 60.
    if (seconds == 60) minutes += 1;
    // Rounded halves to even, as the estimate's parts are shown.
    const auto whole = [](float v) { return static_cast<long>(std::nearbyint(v)); };
    const std::string text = fmt::format("Estimated Time: {:02}:{:02} / {:02}:{:02}", whole(minutes), whole(seconds),
                                         whole(reqMinutes), whole(reqSeconds));
    if (TimeText) TimeText->setText(text);
}

rt::Routine GameStartManager::LoadGameScene() {
    co_await rt::nextFrame();
    // Saved the first time only, so that a later run cannot take the lobby's own setting for the
    // earlier one.
    if (keptLoadFrames_ == 0) keptLoadFrames_ = rt::SceneManager::backgroundLoadFrames();
    rt::SceneManager::setBackgroundLoadFrames(kLoadFrames);
    std::shared_ptr<rt::AsyncOperation> load = rt::SceneManager::loadSceneAsync(kSceneName);
    // Without this the scene would switch as soon as it was loaded, with no time for the full bar.
    load->allowSceneActivation = false;
    while (!load->isDone()) {
        // The added 0.1 makes up for the load stopping at 0.9: progress 0.4 shows as 0.5, and 0.9
        // as full.
        if (progressBarImg) progressBarImg->setFillAmount(load->progress() + 0.1f);
        if (load->progress() >= 0.9f) {
            // A held-back load stops at 0.9: the bar stands full for a while before the switch.
            co_await rt::waitSeconds(5);
            load->allowSceneActivation = true;
        }
        co_await rt::nextFrame();
    }
}

// The lobby goes with the menu when the match scene replaces it; later loads take the frames
// they took before.
void GameStartManager::onDestroy() {
    // Zero means that no load was started here, so there is nothing to put back.
    if (keptLoadFrames_ > 0) rt::SceneManager::setBackgroundLoadFrames(keptLoadFrames_);
}
