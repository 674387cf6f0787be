// Every test process gets a fresh, empty data folder of its own, set before main() runs: tests
// never touch the user's real settings, and tests run in parallel never share a file.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class OwnDataFolder {
public:
    OwnDataFolder() : owner_(getpid()) {
        std::error_code ec;
        const std::string prefix = (std::filesystem::temp_directory_path(ec) / "ardentfall-test-data-").string();
        // A test program started by a test (to run a part of it in a fresh process) shares the
        // folder of the test that started it, which also removes it.
        const char* inherited = std::getenv("ARDENTFALL_DATA_DIR");
        if (inherited && std::string(inherited).rfind(prefix, 0) == 0) return;
        std::string pattern = prefix + "XXXXXX";
        if (ec || !mkdtemp(pattern.data())) {
            // Better to stop than to run in the user's folder.
            std::fprintf(stderr, "cannot make a data folder for the tests from %s\n", pattern.c_str());
            std::abort();
        }
        path_ = pattern;
        setenv("ARDENTFALL_DATA_DIR", path_.c_str(), 1);
    }
    ~OwnDataFolder() {
        // A forked child that exits normally must not take the folder from its parent.
        if (path_.empty() || getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    OwnDataFolder(const OwnDataFolder&) = delete;
    OwnDataFolder& operator=(const OwnDataFolder&) = delete;

private:
    pid_t owner_;
    std::string path_;
};

const OwnDataFolder ownDataFolder;

}  // namespace
