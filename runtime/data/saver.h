#pragma once
// Writes object hierarchies back into the file format the loader reads (FORMAT.md), for tools.
// Only what differs from the defaults is written: fields from the component's constructor
// values, the transform from identity, and so on.

#include "runtime/core/game_object.h"

#include <string>
#include <vector>

namespace rt::data {

struct SaveResult {
    std::string json;
    // References that the format cannot express (to objects outside the saved ones that are
    // neither templates nor assets), written as null: "<JSON pointer>: <why>".
    std::vector<std::string> warnings;
};

// {"objects": [...]} of these roots and everything below them.
SaveResult saveScene(const std::vector<const GameObject*>& roots);
// {"root": ...} of one hierarchy.
SaveResult saveTemplate(const GameObject& root);

}  // namespace rt::data
