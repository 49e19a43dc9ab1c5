/*
 * Keeps a second copy of the program from running on the same data folder and lock name.
 * ensure_single_instance checks the environment switch, makes the folder, then either locks the
 * file or probes the process id recorded in it. The handle it returns is to be kept for the life
 * of the process. A second copy leaves through end_process, while a step that throws is shown in a
 * window and thrown on to the caller.
 */
#include "counter/process/single_instance.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/ascii.h"
#include "core/error_text.h"
#include "core/files.h"
#include "core/filesystem_steps.h"
#include "core/utf8_path.h"
#include "platform/start_stop_notice.h"

namespace velmora::counter {

namespace {

// An injected exit may return, so callers must still return a handle of their own after this call.
void end_process(const ExitProcess& exit, int status)
{
    if (exit) {
        exit(status);
    } else {
        std::exit(status);
    }
}

bool lock_turned_off(const platform::EnvironmentLookup& environment)
{
    const auto lookup = environment ? environment : platform::process_environment();
    const auto value = lookup(SKIP_SINGLE_INSTANCE_ENV);
    // A variable set to the empty text counts as unset and leaves the lock on.
    return value.has_value() && !value->empty();
}

// The process id recorded in a lock file: a non-empty run of decimal digits, blanks around it ignored.
std::optional<platform::ProcessId> recorded_pid(std::string_view content)
{
    const auto text = core::ascii_trim(content);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    platform::ProcessId pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // Only digits get this far, so what fails here is a number too large for ProcessId; the file
    // then counts as holding no id.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return pid;
}

// Why a failure of the lock's steps stopped the start, as the window says it.
std::string failure_reason(const std::exception& error)
{
    // std::filesystem::filesystem_error derives from std::system_error, so failures on folders
    // take this branch too.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return core::error_text(system->code());
    }
    return error.what();
}

// Called while the start's exception is being handled: whatever fails in here is swallowed, so
// that the caller's rethrow still carries the first error.
void tell_start_stopped(const StartStopNotice& notice, const std::filesystem::path& lock_file,
                        const std::exception& error) noexcept
{
    try {
        const std::string text = lock_stop_text(lock_file, core::entry_kind(lock_file), failure_reason(error));
        if (notice) {
            notice(LOCK_STOP_TITLE, text);
        } else {
            platform::show_start_stopped(LOCK_STOP_TITLE, text);
        }
    } catch (...) {
        // The start's error stream still tells.
    }
}

} // namespace

std::string lock_stop_text(const std::filesystem::path& lock_file, core::EntryKind at_name, const std::string& why)
{
    const std::string file = core::utf8_of_path(lock_file);
    if (at_name == core::EntryKind::folder) {
        return "Velmora ne peut pas démarrer : un dossier porte le nom de son fichier de verrou (" + file
            + "). Supprimez ou renommez ce dossier, puis relancez Velmora.";
    }
    return "Velmora ne peut pas démarrer : son fichier de verrou " + file + " ne peut pas être ouvert (" + why
        + "). Relancez Velmora ; si ce message revient, prévenez l'assistance.";
}

std::filesystem::path lock_file_path(const std::filesystem::path& data_dir, const std::string& name)
{
    // The suffix is joined to the name as text, so a dot in the name survives: "a.b" gives
    // "a.b.lock", where replacing the extension would give "a.lock".
    return data_dir / core::path_from_utf8(name + LOCK_FILE_SUFFIX);
}

SingleInstanceHandle lock_instance_file(const std::filesystem::path& lock_file, platform::ProcessId own_pid,
                                        const ExitProcess& exit)
{
    auto lock = platform::InstanceFileLock::try_acquire(lock_file);
    if (!lock) {
        end_process(exit, 0);
        return std::monostate{};
    }
    // Written only once the lock is held, so a refused copy leaves the holder's id in place.
    lock->replace_content(std::to_string(own_pid));
    // What `lock` points to is not itself a local variable, so the move has to be spelled out.
    return std::move(*lock);
}

SingleInstanceHandle probe_instance_file(const std::filesystem::path& lock_file, platform::ProcessId own_pid,
                                         const ProcessProbe& process_exists, const ExitProcess& exit)
{
    if (const auto content = core::read_file_bytes(lock_file)) {
        if (const auto pid = recorded_pid(*content)) {
            // With "4120" in the file, the start ends here if process 4120 exists; if it does not,
            // the id is overwritten below.
            const bool alive = process_exists ? process_exists(*pid) : platform::process_exists(*pid);
            if (alive) {
                end_process(exit, 0);
                return std::monostate{};
            }
        }
    }
    if (!core::write_file_atomic(core::file_below(lock_file, 0), std::to_string(own_pid))) {
        return std::monostate{};
    }
    return lock_file;
}

SingleInstanceHandle ensure_single_instance(const SingleInstanceOptions& options)
{
    // Tested first, so that a start with the lock turned off makes no folder and no lock file
    // here.
    if (lock_turned_off(options.environment)) {
        return std::monostate{};
    }
    const auto data_dir = options.data_dir.empty() ? platform::data_dir() : options.data_dir;
    // Worked out before the try block because the handler needs the path for its message.
    const auto lock_file = lock_file_path(data_dir, options.name);
    try {
        core::create_folders(data_dir);
        const auto own_pid = options.own_pid != 0 ? options.own_pid : platform::current_process_id();
        if (options.byte_range_lock) {
            return lock_instance_file(lock_file, own_pid, options.exit);
        }
        return probe_instance_file(lock_file, own_pid, options.process_exists, options.exit);
    } catch (const std::exception& error) {
        // A program started by a double click has no console: the stop is shown before it is thrown on.
        tell_start_stopped(options.notice, lock_file, error);
        throw;
    }
}

} // namespace velmora::counter
