// Keyboard and mouse play: what each key raises, the frame order around pausing and the
// weapon-choice key, the held fire button, and the pointer lock.

#include "game/core/events.h"
#include "game/core/game_manager.h"
#include "game/player/player_behaviour.h"
#include "game/ui/desktop_input.h"
#include "game/ui/input_controller.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/data/loader.h"
#include "runtime/input/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rt::input::Input;
using rt::input::InputFeed;
using rt::input::Key;
using Names = std::vector<std::string>;

// Every request the desktop input can raise, by name; int requests add their argument.
class RequestJournal {
public:
    // Each handler is registered under this object's address and captures its event by value, so
    // one list holds the names of all the events in the order they were raised.
    RequestJournal() {
        for (auto* e : plainEvents()) *e += Kestrune::Callback::keyed<>(this, [this, e] { names.emplace_back(e->name); });
        for (auto* e : intEvents())
            *e += Kestrune::Callback::keyed<int>(
                this, [this, e](int i) { names.push_back(std::string(e->name) + "(" + std::to_string(i) + ")"); });
    }
    // Removal goes by the key and the argument type, so empty functions are enough here. The
    // events are static and outlive the journal; a handler left behind would write into a
    // destroyed list.
    ~RequestJournal() {
        for (auto* e : plainEvents()) *e -= Kestrune::Callback::keyed<>(this, [] {});
        for (auto* e : intEvents()) *e -= Kestrune::Callback::keyed<int>(this, [](int) {});
    }
    // A copy would never have been subscribed, as the handlers are tied to the address of the
    // first object.
    RequestJournal(const RequestJournal&) = delete;
    RequestJournal& operator=(const RequestJournal&) = delete;

    Names names;

private:
    using E = Kestrune::Events;
    // The constructor and the destructor both walk this list, so an event added here is subscribed
    // and removed alike. A request missing from it goes unseen by the tests that expect an empty
    // journal.
    static std::vector<Kestrune::Event<>*> plainEvents() {
        return {&E::WeaponChooseStartRequest, &E::WeaponChooseFinishRequest, &E::GamePauseRequested,
                &E::JumpRequested, &E::CrouchRequested, &E::FireRequested, &E::ReloadRequested,
                &E::AimActivateRequested, &E::GrenadeStartThrowRequest, &E::GrenadeFinishThrowRequest,
                &E::UseVehicleRequested};
    }
    static std::vector<Kestrune::Event<int>*> intEvents() { return {&E::DropWeaponRequested, &E::SwapWeaponRequested}; }
};

// The fixture runs one input component in a headless host at 60 frames a second. Its results land
// in static state that outlives a test, so each test starts by clearing it.
class DesktopInputTest : public ::testing::Test {
protected:
    // The pause flag and the movement values are cleared before the component exists, and one
    // frame then lets it run before the test feeds any input.
    void SetUp() override {
        GameManager::IsGamePaused = false;
        for (auto* set : {&InputController::SetVerticalMovement, &InputController::SetHorizontalMovement,
                          &InputController::SetVerticalRotation, &InputController::SetHorizontalRotation})
            set(0);
        InputController::SetIsRun(false);
        InputController::SetIsBrakePressed(false);
        input = rt::GameObject::create("Input")->addComponent<DesktopInput>();
        host.frame();
    }
    // The flag is static, so a test that stops while paused would otherwise leave it set for
    // whatever runs next.
    void TearDown() override { GameManager::IsGamePaused = false; }

    // Presses and releases a key within the next frame.
    void tap(Key k) {
        // The release may be seen one frame after the press, as the grenade key shows, so a second
        // frame is needed to collect both requests.
        InputFeed::keyTap(k);
        host.frame();
        host.frame();
    }

    rt::app::HeadlessHost host{1.0f / 60.0f};
    DesktopInput* input = nullptr;
};

// The player is there for the drop key: the 2 in DropWeaponRequested(2) is its CurrentWeaponIndex.
// Shift and W raise nothing because they only change values that are read from InputController.
TEST_F(DesktopInputTest, EachKeyRaisesItsRequest) {
    rt::GameObject* p = rt::GameObject::create("Player");
    p->layer = rt::Layers::nameToLayer("Player");
    PlayerBehaviour* player = p->addComponent<PlayerBehaviour>();
    player->CurrentWeaponIndex = 2;
    struct Case {
        Key key;
        Names raised;
    };
    // Escape can come first because it raises only a request: nothing here sets the pause flag in
    // answer, so the keys after it still work.
    const Case cases[] = {
        {Key::Escape, {"GamePauseRequested"}},
        {Key::Space, {"JumpRequested"}},  // the brake shares the key and is only held
        {Key::C, {"CrouchRequested"}},
        {Key::R, {"ReloadRequested"}},
        {Key::K, {"DropWeaponRequested(2)"}},
        {Key::Alpha0, {"SwapWeaponRequested(0)"}},
        {Key::Alpha1, {"SwapWeaponRequested(1)"}},
        {Key::Alpha9, {"SwapWeaponRequested(9)"}},
        {Key::F, {"UseVehicleRequested"}},
        {Key::G, {"GrenadeStartThrowRequest", "GrenadeFinishThrowRequest"}},  // down, then up a frame later
        {Key::P, {"WeaponChooseStartRequest", "WeaponChooseFinishRequest"}},
        {Key::LeftShift, {}},
        {Key::W, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rt::input::keyName(c.key)));
        RequestJournal journal;
        tap(c.key);
        EXPECT_EQ(journal.names, c.raised);
    }
}

// The digits go down as 3 and then 1 but are raised as 1 and then 3, so the order comes from the
// list of swap keys and not from the presses.
TEST_F(DesktopInputTest, SeveralDigitsInOneFrameRaiseInIndexOrder) {
    RequestJournal journal;
    InputFeed::keyDown(Key::Alpha3);
    InputFeed::keyDown(Key::Alpha1);
    host.frame();
    EXPECT_EQ(journal.names, (Names{"SwapWeaponRequested(1)", "SwapWeaponRequested(3)"}));
}

TEST_F(DesktopInputTest, EmptySwapKeysRaiseNoSwap) {
    // The index raised is a place in this list, so with no entries a digit key has nothing to
    // stand for.
    input->swapWeaponKeyCodes.clear();
    RequestJournal journal;
    tap(Key::Alpha0);
    EXPECT_EQ(journal.names, Names{});
}

TEST_F(DesktopInputTest, HeldKeysAndButtons) {
    RequestJournal journal;
    InputFeed::keyDown(Key::LeftShift);
    InputFeed::keyDown(Key::Space);
    host.frame();
    EXPECT_TRUE(InputController::IsRun());
    EXPECT_TRUE(InputController::IsBrakePressed());
    InputFeed::keyUp(Key::LeftShift);
    InputFeed::keyUp(Key::Space);
    host.frame();
    EXPECT_FALSE(InputController::IsRun());
    EXPECT_FALSE(InputController::IsBrakePressed());

    // Fire once in every frame the left button is held; aim only when the right one goes down.
    for (int n : {1, 4, 9}) {
        SCOPED_TRACE(n);
        // Space has raised a jump above, and each pass must count only its own shots.
        journal.names.clear();
        InputFeed::mouseButton(0, true);
        host.frames(n);
        InputFeed::mouseButton(0, false);
        // These frames after the release would add more names if the fire request went on without
        // the button.
        host.frames(3);
        EXPECT_EQ(journal.names, Names(size_t(n), "FireRequested"));
    }
    journal.names.clear();
    InputFeed::mouseButton(1, true);
    // The button is down for five frames, yet the journal must hold one request.
    host.frames(5);
    InputFeed::mouseButton(1, false);
    host.frame();
    EXPECT_EQ(journal.names, Names{"AimActivateRequested"});
}

// With both edges in the same frame only the press is acted on, and the later frames do not make
// up for the release. A tap, whose release comes a frame later, raises both requests.
TEST_F(DesktopInputTest, GrenadePressedAndReleasedInOneFrameOnlyStartsTheThrow) {
    RequestJournal journal;
    InputFeed::keyDown(Key::G);
    InputFeed::keyUp(Key::G);
    host.frames(3);
    EXPECT_EQ(journal.names, Names{"GrenadeStartThrowRequest"});
}

// Only the look is multiplied by the sensitivity: 1.5 * 2 gives 3 and -0.25 * 2 gives -0.5, while
// the movement axes pass through unchanged.
TEST_F(DesktopInputTest, MovementAndLookComeFromTheAxes) {
    InputFeed::setAxis("Vertical", 0.5f);
    InputFeed::setAxis("Horizontal", -1);
    InputFeed::setAxis("Mouse X", 1.5f);
    InputFeed::setAxis("Mouse Y", -0.25f);
    input->mouseSensitivity = 2;
    host.frame();
    EXPECT_FLOAT_EQ(InputController::VerticalMovement(), 0.5f);
    EXPECT_FLOAT_EQ(InputController::HorizontalMovement(), -1);
    EXPECT_FLOAT_EQ(InputController::HorizontalRotation(), 3);
    EXPECT_FLOAT_EQ(InputController::VerticalRotation(), -0.5f);
}

TEST_F(DesktopInputTest, NothingIsReadOrRaisedWhilePaused) {
    InputFeed::setAxis("Vertical", 0.75f);
    InputFeed::setAxis("Mouse X", 1);
    // This frame stores values worth holding: 0.75 forward, and a look of 4, which is the axis at
    // 1 times the default sensitivity.
    host.frame();
    GameManager::IsGamePaused = true;
    RequestJournal journal;
    InputFeed::setAxis("Vertical", -1);
    InputFeed::setAxis("Mouse X", 0);
    InputFeed::keyDown(Key::Space);
    InputFeed::keyDown(Key::LeftShift);
    InputFeed::keyDown(Key::P);
    InputFeed::mouseButton(0, true);
    // The presses are used up in these frames, so Space and P count as merely held by the time
    // play resumes.
    host.frames(3);
    EXPECT_EQ(journal.names, Names{});
    EXPECT_FLOAT_EQ(InputController::VerticalMovement(), 0.75f);
    EXPECT_FLOAT_EQ(InputController::HorizontalRotation(), 4);
    EXPECT_FALSE(InputController::IsRun());
    EXPECT_FALSE(input->IsWeaponChoose());

    // Resumed: the old values hold until the next frame writes new ones.
    GameManager::IsGamePaused = false;
    EXPECT_FLOAT_EQ(InputController::VerticalMovement(), 0.75f);
    // Fire and run follow whether the button or key is down now, so both take effect in the first
    // frame after the pause, unlike a jump, which needs a fresh press.
    host.frame();
    EXPECT_FLOAT_EQ(InputController::VerticalMovement(), -1);
    EXPECT_TRUE(InputController::IsRun());
    EXPECT_EQ(journal.names, Names{"FireRequested"}) << "keys that went down while paused are not pressed now";
}

// While the choice key is held, movement is still read each frame but the other keys are not, so
// run stays on even after Shift is let go. The look is written as zero rather than left at its
// last value, which would keep the view turning.
TEST_F(DesktopInputTest, WeaponChoiceZeroesTheLookAndSuppressesOtherKeysButNotMovement) {
    InputFeed::keyDown(Key::LeftShift);
    host.frame();
    ASSERT_TRUE(InputController::IsRun());

    RequestJournal journal;
    InputFeed::setAxis("Mouse X", 2);
    InputFeed::setAxis("Mouse Y", 1);
    InputFeed::setAxis("Vertical", 1);
    InputFeed::keyDown(Key::P);
    host.frame();
    EXPECT_TRUE(input->IsWeaponChoose());
    EXPECT_FALSE(Input::cursorLocked());
    EXPECT_TRUE(Input::cursorVisible());

    InputFeed::keyUp(Key::LeftShift);
    InputFeed::mouseButton(0, true);
    // These keys go down while the choice is open and stay down, so their presses are over before
    // it closes.
    for (Key k : {Key::Space, Key::Escape, Key::C, Key::R, Key::K, Key::Alpha1, Key::G, Key::F}) InputFeed::keyDown(k);
    InputFeed::setAxis("Vertical", -0.5f);
    host.frames(3);
    EXPECT_EQ(journal.names, Names{"WeaponChooseStartRequest"});
    EXPECT_EQ(InputController::HorizontalRotation(), 0);
    EXPECT_EQ(InputController::VerticalRotation(), 0);
    EXPECT_FLOAT_EQ(InputController::VerticalMovement(), -0.5f);
    EXPECT_TRUE(InputController::IsRun()) << "run keeps its last value";

    // The pointer is taken back on release even when the component does not lock it.
    input->isCursorLocked = false;
    InputFeed::keyUp(Key::P);
    host.frame();
    EXPECT_FALSE(input->IsWeaponChoose());
    EXPECT_TRUE(Input::cursorLocked());
    EXPECT_FALSE(Input::cursorVisible());
    // The left button is still held, so firing starts in the very frame that ends the choice,
    // after the finish request. None of the other keys held down adds a request.
    EXPECT_EQ(journal.names, (Names{"WeaponChooseStartRequest", "WeaponChooseFinishRequest", "FireRequested"}));
    // The mouse axis has stayed at 2 all along, and the look is read again at once: 2 times the
    // default sensitivity of 4.
    EXPECT_FLOAT_EQ(InputController::HorizontalRotation(), 8);
}

TEST_F(DesktopInputTest, PointerFollowsPauseResumeAndDeath) {
    // The fixture's own component would answer the same events and move the pointer as well, so it
    // goes first.
    rt::Engine::instance().destroyImmediate(&input->gameObject());
    struct Case {
        bool locks;
        bool lockedPlaying, lockedPaused, lockedResumed, lockedDead;
    };
    for (const Case c : {Case{true, true, false, true, false}, Case{false, false, false, false, false}}) {
        SCOPED_TRACE(c.locks);
        // The pointer state is shared by both cases, so each starts from an unlocked, visible
        // pointer; only then does a lock show that the component took it.
        Input::setCursorLocked(false);
        Input::setCursorVisible(true);
        rt::GameObject* g = rt::GameObject::create("Input2");
        // The pointer is taken on activation, before any frame, so the flag has to be set while
        // the object is inactive.
        g->setActive(false);
        DesktopInput* d = g->addComponent<DesktopInput>();
        d->isCursorLocked = c.locks;
        g->setActive(true);
        EXPECT_EQ(Input::cursorLocked(), c.lockedPlaying);
        Kestrune::Events::GamePaused.Call();
        EXPECT_EQ(Input::cursorLocked(), c.lockedPaused);
        Kestrune::Events::GameResumed.Call();
        EXPECT_EQ(Input::cursorLocked(), c.lockedResumed);
        // Death frees the pointer in both cases, even straight after a resume that locked it.
        Kestrune::Events::PlayerDied.Call();
        EXPECT_EQ(Input::cursorLocked(), c.lockedDead);
        EXPECT_EQ(Input::cursorVisible(), !c.lockedDead);
        // The component must be gone before the next case, or two of them would answer the events
        // with different settings.
        rt::Engine::instance().destroyImmediate(g);
    }
}

// A digit key can be written as "1" or "Alpha1", and both spellings work within one list. A key
// the scene leaves out keeps its default, as crouch keeps C.
TEST(DesktopInputAuthoring, KeysAreNamedInScenes) {
    rt::app::HeadlessHost host;
    auto built = rt::data::buildSceneFromText(R"({"objects": [{"name": "Input", "components": [
        {"type": "DesktopInput", "fields": {"runKeyCode": "RightShift", "jumpKeyCode": "Return",
         "swapWeaponKeyCodes": ["1", "Alpha2", "Q"]}}]}]})",
                                              "keys.json");
    ASSERT_TRUE(built.ok()) << built.error;
    auto* d = built.roots.at(0)->getComponent<DesktopInput>();
    EXPECT_EQ(d->runKeyCode, Key::RightShift);
    EXPECT_EQ(d->jumpKeyCode, Key::Return);
    EXPECT_EQ(d->swapWeaponKeyCodes, (std::vector<Key>{Key::Alpha1, Key::Alpha2, Key::Q}));
    EXPECT_EQ(d->crouchKeyCode, Key::C);

    auto bad = rt::data::buildSceneFromText(R"({"objects": [{"components": [
        {"type": "DesktopInput", "fields": {"jumpKeyCode": "Spacebar"}}]}]})",
                                            "bad_keys.json");
    // An unknown key name is reported with the file name and the path to the field. The path
    // counts by index, so it works for an object without a name, like this one.
    EXPECT_NE(bad.error.find("bad_keys.json: /objects/0/components/0/fields/jumpKeyCode"), std::string::npos)
        << bad.error;
}

}  // namespace
