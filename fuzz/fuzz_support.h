#pragma once

// What every harness shares: the property check that stops the run with a message (libFuzzer then saves the
// input), a reader that takes small typed values from the front of an input, and text helpers.
//
// Each harness defines LLVMFuzzerTestOneInput (a harness of text readers: text_reader_input, below) and returns 0.
// Built with clang's libFuzzer it explores inputs on its own; built as a plain program (replay_main.cpp) it replays
// the files of its seed corpus.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace velmora::fuzz {

[[noreturn]] inline void property_broken(std::string_view what)
{
    std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, std::string_view what)
{
    if (!holds) {
        property_broken(what);
    }
}

inline bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Takes values from the front of the input; an exhausted input gives zeros and empty texts.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : text_(reinterpret_cast<const char*>(data), size)
    {
    }

    std::uint8_t byte()
    {
        if (text_.empty()) {
            return 0;
        }
        const auto value = static_cast<std::uint8_t>(text_.front());
        text_.remove_prefix(1);
        return value;
    }

    bool flag() { return (byte() & 1U) != 0; }

    // A number in [0, max] from two bytes.
    std::size_t number(std::size_t max)
    {
        const std::size_t raw = (static_cast<std::size_t>(byte()) << 8U) | byte();
        return max == 0 ? 0 : raw % (max + 1);
    }

    // The text up to the next NUL byte (which is consumed), or the rest.
    std::string_view field()
    {
        const std::size_t end = text_.find('\0');
        const std::string_view value = text_.substr(0, end);
        text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
        return value;
    }

    std::string_view rest()
    {
        const std::string_view value = text_;
        text_ = {};
        return value;
    }

    bool empty() const { return text_.empty(); }

private:
    std::string_view text_;
};

// `part` repeated `times` times, at most `max_bytes` long: lets a short input stand for a long one (a value of
// tens of thousands of characters, a nesting thousands of levels deep).
inline std::string repeated(std::string_view part, std::size_t times, std::size_t max_bytes = 1U << 20U)
{
    std::string out;
    for (std::size_t i = 0; i < times && out.size() + part.size() <= max_bytes; ++i) {
        out += part;
    }
    return out;
}

// The input of a harness of text readers (AMPLIFIED in CMakeLists.txt): such a harness defines
// text_reader_input, and amplified_entry.cpp's LLVMFuzzerTestOneInput hands it the input, as it is or, in the
// amplified pass, repeated to a few sizes (amplified.h). The harness reads it through this view.
int text_reader_input(const std::uint8_t* given, std::size_t given_size);

class TextInput {
public:
    TextInput(const std::uint8_t* data, std::size_t size) : given_(reinterpret_cast<const char*>(data), size) { }

    std::string_view text() const { return given_; }
    const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(given_.data()); }
    std::size_t size() const { return given_.size(); }

private:
    std::string_view given_;
};

// A private folder for harnesses that read files, removed when the program ends.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view harness)
        : path_(std::filesystem::temp_directory_path() /
                ("velmora_fuzz_" + std::string(harness) + "_" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes the bytes to the file, replacing it; a write that fails stops the run, naming the file (a harness whose
// input the file stands for must not go on to check a property on a file that is not there).
inline void write_bytes(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        property_broken("the harness could not write its file " + file.string());
    }
}

} // namespace velmora::fuzz
