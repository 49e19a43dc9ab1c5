#pragma once

// Replacing a whole file so that a power cut never leaves it half-written: the new bytes go to a temporary file
// beside the target, made new under a fresh name ("<stem>.<16 random hexadecimal digits><extension>.tmp", so a
// document's keeps ".pdf.tmp"), are forced to disk, and the temporary file is renamed over the target. The
// temporary file is never one that stood there before: in a folder that other accounts may write (the data folder
// on Windows), a link planted under a temporary name would otherwise have the write go through it. It stays open
// until its rename, which renames only that file: on Windows the rename is made by its handle; here the name is
// first checked to hold the file written (device and inode), so a link swapped in for it meanwhile is refused
// rather than renamed over the target. The temporary file is made, renamed and removed in the target's folder held
// from its root (core/file_under.h), each step relative to the held folder's own descriptor (handle), never by a
// path: the write lands in that folder whatever its path leads to meanwhile. While it is open no other program's
// cleanup takes it away (remove_earlier_temporaries' callers skip a temporary file its writer holds). Where the rename
// is refused because another program holds the target (on Windows, a reader that does not share deletion), the target
// may instead be rewritten in place: less safe, but the bytes are saved.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <spdlog/fwd.h>

#include "core/file_under.h"
#include "core/native_file.h"
#include "core/utf8_path.h"

namespace velmora::core {

// A file named in a held folder (core/held_folder.h): what a replacing write's steps make, rename and rewrite,
// relative to the folder's own descriptor (HeldFolder::native), never by a path. It reads as its path (the held
// folder's path and the name) where a step only looks at it.
struct FileInFolder {
    FileInFolder(const HeldFolder& in, std::string file_name)
        : folder(in), name(std::move(file_name)), path(in.path() / path_from_utf8(name))
    { }
    // Implicit, so that a step that only looks at the file (a test's) may take it as its path.
    operator const std::filesystem::path&() const { return path; }

    const HeldFolder& folder;
    const std::string name;
    const std::filesystem::path path;
};

// The file-system steps of a replacing write. Tests swap one to cut a write short, to refuse the rename or to act
// between the write and the rename.
struct AtomicWriteSteps {
    // Creates `file` new in its folder, writes `bytes` and forces them to disk before returning, the file left open
    // in `written`; the error, if any. Whatever stands at that name, a link included, fails it with
    // std::errc::file_exists and is never followed.
    std::function<std::error_code(const FileInFolder& file, std::string_view bytes, NativeFile& written)> write_synced;
    // Renames the file `written`, made at `from`, over `to` in one step, and that file only: when `from` holds
    // another entry by now (a link swapped in for it), nothing is renamed and the error is
    // std::errc::operation_canceled. The error, if any.
    std::function<std::error_code(const NativeFile& written, const FileInFolder& from, const FileInFolder& to)>
        rename_over;
    // Rewrites `file` whole in place (made when missing), forced to disk: the fallback when the rename is refused.
    // The target is opened as the program's own file (core/append_write.h's open_own_file): a link, a second name,
    // a pipe, a device or a folder at its name is refused with open_own_file's error, never written through nor
    // waited on.
    std::function<std::error_code(const FileInFolder& file, std::string_view bytes)> rewrite_synced;
};

// The system's steps: the file made unnamed in the held folder (openat with O_TMPFILE) with an advisory lock
// (flock) held while it is open, written and fsynced, then named (linkat into the held folder; openat with O_EXCL,
// O_NOFOLLOW where no unnamed file is made), then renameat once the name is seen to hold the descriptor's file, on
// a POSIX system (posix_write_steps.cpp); on Windows, NtCreateFile in the held folder's handle (FILE_CREATE, the
// reparse point not followed, no delete sharing), FlushFileBuffers and a rename by the file's handle into the held
// folder's (platform/win32/win32_write_steps.cpp, described in platform/file_write_steps.h, which hands these on).
// Who may open the temporary file a replacing write makes: what the folder gives (mode 0666 less the umask here,
// the folder's inherited access list on Windows), or the current account alone (mode 0600, a protected access
// list granting the account only), for files that hold a secret.
enum class NewFileAccess { usual, owner_only };

// Where a test acts inside the system's steps.
struct WriteStepHooks {
    // Called with the temporary file's path as soon as it stands under that name in its folder, while its write
    // goes on: what another program's cleanup of earlier temporaries does there (remove_earlier_temporaries),
    // the file must outlive.
    std::function<void(const std::filesystem::path& file)> temporary_named {};
};

AtomicWriteSteps system_write_steps(NewFileAccess access = NewFileAccess::usual, WriteStepHooks hooks = {});

enum class AtomicWriteOutcome {
    // The temporary file took the target's place.
    Replaced,
    // The rename was refused and the target was rewritten in place.
    WrittenInPlace,
    // Nothing was saved. The target is as it was, except when the in-place write itself failed.
    Failed,
};

struct AtomicWriteResult {
    AtomicWriteOutcome outcome = AtomicWriteOutcome::Failed;
    // Failed: why. WrittenInPlace: why the rename was refused.
    std::error_code error {};

    bool saved() const { return outcome != AtomicWriteOutcome::Failed; }
};

// Whether a failed rename over an existing file means that something holds the target (access denied, sharing
// violation, busy), so that writing the target in place may still pass. Any other failure is not retried.
bool is_refused_rename(std::error_code error);

// Whether a refused rename falls back to the in-place write.
enum class InPlaceFallback { No, WhenRenameRefused };

// A fresh temporary path beside `path` for one replacing write, `token` standing for its random part:
// "<stem>.<token><extension>.tmp".
std::filesystem::path fresh_temporary_path_for(const std::filesystem::path& path, std::string_view token);

// Whether a file name is one a replacing write gives its temporary file, "<stem>.<16 hexadecimal digits in lower
// case><extension>.tmp" (the extension being empty or one "." and what follows): what a write killed before its
// rename leaves behind.
bool is_fresh_temporary_name(std::string_view file_name);

// Writes `bytes` to a temporary file made new beside `target.file` in its folder held from its root
// (core/file_under.h: nothing written through a link at a folder of the path; the missing folders made), with
// another random name when the name is taken, a few times (fresh_temporary_path_for), forces them to disk and
// renames the temporary file over the target. The temporary file never outlives the call; an entry that stood at a
// tried name is left as it was. Failed with hold_write_folder's error when the folder cannot be had.
AtomicWriteResult replace_file(const FileUnder& target, std::string_view bytes, const AtomicWriteSteps& steps,
                               InPlaceFallback fallback);
// The same in a folder already held: the file `name` of `folder`, the temporary file named after `named_after`
// (another name of the folder, or `name`).
AtomicWriteResult replace_file(const HeldFolder& folder, const std::string& name, std::string_view named_after,
                               std::string_view bytes, const AtomicWriteSteps& steps, InPlaceFallback fallback);
// The same, the temporary file named after `named_after`, another name in the target's folder, rather than after
// the target: for a writer whose temporary files carry a name of their own.
AtomicWriteResult replace_file_named_after(const FileUnder& target, std::string_view named_after,
                                           std::string_view bytes, const AtomicWriteSteps& steps,
                                           InPlaceFallback fallback);

namespace unheld {

// The replacing write by a path alone, in whatever folder the path leads to, held as it is for the write (nothing
// made, nothing checked): what the simulated desk and the tests use. The parent folder must exist.
AtomicWriteResult replace_file(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteSteps& steps,
                               InPlaceFallback fallback);
AtomicWriteResult replace_file_named_after(const std::filesystem::path& path, const std::filesystem::path& named_after,
                                           std::string_view bytes, const AtomicWriteSteps& steps,
                                           InPlaceFallback fallback);

} // namespace unheld

// One owner's replacing writes (the settings file, a cache): each write falls back to the in-place write when the
// rename is refused, and the first such fallback is logged as a warning, once for the writer's life, since a
// program holding the file usually keeps holding it. Safe to share between threads.
class FileReplacer {
public:
    // `log`: where the fallback is logged (default: the "velmora" logger).
    explicit FileReplacer(AtomicWriteSteps steps = system_write_steps(), std::shared_ptr<spdlog::logger> log = {});

    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    AtomicWriteResult write(const FileUnder& target, std::string_view bytes) const;

private:
    const AtomicWriteSteps steps_;
    const std::shared_ptr<spdlog::logger> log_;
    mutable std::atomic<bool> fallback_logged_ {false};
};

} // namespace velmora::core
