#pragma once
// The name a file made unnamed (O_TMPFILE, as the replacing write makes its temporary file) holds now: its
// descriptor reads "<folder>/#<inode> (deleted)" even once it is linked and renamed, so its name is found another
// way. By its handle, where the file system gives one (one look at the file, whatever its folder holds); else among
// its folder's entries, every such file of a folder at once, so that a folder is listed once however many files
// were written there.
#include <compare>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::sim {

// Which file an entry holds: its device and inode.
struct FileId {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    auto operator<=>(const FileId&) const = default;
};

// Whether `read`, an open file's name as /proc tells it, is one of a file made unnamed: "#<digits> (deleted)".
bool reads_unnamed(const std::filesystem::path& read);

struct UnnamedFileNames {
    // The name the file open at `fd` holds now, found by its handle on the file system of `folder` (the folder its
    // descriptor names); nothing where the file system or the process's capabilities give no handle, or where no
    // name holds the file.
    std::function<std::optional<std::filesystem::path>(int fd, const std::filesystem::path& folder)> by_handle;
    // Each entry of `folder` with the file it holds, as long as `stop()` is false (asked before each).
    using Listing = std::function<std::vector<std::pair<std::filesystem::path, FileId>>(
        const std::filesystem::path& folder, const std::function<bool()>& stop)>;
    Listing listing;
};

// The system's: by the file's handle, and a folder's entries as they stand.
UnnamedFileNames system_unnamed_file_names();

// The name each of `files` (read unnamed, with the file it is) holds among its folder's entries, each folder listed
// once, as long as `stop()` is false; a file no entry holds has none.
std::map<std::filesystem::path, std::filesystem::path>
names_in_folders(const std::map<std::filesystem::path, FileId>& files, const UnnamedFileNames::Listing& listing,
                 const std::function<bool()>& stop);

} // namespace velmora::sim
