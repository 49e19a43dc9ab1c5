#pragma once

// The one way every writer of both programs reaches the folder of a file it replaces, appends to, renames or
// removes. A file is named with the folder the program owns that it lies below (the data folder, the public documents
// folder, the local application data, the temporary folder where the program writes): that root is
// trusted, made when missing and opened as it is; each folder below it is made when missing and opened from the
// one above without following a link, a junction or another reparse point (core/held_folder.h), and held open for
// the write, so that the write lands in that folder whatever its path leads to meanwhile. What stands at such a
// folder's name and is no folder (a link, a junction, a file) is removed itself, never what it leads to, and a
// folder made in its place, with one warning line; where that fails the write is refused with its error, and
// nothing is written elsewhere. A FileUnder whose path or name would open another door is refused before the
// system is asked (core/write_refusal.h): a file outside its root, a "." or ".." part below the root (the folders
// held would not be those the path leads through), a name that is not one name, or one that cannot be said as it
// is (bytes that are no text, given to the system as U+FFFD: another file). The writers (core/atomic_write.h,
// core/files.h, core/append_write.h, core/document_write.h) take a FileUnder; their forms by a path alone
// (core::unheld) are left to core itself, the simulated desk and the tests (layering.file_writes,
// scripts/check_file_writes.py).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/held_folder.h"
#include "core/write_refusal.h"

namespace velmora::core {

// What a write does with something other than a folder (a link, a junction, a file) at the name of one of the
// folders between its root and its file: replaced by a folder (the data folder's own folders, which nobody else
// has a reason to make), or the write refused, what stands there left as it is (a documents kind folder, which
// a person may have set up as a link to a folder of their choosing: the writer then takes its fallback folder).
enum class StrayFolder { replace, refuse };

// A file the program writes, below a folder it owns.
struct FileUnder {
    // The folder the program owns: trusted, made when missing, opened as it is.
    std::filesystem::path root;
    // The file: `root` as it is spelled there, the folders below it (none for a file of the root itself), each one
    // plain name, and the file's name; a last part "." names the folder itself (hold_write_folder holds it, and no
    // file is named so).
    std::filesystem::path file;
    StrayFolder stray = StrayFolder::replace;
    // Set where the file could not be named as asked (sibling's name not one name, file_below's levels more than
    // the path holds): every write of it is refused so.
    std::optional<WriteRefusal> refusal = std::nullopt;
    // How many of the folders just above the file are their owner's alone (a spool and its quarantine): one that
    // the write makes (missing, or in place of a stray) is made so from the first moment (hold_folder's
    // owner_only_levels), never open to another account until something restricts it.
    std::size_t owner_only_levels = 0;

    // The file's name, as UTF-8.
    std::string name() const;
    // The file `name` (UTF-8, one name: file_name_refusal) in the same folder; refused as a whole otherwise.
    FileUnder sibling(std::string_view name) const;
};

// The file `file` whose last `levels` folders are the program's own, below the root they lie in: the settings
// file of the data folder is file_below(<data>/config.json, 0), the workstation token file_below(<data>/config/
// device_api_token.json, 1), both rooted at the data folder. Refused (WriteRefusal::too_many_levels) when the
// path holds fewer folders than that.
FileUnder file_below(const std::filesystem::path& file, std::size_t levels,
                     StrayFolder stray = StrayFolder::replace);

// Whether `name` (UTF-8) is one file name said as it is, the same on both systems: WriteRefusal::not_one_name
// (empty, "." or "..", a "/", "\", ":" or NUL in it) or WriteRefusal::unsayable_name (no well-formed UTF-8), none
// otherwise.
std::error_code file_name_refusal(std::string_view name);

// Whether a write may take `target` as it is, before the system is asked: its own refusal, then
// WriteRefusal::outside_root (its file does not begin with its root's parts, or is the root), dot_part (a "." or
// ".." part below the root, a last "." aside), not_one_name or unsayable_name for a part below the root; none
// otherwise. The paths are compared part by part as they are spelled, never tidied.
std::error_code path_refusal(const FileUnder& target);

// The folder of a FileUnder, held for a write; `folder` is empty when it could not be had and `error` says why:
// path_refusal's refusal, WriteRefusal::stray_folder where what stood at a folder's name was refused (equivalent
// to std::errc::too_many_symbolic_link_levels), the system's error otherwise.
struct WriteFolder {
    std::unique_ptr<HeldFolder> folder;
    std::error_code error;
};

// Holds the folder of `target.file` from `target.root`, making the missing folders and replacing or refusing what
// is no folder at a folder's name (`target.stray`; each replacement or refusal one warning line on the "velmora"
// logger, with the folder's path and what was done). Never throws but std::bad_alloc.
WriteFolder hold_write_folder(const FileUnder& target);

// Removes the file itself (a link at its name included, never what it leads to) from its held folder; false when
// nothing of that name was removed (missing, a folder, the file refused, or the folder could not be held).
bool remove_file(const FileUnder& target);

// Renames the file `from` to `to_name` (UTF-8, one name: file_name_refusal) in its held folder, replacing what
// stands at that name (the entry itself). False when `from` is missing, either name is refused or the rename
// failed.
bool rename_file(const FileUnder& from, std::string_view to_name);

// Moves the entry `from` (itself, a link included) to `to`, each in its folder held from its root, replacing what
// stands at `to` (the entry itself). False when `from` is missing or the move failed (the folders on two volumes,
// or either not to be had).
bool move_file(const FileUnder& from, const FileUnder& to);

// Holds the folder `folder` below `root` (made when missing, what else stands at a folder's name replaced, as
// hold_write_folder does for a file's folder; made for its owner alone from the first moment) and restricts it to
// its owner; false when it cannot be had or restricted.
bool make_owner_only_folder(const std::filesystem::path& root, const std::filesystem::path& folder);

} // namespace velmora::core
