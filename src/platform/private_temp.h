#pragma once

// A folder of the current user's own under a shared temporary folder, for files that other programs are meant
// to read by path (style-sheet images) and that no other account may replace or redirect.

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora::platform {

// "<temp_root>/<prefix>-<user id>", created with access for its owner only when missing (on Windows, the user's
// SID, and the owner named in the folder's security descriptor). When that name is taken by something else than a
// real folder of the user's (a file, a link or junction, which is never followed, a folder of another account),
// an earlier folder of the user's named "<prefix>-<user id>-<random characters>" is used again, or a fresh one is
// made with a name nobody can guess: a user who takes the name first never blocks the program. Nothing when no
// folder can be made.
std::optional<std::filesystem::path> private_temp_folder(const std::filesystem::path& temp_root,
                                                         std::string_view prefix);

// The folder private_temp_folder would use again, found without making anything: "<temp_root>/<prefix>-<user id>"
// where it is a real folder of the user's, else an earlier folder of the user's with a random end; nothing when the
// user has none there.
std::optional<std::filesystem::path> existing_private_temp_folder(const std::filesystem::path& temp_root,
                                                                  std::string_view prefix);

// The temporary folder of the account running the program, the `temp_root` of its private folder: on Windows the
// one GetTempPath2W gives where the system offers it (to SYSTEM C:\Windows\SystemTemp, which only administrators
// may write, rather than C:\Windows\Temp, where every user may create names), else GetTempPathW's; here
// temp_directory_path. Nothing when the system gives none.
std::optional<std::filesystem::path> account_temp_root();

} // namespace velmora::platform
