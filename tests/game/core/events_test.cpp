// The two registries: order of calls, duplicate subscriptions, changes to the list while it is
// being raised, callbacks whose object is gone, and raising by name for the scenario runner.

#include "game/core/events.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using Kestrune::Callback;
using Kestrune::Event;
using Kestrune::Handler;
using Journal = std::vector<std::string>;

namespace {

// Covers two registries whose rules differ. Events in Kestrune run the newest subscriber first and
// heed removals made during a raise; slots in Shooter run in order of addition, from the list as
// it stood when the raise began. Subscribers write tags into a journal, and a test compares that
// journal with the expected order. Since the registries outlive the tests, the fixtures take out
// what was put in: subscribe stores an undo step, and the slot fixture empties its slots. The last
// tests cover EventSubscriptions, which does this removal for its owner.
struct Listener : rt::Component {
    Journal* journal = nullptr;
    std::string tag;
    void OnEvent() { journal->push_back(tag); }
    void OnOther() { journal->push_back(tag + ".other"); }
    void OnConst() const { journal->push_back(tag + ".const"); }
};

// Not a component, so binding to an ordinary object is covered as well.
struct Plain {
    int calls = 0;
    void Hit() { ++calls; }
};

// These two are never called. They serve as two different addresses for the comparison of
// callbacks.
void freeHit() {}
void otherFreeHit() {}

// The registries are process-wide: everything a test subscribes is taken out again.
class EventsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Undone newest first. This runs while the host and the journal still exist, because
        // members are destroyed only after TearDown.
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    }

    // Use this instead of a bare += so that the subscription cannot leak into the next test. The
    // handler is copied into the undo step, while the event is held by reference and so must
    // outlive the test.
    template <class E, class H> void subscribe(E& event, const H& h) {
        event += h;
        undo_.push_back([&event, h] {
            while (event.contains(h)) event -= h;
        });
    }
    // A keyed callback that writes `tag` into the journal.
    Handler<> recorder(const std::string& tag) {
        // Handlers made from the same tag share a key and therefore compare equal, although each
        // call builds a new lambda. Tests rely on this to remove a callback with a freshly made
        // one.
        return Callback::keyed<>(key(tag), [this, tag] { journal.push_back(tag); });
    }
    // The address serves as the key and the character behind it is never read. A std::map does not
    // move its nodes, so a key stays valid while further tags are added.
    const void* key(const std::string& tag) { return &keys_[tag]; }

    // Sets the journal at once, since the listener's methods write through that pointer without
    // checking it.
    Listener* listener(const std::string& tag) {
        auto* l = rt::GameObject::create(tag)->addComponent<Listener>();
        l->journal = &journal;
        l->tag = tag;
        return l;
    }

    rt::app::HeadlessHost host;
    Journal journal;

private:
    std::vector<std::function<void()>> undo_;
    std::map<std::string, char> keys_;
};

// Subscribed as A then B, heard as B then A. The same method on two objects is no duplicate, so
// the log must stay empty.
TEST_F(EventsTest, NewestSubscriberRunsFirstAndOneMethodOnTwoComponentsIsTwoCallbacks) {
    rt::LogCapture log;
    Listener* a = listener("A");
    Listener* b = listener("B");
    subscribe(Kestrune::Events::GamePaused, Callback::bind(a, &Listener::OnEvent));
    subscribe(Kestrune::Events::GamePaused, Callback::bind(b, &Listener::OnEvent));
    Kestrune::Events::GamePaused.Call();
    EXPECT_EQ(journal, (Journal{"B", "A"}));
    EXPECT_TRUE(log.records().empty());
}

// A duplicate is logged at exception level but still added. With the callback in twice, one raise
// gives two entries, one removal leaves one, and the second removal leaves none.
TEST_F(EventsTest, DuplicateIsReportedAddedAndNeedsTwoRemovals) {
    rt::LogCapture log;
    Listener* a = listener("A");
    auto cb = Callback::bind(a, &Listener::OnEvent);
    auto& fire = Kestrune::Events::PlayerFire;
    subscribe(fire, cb);
    // Added without the helper, as the undo step already stored removes every copy of this
    // callback.
    fire += cb;
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, rt::LogLevel::Exception);
    EXPECT_EQ(log.records()[0].text, "Event duplicate subscription detected: PlayerFire");

    fire.Call();
    EXPECT_EQ(journal, (Journal{"A", "A"}));
    fire -= cb;
    journal.clear();
    fire.Call();
    EXPECT_EQ(journal, (Journal{"A"}));
    fire -= cb;
    journal.clear();
    fire.Call();
    EXPECT_TRUE(journal.empty());
}

// Tries a keyed and a bound callback that were never added. The one real subscriber must remain
// and still be called.
TEST_F(EventsTest, RemovingAnUnknownCallbackChangesNothingAndLogsNothing) {
    rt::LogCapture log;
    auto& jump = Kestrune::Events::JumpRequested;
    subscribe(jump, recorder("A"));
    jump -= recorder("never subscribed");
    Listener* b = listener("B");
    jump -= Callback::bind(b, &Listener::OnEvent);
    EXPECT_EQ(jump.subscriberCount(), 1u);
    jump.Call();
    EXPECT_EQ(journal, (Journal{"A"}));
    EXPECT_TRUE(log.records().empty());
    // Raising an event nobody listens to does nothing either.
    Kestrune::Events::PlayerChangedWeapon.Call();
    EXPECT_TRUE(log.records().empty());
}

// Bound callbacks are equal when both target and method match. Keyed ones are compared by key
// alone, so the lambda's body does not count. A keyed callback never equals a bound one here, even
// when its key is the address of the bound object.
TEST_F(EventsTest, CallbacksCompareByTargetAndMethod) {
    Listener* a = listener("A");
    Listener* b = listener("B");
    Plain p, q;
    int k1 = 0, k2 = 0;
    struct Case {
        const char* what;
        bool equal;
        // Computed while the table is built, so the loop below only compares results.
        bool actual;
    };
    const Case cases[] = {
        {"same component, same method", true, Callback::bind(a, &Listener::OnEvent) == Callback::bind(a, &Listener::OnEvent)},
        {"two components, same method", false, Callback::bind(a, &Listener::OnEvent) == Callback::bind(b, &Listener::OnEvent)},
        {"same component, two methods", false, Callback::bind(a, &Listener::OnEvent) == Callback::bind(a, &Listener::OnOther)},
        {"const method", true, Callback::bind(a, &Listener::OnConst) == Callback::bind(a, &Listener::OnConst)},
        {"plain object", true, Callback::bind(&p, &Plain::Hit) == Callback::bind(&p, &Plain::Hit)},
        {"two plain objects", false, Callback::bind(&p, &Plain::Hit) == Callback::bind(&q, &Plain::Hit)},
        {"free function", true, Callback::bind(&freeHit) == Callback::bind(&freeHit)},
        {"two free functions", false, Callback::bind(&freeHit) == Callback::bind(&otherFreeHit)},
        {"same key, other lambda", true, Callback::keyed<>(&k1, [] {}) == Callback::keyed<>(&k1, [&] { ++k1; })},
        {"two keys", false, Callback::keyed<>(&k1, [] {}) == Callback::keyed<>(&k2, [] {})},
        {"key equal to a bound target", false, Callback::keyed<>(&p, [] {}) == Callback::bind(&p, &Plain::Hit)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.equal) << c.what;
}

// What a subscriber does the first time it runs during a raise.
struct Reaction {
    std::string who;
    // Removed in this order, before anything is added.
    std::vector<std::string> removes;
    // Empty when the reaction adds nobody.
    std::string adds;
};

struct RaiseCase {
    const char* what;
    std::vector<std::string> subscribed;  // oldest first
    Reaction reaction;
    // Tags in the order they ran while the reaction changed the list.
    Journal firstRaise;
    // Tags of the next raise, with the changed list and no further reaction.
    Journal secondRaise;
};

// Removals act at once, additions wait. In the second case C runs, removes itself and B, and the
// raise goes on with A, giving C, A and then only A. In the fifth, X is added while B runs; it is
// not called in that raise, but as the newest it leads the next: X, B, A.
TEST_F(EventsTest, ChangesToTheListDuringARaise) {
    const RaiseCase cases[] = {
        {"a subscriber removes itself", {"A", "B", "C"}, {"B", {"B"}, ""}, {"C", "B", "A"}, {"C", "A"}},
        {"the newest removes itself and an older one", {"A", "B", "C"}, {"C", {"C", "B"}, ""}, {"C", "A"}, {"A"}},
        {"the newest removes every older one", {"A", "B", "C", "D"}, {"D", {"D", "A", "B", "C"}, ""}, {"D"}, {}},
        {"the oldest removes the ones that already ran", {"A", "B", "C"}, {"A", {"B", "C"}, ""}, {"C", "B", "A"}, {"A"}},
        {"an added subscriber waits for the next raise", {"A", "B"}, {"B", {}, "X"}, {"B", "A"}, {"X", "B", "A"}},
        {"added by the last to run", {"A", "B"}, {"A", {}, "X"}, {"B", "A"}, {"X", "B", "A"}},
    };
    auto& e = Kestrune::Events::PlayerReloaded;
    for (const RaiseCase& c : cases) {
        SCOPED_TRACE(c.what);
        journal.clear();
        // Limits the reaction to the first raise; otherwise the second would add X again and be
        // reported as a duplicate.
        bool reacted = false;
        // Keeps each handler under its tag, so that a reaction can name the ones it removes.
        std::map<std::string, Handler<>> handlers;
        auto make = [&](const std::string& tag) {
            // The tag is captured by value because the parameter ends with this call. The rest is
            // captured by reference and lives as long as the pass through the loop.
            return Callback::keyed<>(key(tag), [&, tag] {
                // Written before the early return, so that subscribers without a reaction are
                // recorded too.
                journal.push_back(tag);
                if (tag != c.reaction.who || reacted) return;
                reacted = true;
                for (const std::string& r : c.reaction.removes) e -= handlers.at(r);
                if (!c.reaction.adds.empty()) {
                    // The added one is a plain recorder and does not react when it runs.
                    handlers[c.reaction.adds] = recorder(c.reaction.adds);
                    e += handlers[c.reaction.adds];
                }
            });
        };
        for (const std::string& tag : c.subscribed) {
            handlers[tag] = make(tag);
            subscribe(e, handlers[tag]);
        }

        e.Call();
        EXPECT_EQ(journal, c.firstRaise);
        journal.clear();
        e.Call();
        EXPECT_EQ(journal, c.secondRaise);
        // These handlers refer to locals of this pass, so they must leave the event before the
        // next one begins. The undo steps stored by subscribe then find nothing to remove.
        for (auto& [tag, h] : handlers)
            while (e.contains(h)) e -= h;
        ASSERT_EQ(e.subscriberCount(), 0u);
    }
}

// The thrower was added last and so runs first. Its exception leaves Call and A is never reached,
// which is why the journal stays empty.
TEST_F(EventsTest, AFailingSubscriberEndsTheRaise) {
    auto& e = Kestrune::Events::PlayerStand;
    subscribe(e, recorder("A"));
    subscribe(e, Callback::keyed<>(key("thrower"), [] { throw std::runtime_error("subscriber failed"); }));
    EXPECT_THROW(e.Call(), std::runtime_error);
    EXPECT_TRUE(journal.empty());
}

TEST_F(EventsTest, DestroyedSubscriberIsSkippedAndReportedOnce) {
    Listener* gone = listener("Gone");
    Listener* kept = listener("Kept");
    auto& e = Kestrune::Events::PlayerCrouch;
    subscribe(e, Callback::bind(kept, &Listener::OnEvent));
    // Added after the other, so the raise meets the dead subscriber first and has to get past it
    // to reach the living one.
    subscribe(e, Callback::bind(gone, &Listener::OnEvent));
    rt::destroy(&gone->gameObject());
    // Lets the destruction take effect before the event is raised.
    host.frame();

    // Starts after the destruction, so the log holds only what the two raises report.
    rt::LogCapture log;
    e.Call();
    e.Call();
    EXPECT_EQ(journal, (Journal{"Kept", "Kept"}));
    EXPECT_EQ(log.count("PlayerCrouch: a subscriber's object was destroyed without unsubscribing; it is skipped"), 1);
    EXPECT_EQ(log.records().size(), 1u);
}

// The newest runs first, so the value 3 arrives as 30 from b and then as 3 from a.
TEST_F(EventsTest, PayloadReachesEverySubscriber) {
    std::vector<int> got;
    auto& e = Kestrune::Events::SwapWeaponRequested;
    subscribe(e, Callback::keyed<int>(key("a"), [&](int v) { got.push_back(v); }));
    subscribe(e, Callback::keyed<int>(key("b"), [&](int v) { got.push_back(v * 10); }));
    e.Call(3);
    EXPECT_EQ(got, (std::vector<int>{30, 3}));
}

TEST_F(EventsTest, RegistryHoldsTheEventsInDeclarationOrderNamedAfterTheirFields) {
    // Pins both names and order, so adding, renaming or moving an event means changing this list.
    const std::vector<std::string> expected = {
        "ApplicationPaused", "ApplicationResumed", "SceneLoaded", "GamePaused", "GameResumed", "GameFinished",
        "GameReplay", "GameLoadHomeScene", "SceneUnload", "JumpRequested", "CrouchRequested", "FireRequested",
        "ReloadRequested", "AimActivateRequested", "WeaponChooseStartRequest", "WeaponChooseFinishRequest",
        "SwapWeaponRequested", "DropWeaponRequested", "UseVehicleRequested", "GrenadeStartThrowRequest",
        "GrenadeFinishThrowRequest", "GamePauseRequested", "GameResumeRequested", "GameReplayRequested",
        "GameLoadHomeSceneRequested", "PlayerAimActivated", "PlayerAimDeactivated", "PlayerStartGrenadeThrow",
        "PlayerFinishGreandeThrow", "PlayerPickedUpWeapon", "PlayerDropWeapon", "PlayerHideWeapon",
        "PlayerShowWeapon", "PlayerChangedWeapon", "PlayerReloaded", "PlayerStand", "PlayerCrouch", "PlayerFire",
        "PlayerDied", "PlayerDetectVehicle", "PlayerUndetectVehicle", "PlayerGetInVehicle", "PlayerGetOutVehicle",
        "PlayerChangedHP", "PlayerBulletHit"};
    std::vector<std::string> names;
    for (const Kestrune::IEvent* e : Kestrune::Events::all()) names.emplace_back(e->name);
    EXPECT_EQ(names, expected);

    EXPECT_EQ(Kestrune::Events::find("PlayerFire"), &Kestrune::Events::PlayerFire);
    EXPECT_EQ(Kestrune::Events::find("PlayerBulletHit"), &Kestrune::Events::PlayerBulletHit);
    // Lookup by name is case-sensitive and gives null for an unknown name.
    EXPECT_EQ(Kestrune::Events::find("playerfire"), nullptr);

    using Kestrune::Payload;
    // Lists only the events that carry something; an event missing here is expected to have no
    // payload.
    const std::map<std::string, Payload> payloads = {{"SwapWeaponRequested", Payload::Int},
                                                     {"DropWeaponRequested", Payload::Int},
                                                     {"PlayerPickedUpWeapon", Payload::PlayerWeapon},
                                                     {"PlayerDropWeapon", Payload::PlayerWeapon},
                                                     {"PlayerBulletHit", Payload::EnemyBullet}};
    for (const Kestrune::IEvent* e : Kestrune::Events::all()) {
        auto it = payloads.find(std::string(e->name));
        EXPECT_EQ(e->payload(), it == payloads.end() ? Payload::None : it->second) << e->name;
    }
}

// Raises by name with and without an argument. An event without payload refuses one, an int event
// demands one, and an event carrying a pointer can be raised only without one, in which case its
// subscribers receive null.
TEST_F(EventsTest, RaiseByNameChecksTheArgumentAgainstThePayload) {
    std::vector<std::string> heard;
    subscribe(Kestrune::Events::FireRequested, Callback::keyed<>(key("fire"), [&] { heard.push_back("fire"); }));
    subscribe(Kestrune::Events::DropWeaponRequested,
              Callback::keyed<int>(key("drop"), [&](int i) { heard.push_back("drop " + std::to_string(i)); }));
    subscribe(Kestrune::Events::PlayerDropWeapon, Callback::keyed<PlayerWeapon*>(key("weapon"), [&](PlayerWeapon* w) {
                  heard.push_back(w ? "weapon" : "weapon null");
              }));
    subscribe(Kestrune::Events::PlayerBulletHit, Callback::keyed<EnemyBullet*>(key("bullet"), [&](EnemyBullet* b) {
                  heard.push_back(b ? "bullet" : "bullet null");
              }));
    struct Case {
        const char* name;
        // No value means that no argument was given, which differs from 0: PlayerDropWeapon
        // accepts the former and refuses the latter.
        std::optional<int> arg;
        bool ok;
        std::string heard;  // or the error
    };
    const Case cases[] = {
        {"FireRequested", std::nullopt, true, "fire"},
        {"FireRequested", 2, false, "event FireRequested takes no argument"},
        {"DropWeaponRequested", 1, true, "drop 1"},
        {"DropWeaponRequested", std::nullopt, false, "event DropWeaponRequested needs an int argument"},
        {"PlayerDropWeapon", std::nullopt, true, "weapon null"},
        {"PlayerDropWeapon", 0, false, "event PlayerDropWeapon can only be raised without an argument (with null)"},
        {"PlayerBulletHit", std::nullopt, true, "bullet null"},
        {"NoSuchEvent", std::nullopt, false, "no event named NoSuchEvent"},
    };
    for (const Case& c : cases) {
        heard.clear();
        std::string error;
        EXPECT_EQ(Kestrune::Events::raiseByName(c.name, c.arg, error), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(heard, std::vector<std::string>{c.heard}) << c.name;
        } else {
            EXPECT_EQ(error, c.heard);
            // A refused raise must not reach any subscriber.
            EXPECT_TRUE(heard.empty()) << c.name;
        }
    }
}

// The hook hears events with and without payload, and those raised by name as well as directly.
TEST_F(EventsTest, TraceHookHearsEveryRaiseUntilCleared) {
    std::vector<std::string> traced;
    Kestrune::Events::setTraceHook([&](std::string_view n) { traced.emplace_back(n); });
    Kestrune::Events::GamePaused.Call();  // no subscribers: still a raise
    Kestrune::Events::SwapWeaponRequested.Call(1);
    std::string error;
    Kestrune::Events::raiseByName("SceneUnload", std::nullopt, error);
    // The hook refers to a local list and would outlive the test, so it has to be cleared here.
    // The raise that follows shows that it is gone.
    Kestrune::Events::setTraceHook(nullptr);
    Kestrune::Events::GamePaused.Call();
    EXPECT_EQ(traced, (std::vector<std::string>{"GamePaused", "SwapWeaponRequested", "SceneUnload"}));
}

// ---- game registry --------------------------------------------------------------------------

class SlotsTest : public EventsTest {
protected:
    // Slots are also filled by plain assignment, which leaves no undo step, so they are emptied
    // here. The handlers in them write to the fixture's members and must not outlast it.
    void TearDown() override {
        Shooter::Events::onGrenadeThrow = nullptr;
        Shooter::Events::OnLevelSelected = nullptr;
        Shooter::Events::OnEnimyDie = nullptr;
        Shooter::Events::PlayerCanvasToggle = nullptr;
        EventsTest::TearDown();
    }
};

// Applies each row's operations to an empty slot and raises it once. For "+A +B +A -A" the list
// grows to A, B, A and loses its last A, leaving A, B; taking the first one would have left B, A.
TEST_F(SlotsTest, CombineRemoveAndAssign) {
    struct Case {
        const char* what;
        std::vector<std::string> ops;  // "+A" combine, "-A" remove, "=A" assign
        Journal raised;
    };
    const Case cases[] = {
        {"empty slot", {}, {}},
        {"order of addition", {"+A", "+B"}, {"A", "B"}},
        {"combined twice runs twice", {"+A", "+A"}, {"A", "A"}},
        {"one removal takes one occurrence", {"+A", "+A", "-A"}, {"A"}},
        {"the last occurrence goes", {"+A", "+B", "+A", "-A"}, {"A", "B"}},
        {"removing an absent callback", {"+A", "-B"}, {"A"}},
        {"removing from an empty slot", {"-A"}, {}},
        {"assigned twice keeps the second", {"=A", "=B"}, {"B"}},
        {"assignment drops combined ones", {"+A", "+B", "=C"}, {"C"}},
        {"combined after assignment", {"=A", "+B"}, {"A", "B"}},
    };
    auto& slot = Shooter::Events::onGrenadeThrow;
    rt::LogCapture log;
    for (const Case& c : cases) {
        slot = nullptr;
        journal.clear();
        for (const std::string& op : c.ops) {
            // The part after the sign is the tag. Equal tags give equal handlers, so "-A" matches
            // an earlier "+A".
            Handler<> h = recorder(op.substr(1));
            if (op[0] == '+') slot += h;
            else if (op[0] == '-') slot -= h;
            else slot = h;
        }
        slot.Invoke();
        EXPECT_EQ(journal, c.raised) << c.what;
    }
    // Unlike an event, a slot does not report a callback that is added twice.
    EXPECT_TRUE(log.records().empty());
}

// A removes B and adds C while the slot is being raised. B still runs and C does not, because the
// raise works on the list as it was at the start; the next raise gives A, C. An event would have
// skipped the removed subscriber.
TEST_F(SlotsTest, ARaiseRunsTheListAsItStoodWhenItBegan) {
    auto& slot = Shooter::Events::onGrenadeThrow;
    Handler<> b = recorder("B");
    slot += Callback::keyed<>(key("A"), [&] {
        journal.push_back("A");
        slot -= b;
        slot += recorder("C");
    });
    slot += b;
    slot.Invoke();
    EXPECT_EQ(journal, (Journal{"A", "B"}));
    journal.clear();
    slot.Invoke();
    EXPECT_EQ(journal, (Journal{"A", "C"}));
}

TEST_F(SlotsTest, DestroyedSubscriberIsSkippedAndReportedOnce) {
    Listener* gone = listener("Gone");
    // Assigned without a stored undo step; the fixture's TearDown empties the slot.
    Shooter::Events::onGrenadeThrow = Callback::bind(gone, &Listener::OnEvent);
    rt::destroy(&gone->gameObject());
    host.frame();
    rt::LogCapture log;
    Shooter::Events::onGrenadeThrow.Invoke();
    Shooter::Events::onGrenadeThrow.Invoke();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(log.count("onGrenadeThrow: a subscriber's object was destroyed without unsubscribing; it is skipped"), 1);
}

// Arguments come as text and are converted to the slot's parameter types. The count has to match
// and the whole text has to parse, so "3x" is no int and "yes" is no bool. An object can be given
// only as null.
TEST_F(SlotsTest, RaiseByNameParsesTheArguments) {
    std::vector<std::string> heard;
    Shooter::Events::OnLevelSelected = Callback::keyed<int, int, bool>(key("level"), [&](int l, int w, bool locked) {
        heard.push_back(fmt::format("level {} {} {}", l, w, locked));
    });
    Shooter::Events::OnEnimyDie =
        Callback::keyed<rt::GameObject*>(key("die"), [&](rt::GameObject* g) { heard.push_back(g ? "enemy" : "null"); });
    Shooter::Events::onGrenadeThrow = recorder("grenade");
    struct Case {
        const char* slot;
        std::vector<std::string> args;
        bool ok;
        std::string result;  // what was heard, or the error
    };
    const Case cases[] = {
        {"OnLevelSelected", {"3", "-1", "true"}, true, "level 3 -1 true"},
        {"OnLevelSelected", {"3", "1"}, false, "slot OnLevelSelected takes 3 arguments, not 2"},
        {"OnLevelSelected", {"3x", "1", "false"}, false, "'3x' is not an int"},
        {"OnLevelSelected", {"3", "1", "yes"}, false, "'yes' is not true or false"},
        {"OnEnimyDie", {"null"}, true, "null"},
        {"OnEnimyDie", {"Enemy 1"}, false, "'Enemy 1': a scene object can only be given as null"},
        {"onGrenadeThrow", {}, true, "grenade"},
        {"onGrenadeThrow", {"1"}, false, "slot onGrenadeThrow takes 0 arguments, not 1"},
        {"onVideoAdGamePlaySuccess", {"20"}, true, ""},  // an empty slot: raised, nobody hears
        {"NoSuchSlot", {}, false, "no slot named NoSuchSlot"},
    };
    for (const Case& c : cases) {
        heard.clear();
        journal.clear();
        std::string error;
        EXPECT_EQ(Shooter::Events::raiseByName(c.slot, c.args, error), c.ok) << c.slot;
        // The grenade recorder writes to the journal instead of the local list, so the two are
        // joined before comparing.
        if (!journal.empty()) heard.insert(heard.end(), journal.begin(), journal.end());
        if (c.ok) {
            // An empty expected text stands for a raise that succeeded with nobody listening, so
            // the list has to be empty too.
            EXPECT_EQ(heard, c.result.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.result});
        } else {
            EXPECT_EQ(error, c.result);
            EXPECT_TRUE(heard.empty()) << c.slot;
        }
    }
}

// Needs neither a host nor subscriptions, so it uses no fixture. The order is part of the check,
// so a slot that is added or moved changes this list.
TEST(ShooterSlots, NamesInDeclarationOrder) {
    const std::vector<std::string> expected = {
        "OnLevelSelected",     "onNextLevel",          "OnEnimySpawn",         "OnPlayerSpawn",
        "OnEnimyDie",          "OnLevelUnlocked",      "RefreshMainMenuUi",    "onGrenadeThrow",
        "onGrenadeEmpty",      "onGrenadePurchased",   "onBulletsEmpty",       "onBulletsRewardPressed",
        "onVideoAdButtonPressed", "onVideoAdGamePlaySuccess", "onBulletsRewarded", "onGetFreeMoneyInMenu",
        "onMoneyRewarded",     "onDoubleRewardPressed", "onDoubleRewardSuccess", "PlayerCanvasToggle"};
    EXPECT_EQ(Shooter::Events::slotNames(), expected);
}

}  // namespace

namespace {

// A component that listens through one EventSubscriptions, to an event and a combined slot, and
// raises the event itself in its onDestroy.
struct Owned : rt::Component {
    Journal* journal = nullptr;
    std::string tag;
    // Tied to this component, which is why onDestroy below has no removal of its own.
    Kestrune::EventSubscriptions subscriptions{this};
    void OnEvent() { journal->push_back(tag); }
    void OnSlot(int v) { journal->push_back("slot " + std::to_string(v)); }
    void awake() override {
        subscriptions.add(Kestrune::Events::PlayerStand, Callback::bind(this, &Owned::OnEvent));
        subscriptions.add(Kestrune::Events::PlayerStand, Callback::bind(this, &Owned::OnEvent));  // twice
        subscriptions.add(Shooter::Events::onMoneyRewarded, Callback::bind(this, &Owned::OnSlot));
    }
    // The component's own subscriptions are still in place at this point, so it hears its own last
    // raise.
    void onDestroy() override { Kestrune::Events::PlayerStand.Call(); }
};

}  // namespace

TEST_F(EventsTest, OwnedSubscriptionsGoWhenTheirComponentIsDestroyed) {
    rt::LogCapture log;  // the duplicate is reported, as with +=
    auto& e = Kestrune::Events::PlayerStand;
    auto& slot = Shooter::Events::onMoneyRewarded;
    // The registries are shared by the whole process, so the counts are compared with these
    // starting values at the end.
    const size_t before = e.subscriberCount(), slotBefore = slot.size();
    auto make = [&](const char* tag) {
        auto* g = rt::GameObject::create(tag);
        // Kept inactive until the journal and the tag are set, so that the component is switched
        // on fully prepared.
        g->setActive(false);
        auto* o = g->addComponent<Owned>();
        o->journal = &journal;
        o->tag = tag;
        g->setActive(true);
        return g;
    };
    rt::GameObject* a = make("a");
    rt::GameObject* b = make("b");
    e.Call();
    slot.Invoke(5);
    // Each object subscribed twice to the event, and the newer one comes first: b, b, a, a. The
    // slot holds one callback from each, hence two equal entries.
    EXPECT_EQ(journal, (Journal{"b", "b", "a", "a", "slot 5", "slot 5"}));
    journal.clear();

    // Both go in one frame: a's raise reaches both, b's (after a is destroyed, before a's memory
    // is freed) only b.
    rt::destroy(a);
    rt::destroy(b);
    host.frame();
    // The first four entries come from a's onDestroy, which still reaches both objects. The last
    // two come from b's, by which time a's subscriptions are out.
    EXPECT_EQ(journal, (Journal{"b", "b", "a", "a", "b", "b"}));
    EXPECT_EQ(e.subscriberCount(), before);
    EXPECT_EQ(slot.size(), slotBefore);
    // Drops the reports about duplicates, so that the final check sees only what the two raises
    // below may log.
    log.clear();
    journal.clear();
    e.Call();
    slot.Invoke(6);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(log.records().empty()) << "nothing left behind to be reported as dead";
}

TEST_F(EventsTest, OwnedSubscriptionsClearNewestFirstAndOnlyTheirOwn) {
    Listener* l = listener("L");
    auto& e = Kestrune::Events::PlayerCrouch;
    subscribe(e, Callback::bind(l, &Listener::OnOther));  // by hand, stays
    {
        // Lives in an inner scope so that its destructor runs in the middle of the test.
        Kestrune::EventSubscriptions subs{l};
        subs.add(e, Callback::bind(l, &Listener::OnEvent));
        subs.add(e, recorder("keyed"));
        e.Call();
        // Newest first: the two owned callbacks run before the one added by hand.
        EXPECT_EQ(journal, (Journal{"keyed", "L", "L.other"}));
        journal.clear();
        // Removes the two callbacks added through this object and leaves the one subscribed by
        // hand, though it is bound to the same listener.
        subs.clear();
        EXPECT_TRUE(subs.empty());
        e.Call();
        EXPECT_EQ(journal, (Journal{"L.other"}));
        // The object can be used again after clear. This callback is left in so that the
        // destructor has something to remove.
        subs.add(e, Callback::bind(l, &Listener::OnEvent));
    }  // going out of scope removes what is left
    journal.clear();
    e.Call();
    EXPECT_EQ(journal, (Journal{"L.other"}));
}
