/*
 * Parses one record line as JSON and accepts it only in the exact shape of a shell call.
 */
#include "sim/shell_calls.h"

#include <nlohmann/json.hpp>

#include "core/json_read.h"

namespace velmora::sim {

std::optional<ShellCall> shell_call_of(std::string_view record_line)
{
    const nlohmann::json call = core::parse_json(record_line);
    // The size is tested before the elements, as indexing a constant array past its end is
    // undefined.
    if (!call.is_array() || call.size() != 3 || call[0] != "shell" || (call[1] != "open" && call[1] != "print")
        || !call[2].is_string()) {
        return std::nullopt;
    }
    return ShellCall {.verb = call[1].get<std::string>(), .file = call[2].get<std::string>()};
}

} // namespace velmora::sim
