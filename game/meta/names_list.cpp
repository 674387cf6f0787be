/*
 * Reads the names file into a list, one name per line, and shares that list with all callers.
 */
#include "game/meta/names_list.h"

#include "runtime/core/log.h"
#include "runtime/data/loader.h"

#include <fstream>

namespace {

std::vector<std::string> Read() {
    const std::string path = rt::data::resolvePath(NamesList::kFile);
    std::ifstream in(path);
    std::vector<std::string> names;
    if (!in) {
        rt::log::error("NamesList: {} cannot be read; the lobby has no names to give.", path);
        return names;
    }
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Tested after trimming, so a line of blanks is skipped as well, along with lines starting
        // with '#'.
        if (line.empty() || line.front() == '#') continue;
        names.push_back(line);
    }
    return names;
}

}  // namespace

const std::vector<std::string>& NamesList::All() {
    // A function-local static is initialised once, on the first call. A failed read is kept too:
    // the list then stays empty for the rest of the run.
    static const std::vector<std::string> all = Read();
    return all;
}
