// The path that a UTF-8 text names, from any bytes. Properties:
// - the conversion never throws; the path gives back well-formed UTF-8, the text's own bytes when the text is
//   well-formed, and that text names the same path again;
// - the path's file name is that text's last component;
// - a text that is one file name names a file the system lists under that same name (a name short enough for the
//   system once converted: a malformed byte becomes U+FFFD, three bytes).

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

// The longest name the harness writes, under the system's limit (255 bytes) with room to spare.
constexpr std::size_t MAX_NAME_BYTES = 200;

// Whether the text, and the name it converts to, is one file name the system takes.
bool is_one_file_name(std::string_view text, std::string_view converted)
{
    return !text.empty() && converted.size() <= MAX_NAME_BYTES && text != "." && text != ".."
        && text.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path path = core::path_from_utf8(text);
    const std::string back = core::utf8_of_path(path);
    const bool well_formed = core::utf8_from_utf16(core::utf16_from_utf8(text)) == text;
    check(core::utf8_from_utf16(core::utf16_from_utf8(back)) == back, "the path gives back well-formed UTF-8");
    check(!well_formed || back == text, "the path gives back a well-formed text's bytes");
    check(core::path_from_utf8(back) == path, "the text given back names the same path");

    const std::string name = core::utf8_of_path(path.filename());
    const std::size_t slash = back.find_last_of('/');
    check(name == back.substr(slash == std::string::npos ? 0 : slash + 1), "the file name is the last component");

    if (is_one_file_name(text, back)) {
        const std::filesystem::path file = scratch().path() / path;
        velmora::fuzz::write_bytes(file, "x");
        std::error_code error;
        bool listed = false;
        for (const auto& entry : std::filesystem::directory_iterator(scratch().path(), error)) {
            listed = listed || core::utf8_of_path(entry.path().filename()) == back;
        }
        check(!error && listed, "the file is listed under the name it was given");
        std::filesystem::remove(file, error);
    }
    return 0;
}
