#pragma once

// The private temporary folder on Windows, with what it reads of the system passed in: a test plays an owner
// that Wine cannot give a folder.
//
// The updater runs as SYSTEM under the machine's temporary folder, where ordinary users may create entries. Its
// folder "<prefix>-<SID>" is made with a security descriptor that names its owner (the account itself: under
// SYSTEM the token's default owner is the Administrators group) and a protected list granting that account alone
// full access. An entry already there is used only when it is a real folder (no link, no junction: opened without
// following a reparse point) owned by the account; otherwise an earlier folder of the account with a random name
// is used again, or a fresh one made: "<prefix>-<SID>-<16 random hexadecimal digits>". A user who takes the name
// first therefore never blocks the program, and cannot guess the name it falls back on.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform::win32 {

// The owner SID, as text, of the entry at `path`, held open (`handle`, with READ_CONTROL) without following a link.
// Throws WinError.
using OwnerReader = std::function<std::string(void* handle, const std::filesystem::path& path)>;

// The attributes (FILE_ATTRIBUTE_*) of the entry held open as for OwnerReader; nothing when they cannot be read.
using AttributeReader = std::function<std::optional<std::uint32_t>(void* handle, const std::filesystem::path& path)>;

// The attributes of the held entry as the system gives them (GetFileInformationByHandle).
std::optional<std::uint32_t> held_entry_attributes(void* handle, const std::filesystem::path& path);

struct PrivateTempAccount {
    // The account's SID as text ("S-1-5-18" for SYSTEM).
    std::string sid;
    OwnerReader owner_of;
    // A test plays a link or a junction, which Wine cannot make.
    AttributeReader attributes_of = &held_entry_attributes;
};

// How many fresh names are tried. Every earlier folder with a random name is examined: however many names another
// user plants, the earlier folder is found again and no run leaves a new one behind.
inline constexpr int PRIVATE_TEMP_FRESH_NAMES = 8;

// The descriptor a private folder is made with: owned by `sid`, and a protected list granting it alone full
// access, inherited by files and folders ("O:<sid>D:P(A;OICI;FA;;;<sid>)").
std::string private_folder_sddl(const std::string& sid);

// GetTempPath2W's form (and GetTempPathW's): the folder with its final backslash written to the buffer, its
// length returned (0 on failure, more than the buffer's size when it does not fit).
using TempPathFunction = unsigned long(__stdcall*)(unsigned long buffer_size, wchar_t* buffer);

// GetTempPath2W of kernel32 where this Windows has it (Windows 11, and Windows 10 with the updates of 2022),
// found at run time so that the program still starts where it is missing; nothing there.
TempPathFunction offered_temp_path2();

// The folder `temp_path2` gives, or GetTempPathW's when it is null; nothing when the call fails.
std::optional<std::filesystem::path> temp_root_from(TempPathFunction temp_path2);

// The account's own folder under `temp_root`, as described above; nothing when none can be made.
std::optional<std::filesystem::path> private_temp_folder_for(const std::filesystem::path& temp_root,
                                                             std::string_view prefix,
                                                             const PrivateTempAccount& account);

// The folder private_temp_folder_for would use again, found without making anything; nothing when the account has
// none there.
std::optional<std::filesystem::path> existing_private_temp_folder_for(const std::filesystem::path& temp_root,
                                                                      std::string_view prefix,
                                                                      const PrivateTempAccount& account);

} // namespace velmora::platform::win32
