/*
 * Turns requests from the event bus into changes of the level's paused and finished state and into
 * scene loads. Each request handler, some after checking a flag, calls an operation that sets the
 * time scale or a flag first and then raises the matching notification, so subscribers already see
 * the new state. Replaying and going home both end in the LoadScene routine, which announces the
 * unload before it loads.
 */
#include "game/core/game_manager.h"

#include "game/core/events.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/time.h"

using Kestrune::Callback;
using Kestrune::Events;

RT_COMPONENT(GameManager) {
    t.method("PauseGame", &GameManager::PauseGame)
        .method("ResumeGame", &GameManager::ResumeGame)
        .method("FinishGame", &GameManager::FinishGame)
        .method("Replay", &GameManager::Replay)
        .method("LoadHomeScene", &GameManager::LoadHomeScene)
        .method("OnGamePauseRequested", &GameManager::OnGamePauseRequested)
        .method("OnGameResumeRequested", &GameManager::OnGameResumeRequested)
        .method("OnGameReplayRequested", &GameManager::OnGameReplayRequested)
        .method("OnGameLoadHomeSceneRequested", &GameManager::OnGameLoadHomeSceneRequested)
        .method("OnPlayerDied", &GameManager::OnPlayerDied);
}

void GameManager::awake() {
    // The flags are static and outlive the scene, so without this reset a level replayed after a
    // death would start as finished and PauseGame would return at once.
    IsGamePaused = false;
    IsGameFinished = false;
    subscriptions.add(Events::GamePauseRequested, Callback::bind(this, &GameManager::OnGamePauseRequested));
    subscriptions.add(Events::GameResumeRequested, Callback::bind(this, &GameManager::OnGameResumeRequested));
    subscriptions.add(Events::GameReplayRequested, Callback::bind(this, &GameManager::OnGameReplayRequested));
    subscriptions.add(Events::GameLoadHomeSceneRequested,
                      Callback::bind(this, &GameManager::OnGameLoadHomeSceneRequested));
    subscriptions.add(Events::PlayerDied, Callback::bind(this, &GameManager::OnPlayerDied));
}

void GameManager::PauseGame() {
    // Once the level is finished a pause changes nothing: time keeps its scale and GamePaused is
    // not raised.
    if (IsGameFinished) return;
    rt::Time::setTimeScale(0);
    IsGamePaused = true;
    Events::GamePaused.Call();
}

void GameManager::ResumeGame() {
    rt::Time::setTimeScale(1);
    IsGamePaused = false;
    Events::GameResumed.Call();
}

// The time scale is left alone: a player who paused and then died stays frozen until replay/home.
void GameManager::FinishGame() {
    IsGameFinished = true;
    Events::GameFinished.Call();
}

void GameManager::Replay() {
    rt::Time::setTimeScale(1);
    Events::GameReplay.Call();
    // The index is read after the GameReplay subscribers have run; a negative one makes LoadScene
    // go by the scene's path.
    startRoutine(LoadScene(rt::SceneManager::activeScene().buildIndex));
}

void GameManager::LoadHomeScene() {
    rt::Time::setTimeScale(1);
    Events::GameLoadHomeScene.Call();
    startRoutine(LoadScene(0));
}

rt::Routine GameManager::LoadScene(int index) {
    sceneIndex = index;
    Events::SceneUnload.Call();
    // Gives the screens a moment to react to the unload before the new scene is read.
    co_await rt::waitSeconds(0.1);
    // A scene opened from a file outside the build list (tools, tests) has no build index to
    // reload by; it is read again from its file.
    if (sceneIndex < 0 && !rt::SceneManager::activeScene().path.empty()) {
        rt::SceneManager::loadSceneFile(rt::SceneManager::activeScene().path);
        co_return;
    }
    _operation = rt::SceneManager::loadSceneAsync(sceneIndex);
    // Activation is held back until progress reaches 0.9: at 0.5 the loop only waits a frame, at
    // 0.9 it allows activation and keeps polling until the operation is done.
    _operation->allowSceneActivation = false;
    while (!_operation->isDone()) {
        if (_operation->progress() >= 0.9f) _operation->allowSceneActivation = true;
        co_await rt::nextFrame();
    }
}

void GameManager::OnGamePauseRequested() {
    if (!IsGamePaused) PauseGame();
}

void GameManager::OnGameResumeRequested() {
    if (IsGamePaused) ResumeGame();
}

void GameManager::OnGameReplayRequested() { Replay(); }

void GameManager::OnGameLoadHomeSceneRequested() { LoadHomeScene(); }

void GameManager::OnPlayerDied() {
    // A second death raises no second GameFinished.
    if (!IsGameFinished) FinishGame();
}
