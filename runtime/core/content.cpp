/*
 * Settles the content root on the first call and keeps it for the process; relative paths are
 * joined to it, those starting with a slash pass unchanged.
 */
#include "runtime/core/content.h"

#include <cstdlib>
#include <filesystem>

namespace rt {

const std::string& contentDir() {
    static const std::string dir = [] {
        // An empty variable counts as unset.
        if (const char* env = std::getenv("ARDENTFALL_CONTENT_DIR"); env && *env) return std::string(env);
#ifdef ARDENTFALL_SOURCE_CONTENT_DIR
        if (std::filesystem::is_directory(ARDENTFALL_SOURCE_CONTENT_DIR)) return std::string(ARDENTFALL_SOURCE_CONTENT_DIR);
#endif
        return std::string("content");
    }();
    return dir;
}

std::string contentPath(const std::string& relative) {
    if (!relative.empty() && relative[0] == '/') return relative;
    return contentDir() + "/" + relative;
}

}  // namespace rt
