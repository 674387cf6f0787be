/*
 * Runs a routine in a fresh copy of the running program and collects what it prints. A ChildRole
 * built during static initialisation compares its role with an environment variable and, on a
 * match, runs its routine and ends the process there. On the other side runChild starts the copy
 * through the shell, turns its key=value lines into a map and adds the exit status.
 */
#include "tests/runtime/audio/child_process.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>

namespace audio_test {

namespace {

std::map<std::string, int (*)()>& roles() {
    static std::map<std::string, int (*)()> r;
    return r;
}

// Plain shell quoting: the values are our own paths and names.
std::string quoted(const std::string& s) {
    std::string q(1, '\'');
    for (char c : s) {
        if (c == '\'') {
            // Closes the quoted part, adds an escaped quote and opens a new part: it's becomes
            // 'it'\''s'.
            q.append("'\\''");
        } else {
            q.push_back(c);
        }
    }
    q.push_back('\'');
    return q;
}

}  // namespace

ChildRole::ChildRole(const char* role, int (*routine)()) {
    roles()[role] = routine;
    const char* wanted = std::getenv("ARDENTFALL_AUDIO_TEST_CHILD");
    if (wanted != nullptr && std::strcmp(wanted, role) == 0) {
        const int status = routine();
        // _Exit runs no destructors or exit handlers and need not flush stdio, so output still
        // buffered for the pipe could be lost without this.
        std::fflush(stdout);
        std::_Exit(status);
    }
}

void report(const std::string& key, const std::string& value) {
    std::printf("%s=%s\n", key.c_str(), value.c_str());
}

ChildResult runChild(const std::string& role, const std::map<std::string, std::string>& env) {
    // Built by appending: GCC 12 at -O3 warns falsely about `"literal" + std::string`.
    std::string cmd = "env ARDENTFALL_AUDIO_TEST_CHILD=";
    cmd.append(quoted(role));
    for (const auto& [k, v] : env) {
        cmd.append(" ").append(k).append("=").append(quoted(v));
    }
    cmd.append(" ").append(quoted(std::filesystem::read_symlink("/proc/self/exe").string())).append(" 2>/dev/null");
    ChildResult out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr) {
        std::string l(line.data());
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        const auto eq = l.find('=');
        if (eq != std::string::npos) out[l.substr(0, eq)] = l.substr(eq + 1);
    }
    const int status = pclose(pipe);
    out["exit"] = std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return out;
}

}  // namespace audio_test
