#pragma once
// Where authored content lives: $ARDENTFALL_CONTENT_DIR, else the content folder the build was
// made from, else "content" beside the working directory.

#include <string>

namespace rt {

const std::string& contentDir();
// contentPath("scenes/world1.json") -> "<content>/scenes/world1.json"
std::string contentPath(const std::string& relative);

}  // namespace rt
