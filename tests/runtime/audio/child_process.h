#pragma once
// OpenAL reads its configuration once per process, so tests of other back-ends (the wave-file
// writer, no device at all) run in a fresh copy of this test program. The copy sees
// ARDENTFALL_AUDIO_TEST_CHILD=<role>, runs the routine registered for that role before any
// test starts, prints "key=value" lines and exits.

#include <map>
#include <string>

namespace audio_test {

using ChildResult = std::map<std::string, std::string>;

// Runs this program again with `role` and the extra environment; returns the printed values,
// plus "exit" with the exit status.
ChildResult runChild(const std::string& role, const std::map<std::string, std::string>& env);

// Registers the routine a child runs for `role`; it returns the exit status.
struct ChildRole {
    ChildRole(const char* role, int (*routine)());
};

void report(const std::string& key, const std::string& value);

}  // namespace audio_test
