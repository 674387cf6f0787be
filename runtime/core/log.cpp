/*
 * Routes log records and failed asserts to replaceable handlers, each held in a function-local
 * static so that it exists on first use. A record goes from write to the current sink, which
 * LogCapture swaps for one that stores records. A failed assert goes to its hook, or to the log as
 * an error when no hook is set.
 */
#include "runtime/core/log.h"

#include <cstdio>

namespace rt {

namespace {

void printToStderr(const LogRecord& r) {
    // The length is passed along because a string_view need not end in a null character.
    std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(logLevelName(r.level).size()),
                 logLevelName(r.level).data(), r.text.c_str());
}

LogSink& currentSink() {
    static LogSink sink = printToStderr;
    return sink;
}

}  // namespace

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
        case LogLevel::Exception: return "exception";
    }
    return "info";
}

namespace log {

void write(LogLevel level, std::string_view text) {
    // Copy first: a sink may replace itself while it runs.
    LogSink sink = currentSink();
    if (sink) sink(LogRecord{level, std::string(text)});
}

LogSink setSink(LogSink sink) {
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

}  // namespace log

namespace {
AssertHook& assertHook() {
    static AssertHook hook;
    return hook;
}
}  // namespace

AssertHook setAssertHook(AssertHook hook) {
    AssertHook previous = std::move(assertHook());
    assertHook() = std::move(hook);
    return previous;
}

void detail::assertFailed(const char* sentence, const char* file, int line) {
    // Copied first, as the log sink is: a hook may replace itself.
    AssertHook hook = assertHook();
    if (hook) hook(AssertFailure{sentence, file, line});
    else log::error("Assertion failed: {}", sentence);
}

LogCapture::LogCapture(bool echo) : echo_(echo) {
    // The sink holds a pointer to this capture, so nested captures must end in reverse order of
    // creation; each then restores a sink that is still alive.
    previous_ = log::setSink([this](const LogRecord& r) {
        records_.push_back(r);
        if (echo_ && previous_) previous_(r);
    });
}

LogCapture::~LogCapture() { log::setSink(std::move(previous_)); }

int LogCapture::count(std::string_view text) const {
    int n = 0;
    for (const auto& r : records_) n += r.text == text ? 1 : 0;
    return n;
}

int LogCapture::countContaining(std::string_view part) const {
    int n = 0;
    for (const auto& r : records_) n += r.text.find(part) != std::string::npos ? 1 : 0;
    return n;
}

}  // namespace rt
