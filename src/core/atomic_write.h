#pragma once

// Replacing a whole file so that a power cut never leaves it half-written: the new bytes go to "<name>.tmp"
// beside the target, are forced to disk, and the temporary file is renamed over the target. Where the rename is
// refused because another program holds the target (on Windows, a reader that does not share deletion), the
// target may instead be rewritten in place: less safe, but the bytes are saved.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>

#include <spdlog/fwd.h>

namespace velmora::core {

// The file-system steps of a replacing write. Tests swap one to cut a write short or to refuse the rename.
struct AtomicWriteSteps {
    // Creates or truncates `file`, writes `bytes` and forces them to disk before returning; the error, if any.
    std::function<std::error_code(const std::filesystem::path& file, std::string_view bytes)> write_synced;
    // Renames `from` over `to` in one step; the error, if any.
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename_over;
};

// The system's steps: open, write and fsync, then rename(2) on a POSIX system (posix_write_steps.cpp); on Windows,
// CreateFileW, FlushFileBuffers and MoveFileExW (platform/win32/win32_write_steps.cpp, described in
// platform/file_write_steps.h, which hands these on).
AtomicWriteSteps system_write_steps();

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

// Writes `bytes` to the temporary path beside `path` (core::temporary_path_for), forces them to disk and renames
// the temporary file over `path`. The temporary file never outlives the call. The parent folder must exist.
AtomicWriteResult replace_file(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteSteps& steps,
                               InPlaceFallback fallback);

// One owner's replacing writes (the settings file, a cache): each write falls back to the in-place write when the
// rename is refused, and the first such fallback is logged as a warning, once for the writer's life, since a
// program holding the file usually keeps holding it. Safe to share between threads.
class FileReplacer {
public:
    // `log`: where the fallback is logged (default: the "velmora" logger).
    explicit FileReplacer(AtomicWriteSteps steps = system_write_steps(), std::shared_ptr<spdlog::logger> log = {});

    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    AtomicWriteResult write(const std::filesystem::path& path, std::string_view bytes) const;

private:
    const AtomicWriteSteps steps_;
    const std::shared_ptr<spdlog::logger> log_;
    mutable std::atomic<bool> fallback_logged_ {false};
};

} // namespace velmora::core
