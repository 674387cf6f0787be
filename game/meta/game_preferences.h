#pragma once
// The record of the preferences file, and its form in the .NET binary serializer's format.

#include "runtime/store/nrbf.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct GamePreferences {
    std::int32_t weaponIndex = -1;  // -1: none chosen
    bool isAutoShoot = false;
    float touchpadSensitivity = 30.0f;
    float touchpadAimingSensitivity = 14.0f;

    static constexpr std::string_view ClassName = "Ardentfall.GamePreferences";
    // The code library a .NET reader resolves the class in.
    static constexpr std::string_view LibraryName =
        "Ardentfall, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

    rt::store::nrbf::ClassRecord ToRecord() const;
    // Fails with `error` set unless the record is this class with exactly its four members, of
    // their types and in their order. The library name is not checked.
    static std::optional<GamePreferences> FromRecord(const rt::store::nrbf::ClassRecord& record,
                                                     std::string& error);

    std::vector<std::uint8_t> Serialize() const;
    static std::optional<GamePreferences> Deserialize(std::span<const std::uint8_t> bytes,
                                                      std::string& error);
};
