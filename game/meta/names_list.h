#pragma once
// The given names the lobby makes its players' names from: 1282 capitalised names of 2 to 11
// letters (a few twice), kept as data in content/names/given_names.txt and read once, when first
// asked for.

#include <string>
#include <vector>

class NamesList {
public:
    static constexpr const char* kFile = "names/given_names.txt";
    // Empty, with a logged line, when the file cannot be read.
    static const std::vector<std::string>& All();
};
