/*
 * Converts the preferences to and from a class record, which the nrbf code turns into bytes and
 * back. Serialize goes through ToRecord, Deserialize through FromRecord, and both rely on one
 * table for member names and order. Bad input gives an empty result and a message in error.
 */
#include "game/meta/game_preferences.h"

#include <array>
#include <cstring>

namespace nrbf = rt::store::nrbf;

namespace {

struct Field {
    std::string_view name;
    nrbf::Primitive type;
};

// The order is part of the stored form: ToRecord writes by these positions and FromRecord reads by
// them. A change here has to be made in both, and records stored earlier would then be refused.
constexpr std::array<Field, 4> kFields = {{
    {"weaponIndex", nrbf::Primitive::Int32},
    {"isAutoShoot", nrbf::Primitive::Boolean},
    {"touchpadSensitivity", nrbf::Primitive::Single},
    {"touchpadAimingSensitivity", nrbf::Primitive::Single},
}};

}  // namespace

nrbf::ClassRecord GamePreferences::ToRecord() const {
    nrbf::ClassRecord r;
    r.libraryName = LibraryName;
    r.className = ClassName;
    // The C++ type of each value has to correspond to the type in kFields, or FromRecord would
    // refuse what was written here.
    r.members = {
        {std::string(kFields[0].name), weaponIndex},
        {std::string(kFields[1].name), isAutoShoot},
        {std::string(kFields[2].name), touchpadSensitivity},
        {std::string(kFields[3].name), touchpadAimingSensitivity},
    };
    return r;
}

std::optional<GamePreferences> GamePreferences::FromRecord(const nrbf::ClassRecord& record,
                                                           std::string& error) {
    if (record.className != ClassName) {
        error = "it holds a " + record.className + ", not a " + std::string(ClassName);
        return std::nullopt;
    }
    // Checked before the loop, which indexes the record's members by position.
    if (record.members.size() != kFields.size()) {
        error = std::string(ClassName) + " has " + std::to_string(record.members.size()) + " members, not " +
                std::to_string(kFields.size());
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const nrbf::Member& m = record.members[i];
        const nrbf::Primitive type = nrbf::primitiveOf(m.value);
        // Names are compared by position, so a record with the two sensitivities swapped is
        // refused instead of being read the wrong way round.
        if (m.name != kFields[i].name || type != kFields[i].type) {
            error = "member " + std::to_string(i) + " is " + m.name + " (" +
                    std::string(nrbf::primitiveName(type)) + "), not " + std::string(kFields[i].name) + " (" +
                    std::string(nrbf::primitiveName(kFields[i].type)) + ")";
            return std::nullopt;
        }
    }
    GamePreferences p;
    // std::get throws on a value of another type; the loop above has already ruled that out.
    p.weaponIndex = std::get<std::int32_t>(record.members[0].value);
    p.isAutoShoot = std::get<bool>(record.members[1].value);
    p.touchpadSensitivity = std::get<float>(record.members[2].value);
    p.touchpadAimingSensitivity = std::get<float>(record.members[3].value);
    return p;
}

std::vector<std::uint8_t> GamePreferences::Serialize() const { return nrbf::write(ToRecord()); }

std::optional<GamePreferences> GamePreferences::Deserialize(std::span<const std::uint8_t> bytes,
                                                            std::string& error) {
    nrbf::ReadResult r = nrbf::read(bytes);
    // Bytes that cannot be parsed pass on the reader's own message; a well-formed record of
    // another shape gets its message from FromRecord.
    if (!r.record) {
        error = std::move(r.error);
        return std::nullopt;
    }
    return FromRecord(*r.record, error);
}
