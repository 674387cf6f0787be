// ardentfall-sim: runs a scene headless from a line-based script (see README.md).
//   ardentfall-sim [--frame-time S | --fps N] [--scene SCENE] [SCRIPT | -]

#include "runtime/audio/audio.h"
#include "tools/ardentfall-sim/script.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>

namespace {

// An empty `problem` means help was asked for and prints to standard output; anything else goes to
// standard error. The return value is the bad-line status, which `--help` ignores to exit with 0.
int usage(const std::string& problem) {
    std::ostream& os = problem.empty() ? std::cout : std::cerr;
    if (!problem.empty()) os << "ardentfall-sim: " << problem << '\n';
    os << "usage: ardentfall-sim [--frame-time SECONDS | --fps N] [--scene INDEX|NAME|FILE] [SCRIPT | -]\n"
                 "Reads the script from SCRIPT, or from standard input when it is absent or '-'.\n";
    return sim::kBadLine;
}

// The whole text must be one number: "0.5s" leaves characters over and fails, as does an empty
// string.
bool positive(std::string_view s, double& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Frame times are floats: a number beyond their range would become infinity.
    return ec == std::errc() && end == s.data() + s.size() && out > 0 && out <= double(std::numeric_limits<float>::max());
}

}  // namespace

int main(int argc, char** argv) {
    sim::Options options;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // Takes the next argument and moves the loop past it. At the end of the list it returns an
        // empty view, which each option below refuses as a missing value.
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) return {};
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage("");
            return 0;
        } else if (a == "--frame-time") {
            double s;
            if (!positive(value(), s)) return usage("--frame-time needs a positive number of seconds");
            options.frameTime = float(s);
        } else if (a == "--fps") {
            double n;
            if (!positive(value(), n)) return usage("--fps needs a positive number of frames per second");
            // A tiny rate passes the check above but its inverse may not fit: 1e-39 gives a frame
            // time of 1e39, beyond the float range.
            if (1.0 / n > double(std::numeric_limits<float>::max())) return usage("--fps needs a positive number of frames per second");
            // Both timing options write the same field, so the later one on the command line wins.
            options.frameTime = float(1.0 / n);
        } else if (a == "--scene") {
            std::string_view s = value();
            if (s.empty()) return usage("--scene needs a build index, a scene name or a .json file");
            options.scene = std::string(s);
        } else if (a.size() > 1 && a.front() == '-') {
            // A lone "-" is too short to get here and is kept as the script path, meaning standard
            // input.
            return usage("unknown option '" + std::string(a) + "'");
        } else if (!scriptPath.empty()) {
            return usage("only one script can be run at a time");
        } else {
            scriptPath = std::string(a);
        }
    }

    int status;
    if (scriptPath.empty() || scriptPath == "-") {
        status = sim::run(std::cin, std::cout, std::cerr, options);
    } else {
        status = sim::runFile(scriptPath, std::cout, std::cerr, options);
    }
    // Close the sound device before the library's own clean-up complains of it at exit.
    rt::audio::shutdown();
    return status;
}
