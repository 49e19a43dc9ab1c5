/*
 * Copies the lines of a named logger into a ring buffer for each capture. The logger holds one
 * Tap, which passes each message to the captures joined at that moment, under its own lock.
 * Queries copy the ring's content and filter the copy, so they can run while other threads log.
 */
#include "support/log_capture.h"

#include <algorithm>
#include <mutex>

#include <spdlog/sinks/base_sink.h>

#include "core/log.h"

namespace velmora::testing {

// The captures listening to one logger; the lines reach them under the sink's lock, which joining and leaving
// take too.
class LogCapture::Tap final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // The tap of `logger`, given to it on first use.
    static std::shared_ptr<Tap> of(spdlog::logger& logger)
    {
        // A later capture finds the tap here, so the logger's sink list grows only on the first
        // one.
        for (const auto& sink : logger.sinks()) {
            if (auto tap = std::dynamic_pointer_cast<Tap>(sink)) {
                return tap;
            }
        }
        auto tap = std::make_shared<Tap>();
        logger.sinks().push_back(tap);
        return tap;
    }

    void join(spdlog::sink_ptr capture)
    {
        const std::lock_guard lock(mutex_);
        captures_.push_back(std::move(capture));
    }

    void leave(const spdlog::sink_ptr& capture)
    {
        // base_sink holds this same mutex around sink_it_, so once this returns no line can still
        // be on its way to the capture.
        const std::lock_guard lock(mutex_);
        std::erase(captures_, capture);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        for (const auto& capture : captures_) {
            // A logger checks each sink's level itself; the captures hang behind the tap, so the
            // check is made here.
            if (capture->should_log(message.level)) {
                capture->log(message);
            }
        }
    }

    void flush_() override
    {
        for (const auto& capture : captures_) {
            capture->flush();
        }
    }

private:
    std::vector<spdlog::sink_ptr> captures_;
};

LogCapture::LogCapture(const std::string& logger_name, std::size_t capacity)
    : logger_(core::logger(logger_name)), tap_(Tap::of(*logger_)),
      sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(capacity)), previous_level_(logger_->level())
{
    // previous_level_ was read in the initialiser list, before the level is lowered below.
    sink_->set_level(spdlog::level::trace);
    tap_->join(sink_);
    logger_->set_level(spdlog::level::trace);
}

LogCapture::~LogCapture()
{
    tap_->leave(sink_);
    // Captures of one logger should end in reverse order of creation: an inner one saved trace as
    // its previous level, and would leave that behind if it ended last.
    logger_->set_level(previous_level_);
}

std::vector<LogLine> LogCapture::lines() const
{
    std::vector<LogLine> lines;
    for (const auto& message : sink_->last_raw()) {
        // The payload is a view into the copied messages, which vanish after the loop, so the text
        // is copied.
        lines.push_back({message.level, std::string(message.payload.begin(), message.payload.end())});
    }
    return lines;
}

std::vector<std::string> LogCapture::messages(spdlog::level::level_enum level) const
{
    return messages_starting(level, "");
}

std::vector<std::string> LogCapture::messages_starting(spdlog::level::level_enum level, std::string_view prefix) const
{
    std::vector<std::string> texts;
    for (auto& line : lines()) {
        if (line.level == level && line.text.starts_with(prefix)) {
            texts.push_back(std::move(line.text));
        }
    }
    return texts;
}

std::vector<std::string> LogCapture::unbounded_lines(std::size_t max_bytes) const
{
    std::vector<std::string> texts;
    for (auto& line : lines()) {
        // The size counts bytes, and a text of exactly `max_bytes` is not reported.
        if (line.text.size() > max_bytes || line.text.find_first_of("\r\n") != std::string::npos) {
            texts.push_back(std::move(line.text));
        }
    }
    return texts;
}

} // namespace velmora::testing
