#pragma once
// Points the persistent data folder and the stored settings at a fresh temporary folder, and
// starts and ends each test with the preferences record at its defaults.

#include "game/meta/save_load.h"
#include "runtime/store/settings.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

inline void SetPreferences(const GamePreferences& p) {
    SaveLoad::SetWeaponIndex(p.weaponIndex);
    SaveLoad::SetIsAutoShoot(p.isAutoShoot);
    SaveLoad::SetTouchpadSensitivity(p.touchpadSensitivity);
    SaveLoad::SetTouchpadAimingSensitivity(p.touchpadAimingSensitivity);
}

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        rt::store::Settings::reopen();
        SetPreferences(GamePreferences{});
    }
    void TearDown() override {
        rt::store::Settings::close();
        SetPreferences(GamePreferences{});
    }

    TempFolder folder;
    ScopedEnv dataDir{"ARDENTFALL_DATA_DIR", folder.path().c_str()};
};

struct RunResult {
    int status = -1;  // the exit status, or -1 when it did not exit normally
    std::string output;
};

// Runs a program and collects its standard output.
inline RunResult RunProgram(const std::vector<std::string>& argv) {
    std::string command;
    for (const std::string& a : argv) {
        command += '\'';
        for (char c : a) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "' ";
    }
    command += "2>&1";
    RunResult r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
