#pragma once
// Starts a probe program that writes to the stored settings over and over, waits for its word
// that it has begun, and kills it with SIGKILL at a random moment within `withinMicros`: what a
// power cut or the system's task killer does to a game in the middle of saving.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

inline void StartAndKillAtARandomMoment(const char* probe, std::mt19937& random, int withinMicros = 30000) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(probe), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, probe, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char ready[6] = {};
    ASSERT_EQ(read(out[0], ready, 6), 6) << "the probe did not start";
    close(out[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, withinMicros)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the probe ended by itself";
}
