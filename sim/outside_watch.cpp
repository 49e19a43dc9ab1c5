#include "sim/outside_watch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "core/files.h"
#include "core/threads.h"
#include "sim/process_tree.h"

namespace velmora::sim {

namespace {

// The largest file looked into outside the session: above anything the counter would put there.
constexpr std::size_t OUTSIDE_FILE_MAX_BYTES = std::size_t {8} << 20U;
constexpr std::uint32_t WATCHED_EVENTS = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY;
// A wake-up of the watching thread at this pace at least, to see its stop.
constexpr int POLL_MS = 200;

bool lies_below(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto rest = path.lexically_relative(folder);
    return !rest.empty() && *rest.begin() != ".." && *rest.begin() != ".";
}

} // namespace

std::vector<std::filesystem::path> outside_folders(const platform::EnvironmentLookup& environment)
{
    std::vector<std::filesystem::path> folders {"/tmp", "/var/tmp"};
    const auto tmpdir = environment ? environment("TMPDIR") : std::nullopt;
    if (tmpdir && !tmpdir->empty()) {
        const std::filesystem::path inherited = std::filesystem::path(*tmpdir).lexically_normal();
        if (std::none_of(folders.begin(), folders.end(), [&inherited](const std::filesystem::path& folder) {
                return inherited == folder || lies_below(inherited, folder);
            })) {
            folders.push_back(inherited);
        }
    }
    folders.emplace_back("/dev/shm");
    return folders;
}

OutsideWatch::OutsideWatch(std::vector<std::filesystem::path> folders, std::vector<std::filesystem::path> skipped,
                           Look look, Writers writers)
    : folders_(std::move(folders)), skipped_(std::move(skipped)), look_(std::move(look)),
      inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (inotify_ < 0) {
        return;
    }
    // Watched from now on; what the folders hold already is no entry of the run.
    for (const auto& folder : folders_) {
        add_folder(folder, false);
    }
    // Who writes: each folder's whole mount is marked, the writes elsewhere dropped as they come.
    fanotify_ = writers == Writers::asked
        ? fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_LARGEFILE | O_CLOEXEC)
        : -1;
    for (const auto& folder : folders_) {
        if (fanotify_ >= 0 && std::filesystem::is_directory(folder)
            && fanotify_mark(fanotify_, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_CLOSE_WRITE, AT_FDCWD, folder.c_str())
                != 0) {
            close(fanotify_);
            fanotify_ = -1;
        }
    }
    thread_ = core::start_thread("sim outside", [this](std::stop_token stop) { run(stop); });
}

OutsideWatch::~OutsideWatch()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
        thread_.join();
    }
    for (const int fd : {inotify_, wake_, fanotify_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool OutsideWatch::left_out(const std::filesystem::path& entry) const
{
    if (std::any_of(skipped_.begin(), skipped_.end(), [&entry](const std::filesystem::path& folder) {
            return entry == folder || lies_below(entry, folder);
        })) {
        return true;
    }
    // Another run's output: a folder above the entry holds the mark, or a session's desk file (a run that marks
    // nothing).
    std::error_code error;
    for (std::filesystem::path folder = entry; folder.has_relative_path(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / SIM_OUTPUT_MARK, error)
            || std::filesystem::exists(folder / "session" / "desk.json", error)) {
            return true;
        }
        if (std::any_of(folders_.begin(), folders_.end(),
                        [&folder](const std::filesystem::path& watched) { return folder == watched; })) {
            break;
        }
    }
    return false;
}

void OutsideWatch::add_folder(const std::filesystem::path& folder, bool made_meanwhile)
{
    if (left_out(folder)) {
        return;
    }
    const int watch = inotify_add_watch(inotify_, folder.c_str(), WATCHED_EVENTS | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (watch < 0) {
        return;
    }
    watched_[watch] = folder;
    // What a folder made meanwhile holds already was made before its watch began.
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code status_error;
        if (it->symlink_status(status_error).type() == std::filesystem::file_type::directory) {
            add_folder(it->path(), made_meanwhile);
        } else if (made_meanwhile) {
            note(it->path(), true);
        }
    }
}

void OutsideWatch::note(const std::filesystem::path& entry, bool look_now)
{
    if (left_out(entry)) {
        return;
    }
    if (entries_.insert(entry).second) {
        for (std::string& leak : look_("the name of " + entry.string(), entry.filename().string())) {
            leaks_[entry].insert(std::move(leak));
        }
    }
    // Knowing who writes, the contents are read from the counter's writes only.
    if (knows_writers()) {
        return;
    }
    if (look_now) {
        look_into(entry);
    } else {
        changed_since_look_.insert(entry);
    }
}

void OutsideWatch::look_into(const std::filesystem::path& file)
{
    changed_since_look_.erase(file);
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::regular) {
        return;
    }
    if (const auto bytes = core::read_file_bytes(file, OUTSIDE_FILE_MAX_BYTES)) {
        for (std::string& leak : look_(file.string(), *bytes)) {
            leaks_[file].insert(std::move(leak));
        }
    }
}

void OutsideWatch::read_events()
{
    alignas(inotify_event) std::array<char, 64 * 1024> buffer {};
    while (true) {
        const ssize_t length = read(inotify_, buffer.data(), buffer.size());
        if (length <= 0) {
            return;
        }
        for (ssize_t at = 0; at < length;) {
            inotify_event event {};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const std::string name(event.len > 0 ? buffer.data() + at + sizeof event : "");
            at += static_cast<ssize_t>(sizeof event + event.len);
            const auto folder = watched_.find(event.wd);
            if (folder == watched_.end() || name.empty()) {
                continue;
            }
            const std::filesystem::path entry = folder->second / name.c_str();
            if ((event.mask & IN_ISDIR) != 0) {
                if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                    add_folder(entry, true);
                }
                continue;
            }
            // Looked into once written (closed or moved in); a file changed and still open, once more at the end.
            note(entry, (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0);
        }
    }
}

bool OutsideWatch::written_by_counter(long pid)
{
    const long writer = writer_;
    if (writer <= 0) {
        return false;
    }
    const auto known = writers_.find(pid);
    if (known != writers_.end()) {
        return known->second;
    }
    const bool counter_s = descends_from(pid, writer);
    writers_[pid] = counter_s;
    return counter_s;
}

void OutsideWatch::read_writes()
{
    alignas(fanotify_event_metadata) std::array<char, 64 * 1024> buffer {};
    while (true) {
        const ssize_t length = read(fanotify_, buffer.data(), buffer.size());
        if (length <= 0) {
            return;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(fanotify_event_metadata)) <= length;) {
            fanotify_event_metadata event {};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            if (event.event_len < sizeof event) {
                break;
            }
            at += static_cast<ssize_t>(event.event_len);
            if ((event.mask & FAN_Q_OVERFLOW) != 0) {
                overflowed_ = true;
            }
            if (event.fd < 0) {
                continue;
            }
            const int fd = event.fd;
            if (written_by_counter(event.pid)) {
                std::error_code error;
                const std::filesystem::path file
                    = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
                const bool watched = !error
                    && std::any_of(folders_.begin(), folders_.end(),
                                   [&file](const auto& folder) { return lies_below(file, folder); });
                if (watched && !left_out(file)) {
                    note(file, false);
                    counter_wrote_.insert(file);
                    std::string bytes(OUTSIDE_FILE_MAX_BYTES, '\0');
                    std::size_t got = 0;
                    for (ssize_t n = 0; got < bytes.size()
                         && (n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got))) > 0;) {
                        got += static_cast<std::size_t>(n);
                    }
                    bytes.resize(got);
                    for (std::string& leak : look_(file.string(), bytes)) {
                        leaks_[file].insert(std::move(leak));
                    }
                }
            }
            close(fd);
        }
    }
}

void OutsideWatch::run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        std::array<pollfd, 3> fds {{{.fd = inotify_, .events = POLLIN, .revents = 0},
                                    {.fd = wake_, .events = POLLIN, .revents = 0},
                                    {.fd = fanotify_, .events = POLLIN, .revents = 0}}};
        if (poll(fds.data(), fds.size(), POLL_MS) <= 0) {
            continue;
        }
        if ((fds[2].revents & POLLIN) != 0) {
            read_writes();
        }
        if ((fds[0].revents & POLLIN) != 0) {
            read_events();
        }
    }
}

OutsideWatch::Seen OutsideWatch::finish()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
        thread_.join();
    }
    Seen seen;
    if (knows_writers()) {
        read_writes();
    }
    if (inotify_ >= 0) {
        read_events();
    }
    // Once more what may have changed since it was looked into: the counter's files still there, or (not knowing
    // who writes) every file changed since.
    const std::set<std::filesystem::path> again = knows_writers() ? counter_wrote_ : changed_since_look_;
    for (const auto& entry : again) {
        look_into(entry);
    }
    seen.entries.assign(entries_.begin(), entries_.end());
    seen.writes_lost = overflowed_;
    for (auto& [entry, leaks] : leaks_) {
        seen.leaks.insert(seen.leaks.end(), leaks.begin(), leaks.end());
    }
    return seen;
}

} // namespace velmora::sim
