#pragma once
// The lines a program appends to its log file, read as they come: each call hands back the lines completed since
// the last one. The counter's log file holds the debug lines its output leaves out (the eligibility server's
// search among them).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::sim {

class LogFileLines {
public:
    explicit LogFileLines(std::filesystem::path file);

    // The lines completed since the last call, without their line ends; none while the file is absent. A line
    // not yet ended waits for the next call. A file that became shorter (rotated) is read again from its start.
    std::vector<std::string> take_new();

private:
    const std::filesystem::path file_;
    std::uintmax_t read_ = 0;
    std::string partial_{};
};

} // namespace velmora::sim
