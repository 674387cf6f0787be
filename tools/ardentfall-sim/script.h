#pragma once
// The interpreter of ardentfall-sim scripts: one command per line, run against a fresh headless
// runtime. README.md describes the language; this header is what main.cpp and the tests use.

#include <functional>
#include <iosfwd>
#include <string>

namespace sim {

struct Options {
    float frameTime = 1.0f / 60.0f;
    // Loaded before the first line when not empty: a build index, a build-list name or a .json file.
    std::string scene;
    // Runs once the fresh runtime exists, before the scene and the first line (tests build their
    // objects or their build list here).
    std::function<void()> prepare;
};

enum ExitStatus { kOk = 0, kBadLine = 2 };

// Runs the script to its end or to its first bad line. Printed values go to `out`; a bad line
// writes "line N: reason" to `err` and gives kBadLine. A scene from the options that cannot be
// loaded is reported as "scene: reason".
int run(std::istream& script, std::ostream& out, std::ostream& err, const Options& options);
// The same from a script file; one that cannot be read (a folder, a missing file) writes
// "ardentfall-sim: cannot read the script 'PATH': reason" to `err` and gives kBadLine.
int runFile(const std::string& path, std::ostream& out, std::ostream& err, const Options& options);

}  // namespace sim
