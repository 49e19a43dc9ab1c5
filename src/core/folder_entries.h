#pragma once

// A folder's entries as listed, each with its name as text. The names come from other programs and accounts: on
// Windows a name may hold a UTF-16 surrogate without its pair (NTFS takes it), here bytes that begin no UTF-8
// character. libstdc++'s path::string() throws on the first on Windows, and hands the second on as it is, which
// no JSON writer takes. The name here is always well-formed UTF-8 (core::utf8_of_path), and the entry is reached
// through the path the system listed, never through its name made back from the text, which may differ.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::core {

struct FolderEntry {
    // As listed: opening or removing the entry through it reaches that entry, whatever its name.
    std::filesystem::path path;
    // The last component as UTF-8, U+FFFD for each byte or unit that is no text.
    std::string name;

    // The entry that the listing gave as `path`, named.
    static FolderEntry listed_as(std::filesystem::path path);
};

// The entries of `folder`, in the order the system lists them; nothing when it cannot be listed to its end (a
// folder missing, not a folder, unreadable, or an error part way).
std::optional<std::vector<FolderEntry>> folder_entries(const std::filesystem::path& folder);

} // namespace velmora::core
