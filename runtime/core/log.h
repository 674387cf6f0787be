#pragma once
// The runtime log: one sink for every record the runtime and the game write. Tests capture it
// with LogCapture; the default sink prints to standard error.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

enum class LogLevel { Info, Warning, Error, Exception };

// "info", "warning", "error", "exception".
std::string_view logLevelName(LogLevel level);

struct LogRecord {
    LogLevel level;
    std::string text;
};

using LogSink = std::function<void(const LogRecord&)>;

namespace log {

void write(LogLevel level, std::string_view text);

// Replaces the sink and returns the one in force before. An empty sink silences the log.
LogSink setSink(LogSink sink);

template <class... A> void info(fmt::format_string<A...> f, A&&... a) {
    write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void warning(fmt::format_string<A...> f, A&&... a) {
    write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void error(fmt::format_string<A...> f, A&&... a) {
    write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void exception(fmt::format_string<A...> f, A&&... a) {
    write(LogLevel::Exception, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace log

// Collects every record written while it lives, then puts the previous sink back.
// With echo on, records are also passed to the previous sink.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogRecord>& records() const { return records_; }
    // Number of records whose text equals `text` exactly.
    int count(std::string_view text) const;
    bool contains(std::string_view text) const { return count(text) > 0; }
    // Number of records whose text contains `part`.
    int countContaining(std::string_view part) const;
    void clear() { records_.clear(); }

private:
    std::vector<LogRecord> records_;
    LogSink previous_;
    bool echo_;
};

// ---- asserts for programmer misuse --------------------------------------------------------

struct AssertFailure {
    const char* sentence;
    const char* file;
    int line;
};
using AssertHook = std::function<void(const AssertFailure&)>;

// Replaces the hook that hears failed asserts and returns the one before; an empty hook puts
// back the default, which writes "Assertion failed: " and the sentence to the log as an error
// and lets the game go on.
AssertHook setAssertHook(AssertHook hook);

namespace detail {
void assertFailed(const char* sentence, const char* file, int line);
}

}  // namespace rt

// RT_ASSERT(cond, "sentence"): programmer misuse, not bad data. Checked in every build.
#define RT_ASSERT(cond, sentence)                                                        \
    do {                                                                                 \
        if (!(cond)) [[unlikely]] ::rt::detail::assertFailed(sentence, __FILE__, __LINE__); \
    } while (0)
