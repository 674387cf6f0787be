#pragma once
// The state of the running level (paused, finished) and the operations that change it. The
// screens and inputs never touch the flags: they raise requests on the template bus, and this
// component decides and announces the result.

#include "game/core/events.h"
#include "runtime/core/component.h"
#include "runtime/core/routine.h"

#include <memory>

namespace rt {
class AsyncOperation;
}

class GameManager : public rt::Component {
public:
    // One copy for the whole process, reset by every GameManager when it is created.
    static inline bool IsGamePaused = false;
    static inline bool IsGameFinished = false;

    void PauseGame();
    void ResumeGame();
    void FinishGame();
    void Replay();
    void LoadHomeScene();
    rt::Routine LoadScene(int sceneIndex);

    void OnGamePauseRequested();
    void OnGameResumeRequested();
    void OnGameReplayRequested();
    void OnGameLoadHomeSceneRequested();
    void OnPlayerDied();

    void awake() override;

private:
    Kestrune::EventSubscriptions subscriptions{this};
    int sceneIndex = 0;
    std::shared_ptr<rt::AsyncOperation> _operation;
};
