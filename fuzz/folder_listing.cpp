// A folder listing of names made of raw bytes, as other programs and accounts may name files, read through
// core::folder_entries. Properties:
// - listing never throws; a missing folder and a file give nothing;
// - every entry is listed once: the listed paths are the names written;
// - each entry's name is well-formed UTF-8: the name's own bytes when they are well-formed, else a text that
//   marks what was no text with U+FFFD;
// - each entry is reached through its listed path: it holds what was written under that name.
// The input is the names, separated by NUL bytes; a name the system cannot hold (empty, ".", "..", holding "/",
// longer than 255 bytes) is left out.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/folder_entries.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;
namespace core = velmora::core;
using velmora::fuzz::check;

const velmora::fuzz::ScratchFolder scratch("folder_listing");

constexpr std::size_t MAX_NAME_BYTES = 255;
constexpr std::size_t MAX_NAMES = 64;
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing above U+10FFFF.
bool well_formed(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

bool holdable(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.size() <= MAX_NAME_BYTES;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmora::fuzz::FuzzInput input(data, size);
    const fs::path folder = scratch.path() / "listed";
    fs::remove_all(folder);
    fs::create_directories(folder);

    // Raw name -> what the file holds.
    std::map<std::string, std::string> written;
    while (!input.empty() && written.size() < MAX_NAMES) {
        const std::string name(input.field());
        if (holdable(name) && !written.contains(name)) {
            const std::string content = "entry " + std::to_string(written.size());
            velmora::fuzz::write_bytes(folder / name, content);
            written.emplace(name, content);
        }
    }

    std::optional<std::vector<core::FolderEntry>> entries;
    try {
        entries = core::folder_entries(folder);
        check(!core::folder_entries(folder / "missing"), "a missing folder gives nothing");
        if (!written.empty()) {
            check(!core::folder_entries(folder / written.begin()->first), "a file gives nothing");
        }
    } catch (...) {
        velmora::fuzz::property_broken("listing a folder never throws");
    }
    check(entries.has_value(), "a folder is listed");
    check(entries->size() == written.size(), "every entry is listed once");

    std::map<std::string, std::string> listed;
    for (const core::FolderEntry& entry : *entries) {
        const std::string raw = entry.path.filename().native();
        check(entry.path.parent_path() == folder, "an entry's path lies in the folder");
        check(written.contains(raw) && listed.emplace(raw, entry.name).second,
              "the listed paths are the names written");
        check(well_formed(entry.name), "an entry's name is well-formed UTF-8");
        if (well_formed(raw)) {
            check(entry.name == raw, "a well-formed name is given as it is");
        } else {
            check(velmora::fuzz::contains(entry.name, REPLACEMENT), "what was no text is marked with U+FFFD");
        }
        const std::optional<std::string> held = core::read_text_file(entry.path);
        check(held == written.at(raw), "an entry is reached through its listed path");
    }
    return 0;
}
