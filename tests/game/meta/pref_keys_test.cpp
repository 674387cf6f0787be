/*
 * Pins the names under which settings are stored, the values a first run writes, and the text form
 * of stored booleans. The InitKeys tests go through the shared Settings store and need it to start
 * empty, which they leave to StoreFixture. InitKeys writes its starting values when no world key
 * exists and otherwise leaves the store alone. StoredBool turns a flag into text and back without
 * touching the store; the last test joins the two.
 */
#include "game/meta/pref_keys.h"

#include "runtime/store/settings.h"
#include "tests/game/meta/store_fixture.h"

#include <gtest/gtest.h>

using rt::store::Settings;

namespace {

TEST(PrefKeys, LiteralsAreExact) {
    // The literals are spelled out again so that an edit in the header fails here: under a changed
    // key, values already saved would no longer be found.
    const std::pair<std::string_view, std::string_view> keys[] = {
        {PrefKeys::MY_LEVEL_KEY, "dajh33k3hd89a"},   {PrefKeys::WORLD_KEY, "sdasdwkj229c"},
        {PrefKeys::LEVEL_KEY, "asdasgsdg33"},        {PrefKeys::LEVEL_LOCAL_KEY, "as3sf43f32"},
        {PrefKeys::WEAPON_KEY, "currentweapon"},     {PrefKeys::OUTFIT_KEY, "asdasnk228c3"},
        {PrefKeys::VOLUME_KEY, "sdaskjdlov2s"},      {PrefKeys::MUTE_KEY, "fafsaf33ada"},
        {PrefKeys::MUTE_SFX_KEY, "fafsawf33asdada"}, {PrefKeys::QUaliTY_KEY, "SDAJK1NK3"},
        {PrefKeys::MONEY_KEY, "jdao233c3983dc"},     {PrefKeys::ROOM_SIZE_KEY, "sad3d38calkca"},
    };
    for (const auto& [key, literal] : keys) EXPECT_EQ(key, literal);
}

using InitKeys = StoreFixture;

// These seven keys and the five in kLeftAlone together make up the twelve pinned above; a new key
// belongs in one of the two lists.
const std::string_view kInitialised[] = {
    PrefKeys::MY_LEVEL_KEY, PrefKeys::WORLD_KEY,  PrefKeys::LEVEL_KEY, PrefKeys::LEVEL_LOCAL_KEY,
    PrefKeys::WEAPON_KEY,   PrefKeys::OUTFIT_KEY, PrefKeys::MONEY_KEY};
const std::string_view kLeftAlone[] = {PrefKeys::VOLUME_KEY, PrefKeys::MUTE_KEY, PrefKeys::MUTE_SFX_KEY,
                                       PrefKeys::QUaliTY_KEY, PrefKeys::ROOM_SIZE_KEY};

TEST_F(InitKeys, FirstRunWritesTheSevenStartingValues) {
    PrefKeys::InitKeys();
    EXPECT_EQ(Settings::getInt(PrefKeys::MONEY_KEY), 1000);
    EXPECT_EQ(Settings::getInt(PrefKeys::MY_LEVEL_KEY), 1);
    for (std::string_view key : {PrefKeys::WORLD_KEY, PrefKeys::LEVEL_KEY, PrefKeys::LEVEL_LOCAL_KEY,
                                 PrefKeys::WEAPON_KEY, PrefKeys::OUTFIT_KEY}) {
        EXPECT_TRUE(Settings::hasKey(key)) << key;
        // The fallback of -1 tells a stored 0 from a missing key.
        EXPECT_EQ(Settings::getInt(key, -1), 0) << key;
    }
    for (std::string_view key : kLeftAlone) EXPECT_FALSE(Settings::hasKey(key)) << key;

    // They are stored, not just cached.
    Settings::reopen();
    EXPECT_EQ(Settings::getInt(PrefKeys::MONEY_KEY), 1000);
}

TEST_F(InitKeys, LaterRunsKeepWhatThePlayerHas) {
    PrefKeys::InitKeys();
    Settings::setInt(PrefKeys::MONEY_KEY, 35);
    Settings::setInt(PrefKeys::WORLD_KEY, 2);
    PrefKeys::InitKeys();
    EXPECT_EQ(Settings::getInt(PrefKeys::MONEY_KEY), 35);
    EXPECT_EQ(Settings::getInt(PrefKeys::WORLD_KEY), 2);
}

// The world key alone marks the store as initialised. Money is then not filled in and reads as 0,
// the default for a missing key, instead of 1000.
TEST_F(InitKeys, AWorldKeyWithoutMoneyWritesNothing) {
    Settings::setInt(PrefKeys::WORLD_KEY, 1);
    PrefKeys::InitKeys();
    EXPECT_EQ(Settings::getInt(PrefKeys::MONEY_KEY), 0);
    EXPECT_EQ(Settings::getInt(PrefKeys::WORLD_KEY), 1);
    for (std::string_view key : kInitialised) {
        if (key != PrefKeys::WORLD_KEY) {
            EXPECT_FALSE(Settings::hasKey(key)) << key;
        }
    }
}

TEST(StoredBool, WritesBothSpellings) {
    EXPECT_EQ(StoredBool::Literal(true), "true");
    EXPECT_EQ(StoredBool::Literal(false), "false");
    EXPECT_EQ(StoredBool::Platform(true), "True");
    EXPECT_EQ(StoredBool::Platform(false), "False");
}

TEST(StoredBool, ParsesAnyCaseAndSurroundingSpaceOnly) {
    // Spaces, tabs and line ends are dropped at the ends but not inside, so "t rue" fails. The
    // explicit length 5 keeps the zero byte after "true", which does not count as space; without
    // it the view would end at "true" and parse.
    const std::pair<std::string_view, std::optional<bool>> cases[] = {
        {"True", true},          {"true", true},
        {" TRUE ", true},        {"\ttRuE\r\n", true},
        {"false", false},        {"False", false},
        {"  FALSE", false},      {"fAlSe \n", false},
        {"", std::nullopt},      {"1", std::nullopt},
        {"0", std::nullopt},     {"yes", std::nullopt},
        {"tru", std::nullopt},   {"truee", std::nullopt},
        {"t rue", std::nullopt}, {"true false", std::nullopt},
        {"   ", std::nullopt},   {std::string_view("true\0", 5), std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(StoredBool::Parse(text), expected) << '"' << text << '"';
    }
}

// Either spelling reads back, and a key that was not stored gives no value instead of false, so
// callers can tell the two apart.
TEST_F(InitKeys, StoredFlagsReadBack) {
    Settings::setString(PrefKeys::MUTE_KEY, StoredBool::Platform(true));
    Settings::setString("lvl00", StoredBool::Literal(false));
    EXPECT_EQ(StoredBool::Parse(Settings::getString(PrefKeys::MUTE_KEY)), true);
    EXPECT_EQ(StoredBool::Parse(Settings::getString("lvl00")), false);
    EXPECT_EQ(StoredBool::Parse(Settings::getString("lvl01")), std::nullopt);
}

}  // namespace
