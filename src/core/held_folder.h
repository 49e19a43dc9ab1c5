#pragma once

// A folder held open while a program writes, renames and removes files in it, in a place other accounts may write
// too (the data folder and its subfolders, the patient documents folders under the public documents; the updater,
// which runs as SYSTEM, in the data folder and its `logs`). Every writer of both programs reaches its folder so
// (core/file_under.h). Nothing there is ever followed: a folder of the path below its
// trusted base, or a file, that is a link, a junction or another reparse point is refused, and so is a file with
// a second name (a hard link to a file elsewhere). Each folder is held open for the object's life, on Windows
// without delete sharing, so that nobody renames it or puts a junction in its place meanwhile; here each is
// opened from the one above it (openat with O_NOFOLLOW), on Windows from the handle of the one above (NtCreateFile
// with that handle as the name's root). Every file of the folder is opened, made, renamed and removed from the
// held folder's own descriptor (handle) the same way, never by a path: an empty held folder can still be made a
// mount point in place on Windows (sharing does not gate it), and a path through it would then lead wherever the
// mount point does. The writers' own steps (core/atomic_write.h, core/append_write.h) open relative to native().
// A folder's listing is read from the held folder too (fdopendir here, GetFileInformationByHandleEx with
// FileIdBothDirectoryInfo on Windows), and so is every folder below it that is held in turn (hold_subfolder): a
// folder exchanged for a link meanwhile is never listed or emptied in its place.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/entry_kind.h"

namespace velmora::core {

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

// An entry of a held folder as its listing gives it: the entry itself, never what a link leads to.
struct HeldEntry {
    // The name as UTF-8 (core::utf8_of_path: what is no text there reads as U+FFFD).
    std::string name;
    // Whether `name` names the entry exactly: false for a name holding bytes (or, on Windows, UTF-16 units) that
    // are no text, which no operation of the folder can then reach by its name.
    bool faithful = true;
    EntryKind kind = EntryKind::unreadable;
};

// What became of a file that remove_unheld_file was asked to remove.
enum class Removal {
    removed,
    held, // another open file holds it: left as it is
    left, // missing, no regular file of its own, or its removal failed
};

class HeldFolder {
public:
    virtual ~HeldFolder() = default;
    virtual const std::filesystem::path& path() const = 0;
    // `name` (one file name) opened for appending, made when missing, never through a link. Throws RefusedEntry
    // for what is no file of its own there, std::system_error when it cannot be opened.
    virtual std::unique_ptr<AppendedFile> append(const std::string& name) const = 0;
    // Renames the entry `from` to `to` in this folder, replacing the entry `to` (a link itself, never what it
    // points to; a second name of the same file too: `from` is gone afterwards). False when `from` is missing or
    // the rename failed.
    virtual bool rename(const std::string& from, const std::string& to) const = 0;
    // Removes the entry itself (a link, never what it points to); false when it is missing or stays.
    virtual bool remove(const std::string& name) const = 0;
    // Whether an entry of that name is there.
    virtual bool holds(const std::string& name) const = 0;
    // The entries of the folder ("." and ".." left out), in no set order. Throws std::system_error when the
    // folder cannot be listed.
    virtual std::vector<HeldEntry> list() const = 0;
    // The first `count` bytes at most of the regular file `name` (never through a link, a pipe refused without
    // waiting); nothing when it is no regular file or cannot be read.
    virtual std::optional<std::string> read_start(const std::string& name, std::size_t count) const = 0;
    // Removes the regular file `name` unless another open file holds it: a replacing write's temporary file in
    // flight (an advisory lock, flock, here; a handle without delete sharing on Windows), a package a run holds
    // (platform/exclusive_file.h's FileHold). Never a link, a folder or a file with a second name.
    virtual Removal remove_unheld_file(const std::string& name) const = 0;
    // The folder `name` in this one, held in turn, never made and never through a link (RefusedEntry for a link, a
    // junction or no folder); std::system_error when it cannot be opened.
    virtual std::unique_ptr<HeldFolder> hold_subfolder(const std::string& name) const = 0;
    // Moves the entry `from` of this folder (itself, a link included) to `to` in `target`, another held folder of
    // the same volume or this one, replacing the entry `to` there; both names are looked up in their held folders.
    // False when `from` is missing or the move failed (the folders on two volumes among the causes).
    virtual bool move_to(const std::string& from, const HeldFolder& target, const std::string& to) const = 0;
    // Restricts the folder itself to its owner: mode 0700 here (fchmod on the held descriptor); on Windows a
    // protected access list, nothing inherited, granting full access to the current account and SYSTEM, inherited
    // by what is made in it (SetSecurityInfo on a handle opened from the held one). False when it failed.
    virtual bool restrict_to_owner() const = 0;
    // The held folder's own descriptor (a HANDLE on Windows), owned by this object: what the system's steps open,
    // make and rename a file of the folder relative to.
    virtual std::intptr_t native() const = 0;
    // The folders of the path that FolderMaking::replace_strays found taken by something else and replaced.
    virtual const std::vector<std::filesystem::path>& replaced_strays() const = 0;
};

// Whether a hold makes the folders it holds when they are missing, and what it does with something else at the
// name of a checked folder.
enum class FolderMaking {
    // Made when missing; a link, a junction or no folder at a checked name refused (RefusedEntry).
    make_missing,
    // Nothing made: a missing folder throws std::system_error.
    existing_only,
    // Made when missing; a link, a junction, another reparse point or a file at a checked name removed (the entry
    // itself, never what it leads to) and a folder made in its place (replaced_strays names it).
    replace_strays,
};

// Holds `folder`. Its last `checked_levels` components are made when missing and opened without following a link
// (RefusedEntry when one is a link, a junction or a file); what is above them is the trusted base, made when
// missing and opened as it is. Throws std::system_error when a folder cannot be made or opened. With
// FolderMaking::existing_only nothing is made: a missing folder throws std::system_error. The last
// `owner_only_levels` of the checked folders (at most all of them), where the hold makes one (missing, or in place
// of a stray), are made their owner's alone from the first moment, as restrict_to_owner leaves a folder (mode 0700
// here, made so by mkdirat; on Windows made with that protected list): no other account lists one made again
// while the program runs. Those it finds are left as they are.
std::unique_ptr<HeldFolder> hold_folder(const std::filesystem::path& folder, std::size_t checked_levels,
                                        FolderMaking making = FolderMaking::make_missing,
                                        std::size_t owner_only_levels = 0);

// The folder of `file` held as it is, for a write by a path alone (core::unheld): its path opened as the trusted
// base, nothing made and nothing checked ("." for a bare name). `folder` is empty when it cannot be had and `error`
// says why. Never throws but std::bad_alloc.
struct HeldParent {
    std::unique_ptr<HeldFolder> folder;
    std::error_code error;
};
HeldParent hold_parent_as_it_is(const std::filesystem::path& file);

// Removes from the held folder the regular files that `is_leftover` accepts, by their faithful names, unless
// another open file holds them (HeldFolder::remove_unheld_file); how many were removed. A folder that cannot be
// listed has none. Never throws but std::bad_alloc.
std::size_t remove_leftover_files(const HeldFolder& folder, const std::function<bool(const HeldEntry&)>& is_leftover);

} // namespace velmora::core
