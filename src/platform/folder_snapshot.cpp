#include "platform/folder_watcher.h"

// What every folder watcher shares: the stamps of files, the listing of a folder and the changes between two
// listings.

#include <stdexcept>
#include <string>
#include <system_error>

#include "core/system_failure.h"
#include "platform/file_signature.h"

namespace velmora::platform {
namespace {

// The file's identity (its inode here, its file index on Windows: platform/file_signature.h), so that a file
// replaced under the same name is told from one that grew. The device is not read: a folder's files share it.
void read_identity(const std::filesystem::path& file, FileStamp& stamp)
{
    if (const auto signature = file_signature(file)) {
        stamp.inode = signature->file_id;
    }
}

std::optional<FileStamp> stamp_of(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    if (!entry.is_regular_file(error) || error) {
        return std::nullopt;
    }
    return stamp_file(entry.path());
}

bool same_file(const FileStamp& before, const FileStamp& after)
{
    return before.device == after.device && before.inode == after.inode;
}

} // namespace

std::optional<FileStamp> stamp_file(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) || error) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = std::filesystem::file_size(file, error);
    if (error) {
        return std::nullopt;
    }
    stamp.modified = std::filesystem::last_write_time(file, error);
    if (error) {
        return std::nullopt;
    }
    read_identity(file, stamp);
    return stamp;
}

void check_watch_request(const FolderEventHandler* handler, const std::filesystem::path& folder)
{
    if (handler == nullptr) {
        throw std::invalid_argument("folder watcher: no handler");
    }
    std::error_code error;
    const bool is_folder = std::filesystem::is_directory(folder, error);
    if (error || !is_folder) {
        throw core::system_failure(error ? error : std::make_error_code(std::errc::no_such_file_or_directory),
                                   "impossible de suivre le dossier", folder);
    }
}

void FolderEventHandler::on_created(const FolderEvent&) {}

void FolderEventHandler::on_modified(const FolderEvent&) {}

FolderSnapshot snapshot_folder(const std::filesystem::path& folder)
{
    FolderSnapshot snapshot;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return snapshot;
    }
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) {
            break;
        }
        if (const auto stamp = stamp_of(*entries)) {
            snapshot.emplace(entries->path(), *stamp);
        }
    }
    return snapshot;
}

std::vector<FolderEvent> folder_changes(const FolderSnapshot& before, const FolderSnapshot& after)
{
    std::vector<FolderEvent> events;
    for (const auto& [path, stamp] : after) {
        const auto previous = before.find(path);
        if (previous == before.end() || !same_file(previous->second, stamp)) {
            events.push_back({.type = FolderEventType::created, .src_path = path});
        } else if (previous->second.size != stamp.size || previous->second.modified != stamp.modified) {
            events.push_back({.type = FolderEventType::modified, .src_path = path});
        }
    }
    return events;
}

} // namespace velmora::platform
