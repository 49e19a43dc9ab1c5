/*
 * Finds the present name of a file whose descriptor still reads as unnamed, by comparing device
 * and inode rather than names. A caller recognises such a file with reads_unnamed, then can ask
 * by_handle for a single file or names_in_folders for many. Both lookups give no name instead of
 * an error when the system refuses a call.
 */
#include "sim/unnamed_files.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::sim {

namespace {

constexpr std::string_view REMOVED_MARK = " (deleted)";

// A descriptor closed when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int descriptor) : fd(descriptor) { }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

FileId id_of(const struct stat& status)
{
    return FileId {.device = status.st_dev, .inode = status.st_ino};
}

std::optional<std::filesystem::path> named_by_handle(int fd, const std::filesystem::path& folder)
{
    struct stat status { };
    if (fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    // A file_handle ends in an array of no fixed size, so the buffer adds room for the largest
    // handle, and handle_bytes must state that room before the call.
    alignas(file_handle) std::array<unsigned char, sizeof(file_handle) + MAX_HANDLE_SZ> storage {};
    auto* handle = reinterpret_cast<file_handle*>(storage.data());
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount_id = 0;
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself, since its name leads
    // nowhere.
    if (name_to_handle_at(fd, "", handle, &mount_id, AT_EMPTY_PATH) != 0) {
        return std::nullopt;
    }
    // Opened through the folder's mount, the file is named as this process names that folder.
    const Descriptor mount(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // O_PATH gives a descriptor that can only locate the file, enough to read its link. Without
    // the needed capability the call fails and no name is given.
    const Descriptor found(mount.fd >= 0 ? open_by_handle_at(mount.fd, handle, O_PATH | O_CLOEXEC) : -1);
    if (found.fd < 0) {
        return std::nullopt;
    }
    std::error_code error;
    const auto named = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(found.fd), error);
    struct stat there { };
    // The name may have been moved or reused since the link was read, so it counts only if it
    // still leads to the same device and inode.
    if (error || named.empty() || reads_unnamed(named) || named.string().ends_with(REMOVED_MARK)
        || lstat(named.c_str(), &there) != 0 || id_of(there) != id_of(status)) {
        return std::nullopt;
    }
    return named;
}

std::vector<std::pair<std::filesystem::path, FileId>> listed(const std::filesystem::path& folder,
                                                             const std::function<bool()>& stop)
{
    std::vector<std::pair<std::filesystem::path, FileId>> entries;
    std::error_code error;
    // A failed increment ends the loop, and the entries gathered so far are still returned.
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator() && !stop(); it.increment(error)) {
        struct stat status { };
        // lstat identifies a symbolic link as itself, so a link to a wanted file is not taken for
        // its name.
        if (lstat(it->path().c_str(), &status) == 0) {
            entries.emplace_back(it->path(), id_of(status));
        }
    }
    return entries;
}

} // namespace

bool reads_unnamed(const std::filesystem::path& read)
{
    const std::string name = read.filename().string();
    // The size test refuses "# (deleted)", whose empty digits all_of would accept. For "#1234
    // (deleted)", 15 characters less 1 and 10 leave the 4 digits.
    if (!name.starts_with('#') || !name.ends_with(REMOVED_MARK) || name.size() == 1 + REMOVED_MARK.size()) {
        return false;
    }
    const std::string_view digits = std::string_view(name).substr(1, name.size() - 1 - REMOVED_MARK.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

UnnamedFileNames system_unnamed_file_names()
{
    return {.by_handle = named_by_handle, .listing = listed};
}

std::map<std::filesystem::path, std::filesystem::path>
names_in_folders(const std::map<std::filesystem::path, FileId>& files, const UnnamedFileNames::Listing& listing,
                 const std::function<bool()>& stop)
{
    std::map<std::filesystem::path, std::map<FileId, std::filesystem::path>> in_folder;
    for (const auto& [read, id] : files) {
        in_folder[read.parent_path()].emplace(id, read);
    }
    std::map<std::filesystem::path, std::filesystem::path> names;
    for (const auto& [folder, wanted] : in_folder) {
        if (stop()) {
            break;
        }
        for (const auto& [entry, id] : listing(folder, stop)) {
            const auto file = wanted.find(id);
            if (file != wanted.end()) {
                // With several hard links to one file, the entry listed first gives the name.
                names.try_emplace(file->second, entry);
            }
        }
    }
    return names;
}

} // namespace velmora::sim
