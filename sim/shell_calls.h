#pragma once
// The documents the counter opened or printed through the desk's shell, read from the desk's record of the calls
// (one JSON array of the call's arguments per line, see platform/shell_files.h).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::sim {

struct ShellCall {
    // "open" or "print".
    std::string verb {};
    std::filesystem::path file {};
};

// The shell call a line of the record holds: ["shell", "open" | "print", <file>]; nothing for any other line (a
// program started, a line cut short).
std::optional<ShellCall> shell_call_of(std::string_view record_line);

} // namespace velmora::sim
