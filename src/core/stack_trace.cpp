#include "core/stack_trace.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include <fmt/format.h>

// The compiled Boost.Stacktrace library on libbacktrace: functions, files and lines from the line tables.
#ifndef BOOST_STACKTRACE_LINK
#define BOOST_STACKTRACE_LINK
#endif
#include <boost/stacktrace/stacktrace.hpp>

#include "core/utf8_path.h"

namespace velmora::core {

namespace {

constexpr std::size_t MAX_FRAMES = 128;

std::string frame_line(const std::string& function, const std::string& file, std::size_t line,
                             std::uintptr_t address)
{
    if (function.empty()) {
        return fmt::format("  at {:#x}", address);
    }
    if (file.empty()) {
        return "  at " + function;
    }
    // A file compiled in a unity batch is named through the batch's folder ("src/unity/x/../../../../src/a.cpp").
    std::string where = core::utf8_of_path(core::path_from_utf8(file).lexically_normal());
    if constexpr (std::filesystem::path::preferred_separator != '/') {
        std::replace(where.begin(), where.end(), '\\', '/');
    }
    return line == 0 ? fmt::format("  at {} ({})", function, where) : fmt::format("  at {} ({}:{})", function, where, line);
}

} // namespace

std::vector<std::string> stack_frames(std::size_t skip)
{
    try {
        // One more for this function itself.
        const boost::stacktrace::stacktrace trace(skip + 1, MAX_FRAMES);
        std::vector<std::string> lines;
        lines.reserve(trace.size());
        for (const boost::stacktrace::frame& frame : trace) {
            lines.push_back(frame_line(frame.name(), frame.source_file(), frame.source_line(),
                                             reinterpret_cast<std::uintptr_t>(frame.address())));
        }
        std::reverse(lines.begin(), lines.end());
        return lines;
    } catch (...) {
        return {};
    }
}

} // namespace velmora::core
