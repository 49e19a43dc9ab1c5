#include "sim/outside_watch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "core/files.h"
#include "core/threads.h"
#include "sim/extended_attributes.h"
#include "sim/file_pieces.h"

namespace velmora::sim {

namespace {

// A file is read for this long at most.
constexpr std::chrono::seconds STREAM_TIME_LIMIT {60};
// Not knowing who writes: every entry made, written or whose attributes or times changed. Knowing it (fanotify tells
// the rest), the entries made only.
constexpr std::uint32_t WATCHED_EVENTS = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB;
constexpr std::uint32_t WATCHED_EVENTS_KNOWING_WRITERS = IN_CREATE | IN_MOVED_TO;
// Who writes: each write (its writer) and each close of a file written (the file then read whole).
constexpr std::uint64_t WRITES_EVENTS = FAN_MODIFY | FAN_CLOSE_WRITE;
// An entry made or moved in, a file's or a folder's.
constexpr std::uint64_t MAKERS_EVENTS = FAN_CREATE | FAN_MOVED_TO | FAN_ONDIR;
// A watched folder's entries and the folder itself whose attributes or times were set (a time set alone is told as
// a change of the contents).
constexpr std::uint64_t TOUCHED_EVENTS = FAN_ATTRIB | FAN_MODIFY | FAN_ONDIR | FAN_EVENT_ON_CHILD;
// A wake-up of the watching thread at this pace at least, to see its stop.
constexpr int POLL_MS = 200;
// The walk takes every entry changed since this long before the watch began (the file system's clock is coarse).
constexpr std::chrono::seconds WALK_MARGIN {2};

// Closes a descriptor an event handed over once it has been dealt with.
struct EventDescriptor {
    int fd = -1;
    EventDescriptor() = default;
    explicit EventDescriptor(int descriptor) : fd(descriptor) { }
    EventDescriptor(const EventDescriptor&) = delete;
    EventDescriptor& operator=(const EventDescriptor&) = delete;
    ~EventDescriptor()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// The process an event names, with the descriptor of it the event holds when the group asked for one
// (FAN_REPORT_PIDFD: FAN_NOPIDFD when it had been reaped), from its information records.
EventWriter event_writer(const fanotify_event_metadata& event, const char* record, const char* end,
                         EventDescriptor& pidfd)
{
    EventWriter writer {.pid = event.pid};
    while (end - record >= static_cast<std::ptrdiff_t>(sizeof(fanotify_event_info_header))) {
        fanotify_event_info_header info {};
        std::memcpy(&info, record, sizeof info);
        if (info.len < sizeof info || info.len > end - record) {
            break;
        }
        if (info.info_type == FAN_EVENT_INFO_TYPE_PIDFD && info.len >= sizeof(fanotify_event_info_pidfd)) {
            fanotify_event_info_pidfd told {};
            std::memcpy(&told, record, sizeof told);
            pidfd.fd = told.pidfd;
            writer.pidfd = told.pidfd;
            writer.reaped = told.pidfd == FAN_NOPIDFD;
        }
        record += info.len;
    }
    return writer;
}

// The id of the mount the open file `fd` was reached through.
std::optional<std::uint64_t> mount_of(int fd)
{
    struct statx status { };
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0 || (status.stx_mask & STATX_MNT_ID) == 0) {
        return std::nullopt;
    }
    return status.stx_mnt_id;
}

// When `status` says the entry last changed (its status: its contents, its name, its attributes or times, which no
// program sets back).
std::chrono::nanoseconds changed_at(const struct stat& status)
{
    return std::chrono::seconds(status.st_ctim.tv_sec) + std::chrono::nanoseconds(status.st_ctim.tv_nsec);
}

std::chrono::nanoseconds wall_clock_now()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool lies_below(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto rest = path.lexically_relative(folder);
    return !rest.empty() && *rest.begin() != ".." && *rest.begin() != ".";
}

// A folder's handle as fanotify names it: its filesystem's id, the handle's type and its bytes.
std::string handle_key(const void* fsid, int type, const unsigned char* bytes, std::size_t count)
{
    std::string key(sizeof(fsid_t) + sizeof type, '\0');
    std::memcpy(key.data(), fsid, sizeof(fsid_t));
    std::memcpy(key.data() + sizeof(fsid_t), &type, sizeof type);
    key.append(reinterpret_cast<const char*>(bytes), count);
    return key;
}

std::optional<std::string> folder_handle(const std::filesystem::path& folder)
{
    struct statfs filesystem { };
    if (statfs(folder.c_str(), &filesystem) != 0) {
        return std::nullopt;
    }
    alignas(file_handle) std::array<unsigned char, sizeof(file_handle) + MAX_HANDLE_SZ> storage {};
    auto* handle = reinterpret_cast<file_handle*>(storage.data());
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount_id = 0;
    if (name_to_handle_at(AT_FDCWD, folder.c_str(), handle, &mount_id, 0) != 0) {
        return std::nullopt;
    }
    return handle_key(&filesystem.f_fsid, handle->handle_type, storage.data() + sizeof(file_handle),
                      handle->handle_bytes);
}

// Hands each whole fanotify event of `events` to `take` (the event, then its information records from `record` to
// `end`) while `go_on()` (asked before each); an event that claims more than the bytes hold ends the walk. How many
// bytes were walked.
template <class Take, class GoOn> std::size_t walk_fanotify_events(std::string_view events, Take&& take, GoOn&& go_on)
{
    std::size_t at = 0;
    while (at + sizeof(fanotify_event_metadata) <= events.size()) {
        fanotify_event_metadata event {};
        std::memcpy(&event, events.data() + at, sizeof event);
        if (event.event_len < sizeof event || event.metadata_len < sizeof event || event.metadata_len > event.event_len
            || at + event.event_len > events.size()) {
            return events.size();
        }
        if (!go_on()) {
            return at;
        }
        const char* const record = events.data() + at + event.metadata_len;
        const char* const end = events.data() + at + event.event_len;
        at += event.event_len;
        take(event, record, end);
    }
    return events.size();
}

// The next events to walk from a notification descriptor: those `pending` keeps from an earlier read (moved into
// `held`, which then owns them), else what one read of `fd` gives into `buffer`; empty at the read's end or error.
std::string_view next_events(int fd, std::span<char> buffer, std::string& pending, std::string& held)
{
    if (!pending.empty()) {
        held.swap(pending);
        return held;
    }
    const ssize_t length = read(fd, buffer.data(), buffer.size());
    return length <= 0 ? std::string_view {} : std::string_view(buffer.data(), static_cast<std::size_t>(length));
}

// Hands each whole event waiting on a fanotify group to `take`, those `pending` holds (read before, not handed over)
// first, until none is left, or `done()` after a read, or `stop()` before an event: what was read and not handed
// over is then kept in `pending`.
template <class Take, class Done, class Stop>
void each_fanotify_event(int group, std::string& pending, Take&& take, Done&& done, Stop&& stop)
{
    alignas(fanotify_event_metadata) std::array<char, 64 * 1024> buffer {};
    const auto go_on = [&done, &stop] { return !done() && !stop(); };
    while (!done()) {
        std::string held;
        const std::string_view events = next_events(group, buffer, pending, held);
        if (events.empty()) {
            return;
        }
        const std::size_t walked = walk_fanotify_events(events, take, go_on);
        if (walked < events.size()) {
            pending.assign(events.substr(walked));
            return;
        }
    }
}

// Closes the descriptors fanotify events not handed over hold (the file's, and the process's).
void close_event_descriptors(std::string_view events)
{
    walk_fanotify_events(
        events,
        [](const fanotify_event_metadata& event, const char* record, const char* end) {
            EventDescriptor pidfd;
            event_writer(event, record, end, pidfd);
            const EventDescriptor file_fd(event.fd);
        },
        [] { return true; });
}

// A path as /proc names an open file's, without the mark of a file removed since.
std::filesystem::path without_removed_mark(const std::filesystem::path& path)
{
    constexpr std::string_view REMOVED = " (deleted)";
    const std::string text = path.string();
    return text.ends_with(REMOVED) ? std::filesystem::path(text.substr(0, text.size() - REMOVED.size())) : path;
}

// A fanotify group whose queue has no bound where the system grants it (the watch may be busy reading a file while
// the machine's other programs write on: with the default bound of 16384 events it would lose what the counter did
// meanwhile), else one with the default bound; each event with a descriptor of the process it names where the
// system gives one (Linux 5.15), so that a writer reaped before its event is read is told apart.
int fanotify_group(unsigned int flags, unsigned int event_flags)
{
    const std::array<unsigned int, 4> extras {FAN_UNLIMITED_QUEUE | FAN_REPORT_PIDFD, FAN_UNLIMITED_QUEUE,
                                              FAN_REPORT_PIDFD, 0U};
    for (const unsigned int extra : extras) {
        const int group = fanotify_init(flags | extra, event_flags);
        if (group >= 0) {
            return group;
        }
    }
    return -1;
}

// The name of the mark finish() writes in a watched folder: what the system tells before it is the run's.
std::string end_mark_name(const void* watch)
{
    std::ostringstream name;
    name << ".velmora-sim-watch-end-" << ::getpid() << '-' << watch;
    return name.str();
}

// A line of this process's mount table (/proc/self/mountinfo): the mount's id, its file system's device, the folder
// of that file system it shows (its root) and where it stands, octal escapes undone.
struct MountLine {
    std::uint64_t id = 0;
    dev_t device = 0;
    std::filesystem::path root {};
    std::filesystem::path point {};
};

std::filesystem::path unescaped_mount_path(const std::string& field)
{
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            path += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

std::vector<MountLine> mount_table()
{
    std::vector<MountLine> lines;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string text; std::getline(table, text);) {
        std::istringstream fields(text);
        MountLine line;
        std::string parent;
        std::string device;
        std::string root;
        std::string point;
        unsigned int major = 0;
        unsigned int minor = 0;
        if (!(fields >> line.id >> parent >> device >> root >> point)
            || std::sscanf(device.c_str(), "%u:%u", &major, &minor) != 2) {
            continue;
        }
        line.device = makedev(major, minor);
        line.root = unescaped_mount_path(root);
        line.point = unescaped_mount_path(point);
        if (!line.point.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// The mount points of this process's mount table.
std::vector<std::filesystem::path> mount_points()
{
    std::vector<std::filesystem::path> points;
    for (MountLine& line : mount_table()) {
        points.push_back(std::move(line.point));
    }
    return points;
}

// Where the file open at `fd` stands as this process sees it, `read` being what its descriptor reads: that name when
// it shows that very file here, or when the file was reached through a mount of this process's. A file reached
// through a mount this process does not have (another namespace's, or one detached since, its name then read from
// that mount's root) is found again by its handle through a mount of this process's of its whole file system. `read`
// when nothing here shows it.
std::filesystem::path named_here(int fd, const std::filesystem::path& read, std::optional<std::uint64_t> mount_id)
{
    struct stat status { };
    struct stat there { };
    if (fstat(fd, &status) != 0
        || (lstat(without_removed_mark(read).c_str(), &there) == 0 && there.st_dev == status.st_dev
            && there.st_ino == status.st_ino)) {
        return read;
    }
    const std::vector<MountLine> table = mount_table();
    if (!mount_id || std::any_of(table.begin(), table.end(), [&mount_id](const MountLine& line) {
            return line.id == *mount_id;
        })) {
        return read;
    }
    alignas(file_handle) std::array<unsigned char, sizeof(file_handle) + MAX_HANDLE_SZ> storage {};
    auto* handle = reinterpret_cast<file_handle*>(storage.data());
    handle->handle_bytes = MAX_HANDLE_SZ;
    int handle_mount = 0;
    if (name_to_handle_at(fd, "", handle, &handle_mount, AT_EMPTY_PATH) != 0) {
        return read;
    }
    for (const MountLine& line : table) {
        if (line.device != status.st_dev || line.root != "/") {
            continue;
        }
        const EventDescriptor mount(open(line.point.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const EventDescriptor found(mount.fd >= 0 ? open_by_handle_at(mount.fd, handle, O_PATH | O_CLOEXEC) : -1);
        std::error_code error;
        const auto named = found.fd >= 0
            ? std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(found.fd), error)
            : std::filesystem::path();
        if (!error && !named.empty()) {
            return named;
        }
    }
    return read;
}

} // namespace

std::optional<FileState> file_state(int fd)
{
    struct stat status { };
    if (fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    return FileState {.device = status.st_dev,
                      .inode = status.st_ino,
                      .size = status.st_size,
                      .modified_ns = status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec,
                      .changed_ns = status.st_ctim.tv_sec * 1'000'000'000LL + status.st_ctim.tv_nsec};
}

std::vector<std::filesystem::path> outside_folders(const platform::EnvironmentLookup& environment)
{
    std::vector<std::filesystem::path> folders {"/tmp", "/var/tmp"};
    for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const auto value = environment ? environment(variable) : std::nullopt;
        if (!value || value->empty()) {
            continue;
        }
        const std::filesystem::path inherited = std::filesystem::path(*value).lexically_normal();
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
                           Look look, Asked asked, Writes writes, WriterVerdicts writers, std::size_t piece_bytes,
                           UnnamedFileNames names)
    : folders_(std::move(folders)), skipped_(std::move(skipped)), look_(std::move(look)), writes_(writes),
      piece_bytes_(piece_bytes), names_(std::move(names)), writers_(std::move(writers)),
      inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      began_(wall_clock_now())
{
    if (inotify_ < 0) {
        return;
    }
    const auto each_folder = [this](const auto& marked) {
        return std::all_of(folders_.begin(), folders_.end(), [&marked](const std::filesystem::path& folder) {
            return !std::filesystem::is_directory(folder) || marked(folder);
        });
    };
    // Who writes: each folder's whole mount is marked, the writes elsewhere dropped as they come. A counter in a
    // mount namespace of its own writes through that namespace's copies of the mounts: the whole file systems are
    // marked instead.
    const unsigned int whole = writers_.root_namespace() != nullptr ? FAN_MARK_FILESYSTEM : FAN_MARK_MOUNT;
    fanotify_ = asked != Asked::nothing
        ? fanotify_group(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_LARGEFILE | O_CLOEXEC)
        : -1;
    if (fanotify_ >= 0 && !each_folder([this, whole](const std::filesystem::path& folder) {
            return fanotify_mark(fanotify_, FAN_MARK_ADD | whole, WRITES_EVENTS, AT_FDCWD, folder.c_str()) == 0;
        })) {
        close(fanotify_);
        fanotify_ = -1;
    }
    // Writes anywhere: every mounted file system (those fanotify cannot mark, as /proc, are left out).
    if (fanotify_ >= 0 && writes_ == Writes::anywhere) {
        for (const auto& point : mount_points()) {
            fanotify_mark(fanotify_, FAN_MARK_ADD | whole, WRITES_EVENTS, AT_FDCWD, point.c_str());
        }
    }
    // Who makes: each folder's whole filesystem is marked, else each watched folder apart as its watch begins.
    // The attributes and times set are told folder by folder (the whole filesystem would tell every write made on
    // it), as many folders as there are (unlimited marks, with the same capability).
    makers_ = fanotify_ >= 0 && asked == Asked::makers
        ? fanotify_group(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_DFID_NAME | FAN_UNLIMITED_MARKS,
                         O_RDONLY | O_CLOEXEC)
        : -1;
    if (makers_ >= 0 && !each_folder([this](const std::filesystem::path& folder) {
            return marks_makers(folder, FAN_MARK_FILESYSTEM, MAKERS_EVENTS);
        })) {
        fanotify_mark(makers_, FAN_MARK_FLUSH | FAN_MARK_FILESYSTEM, 0, AT_FDCWD, nullptr);
        makers_by_folder_ = true;
        if (!each_folder([this](const std::filesystem::path& folder) {
                return marks_makers(folder, 0, MAKERS_EVENTS | TOUCHED_EVENTS);
            })) {
            close(makers_);
            makers_ = -1;
            makers_by_folder_ = false;
        }
    }
    // Watched from now on; what the folders hold already is no entry of the run.
    for (const auto& folder : folders_) {
        add_folder(folder, false);
    }
    thread_ = core::start_thread("sim outside", [this](std::stop_token stop) { run(stop); });
}

OutsideWatch::~OutsideWatch()
{
    if (thread_.joinable()) {
        {
            const std::scoped_lock lock(end_mutex_);
            abandoned_ = true;
        }
        thread_.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
        thread_.join();
    }
    close_event_descriptors(writes_pending_);
    close_event_descriptors(makers_pending_);
    for (const int fd : {inotify_, wake_, fanotify_, makers_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool OutsideWatch::in_output_seen(const std::filesystem::path& entry) const
{
    return std::any_of(outputs_seen_.begin(), outputs_seen_.end(), [&entry](const std::filesystem::path& folder) {
        return entry == folder || lies_below(entry, folder);
    });
}

bool OutsideWatch::left_out(const std::filesystem::path& named)
{
    const std::filesystem::path entry = without_removed_mark(named);
    if (in_output_seen(entry)
        || std::any_of(skipped_.begin(), skipped_.end(), [&entry](const std::filesystem::path& folder) {
               return entry == folder || lies_below(entry, folder);
           })) {
        return true;
    }
    // Another run's output: a folder above the entry holds the mark, or a session's desk file (a run that marks
    // nothing). Remembered: what the run leaves there is left out once it has removed its folder too.
    std::error_code error;
    for (std::filesystem::path folder = entry; folder.has_relative_path(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / SIM_OUTPUT_MARK, error)
            || std::filesystem::exists(folder / "session" / "desk.json", error)) {
            outputs_seen_.insert(folder);
            return true;
        }
        if (std::any_of(folders_.begin(), folders_.end(),
                        [&folder](const std::filesystem::path& watched) { return folder == watched; })) {
            break;
        }
    }
    return false;
}

bool OutsideWatch::marks_makers(const std::filesystem::path& folder, unsigned int how, std::uint64_t events) const
{
    return fanotify_mark(makers_, FAN_MARK_ADD | FAN_MARK_ONLYDIR | how, events, AT_FDCWD, folder.c_str()) == 0;
}

void OutsideWatch::watch_writes_of(long pid)
{
    const std::scoped_lock lock(writers_mutex_);
    writers_.set_root(pid);
}

void OutsideWatch::add_folder(const std::filesystem::path& folder, bool made_meanwhile)
{
    if (end_cut() || left_out(folder)) {
        return;
    }
    const std::uint32_t events = knows_writers() ? WATCHED_EVENTS_KNOWING_WRITERS : WATCHED_EVENTS;
    const int watch = inotify_add_watch(inotify_, folder.c_str(), events | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (watch < 0) {
        return;
    }
    watched_[watch] = folder;
    watched_folders_.insert(folder);
    if (made_meanwhile) {
        folders_made_.insert(folder);
    }
    if (knows_makers()) {
        marks_makers(folder, FAN_MARK_DONT_FOLLOW, makers_by_folder_ ? MAKERS_EVENTS | TOUCHED_EVENTS : TOUCHED_EVENTS);
        if (auto handle = folder_handle(folder)) {
            handles_[folder] = std::move(*handle);
        }
    }
    // What a folder made meanwhile holds already was made before its watch began. Each entry asks the end's bound
    // and an interrupt first: a folder of thousands of files moved in as the end goes on is read only so far.
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::directory_iterator() && !end_cut(); it.increment(error)) {
        if (made_meanwhile) {
            there_at_watch_.insert(it->path());
        }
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
    entries_.insert(entry);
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

bool OutsideWatch::made_by_counter(const std::filesystem::path& entry) const
{
    const auto handle = handles_.find(entry.parent_path());
    if (handle != handles_.end() && counter_made_.contains({handle->second, entry.filename().string()})) {
        return true;
    }
    // Told folder by folder, what a folder held when its watch began was made before: the folder's maker's.
    return makers_by_folder_ && there_at_watch_.contains(entry) && made_by_counter(entry.parent_path());
}

std::set<std::filesystem::path> OutsideWatch::counter_s_names()
{
    std::set<std::filesystem::path> made = entries_;
    made.insert(folders_made_.begin(), folders_made_.end());
    if (!knows_writers()) {
        return made;
    }
    if (knows_makers()) {
        std::erase_if(made, [this](const std::filesystem::path& entry) { return !made_by_counter(entry); });
        // What the counter made in a watched folder, whether inotify told it or not (it dropped events).
        const auto folders = folders_by_handle();
        for (const auto& [handle, name] : counter_made_) {
            const auto folder = folders.find(handle);
            if (folder != folders.end() && !left_out(folder->second / name)) {
                made.insert(folder->second / name);
            }
        }
        // A file written outside the folders: its name (the makers are told in the folders only).
        for (const auto& file : counter_wrote_) {
            if (!in_folders(file)) {
                made.insert(file);
            }
        }
        return made;
    }
    // Who made what is not told: the files the counter wrote, and the folders above them made meanwhile.
    std::set<std::filesystem::path> names;
    for (const auto& file : counter_wrote_) {
        names.insert(file);
        for (std::filesystem::path folder = file.parent_path(); folder.has_relative_path();
             folder = folder.parent_path()) {
            if (folders_made_.contains(folder)) {
                names.insert(folder);
            }
        }
    }
    return names;
}

bool OutsideWatch::in_folders(const std::filesystem::path& entry) const
{
    return std::any_of(folders_.begin(), folders_.end(),
                       [&entry](const auto& folder) { return lies_below(entry, folder); });
}

void OutsideWatch::look_into_as(const std::filesystem::path& entry, const std::string& what, std::string_view bytes)
{
    // The look names the entry; what of it held her is told before it.
    const std::string where = entry.string();
    for (std::string& leak : look_(entry, false, bytes)) {
        leaks_[entry].insert(leak.starts_with(where) ? what + " of " + leak : std::move(leak));
    }
}

void OutsideWatch::look_into_attributes(const std::filesystem::path& entry)
{
    for (const auto& [attribute, value] : extended_attribute_list(entry)) {
        look_into_as(entry, "the name of the extended attribute " + attribute, attribute);
        look_into_as(entry, "the extended attribute " + attribute, value);
    }
    look_into_as(entry, "the modification time", modification_time_text(entry));
}

void OutsideWatch::look_into(const std::filesystem::path& file)
{
    if (end_cut()) {
        return;
    }
    changed_since_look_.erase(file);
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::regular) {
        return;
    }
    look_into_attributes(file);
    // Without waiting: a file that became a pipe since is no file to read.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat status { };
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        look_into_descriptor(file, fd);
    }
    close(fd);
}

void OutsideWatch::look_into_descriptor(const std::filesystem::path& file, int fd)
{
    // Read whole, a piece at a time; the time spent on one file bounds the read, and once finish() has begun, its
    // bound and an interrupt too (then the writes are told lost, not this file).
    if (end_cut()) {
        read_as_.erase(file);
        return;
    }
    const std::optional<FileState> before = file_state(fd);
    const auto until = now() + STREAM_TIME_LIMIT;
    bool ended = false;
    const PiecesRead read = each_file_piece(
        fd, piece_bytes_, WATCH_OVERLAP_BYTES,
        [this, until, &ended] {
            ended = end_cut();
            return ended || now() >= until;
        },
        [this, &file](std::string_view piece) {
            for (std::string& leak : look_(file, false, piece)) {
                leaks_[file].insert(std::move(leak));
            }
        });
    if (read == PiecesRead::cut_short) {
        if (!ended) {
            cut_short_.insert(file);
        }
        read_as_.erase(file);
    } else if (before) {
        read_as_[file] = *before;
    } else {
        read_as_.erase(file);
    }
}

bool OutsideWatch::looked_into_as_is(const std::filesystem::path& file) const
{
    const auto read = read_as_.find(file);
    if (read == read_as_.end()) {
        return false;
    }
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::optional<FileState> now = file_state(fd);
    struct statfs filesystem { };
    // A file of shared memory written through its mapping keeps its times: read again whatever they say.
    const bool in_memory = fstatfs(fd, &filesystem) != 0 || filesystem.f_type == TMPFS_MAGIC;
    close(fd);
    return !in_memory && now == read->second;
}

bool OutsideWatch::read_events(const std::string* end)
{
    alignas(inotify_event) std::array<char, 64 * 1024> buffer {};
    bool reached = false;
    while (!reached) {
        std::string held;
        const std::string_view events = next_events(inotify_, buffer, events_pending_, held);
        if (events.empty()) {
            return reached;
        }
        for (std::size_t at = 0; at + sizeof(inotify_event) <= events.size() && !reached;) {
            if (stop_reading()) {
                events_pending_.assign(events.substr(at));
                return reached;
            }
            inotify_event event {};
            std::memcpy(&event, events.data() + at, sizeof event);
            const char* const named = events.data() + at + sizeof event;
            const std::size_t room = std::min<std::size_t>(event.len, events.size() - at - sizeof event);
            const std::string name(named, strnlen(named, room));
            at += sizeof event + event.len;
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                inotify_incomplete_ = true;
            }
            const auto folder = watched_.find(event.wd);
            if (folder == watched_.end()) {
                continue;
            }
            // A simulation's output folder, marked first: left out from now on, even once removed.
            if ((event.mask & IN_CREATE) != 0 && name == SIM_OUTPUT_MARK) {
                outputs_seen_.insert(folder->second);
            }
            // Every event told before the mark's making came before it.
            if (end != nullptr && name == *end) {
                reached = true;
                continue;
            }
            const bool touched = (event.mask & (IN_ATTRIB | IN_MODIFY)) != 0;
            if (name.empty()) {
                // The watched folder itself.
                if (touched) {
                    touched_.insert(folder->second);
                }
                continue;
            }
            const std::filesystem::path entry = folder->second / name.c_str();
            if ((event.mask & IN_ISDIR) != 0) {
                if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                    add_folder(entry, true);
                } else if (touched && !left_out(entry)) {
                    touched_.insert(entry);
                }
                continue;
            }
            // Looked into once written (closed or moved in); a file changed and still open, or whose attributes or
            // times were set, once more at the end.
            note(entry, (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0);
        }
    }
    return reached;
}

bool OutsideWatch::walk_changed()
{
    const auto until = now() + walk_limit_;
    const std::chrono::nanoseconds since = began_ - WALK_MARGIN;
    const auto changed_since = [&since](const std::filesystem::path& entry, struct stat& status) {
        return lstat(entry.c_str(), &status) == 0 && changed_at(status) >= since;
    };
    // Knowing who writes, the names only are missing, and an entry made in a folder changes the folder: the
    // folders unchanged since are not listed. Not knowing it, a file rewritten in place changes no folder: every
    // folder is listed.
    std::vector<std::filesystem::path> folders(watched_folders_.begin(), watched_folders_.end());
    std::set<std::filesystem::path> walked;
    for (std::size_t next = 0; next < folders.size(); ++next) {
        const std::filesystem::path folder = folders[next];
        struct stat status { };
        if (!walked.insert(folder).second || left_out(folder)
            || (knows_writers() ? !changed_since(folder, status) : lstat(folder.c_str(), &status) != 0)) {
            continue;
        }
        std::error_code error;
        for (auto it = std::filesystem::directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            // Each entry may be a file to read: the bounds are asked before each.
            if (stop_reading() || now() > until) {
                return false;
            }
            const std::filesystem::path& entry = it->path();
            struct stat entry_status { };
            const bool changed = changed_since(entry, entry_status);
            if (S_ISDIR(entry_status.st_mode)) {
                // A folder inotify did not tell: watched and looked into now, as if told; listed here too where its
                // watch could not be added.
                if (changed && !watched_folders_.contains(entry)) {
                    add_folder(entry, true);
                }
                if (changed && !knows_writers() && !left_out(entry)) {
                    touched_.insert(entry);
                }
                folders.push_back(entry);
            } else if (changed) {
                note(entry, true);
            }
        }
    }
    return true;
}

OutsideWatch::HeldFile::~HeldFile()
{
    if (fd >= 0) {
        close(fd);
    }
}

std::filesystem::path OutsideWatch::seen_path(int fd, std::optional<std::uint64_t> mount_id,
                                              std::error_code& error) const
{
    // A file the counter reached in its own namespace is named as that namespace names it: where it is here.
    const PrivateTemp* const space = writers_.root_namespace();
    const bool through_space = space != nullptr && mount_id && space->holds_mount(*mount_id);
    const auto named = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return through_space ? space->seen_from_outside(named) : named_here(fd, named, mount_id);
}

std::filesystem::path OutsideWatch::named_file(const std::filesystem::path& read, int fd, FileId id)
{
    if (!reads_unnamed(read)) {
        return read;
    }
    if (auto named = names_.by_handle(fd, read.parent_path())) {
        return *named;
    }
    // Named at the end, with every other such file of its folder: one listing of the folder for them all.
    unnamed_.emplace(read, id);
    return read;
}

void OutsideWatch::look_into_written(const std::filesystem::path& file, int fd)
{
    if (left_out(file)) {
        return;
    }
    note(file, false);
    counter_wrote_.insert(file);
    look_into_descriptor(file, fd);
    look_into_attributes(file);
}

void OutsideWatch::hold_written(FileId id, int& fd, std::optional<std::uint64_t> mount_id)
{
    std::error_code error;
    const std::filesystem::path read = seen_path(fd, mount_id, error);
    if (error || !(writes_ == Writes::anywhere || in_folders(read)) || left_out(read)) {
        return;
    }
    const bool kept = held_descriptors_ < WATCH_HELD_FILES_MAX;
    written_open_.try_emplace(id, kept ? std::exchange(fd, -1) : -1, read, mount_id);
    held_descriptors_ += kept ? 1 : 0;
}

void OutsideWatch::look_into_held()
{
    for (const auto& [id, held] : written_open_) {
        if (stop_reading()) {
            return;
        }
        std::error_code error;
        if (held.fd >= 0) {
            const std::filesystem::path read = seen_path(held.fd, held.mount_id, error);
            if (!error) {
                look_into_written(named_file(read, held.fd, id), held.fd);
            }
            continue;
        }
        // No descriptor kept: by its name, while that still holds it.
        const EventDescriptor opened(open(held.read.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        struct stat status { };
        if (opened.fd >= 0 && fstat(opened.fd, &status) == 0
            && FileId {.device = status.st_dev, .inode = status.st_ino} == id) {
            look_into_written(held.read, opened.fd);
        } else {
            unread_.insert(held.read);
        }
    }
}

void OutsideWatch::name_unnamed()
{
    const auto names = names_in_folders(unnamed_, names_.listing, [this] { return stop_reading(); });
    for (const auto& [read, name] : names) {
        const auto renamed = [&read, &name](auto& entries) {
            if (entries.erase(read) > 0) {
                entries.insert(name);
            }
        };
        renamed(entries_);
        renamed(counter_wrote_);
        renamed(cut_short_);
        if (auto state = read_as_.extract(read)) {
            state.key() = name;
            read_as_.insert(std::move(state));
        }
        if (auto leaks = leaks_.extract(read)) {
            // Each line names the file as it was read: named as it is.
            const std::string was = read.string();
            for (std::string leak : leaks.mapped()) {
                for (auto at = leak.find(was); at != std::string::npos;
                     at = leak.find(was, at + name.string().size())) {
                    leak.replace(at, was.size(), name.string());
                }
                leaks_[name].insert(std::move(leak));
            }
        }
        // What its unnamed name could not show: its attributes and modification time.
        look_into_attributes(name);
    }
}

bool OutsideWatch::written_by_counter(const EventWriter& writer)
{
    const std::scoped_lock lock(writers_mutex_);
    return writers_.counter_s(writer);
}

bool OutsideWatch::read_writes(const std::string* end)
{
    bool reached = false;
    each_fanotify_event(
        fanotify_, writes_pending_,
        [this, end, &reached](const fanotify_event_metadata& event, const char* record, const char* records_end) {
            if ((event.mask & FAN_Q_OVERFLOW) != 0) {
                overflowed_ = true;
            }
            EventDescriptor pidfd;
            EventWriter writer = event_writer(event, record, records_end, pidfd);
            if (event.fd < 0) {
                return;
            }
            EventDescriptor file_fd(event.fd);
            const int fd = event.fd;
            writer.mount_id = mount_of(fd);
            const bool closed = (event.mask & FAN_CLOSE_WRITE) != 0;
            std::error_code error;
            // A regular file only: a device the counter wrote to (/dev/null) is no file to read.
            struct stat status { };
            const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
            const FileId id {.device = status.st_dev, .inode = status.st_ino};
            const auto held = regular ? written_open_.find(id) : written_open_.end();
            if (reached) {
                // Told after the end mark: the machine's other programs' alone, left.
            } else if (end != nullptr && closed && event.pid == ::getpid()
                       && seen_path(fd, writer.mount_id, error).filename() == *end) {
                reached = true;
            } else if (!regular) {
                // Nothing to read.
            } else if (!closed) {
                // A write: the counter's is looked into at the file's close, whoever closes it (a descriptor
                // another program shares may outlive the writer's).
                if (held == written_open_.end() && written_by_counter(writer)) {
                    hold_written(id, file_fd.fd, writer.mount_id);
                }
            } else if (held != written_open_.end() || written_by_counter(writer)) {
                if (held != written_open_.end()) {
                    held_descriptors_ -= held->second.fd >= 0 ? 1 : 0;
                    written_open_.erase(held);
                }
                const std::filesystem::path read = seen_path(fd, writer.mount_id, error);
                const std::filesystem::path file = error ? read : named_file(read, fd, id);
                const bool watched = !error && (writes_ == Writes::anywhere || in_folders(file));
                // The entries made up to now first: a simulation's output folder marked since is known as one.
                if (watched) {
                    catch_up_entries(end);
                    look_into_written(file, fd);
                }
            }
        },
        [&reached] { return reached; }, [this] { return stop_reading(); });
    return reached;
}

bool OutsideWatch::read_makers(const std::string* end)
{
    bool reached = false;
    each_fanotify_event(
        makers_, makers_pending_,
        [this, end, &reached](const fanotify_event_metadata& event, const char* record, const char* records_end) {
            if ((event.mask & FAN_Q_OVERFLOW) != 0) {
                overflowed_ = true;
            }
            EventDescriptor pidfd;
            const EventWriter writer = event_writer(event, record, records_end, pidfd);
            const bool made = (event.mask & (FAN_CREATE | FAN_MOVED_TO)) != 0;
            const bool touched = (event.mask & (FAN_ATTRIB | FAN_MODIFY)) != 0;
            // The end mark is made by this process; what is told after it is left.
            const bool may_be_mark = end != nullptr && made && event.pid == ::getpid();
            if (reached) {
                return;
            }
            const bool counter_s = written_by_counter(writer);
            if (!counter_s && !may_be_mark) {
                return;
            }
            // The folder the entry was made or moved into, or whose entry (or itself, ".") was touched, and its
            // name: fsid, handle, then the name ended by NUL.
            constexpr std::size_t HEAD = sizeof(fanotify_event_info_fid) + sizeof(file_handle);
            while (records_end - record >= static_cast<std::ptrdiff_t>(sizeof(fanotify_event_info_header))) {
                fanotify_event_info_header info {};
                std::memcpy(&info, record, sizeof info);
                if (info.len < sizeof info || info.len > records_end - record) {
                    break;
                }
                const char* const next = record + info.len;
                fanotify_event_info_fid fid {};
                file_handle handle {};
                if (info.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME && info.len > HEAD) {
                    std::memcpy(&fid, record, sizeof fid);
                    std::memcpy(&handle, record + sizeof fid, sizeof handle);
                }
                if (handle.handle_bytes > 0 && handle.handle_bytes < info.len - HEAD) {
                    const auto* bytes = reinterpret_cast<const unsigned char*>(record + HEAD);
                    const char* const name = record + HEAD + handle.handle_bytes;
                    std::string entry(name, strnlen(name, static_cast<std::size_t>(next - name)));
                    std::string key = handle_key(&fid.fsid, handle.handle_type, bytes, handle.handle_bytes);
                    if (may_be_mark && entry == *end) {
                        reached = true;
                    } else if (!counter_s) {
                        // This process's own, not the counter's.
                    } else if (made) {
                        counter_made_.emplace(std::move(key), std::move(entry));
                    } else if (touched) {
                        counter_touched_.emplace(std::move(key), std::move(entry));
                    }
                }
                record = next;
            }
        },
        [&reached] { return reached; }, [this] { return stop_reading(); });
    return reached;
}

void OutsideWatch::read_up_to_now()
{
    // A mark written now in the first folder watched: every queue tells of it after what came before, so each is
    // read up to its mark and no further (the machine's other programs may write on without end). A fanotify queue
    // whose mark does not come in time lost what it did not read; an inotify queue that dropped events may have
    // dropped its mark too, and is read to its end (the walk makes up for what it lost).
    const auto folder = std::find_if(folders_.begin(), folders_.end(), [this](const std::filesystem::path& watched) {
        return std::any_of(watched_.begin(), watched_.end(),
                           [&watched](const auto& watch) { return watch.second == watched; });
    });
    const std::string name = end_mark_name(this);
    const std::filesystem::path mark = folder != folders_.end() ? *folder / name : std::filesystem::path();
    const int written = mark.empty() ? -1 : open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (written < 0) {
        // No mark: what is queued now is read to its end.
        const std::string* const none = nullptr;
        if (knows_writers()) {
            read_writes(none);
        }
        if (knows_makers()) {
            read_makers(none);
        }
        if (inotify_ >= 0) {
            read_events(none);
        }
        return;
    }
    close(written);
    std::error_code ignored;
    bool writes_read = !knows_writers();
    bool makers_read = !knows_makers();
    bool events_read = inotify_ < 0;
    while (!(writes_read && makers_read && events_read) && !stop_reading()) {
        writes_read = writes_read || read_writes(&name);
        makers_read = makers_read || read_makers(&name);
        // Once inotify dropped events, the mark may be among them: its queue is read to its end.
        events_read = events_read || events_reached_ || read_events(&name) || inotify_incomplete_;
        if (!(writes_read && makers_read && events_read)) {
            std::array<pollfd, 3> fds {{{.fd = writes_read ? -1 : fanotify_, .events = POLLIN, .revents = 0},
                                        {.fd = makers_read ? -1 : makers_, .events = POLLIN, .revents = 0},
                                        {.fd = events_read ? -1 : inotify_, .events = POLLIN, .revents = 0}}};
            // Once a fanotify queue dropped some of what it had to tell, the mark may be among them: what is queued
            // is read, and the watch has lost writes anyway.
            if (poll(fds.data(), fds.size(), POLL_MS) == 0 && overflowed_) {
                break;
            }
        }
    }
    std::filesystem::remove(mark, ignored);
    if (!(writes_read && makers_read)) {
        overflowed_ = true;
    }
    if (!events_read) {
        inotify_incomplete_ = true;
    }
}

void OutsideWatch::catch_up_entries(const std::string* end)
{
    if (inotify_ >= 0 && !events_reached_ && read_events(end)) {
        events_reached_ = true;
    }
}

bool OutsideWatch::stop_reading()
{
    if (!ending_) {
        return run_stop_.stop_requested();
    }
    return end_cut();
}

void OutsideWatch::bound_end(std::chrono::milliseconds limit, Clock clock)
{
    const std::scoped_lock lock(end_mutex_);
    end_limit_ = limit;
    clock_ = std::move(clock);
}

void OutsideWatch::end_when(std::function<bool()> interrupted)
{
    const std::scoped_lock lock(end_mutex_);
    interrupted_ = std::move(interrupted);
}

std::chrono::steady_clock::time_point OutsideWatch::now()
{
    const std::scoped_lock lock(end_mutex_);
    return clock_();
}

bool OutsideWatch::end_cut()
{
    // While the counter runs (or the watch is being made) nothing cuts a read short.
    const std::scoped_lock lock(end_mutex_);
    if (end_cut_ || !(abandoned_ || finishing_)) {
        return end_cut_;
    }
    if (abandoned_) {
        end_cut_ = true;
    } else if (interrupted_ && interrupted_()) {
        end_interrupted_ = true;
        end_cut_ = true;
    } else if (clock_() >= end_until_) {
        end_cut_ = true;
    }
    return end_cut_;
}

void OutsideWatch::run(std::stop_token stop)
{
    run_stop_ = stop;
    while (!stop.stop_requested()) {
        std::array<pollfd, 4> fds {{{.fd = inotify_, .events = POLLIN, .revents = 0},
                                    {.fd = wake_, .events = POLLIN, .revents = 0},
                                    {.fd = fanotify_, .events = POLLIN, .revents = 0},
                                    {.fd = makers_, .events = POLLIN, .revents = 0}}};
        if (poll(fds.data(), fds.size(), POLL_MS) <= 0) {
            continue;
        }
        if ((fds[2].revents & POLLIN) != 0) {
            read_writes();
        }
        if ((fds[3].revents & POLLIN) != 0) {
            read_makers();
        }
        if ((fds[0].revents & POLLIN) != 0) {
            read_events();
        }
    }
}

std::map<std::string, std::filesystem::path> OutsideWatch::folders_by_handle() const
{
    std::map<std::string, std::filesystem::path> folders;
    for (const auto& [folder, handle] : handles_) {
        folders.emplace(handle, folder);
    }
    return folders;
}

std::set<std::filesystem::path> OutsideWatch::touched_entries()
{
    std::set<std::filesystem::path> touched;
    if (!knows_writers()) {
        touched = touched_;
    } else if (knows_makers()) {
        const auto folders = folders_by_handle();
        for (const auto& [handle, name] : counter_touched_) {
            const auto folder = folders.find(handle);
            if (folder != folders.end()) {
                touched.insert(name == "." ? folder->second : folder->second / name);
            }
        }
    }
    std::erase_if(touched, [this](const std::filesystem::path& entry) {
        std::error_code error;
        return left_out(entry) || !std::filesystem::exists(std::filesystem::symlink_status(entry, error));
    });
    return touched;
}

OutsideWatch::Seen OutsideWatch::finish()
{
    // From here on each walk and each file's read stops once the end's bound has passed or an interrupt has come:
    // what is left is unread. The watching thread's too (it waits to ask until the bound is set): once stopped, it
    // reads no further event, but the walk or the file it is reading then it reads on against the same bound.
    {
        const std::scoped_lock lock(end_mutex_);
        end_until_ = clock_() + end_limit_;
        finishing_ = true;
    }
    if (thread_.joinable()) {
        thread_.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
        thread_.join();
    }
    Seen seen;
    ending_ = true;
    // Cut short already (as the watching thread read on), the queues are not read: their writes are lost.
    if (!stop_reading()) {
        read_up_to_now();
    }
    // What inotify did not tell is looked for where it would have told it.
    bool walk_ended = true;
    if (inotify_incomplete_ && !stop_reading()) {
        seen.walked = true;
        walk_ended = walk_changed();
    }
    // The counter's files still open (another program holds them), then the names of those read unnamed.
    look_into_held();
    written_open_.clear();
    held_descriptors_ = 0;
    name_unnamed();
    // Once more what may have changed since it was looked into: the counter's files still there, or (not knowing
    // who writes) every file changed since.
    const std::set<std::filesystem::path> again = knows_writers() ? counter_wrote_ : changed_since_look_;
    for (const auto& entry : again) {
        if (stop_reading()) {
            break;
        }
        if (!looked_into_as_is(entry)) {
            look_into(entry);
        }
    }
    // The attributes and times set on an entry without a write (a folder's, a file's).
    for (const auto& entry : touched_entries()) {
        if (stop_reading()) {
            break;
        }
        look_into_attributes(entry);
    }
    for (const auto& entry : counter_s_names()) {
        if (stop_reading()) {
            break;
        }
        for (std::string& leak : look_(entry, true, entry.filename().string())) {
            leaks_[entry].insert(std::move(leak));
        }
        // A link's target, looked into as its contents.
        std::error_code error;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(entry, error))) {
            for (std::string& leak : look_(entry, false, std::filesystem::read_symlink(entry, error).string())) {
                leaks_[entry].insert(std::move(leak));
            }
        }
    }
    std::set<std::filesystem::path> entries = entries_;
    entries.insert(folders_made_.begin(), folders_made_.end());
    seen.entries.assign(entries.begin(), entries.end());
    seen.writes_lost = overflowed_ || !walk_ended || end_cut_;
    seen.interrupted = end_interrupted_;
    // The events left unread once the end was cut short.
    close_event_descriptors(writes_pending_);
    close_event_descriptors(makers_pending_);
    writes_pending_.clear();
    makers_pending_.clear();
    seen.cut_short.assign(cut_short_.begin(), cut_short_.end());
    seen.unread.assign(unread_.begin(), unread_.end());
    {
        const std::scoped_lock lock(writers_mutex_);
        seen.writers_unnamed = writers_.unnamed();
    }
    for (auto& [entry, leaks] : leaks_) {
        seen.leaks.insert(seen.leaks.end(), leaks.begin(), leaks.end());
    }
    return seen;
}

} // namespace velmora::sim
