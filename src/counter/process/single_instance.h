#pragma once

// The counter program runs once per workstation. `ensure_single_instance` is the first real step of the process
// start: a second copy started while the first still runs ends at once, silently, with exit status 0, before it
// opens its log, reads its settings or shows anything. The Vitale card worker never calls it.
//
// The lock file "<name>.lock" in the data folder holds the process id of the copy holding the lock, in decimal
// digits with no line end; it is never deleted, and the next start after its holder ended replaces the stale id.
// Where the platform offers byte-range locks, the open lock file is the lock and the operating system releases
// it when the process ends; elsewhere a probe of the recorded process id stands in for the lock.
//
// A start that stops here because the lock cannot be had (the data folder cannot be made, the lock file's name is
// taken by a folder, the file cannot be opened) says why in a window (platform/start_stop_notice.h): the program
// has no console on Windows, and no log exists yet.

#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "core/entry_kind.h"
#include "platform/desk/desk.h"
#include "platform/folders.h"
#include "platform/single_instance.h"

namespace velmora::counter {

inline constexpr const char* DEFAULT_LOCK_NAME = "VelmoraUI";
// The lock the start-up wiring takes.
inline constexpr const char* PROGRAM_LOCK_NAME = "VelmoraUI_Feedback";
inline constexpr const char* LOCK_FILE_SUFFIX = ".lock";
// Any non-empty value (even "0" or "false") turns the lock off: any number of copies may run.
inline constexpr const char* SKIP_SINGLE_INSTANCE_ENV = "VELMORA_SKIP_SINGLE_INSTANCE";

// Ends the process with the exit status given. Tests inject one that records the call and returns.
using ExitProcess = std::function<void(int status)>;

// Whether a process with that id exists (fallback only).
using ProcessProbe = std::function<bool(platform::ProcessId pid)>;

// Shows why the start stops (title, text); never throws.
using StartStopNotice = std::function<void(const std::string& title, const std::string& text)>;

// The title of the window of a start stopped by the lock.
inline constexpr const char* LOCK_STOP_TITLE = "Velmora — démarrage impossible";

// What the program keeps for its whole life, reading nothing from it: nothing (lock turned off, a fallback that
// could not write its file, or a first copy found while the injected exit returned), the open locked file
// (normal case), or the lock file's path (fallback).
using SingleInstanceHandle = std::variant<std::monostate, platform::InstanceFileLock, std::filesystem::path>;

struct SingleInstanceOptions {
    // The lock's name, without folder or extension.
    std::string name = DEFAULT_LOCK_NAME;
    // The data folder; empty: platform::data_dir() ("Velmora" under ProgramData). Created with its parents.
    std::filesystem::path data_dir{};
    // Environment read for SKIP_SINGLE_INSTANCE_ENV; empty: the process environment.
    platform::EnvironmentLookup environment{};
    // Ends the process; empty: std::exit.
    ExitProcess exit{};
    // Lock with byte-range locks, or with the process-id probe where the platform has none.
    bool byte_range_lock = platform::has_byte_range_locks();
    // Fallback's probe and own id; empty / 0: the platform's.
    ProcessProbe process_exists{};
    platform::ProcessId own_pid = 0;
    // Shows why the lock stops the start; empty: platform::show_start_stopped.
    StartStopNotice notice{};
};

// The window's text of a start the lock stopped: what stands at the lock file's name (read without following it)
// and why the lock could not be had.
std::string lock_stop_text(const std::filesystem::path& lock_file, core::EntryKind at_name, const std::string& why);

// "<data folder>/<name>.lock".
std::filesystem::path lock_file_path(const std::filesystem::path& data_dir, const std::string& name);

// Takes the single-instance lock, or ends the process with exit status 0 when a first copy holds it. Creating
// the data folder and opening the lock file are not guarded: their failures are shown in a window (the notice),
// then throw (std::filesystem_error, std::system_error) before any log exists.
SingleInstanceHandle ensure_single_instance(const SingleInstanceOptions& options = {});

// The normal case alone: lock `lock_file`, write the own id and return the open file; on a held lock, `exit(0)`
// and nothing.
SingleInstanceHandle lock_instance_file(const std::filesystem::path& lock_file, platform::ProcessId own_pid,
                                        const ExitProcess& exit);

// The fallback alone: a live process under the id recorded in `lock_file` means `exit(0)` and nothing; a missing,
// unreadable, non-numeric or stale id lets the start go on: the own id is written and the path returned, or
// nothing when that write fails.
SingleInstanceHandle probe_instance_file(const std::filesystem::path& lock_file, platform::ProcessId own_pid,
                                         const ProcessProbe& process_exists, const ExitProcess& exit);

} // namespace velmora::counter
