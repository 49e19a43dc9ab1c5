#include "sim/log_file_lines.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace velmora::sim {

LogFileLines::LogFileLines(std::filesystem::path file) : file_(std::move(file)) {}

std::vector<std::string> LogFileLines::take_new()
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file_, error);
    if (error) {
        return {};
    }
    if (size < read_) {
        read_ = 0;
        partial_.clear();
    }
    std::ifstream in(file_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(read_));
    const std::string added{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    read_ += added.size();
    partial_ += added;

    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = partial_.find('\n', start); end != std::string::npos; end = partial_.find('\n', start)) {
        std::string line = partial_.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    partial_.erase(0, start);
    return lines;
}

} // namespace velmora::sim
