// The path that a UTF-8 text names, from any bytes. Properties:
// - the conversion never throws, and the path gives back the same bytes as UTF-8;
// - the path's file name is the text's last component;
// - a text that is one file name names a file the system lists under that same name.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/utf8_path.h"
#include "fuzz_support.h"

namespace {

using velmora::fuzz::check;
namespace core = velmora::core;

const velmora::fuzz::ScratchFolder& scratch()
{
    static const velmora::fuzz::ScratchFolder folder("utf8_path");
    return folder;
}

bool is_one_file_name(std::string_view text)
{
    return !text.empty() && text.size() <= 200 && text != "." && text != ".."
        && text.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path path = core::path_from_utf8(text);
    check(core::utf8_of_path(path) == text, "the path gives back the text's bytes");

    const std::string name = core::utf8_of_path(path.filename());
    const std::size_t slash = text.find_last_of('/');
    check(name == text.substr(slash == std::string_view::npos ? 0 : slash + 1), "the file name is the last component");

    if (is_one_file_name(text)) {
        const std::filesystem::path file = scratch().path() / path;
        velmora::fuzz::write_bytes(file, "x");
        std::error_code error;
        bool listed = false;
        for (const auto& entry : std::filesystem::directory_iterator(scratch().path(), error)) {
            listed = listed || core::utf8_of_path(entry.path().filename()) == text;
        }
        check(!error && listed, "the file is listed under the name it was given");
        std::filesystem::remove(file, error);
    }
    return 0;
}
