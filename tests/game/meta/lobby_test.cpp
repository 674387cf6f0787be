// The simulated multiplayer lobby: the names it draws from, the names it makes, the room size and
// estimate, the clock's display, the pace of the joins and the switch to the match scene.

#include "game/meta/game_start_manager.h"
#include "game/meta/names_list.h"
#include "game/meta/pref_keys.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/random.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/time.h"
#include "runtime/ui/canvas.h"
#include "runtime/ui/image.h"
#include "runtime/ui/rect_transform.h"
#include "runtime/ui/text.h"
#include "tests/game/meta/store_fixture.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using rt::store::Settings;

TEST(NamesListTest, TwelveHundredEightyTwoCapitalisedGivenNames) {
    const std::vector<std::string>& all = NamesList::All();
    ASSERT_EQ(all.size(), 1282u);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 1253u);
    for (const std::string& n : all) {
        EXPECT_TRUE(n.size() >= 2 && n.size() <= 11) << n;
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(n[0]))) << n;
        EXPECT_TRUE(std::all_of(n.begin() + 1, n.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); }))
            << n;
    }
}

class LobbyTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        rt::SceneManager::setBuildList({{"MainMenu", "", [] { rt::GameObject::create("MenuMarker"); }},
                                        {"Multiplayer", "", [] { rt::GameObject::create("ArenaMarker"); }}});
    }
    void TearDown() override {
        rt::SceneManager::resetState();
        rt::Engine::instance().reset();
        StoreFixture::TearDown();
    }
    // The lobby as the menu places it: a panel with the announcement, the clock and the bar.
    GameStartManager* Lobby() {
        rt::GameObject* canvas = rt::GameObject::create("Canvas");
        canvas->addComponent<rt::ui::RectTransform>();
        canvas->addComponent<rt::ui::Canvas>();
        auto part = [&](const char* name, rt::Transform* parent) {
            rt::GameObject* g = rt::GameObject::create(name);
            g->transform().setParent(parent, false);
            g->addComponent<rt::ui::RectTransform>();
            return g;
        };
        rt::GameObject* root = part("Lobby", &canvas->transform());
        rt::GameObject* panel = part("Panel", &root->transform());
        panel->setActive(false);
        auto* lobby = root->addComponent<GameStartManager>();
        lobby->LoadingScene = panel;
        lobby->opponentDiaplayText = part("Joined", &panel->transform())->addComponent<rt::ui::Text>();
        lobby->TimeText = part("Clock", &panel->transform())->addComponent<rt::ui::Text>();
        auto* bar = part("Bar", &panel->transform())->addComponent<rt::ui::Image>();
        bar->type = rt::ui::ImageType::Filled;
        bar->fillAmount = 0;
        lobby->progressBarImg = bar;
        host.frame();
        return lobby;
    }
    rt::app::HeadlessHost host;
};

// Over many rooms: the size stays within 10 … 19 and is stored, the estimate within 6 … 12.5
// seconds, and every joining name is a lower-cased given name with nothing, or three or four
// digits 0 … 8 with or without a hyphen, after it.
TEST_F(LobbyTest, RoomsNamesAndEstimatesStayInTheirRanges) {
    const std::regex form("([a-z]{2,11})(-?[0-8]{3}[0-8]?)?");
    std::set<std::string> givens;
    for (const std::string& n : NamesList::All()) {
        std::string lower = n;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(c)); });
        givens.insert(lower);
    }
    std::set<int> sizes;
    std::set<std::string> suffixes;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        rt::Random::seed(seed);
        GameStartManager* lobby = Lobby();
        lobby->StartMatch();
        EXPECT_TRUE(lobby->LoadingScene->activeSelf());
        const int size = Settings::getInt(PrefKeys::ROOM_SIZE_KEY);
        sizes.insert(size);
        EXPECT_GE(size, 10);
        EXPECT_LE(size, 19);
        EXPECT_EQ(lobby->ReqSecondsList.size(), size_t(size));
        EXPECT_EQ(lobby->reqMinutes, 0);
        EXPECT_GE(lobby->reqSeconds, 6.0f);
        EXPECT_LE(lobby->reqSeconds, 12.5f);
        double joins = 0;
        for (size_t i = 1; i < lobby->ReqSecondsList.size(); ++i) joins += lobby->ReqSecondsList[i];
        host.seconds(joins + 0.1);  // every player has joined; the match is five seconds off
        ASSERT_EQ(lobby->AllPlayers.size(), size_t(size)) << seed;
        EXPECT_EQ(lobby->AllPlayers.at(0), "You");
        for (const auto& [slot, name] : lobby->AllPlayers) {
            if (slot == 0) continue;
            std::smatch m;
            ASSERT_TRUE(std::regex_match(name, m, form)) << name;
            EXPECT_TRUE(givens.count(m[1].str())) << name;
            suffixes.insert(m[2].str().empty() ? "none" : std::string(m[2].str()[0] == '-' ? "-" : "") +
                                                              std::to_string(m[2].str().size() - (m[2].str()[0] == '-')));
        }
        rt::SceneManager::resetState();
        rt::Engine::instance().reset();
        SetUp();
    }
    EXPECT_GE(sizes.size(), 6u) << "the room size is drawn, not fixed";
    EXPECT_EQ(suffixes, (std::set<std::string>{"none", "3", "4", "-3", "-4"}));
}

// The seconds run 1 … 60 and the minute turns at 60, so the clock reads 01:60 and then 01:01;
// the estimate is rounded halves to even and every part padded to two digits.
TEST_F(LobbyTest, ClockReadsOneSixtyThenOneOne) {
    GameStartManager* lobby = Lobby();
    struct Tick {
        int ticks;  // in all, from a new lobby
        const char* reads;
    };
    lobby->reqSeconds = 9.4f;
    const Tick ticks[] = {{1, "Estimated Time: 00:01 / 00:09"}, {59, "Estimated Time: 00:59 / 00:09"},
                          {60, "Estimated Time: 01:60 / 00:09"}, {61, "Estimated Time: 01:01 / 00:09"},
                          {120, "Estimated Time: 02:60 / 00:09"}};
    int done = 0;
    for (const Tick& t : ticks) {
        while (done < t.ticks) lobby->UpdateClock(), ++done;
        EXPECT_EQ(lobby->TimeText->text, t.reads) << t.ticks;
    }
    for (auto [seconds, shown] : std::vector<std::pair<float, const char*>>{{10.5f, "10"}, {11.5f, "12"}, {6.49f, "06"}}) {
        lobby->reqSeconds = seconds;
        lobby->UpdateClock();
        EXPECT_EQ(lobby->TimeText->text.substr(lobby->TimeText->text.size() - 2), shown) << seconds;
    }
}

// A room of ten: nine players join, one announcement each, the first after the second drawn
// delay and each after its own. The ninth is made in the frame that clears the line (the list
// is done), so eight stand on screen. Then the clock stops, the bar fills, and the match scene
// takes over five seconds after the bar has climbed to full.
TEST_F(LobbyTest, ARoomOfTenAnnouncesNineAndThenLoadsTheMatch) {
    uint32_t seed = 1;
    for (;; ++seed) {
        rt::Random::seed(seed);
        if (rt::Random::range(10, 20) == 10) break;
    }
    GameStartManager* lobby = Lobby();
    rt::Random::seed(seed);
    lobby->StartMatch();
    ASSERT_EQ(Settings::getInt(PrefKeys::ROOM_SIZE_KEY), 10);
    ASSERT_EQ(lobby->ReqSecondsList.size(), 10u);
    const double started = rt::Time::time();
    std::vector<std::pair<std::string, double>> shown;  // each change of the line, and when
    std::string last = lobby->opponentDiaplayText->text;
    while (rt::Time::time() - started < 20) {
        host.frame();
        const std::string now = lobby->opponentDiaplayText->text;
        if (now != last) shown.emplace_back(now, rt::Time::time() - started), last = now;
        if (now.empty() && !shown.empty()) break;
    }
    ASSERT_EQ(lobby->AllPlayers.size(), 10u);
    ASSERT_EQ(shown.size(), 9u);
    double due = 0;
    for (size_t i = 1; i <= 9; ++i) {
        due += lobby->ReqSecondsList[i];
        const auto& [text, at] = shown[i - 1];
        EXPECT_EQ(text, i < 9 ? lobby->AllPlayers.at(int(i)) + " Joined" : std::string()) << i;
        // Each wait ends on the first frame past it, so the joins may lag a frame each.
        EXPECT_GE(at, due - 1e-4) << i;
        EXPECT_LE(at, due + double(i) * host.frameTime() + 1e-4) << i;
    }
    EXPECT_FALSE(lobby->isInvoking("UpdateClock"));
    const std::string clock = lobby->TimeText->text;
    // The bar climbs with the load rather than jumping from a tenth to full in one frame.
    std::vector<float> fills;
    for (int frame = 0; frame < 60; ++frame) {
        host.frame();
        const float f = lobby->progressBarImg->fillAmount;
        if (fills.empty() || fills.back() != f) fills.push_back(f);
    }
    EXPECT_FLOAT_EQ(lobby->progressBarImg->fillAmount, 1.0f);
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [](float f) { return f > 0.2f && f < 0.9f; }))
        << fills.size() << " bar values, the first " << fills.front();
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end()));
    host.seconds(3.5);
    EXPECT_EQ(lobby->TimeText->text, clock) << "the clock stopped";
    EXPECT_NE(rt::SceneManager::activeScene().name, "Multiplayer") << "the full bar stands five seconds";
    host.seconds(1);
    EXPECT_EQ(rt::SceneManager::activeScene().name, "Multiplayer");
    EXPECT_NE(rt::GameObject::find("ArenaMarker"), nullptr);
}

}  // namespace
