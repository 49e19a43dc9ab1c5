#include "support/log_capture.h"

#include <algorithm>

#include "core/log.h"

namespace velmora::testing {

LogCapture::LogCapture(const std::string& logger_name, std::size_t capacity)
    : logger_(core::logger(logger_name))
    , sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(capacity))
    , previous_level_(logger_->level())
{
    sink_->set_level(spdlog::level::trace);
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::trace);
}

LogCapture::~LogCapture()
{
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    logger_->set_level(previous_level_);
}

std::vector<LogLine> LogCapture::lines() const
{
    std::vector<LogLine> lines;
    for (const auto& message : sink_->last_raw()) {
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
        if (line.text.size() > max_bytes || line.text.find_first_of("\r\n") != std::string::npos) {
            texts.push_back(std::move(line.text));
        }
    }
    return texts;
}

} // namespace velmora::testing
