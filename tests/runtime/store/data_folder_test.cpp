/*
 * Checks how the store picks its data folder, replaces a file and reads one back, using real files
 * in temporary folders. Folder choice is driven by a table of environment settings, each resolved
 * under a fresh TempFolder. File results are compared with what plain streams and std::filesystem
 * see, so replaceFile and readFile do not vouch for each other. The case that could hang, reading
 * something other than a regular file, runs in forked children whose exit status carries the
 * verdict back.
 */
#include "runtime/store/data_folder.h"

#include "runtime/core/log.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using namespace rt::store;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// Gives an empty string for a file that cannot be opened too, so a comparison with "" does not
// prove by itself that the file exists.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct FolderCase {
    const char* name;
    // std::nullopt stands for a variable that is not set and "" for one set to nothing; the table
    // needs both.
    std::optional<std::string> dataDir, xdg, home;  // relative to the temporary folder
    std::string expected;                           // relative to the temporary folder
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FolderCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class DataFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DataFolderTest, FollowsTheEnvironmentAndCreatesTheFolder) {
    TempFolder root;
    const FolderCase& c = GetParam();
    // Only a value starting with '/' is moved under the temporary folder: "/xdg" becomes
    // root.path() + "/xdg". "" and "relative/xdg" pass unchanged, since a prefix would turn them
    // into usable absolute paths and defeat their rows.
    auto in = [&](const std::optional<std::string>& p) -> std::optional<std::string> {
        if (!p) return std::nullopt;
        return p->empty() || p->front() != '/' ? *p : root.path() + *p;
    };
    // The c_str() pointers below point into these strings. Being declared first, they are
    // destroyed after the ScopedEnv objects.
    const auto dataDir = in(c.dataDir), xdg = in(c.xdg), home = in(c.home);
    ScopedEnv e1("ARDENTFALL_DATA_DIR", dataDir ? dataDir->c_str() : nullptr);
    ScopedEnv e2("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
    ScopedEnv e3("HOME", home ? home->c_str() : nullptr);

    const std::string folder = dataFolder();
    EXPECT_EQ(folder, root.path() + c.expected);
    EXPECT_TRUE(fs::is_directory(folder));
}

// The first row sets all three variables to different folders, so it fixes the precedence; the
// later rows take variables away or make them unusable, one step at a time. The last argument
// makes the row names into test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Store, DataFolderTest,
    ::testing::Values(FolderCase{"OwnVariableFirst", "/own/data", "/xdg", "/home", "/own/data"},
                      FolderCase{"TrailingSlashesDropped", "/own/", std::nullopt, "/home", "/own"},
                      FolderCase{"XdgDataHome", std::nullopt, "/xdg", "/home", "/xdg/Ardentfall"},
                      FolderCase{"EmptyVariablesIgnored", "", "", "/home", "/home/.local/share/Ardentfall"},
                      FolderCase{"RelativeXdgIgnored", std::nullopt, "relative/xdg", "/home",
                                 "/home/.local/share/Ardentfall"},
                      FolderCase{"HomeDefault", std::nullopt, std::nullopt, "/home",
                                 "/home/.local/share/Ardentfall"}),
    [](const auto& info) { return std::string(info.param.name); });

// Set up by the shared test support: parallel tests must not meet in the user's real folder.
TEST(DataFolder, EachTestProcessHasAFreshOneOfItsOwn) {
    const std::string folder = dataFolder();
    const std::string temp = fs::temp_directory_path().string() + "/ardentfall-test-data-";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(folder.rfind(temp, 0), 0u) << folder;
}

TEST(DataFolder, ACreationFailureIsLoggedAndThePathStillGiven) {
    TempFolder root;
    // A regular file cannot have children, so creating "file/below" fails whatever the user's
    // rights, even for root.
    std::ofstream(root / "file") << "x";
    const std::string wanted = root / "file/below";
    ScopedEnv env("ARDENTFALL_DATA_DIR", wanted.c_str());
    rt::LogCapture cap;
    EXPECT_EQ(dataFolder(), wanted);
    EXPECT_EQ(cap.countContaining("Data folder: cannot create " + wanted + ": "), 1);
}

TEST(ReplaceFile, CreatesThenReplacesLeavingNoTemporaryFile) {
    TempFolder root;
    const std::string path = root / "prefs.data";
    ASSERT_TRUE(replaceFile(path, bytesOf("first version")).ok);
    EXPECT_EQ(contentOf(path), "first version");
    // Three bytes replace thirteen, so a tail of the old content would show if the file were
    // overwritten without being cut.
    ASSERT_TRUE(replaceFile(path, bytesOf("2nd")).ok);
    EXPECT_EQ(contentOf(path), "2nd");
    // Empty input is a valid content and not an error.
    ASSERT_TRUE(replaceFile(path, {}).ok);
    EXPECT_EQ(contentOf(path), "");
    // Counts the entries of the folder: prefs.data alone may remain, which also proves that the
    // empty file exists.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceFile, AFailureLeavesTheOldContentAndNoTemporaryFile) {
    TempFolder root;
    // A folder in the way: the new bytes are written but cannot take its place.
    const std::string blocked = root / "blocked";
    // The inner folder is the witness that the failed replacement left its target untouched.
    fs::create_directories(blocked + "/inside");
    const FileResult r = replaceFile(blocked, bytesOf("new"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cannot rename"), std::string::npos) << r.error;
    EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
    EXPECT_FALSE(fs::exists(blocked + ".tmp"));

    // No folder to write the temporary file in.
    const FileResult missing = replaceFile(root / "no/such/folder/x", bytesOf("new"));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("cannot create"), std::string::npos) << missing.error;
}

TEST(ReadFile, ReadsWholeFilesUpToTheLimit) {
    TempFolder root;
    const std::string path = root / "f";
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after "a".
    std::ofstream(path, std::ios::binary) << std::string("a\0b", 3);
    const FileContents ok = readFile(path, 3);
    ASSERT_TRUE(ok.bytes);
    EXPECT_EQ(*ok.bytes, (std::vector<std::uint8_t>{'a', 0, 'b'}));

    // The same three bytes pass with a limit of 3 and fail with 2, so the limit is inclusive and a
    // longer file is refused, not cut short.
    const FileContents big = readFile(path, 2);
    EXPECT_FALSE(big.bytes);
    EXPECT_NE(big.error.find("larger than 2"), std::string::npos) << big.error;

    EXPECT_FALSE(readFile(root / "missing", 100).bytes);
    const FileContents folder = readFile(root.path(), 100);
    EXPECT_FALSE(folder.bytes);
    EXPECT_EQ(folder.error, "not a regular file");
}

// Anything but a regular file in the file's place is refused at once. The read runs in a child
// process with an alarm, so a read that blocks fails the test instead of hanging it.
TEST(ReadFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempFolder root;
    const std::string fifo = root / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string socketPath = root / "socket";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() adds no terminator; the zeroed struct supplies it, which is why one byte is held
    // back.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink(fifo, root / "link-to-fifo");

    // A fifo without a writer can block its reader at open, and /dev/zero has no end, so neither
    // may be handled like a file. The link must give the same answer as the fifo it leads to.
    for (const std::string& path : {fifo, socketPath, root / "link-to-fifo", std::string("/dev/zero")}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // SIGALRM is not handled here, so its default action kills the child after five
            // seconds. The parent then sees a signal instead of an exit code and reports that the
            // read blocked.
            alarm(5);
            const FileContents f = readFile(path, 100);
            // _exit skips the exit handlers and stdio buffers inherited from the parent, and keeps
            // the child from running on into the rest of the test.
            _exit(!f.bytes && f.error == "not a regular file" ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << path << (WIFSIGNALED(status) ? ": the read blocked" : ": not refused as it should be");
    }
    ::close(sock);
}

}  // namespace
