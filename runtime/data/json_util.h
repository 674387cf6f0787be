#pragma once
// Helpers shared by the readers of authored JSON: faults with their JSON pointer, short
// renderings of offending values, and checks of the keys an object may have.

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rt::data::detail {

using Json = nlohmann::json;

// A fault inside one file: where (JSON pointer) and what. The file's reader adds its path.
struct Fault : std::runtime_error {
    Fault(std::string pointer, const std::string& message) : std::runtime_error(message), pointer(std::move(pointer)) {}
    std::string pointer;
};

// A whole refusal, already carrying its file and place (a fault inside a nested file).
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Deep enough for long bone chains; keeps every recursive walk over the document shallow.
inline constexpr int kMaxDepth = 256;

std::string child(const std::string& pointer, std::string_view key);
std::string child(const std::string& pointer, size_t index);
// The pointer as written in messages ("/" for the whole document).
std::string shown(const std::string& pointer);
// "<path>: <pointer>: <message>"
std::string refusal(const std::string& path, const std::string& pointer, const std::string& message);

// The value as it stands in the file, cut short when long.
std::string got(const Json& j);

// Parses a document (comments allowed) and checks its nesting; throws Refusal with line and
// column for syntax errors.
Json parse(std::string_view text, const std::string& path);

// Throws a Fault at the first key that is not in `allowed`.
void checkKeys(const Json& object, const std::string& pointer, std::initializer_list<std::string_view> allowed);

// Typed reads of a member that may be absent; a wrong kind is a Fault at the member.
bool readBool(const Json& object, const std::string& pointer, std::string_view key, bool fallback);
std::string readString(const Json& object, const std::string& pointer, std::string_view key, std::string fallback);
const Json* member(const Json& object, std::string_view key);

// Paths inside authored files are relative to the content folder and stay inside it.
void checkContentPath(const std::string& path, const std::string& pointer);

// Reads a whole file; false when it cannot be opened.
bool readFile(const std::string& file, std::string& out);

}  // namespace rt::data::detail
