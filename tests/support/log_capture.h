#pragma once

// Captures what a named logger writes during a test: a ring sink listens to the logger for the lifetime of the
// object, with the logger's level lowered to trace meanwhile.
//
// A logger's own list of sinks is read by every thread that logs through it, without a lock, so a capture never
// changes it under them: the first capture of a logger gives it a tap (a sink of its own with a lock) that stays
// for the rest of the process, and each capture joins and leaves that tap. A detached thread that outlives the
// test, still logging, then writes into the tap alone; a line in flight when the capture ends is finished first.
// Make the first capture of a logger before starting the threads that log through it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

namespace velmora::testing {

struct LogLine {
    spdlog::level::level_enum level = spdlog::level::info;
    std::string text;
};

class LogCapture {
public:
    explicit LogCapture(const std::string& logger_name = "velmora", std::size_t capacity = 1000);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line logged since construction (up to the capacity), oldest first.
    std::vector<LogLine> lines() const;
    // The texts logged at that level, oldest first.
    std::vector<std::string> messages(spdlog::level::level_enum level) const;
    // Texts at that level that begin with `prefix`.
    std::vector<std::string> messages_starting(spdlog::level::level_enum level, std::string_view prefix) const;
    // Texts, at any level, that a served value could have broken out of: holding a line break, or longer than
    // `max_bytes`.
    std::vector<std::string> unbounded_lines(std::size_t max_bytes) const;

private:
    class Tap;

    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<Tap> tap_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    spdlog::level::level_enum previous_level_;
};

} // namespace velmora::testing
