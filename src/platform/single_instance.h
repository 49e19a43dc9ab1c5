#pragma once

// The operating-system side of the program's single-instance lock: an exclusive, non-blocking lock on the first
// byte of a lock file (LockFileEx on Windows, an fcntl lock owned by the open file elsewhere), and the process-id
// probe that stands in for it where no byte-range lock exists.
//
// The lock belongs to the open file, not to the process: a second open of the same file, in this process or in
// another, cannot take it while the first is held, and opening and closing the file elsewhere never drops it.
// The operating system releases it when the file is closed or the process ends, however it ends.

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/native_file.h"
#include "platform/window_types.h"

namespace velmora::platform {

// Whether this platform offers byte-range file locks (when not, the process-id probe replaces the lock).
bool has_byte_range_locks();

// An open lock file whose first byte this object holds locked; closing the file releases the lock.
//
// The lock file lies in the data folder, which other accounts may write: it is opened as core's writers open a
// file (core/append_write.h), never through a link, a junction or another reparse point at its name, never into a
// pipe, a device or a folder (refused without waiting), never into a file with a second name (a hard link of a file
// elsewhere). What stands there and is no plain file of the program's own (a link, a second name, a pipe, a
// device) is replaced by an empty file first, renamed over the entry itself (core/atomic_write.h), so that what it
// led to is left as it was; a junction, over which Windows renames no file, is removed itself and the file made
// anew. The start stops, saying why, when that cannot be done (a folder at the name).
class InstanceFileLock {
public:
    // Opens `file` for reading and writing, creating it when missing (an existing content is left as it is),
    // then tries to lock its first byte exclusively without waiting. Nothing when the lock call fails (another
    // open file holds it). Throws std::system_error, its text naming the file and why the start stops, when the
    // file cannot be opened or what stands at its name cannot be replaced.
    static std::optional<InstanceFileLock> try_acquire(const std::filesystem::path& file);

    // Empties the file and writes `text`, handed to the operating system before returning; the file stays open
    // and locked. Throws std::system_error when truncating or writing fails.
    void replace_content(std::string_view text);

    const std::filesystem::path& path() const { return path_; }

private:
    InstanceFileLock(core::NativeFile file, std::filesystem::path path);

    core::NativeFile file_;
    std::filesystem::path path_;
};

namespace single_instance_detail {

// Each system's exclusive lock of the first byte, without waiting (an fcntl lock owned by the open file here,
// LockFileEx on Windows); false when another open file holds it.
bool lock_first_byte(const core::NativeFile& file);

} // namespace single_instance_detail

// The id of the calling process.
ProcessId current_process_id();

// Whether a process with that id exists, asked without delivering anything to it. False when the probe fails
// for any reason (no such process, no right to probe it).
bool process_exists(ProcessId pid);

} // namespace velmora::platform
