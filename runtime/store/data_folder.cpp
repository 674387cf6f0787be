/*
 * Works out where the data folder is and creates it, and reads or replaces whole files through
 * POSIX calls. Nothing is remembered between calls: dataFolder() looks at the environment anew
 * each time, and the file functions open and close their own descriptors. Reading and replacing
 * hand failures back as text, while dataFolder() logs its own.
 */
#include "runtime/store/data_folder.h"

#include "runtime/core/log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace rt::store {

namespace {

// An unset variable and one set to nothing both come back empty, so callers need only one test.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeFolder() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

// "/data//" becomes "/data"; the size test keeps "/" from shrinking to an empty path.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string errnoText(int e) { return std::error_code(e, std::generic_category()).message(); }

// write() may take fewer bytes than asked or be interrupted.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so there is a folder to name even
// without a slash.
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string dataFolder() {
    // This variable is used as it stands, with no folder name added and no test for a leading
    // slash.
    std::string folder = env("ARDENTFALL_DATA_DIR");
    if (folder.empty()) {
        // The XDG rules ignore a relative XDG_DATA_HOME.
        std::string base = env("XDG_DATA_HOME");
        if (base.empty() || base.front() != '/') base = homeFolder() + "/.local/share";
        folder = withoutTrailingSlash(base) + "/Ardentfall";
    }
    folder = withoutTrailingSlash(folder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) log::error("Data folder: cannot create {}: {}", folder, ec.message());
    return folder;
}

// Follows symbolic links and says true for folders too; a stat that fails for whatever reason
// reads as missing.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

FileContents readFile(const std::string& path, std::size_t maxBytes) {
    // Opening a FIFO waits for a writer, and opening a device may do something; only a regular
    // file is ours to read. O_NONBLOCK covers a FIFO put there between the check and the open.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return {std::nullopt, errnoText(errno)};
    if (!S_ISREG(before.st_mode)) return {std::nullopt, "not a regular file"};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {std::nullopt, errnoText(errno)};
    // Checked again on the open descriptor, because the path may by now name another file than it
    // did at the first stat.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return {std::nullopt, errnoText(e)};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {std::nullopt, "not a regular file"};
    }
    // A file of exactly `maxBytes` is still accepted.
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return {std::nullopt, "file of " + std::to_string(st.st_size) + " bytes is larger than " +
                                  std::to_string(maxBytes)};
    }
    // Read up to one byte beyond the size so a file that grew since fstat is still caught.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return {std::nullopt, errnoText(e)};
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // With a size of 100 the buffer holds 101 bytes, so got = 101 means growth. A file that shrank
    // ends early and is returned at the length read.
    if (got > static_cast<std::size_t>(st.st_size)) return {std::nullopt, "file changed while it was read"};
    bytes.resize(got);
    return {std::move(bytes), {}};
}

FileResult replaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return {false, "cannot create " + temp + ": " + errnoText(errno)};
    // The flush comes before the rename; otherwise a power cut could leave the final name on a
    // file whose bytes never reached the disk.
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        // Saved first, since close() and unlink() may overwrite errno.
        const int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return {false, "cannot write " + temp + ": " + errnoText(e)};
    }
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return {false, "cannot write " + temp + ": " + errnoText(e)};
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return {false, "cannot rename " + temp + " to " + path + ": " + errnoText(e)};
    }
    // Flush the folder too, or the rename itself may be lost in a power cut.
    const int dir = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place here, so a folder that cannot be opened or flushed does
    // not turn the result into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {true, {}};
}

}  // namespace rt::store
