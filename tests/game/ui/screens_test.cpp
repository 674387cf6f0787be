// The screens around play: the loading bar's first and last frames, the pause screen kept off
// the finish screen, the buttons' requests, and the car prompt following the ability's events.
// Ends with the level canvas's authored pictures and fonts: missing ones refuse the file.

#include "game/core/game_manager.h"
#include "game/ui/base_text.h"
#include "game/ui/game_screens.h"
#include "runtime/data/loader.h"
#include "runtime/ui/text.h"
#include "tests/game/ui/ui_fixture.h"

namespace {

using Kestrune::Events;

class Screens : public uitest::LevelCanvas {
protected:
    // A step of 1/30 s is fine enough to watch the loading bar climb from frame to frame.
    Screens() : LevelCanvas(1.0f / 30.0f) {}
};

TEST_F(Screens, LoadingStartsAtZeroAndStopsBelowOneHundred) {
    auto* screen = element("Loading", 640, 360, 1280, 720, nullptr, false);
    auto* bar = image(element("Bar", 0, 0, 550, 36, screen));
    bar->type = rt::ui::ImageType::Filled;
    auto* holder = element("Label holder", 0, 0, 120, 48, screen);
    auto* label = element("Label", 0, 0, 120, 48, holder);
    label->addComponent<rt::ui::Text>();
    auto* loading = screen->addComponent<Downloading>();
    loading->foreground = bar;
    loading->progressTextHolder = holder->addComponent<Base>();
    loading->progressText = label->addComponent<BaseText>();
    manage();
    host.frame();

    auto* text = label->getComponent<rt::ui::Text>();
    // Raising the replay event brings up the loading screen, and its first state is checked before
    // a frame runs: no old progress may show.
    Events::GameReplay.Call();
    EXPECT_EQ(text->text, "0%");
    EXPECT_EQ(bar->fillAmount, 0.0f);
    EXPECT_EQ(holder->transform().position().x, 0.0f);
    std::vector<std::string> labels{text->text};
    float lastFill = 0, lastX = 0;
    for (int i = 0; i < 40; ++i) {
        host.frame();
        // Only changes are stored, so the list ends up holding the successive labels and its
        // length tells how often the number moved.
        if (text->text != labels.back()) labels.push_back(text->text);
        lastFill = bar->fillAmount;
        lastX = holder->transform().position().x;
    }
    // After 40 frames, about 1.3 s, the bar must be nearly full but not full, and the label must
    // not have reached 100% either.
    EXPECT_LT(lastFill, 1.0f);
    EXPECT_GT(lastFill, 0.9f);
    // The label holder rides on the end of the fill: at 0.95 of the 550 wide bar it would stand at
    // 522.5.
    EXPECT_NEAR(lastX, lastFill * 550.0f, 1e-2f);  // screen pixels from the left edge
    EXPECT_NE(labels.back(), "100%");
    // A bar that jumped to its end in a few leaps would pass the checks above; 25 different labels
    // over 40 frames demand a gradual climb.
    EXPECT_GE(labels.size(), 25u);
}

TEST_F(Screens, PausingOverTheFinishScreenIsRefused) {
    rt::GameObject::create("Game")->addComponent<GameManager>();
    auto* finish = element("Finish", 640, 360, 1280, 720, nullptr, false);
    finish->addComponent<Finish>();
    auto* pause = element("Pause", 640, 360, 1280, 720, nullptr, false);
    pause->addComponent<Pause>();
    manage();
    host.frame();
    Events::GameFinished.Call();
    // Set by hand, so that the request below meets a finished game whatever else the event has
    // done.
    GameManager::IsGameFinished = true;
    Events::GamePauseRequested.Call();
    host.frame();
    EXPECT_TRUE(finish->activeSelf());
    EXPECT_FALSE(pause->activeSelf());
    // A refused pause must leave time running too: a stopped clock with no pause screen would give
    // the player no way to resume.
    EXPECT_EQ(rt::Time::timeScale(), 1.0f);
    // The flag is static, so it would carry over into later tests.
    GameManager::IsGameFinished = false;
}

TEST_F(Screens, ButtonsRaiseTheirRequests) {
    std::vector<std::string> raised;
    // The address of the list serves as the subscriber's identity, by which the callbacks are
    // found again when they are removed.
    const void* key = &raised;
    for (auto* e : {&Events::GameResumeRequested, &Events::GameReplayRequested, &Events::GameLoadHomeSceneRequested,
                    &Events::UseVehicleRequested})
        *e += Kestrune::Callback::keyed<>(key, [&raised, e] { raised.emplace_back(e->name); });
    auto* g = rt::GameObject::create("Screens");
    auto* pause = g->addComponent<Pause>();
    auto* finish = g->addComponent<Finish>();
    auto* prompt = g->addComponent<VehicleDetection>();
    // The handlers are called by name, so renaming one fails here even though the code still
    // compiles.
    for (const char* m : {"OnResume", "OnReplay", "OnLoadHome"}) EXPECT_TRUE(pause->callMethod(m)) << m;
    for (const char* m : {"OnReplay", "OnLoadHome"}) EXPECT_TRUE(finish->callMethod(m)) << m;
    EXPECT_TRUE(prompt->callMethod("OnUseVehicleClick"));
    // Three requests from the pause screen, two from the finish screen, one from the prompt.
    // Replay and home appear twice because both screens raise the same events.
    EXPECT_EQ(raised, (std::vector<std::string>{"GameResumeRequested", "GameReplayRequested",
                                                "GameLoadHomeSceneRequested", "GameReplayRequested",
                                                "GameLoadHomeSceneRequested", "UseVehicleRequested"}));
    // Removal goes by the key, so an empty body is enough. It has to happen before the test
    // returns, because the callbacks hold a reference to the local list and the events outlive it.
    for (auto* e : {&Events::GameResumeRequested, &Events::GameReplayRequested, &Events::GameLoadHomeSceneRequested,
                    &Events::UseVehicleRequested})
        *e -= Kestrune::Callback::keyed<>(key, [] {});
}

TEST_F(Screens, CarPromptFollowsDetectionAndDriving) {
    auto* panel = element("Vehicle prompt", 640, 360, 1280, 720);
    auto* in = element("Get in", 0, 0, 200, 80, panel);
    auto* out = element("Get out", 0, 0, 200, 80, panel);
    auto* prompt = panel->addComponent<VehicleDetection>();
    prompt->getInVehichleUI = in;
    prompt->getOutVehicleUI = out;
    manage();
    host.frame();
    // The pair reads get in, then get out. At most one of the two may show at a time.
    auto shown = [&] { return std::pair{in->activeSelf(), out->activeSelf()}; };
    // Both prompts were created active, so this event must switch them off.
    Events::SceneLoaded.Call();
    EXPECT_EQ(shown(), std::pair(false, false));
    Events::PlayerDetectVehicle.Call();
    EXPECT_EQ(shown(), std::pair(true, false));
    Events::PlayerGetInVehicle.Call();
    EXPECT_EQ(shown(), std::pair(false, true));
    // Getting out does not bring the get in prompt back by itself; that takes a new detection,
    // raised next.
    Events::PlayerGetOutVehicle.Call();
    EXPECT_EQ(shown(), std::pair(false, false));
    Events::PlayerDetectVehicle.Call();
    // Raised straight after the detection, so the prompt has to go when the player walks away
    // without having driven.
    Events::PlayerUndetectVehicle.Call();
    EXPECT_EQ(shown(), std::pair(false, false));
    // The end of the game hides the whole panel and not just its prompts. Hiding ends on a later
    // frame, hence the two frames.
    Events::GameFinished.Call();
    host.frames(2);
    EXPECT_FALSE(panel->activeSelf());
}

// ---- authored content ---------------------------------------------------------------------------

TEST(LevelCanvasContent, AMissingPictureOrFontRefusesTheSceneWithItsPath) {
    rt::app::HeadlessHost host;
    struct Case {
        const char* component;
        const char* missing;
    } cases[] = {
        {R"({"type": "Image", "fields": {"picture": {"asset": "ui/hud/no_such_crosshair.png"}}})", "ui/hud/no_such_crosshair.png"},
        {R"({"type": "Text", "fields": {"font": {"asset": "ui/fonts/no_such_font.ttf"}}})", "ui/fonts/no_such_font.ttf"},
    };
    for (const Case& c : cases) {
        // The broken component is spliced in after a valid level canvas and a valid RectTransform,
        // so the loader has to get past good content before it meets the bad part.
        const std::string scene = std::string(R"({"objects": [{"template": "templates/ui/level_canvas.json"},
            {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
              {"name": "Bad", "components": [{"type": "RectTransform"}, )") + c.component + "]}]}]}";
        // The scene is built from the text given; the path is the name under which errors report
        // it.
        const rt::data::BuildResult r = rt::data::buildSceneFromText(scene, "scenes/bad_ui.json");
        EXPECT_FALSE(r.ok()) << c.missing;
        EXPECT_NE(r.error.find("scenes/bad_ui.json"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.missing), std::string::npos) << r.error;
        // The error must point at the exact place: the second object, its first child and that
        // child's second component, all counted from zero.
        EXPECT_NE(r.error.find("/objects/1/children/0/components/1"), std::string::npos) << r.error;
    }
}

// The counterpart of the test above: the real templates must load, and a failure prints the
// loader's own message.
TEST(LevelCanvasContent, TheLevelCanvasAndItsMarkersLoad) {
    rt::app::HeadlessHost host;
    for (const char* path : {"templates/ui/level_canvas.json", "templates/ui/hit_marker.json",
                             "templates/ui/radar_enemy_marker.json"}) {
        std::string error;
        EXPECT_NE(rt::data::loadTemplate(path, &error), nullptr) << error;
    }
}

}  // namespace
