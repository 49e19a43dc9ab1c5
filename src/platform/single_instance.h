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

#include "platform/window_types.h"

namespace velmora::platform {

// Whether this platform offers byte-range file locks (when not, the process-id probe replaces the lock).
bool has_byte_range_locks();

// An open lock file whose first byte this object holds locked; closing the file releases the lock.
class InstanceFileLock {
public:
    // Opens `file` for reading and appending, creating it when missing (an existing content is left as it is),
    // then tries to lock its first byte exclusively without waiting. Nothing when the lock call fails (another
    // open file holds it). Throws std::system_error when the file cannot be opened.
    static std::optional<InstanceFileLock> try_acquire(const std::filesystem::path& file);

    InstanceFileLock(InstanceFileLock&& other) noexcept;
    InstanceFileLock& operator=(InstanceFileLock&& other) noexcept;
    InstanceFileLock(const InstanceFileLock&) = delete;
    InstanceFileLock& operator=(const InstanceFileLock&) = delete;
    ~InstanceFileLock();

    // Empties the file and writes `text`, handed to the operating system before returning; the file stays open
    // and locked. Throws std::system_error when truncating or writing fails.
    void replace_content(std::string_view text);

    const std::filesystem::path& path() const { return path_; }

private:
    InstanceFileLock(int descriptor, std::filesystem::path path);

    int descriptor_ = -1;
    std::filesystem::path path_;
};

// The id of the calling process.
ProcessId current_process_id();

// Whether a process with that id exists, asked without delivering anything to it. False when the probe fails
// for any reason (no such process, no right to probe it).
bool process_exists(ProcessId pid);

} // namespace velmora::platform
