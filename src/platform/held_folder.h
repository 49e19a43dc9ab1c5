#pragma once

// A folder held open while a program that runs with more rights than the users (the updater, as SYSTEM) writes,
// renames and removes files in it, in a place the users may write too (the data folder and its `logs`, which the
// counter program makes as the ordinary user). Nothing there is ever followed: a folder of the path below its
// trusted base, or a file, that is a link, a junction or another reparse point is refused, and so is a file with
// a second name (a hard link to a file elsewhere). Each folder is held open for the object's life, on Windows
// without delete sharing, so that nobody renames it or puts a junction in its place meanwhile; here each is
// opened from the one above it (openat with O_NOFOLLOW) and the files from the folder's descriptor.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::platform {

// What stands at a name is not what the program would write into: a link, a junction or another reparse point,
// a folder where a file was expected or the other way round, a file with a second name. The text names the path
// and what was found there.
class RefusedEntry : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file of a held folder opened for appending.
class AppendedFile {
public:
    virtual ~AppendedFile() = default;
    // Its size when it was opened.
    virtual std::uintmax_t size_at_opening() const = 0;
    // Appends every byte; throws std::system_error.
    virtual void write(std::string_view bytes) = 0;
};

class HeldFolder {
public:
    virtual ~HeldFolder() = default;
    virtual const std::filesystem::path& path() const = 0;
    // `name` (one file name) opened for appending, made when missing, never through a link. Throws RefusedEntry
    // for what is no file of its own there, std::system_error when it cannot be opened.
    virtual std::unique_ptr<AppendedFile> append(const std::string& name) const = 0;
    // Renames the entry `from` to `to` in this folder, replacing the entry `to` (a link itself, never what it
    // points to). False when `from` is missing or the rename failed.
    virtual bool rename(const std::string& from, const std::string& to) const = 0;
    // Removes the entry itself (a link, never what it points to); false when it is missing or stays.
    virtual bool remove(const std::string& name) const = 0;
    // Whether an entry of that name is there.
    virtual bool holds(const std::string& name) const = 0;
};

// Holds `folder`. Its last `checked_levels` components are made when missing and opened without following a link
// (RefusedEntry when one is a link, a junction or a file); what is above them is the trusted base, made when
// missing and opened as it is. Throws std::system_error when a folder cannot be made or opened.
std::unique_ptr<HeldFolder> hold_folder(const std::filesystem::path& folder, std::size_t checked_levels);

} // namespace velmora::platform
