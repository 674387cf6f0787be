#pragma once
// The multiplayer lobby in the main menu. The match is played against AI soldiers; the lobby
// only makes it look like a room filling up: it picks a room size (stored, so the arena spawns
// that many enemies), lets made-up players join one by one at short random intervals while an
// estimated-time clock ticks, then loads the "Multiplayer" scene in the background and switches
// to it five seconds after the bar is full.
//
// The clock's seconds run 1 … 60 and the minute turns at 60, so it reads 01:60 and then 01:01.

#include "runtime/core/component.h"
#include "runtime/core/routine.h"

#include <map>
#include <string>
#include <vector>

namespace rt::ui {
class Image;
class Text;
}  // namespace rt::ui

class GameStartManager : public rt::Component {
public:
    static constexpr const char* kSceneName = "Multiplayer";

    // ---- configured
    rt::Ref<rt::ui::Text> opponentDiaplayText;  // announces each joining player
    rt::Ref<rt::ui::Text> TimeText;             // the clock line
    rt::Ref<rt::ui::Image> progressBarImg;      // filled image: the loading bar
    rt::Ref<rt::GameObject> LoadingScene;       // the lobby panel

    // ---- state
    std::map<int, std::string> AllPlayers;  // slot 0 is the player
    float seconds = 0;
    float minutes = 0;
    float reqSeconds = 0;  // the estimated total's seconds and minutes
    float reqMinutes = 0;
    std::vector<float> ReqSecondsList;  // join delay per slot

    void StartMatch();
    void UpdateClock();
    // The part after the given name: nothing, or three or four digits 0 … 8, with or without a
    // hyphen before them.
    std::string GetRandomName();
    rt::Routine GenerateList();
    rt::Routine LoadGameScene();
    void onDestroy() override;

    // Frames the match scene's background load is spread over, so that the bar climbs to full
    // (progress + 0.1) instead of jumping there in one frame.
    static constexpr int kLoadFrames = 20;

private:
    bool _started = false;
    int keptLoadFrames_ = 0;  // the scene manager's setting before the lobby spread its load
};
