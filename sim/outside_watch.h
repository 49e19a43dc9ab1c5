#pragma once
// What the counter writes in folders while it runs: outside its session folder, the system's two temporary folders
// (/tmp, /var/tmp, the inherited TMPDIR and XDG_RUNTIME_DIR when they are others) and its shared-memory folder
// (/dev/shm), where a program that follows the session's HOME, XDG folders and TMPDIR writes nothing, so one that
// does anyway is seen; and the session itself, so what the counter wrote there and removed or rewrote before the
// end is seen too. The folders are watched with inotify, at any depth (a folder made meanwhile is watched as soon as it
// shows), from before the counter starts until it has ended. What is checked depends on what the system tells:
// - who makes each entry and who writes each file (fanotify, with the administrator's capability): the names of the
//   entries the counter or one of its children made there (made or moved in; in a folder the counter made, also
//   what it held when its watch began, where the makers are told folder by folder), and the contents of every file
//   they wrote there, read from the writer's own file as it is closed (so a file written and removed during the run
//   counts too), whoever closes it (a write is judged by its writer: a file written through a descriptor another
//   program shares is read at that program's close, or at the end from the watch's own descriptor of it if it is
//   still open then), and at the end if still there (a shared-memory file written through its mapping); the
//   machine's other programs are left alone, names and all;
// - who writes only (no fanotify group reporting entries): as above for the contents; the names of the files the
//   counter wrote (under the name they had when written) and of the folders above them made meanwhile;
// - nothing (inotify only): the name of every entry made there meanwhile, and every file made or changed there
//   looked into once closed or moved in, and at the end if it changed since: what another program of the machine
//   writes there is checked as well.
// Knowing who writes, whose a writer is is decided by WriterVerdicts (process_identity): on the kernel's record of the
// processes started (process_starts), with the event's descriptor of its process telling whether it still holds its
// id, so a helper reaped before its event is read is still the counter's; else by its id and its start; and where the
// counter runs in a mount namespace of its own (PrivateTemp), a write through one of that namespace's mounts is the
// counter's whoever wrote it (the file systems then marked whole, and the file named as it is here, not as the
// namespace names it; one reached through a mount this process does not have is found again by its handle). Knowing who
// makes, the attributes and times set with no write on an entry of a watched folder (or on the folder) by the
// counter are told too; with inotify alone, by anyone. What inotify could not tell (its queue overflowed) is made up
// for at the end by a walk of the watched folders for every entry changed since the watch began; what fanotify could
// not tell, or a walk that did not end in its time, is told as writes lost. With Writes::anywhere, knowing who writes,
// every file the counter writes anywhere on the machine is looked into as well. A file is read whole, a piece at a time
// (each piece with the end of the one before), bounded in time only; one not read to its end in that time is told; its
// extended attributes are looked into with it, and a link the counter made is looked into as its target. Either way the
// simulation's own output folders (this run's and another's, marked by SIM_OUTPUT_MARK or holding a session's desk
// file) are left out. finish() is bounded as a whole (bound_end) and cut short by an interrupt (end_when), from the
// moment it begins: a walk or a file the watching thread is reading then goes on against the same bound and interrupt,
// and every walk of a folder asks them before each entry, every file before it is read and after each piece. What is
// left unread is told as writes lost.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/folders.h"
#include "sim/process_identity.h"
#include "sim/unnamed_files.h"

namespace velmora::sim {

// The file that marks a folder as a simulation's output (written first in every run's output folder).
inline constexpr const char* SIM_OUTPUT_MARK = ".simulated-counter-output";

// What tells a file's contents changed: which file it is, its size, when its contents and its entry last changed.
struct FileState {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modified_ns = 0;
    long long changed_ns = 0;
    bool operator==(const FileState&) const = default;
};
// The state of the open file `fd`; nothing when the system does not tell it.
std::optional<FileState> file_state(int fd);

// The folders watched outside the session for an environment: /tmp, /var/tmp, the inherited TMPDIR and
// XDG_RUNTIME_DIR when they are others, /dev/shm.
std::vector<std::filesystem::path> outside_folders(const platform::EnvironmentLookup& environment);

// A file the watch looks into is read in pieces of this size (by default), each with the last WATCH_OVERLAP_BYTES
// of the one before.
inline constexpr std::size_t WATCH_PIECE_BYTES = std::size_t {8} << 20U;
inline constexpr std::size_t WATCH_OVERLAP_BYTES = std::size_t {64} << 10U;

// The most files the counter wrote and nobody has closed yet (another program shares them) the watch keeps a
// descriptor of, so as to read them at the end if they are still open then.
inline constexpr std::size_t WATCH_HELD_FILES_MAX = 256;

// How long the walk over the watched folders may take, where inotify did not tell all it had to (see finish).
inline constexpr std::chrono::seconds WATCH_WALK_LIMIT {120};
// How long finish() may read what the system told before its end mark: a bound against a fault, not against a load.
inline constexpr std::chrono::minutes WATCH_END_LIMIT {15};

class OutsideWatch {
public:
    // What a text holds that must not be there (the identity check), as leak lines: `bytes` is what `entry` holds
    // (a piece of it at a time), or its name when `name`.
    using Look = std::function<std::vector<std::string>(const std::filesystem::path& entry, bool name,
                                                        std::string_view bytes)>;

    // The most the system is asked to tell (it may grant less): who makes the entries and writes the files, who
    // writes only, or nothing (inotify alone, as where the system refuses fanotify).
    enum class Asked { makers, writers, nothing };
    // Where the counter's writes are looked into, knowing who writes: in the folders watched, or in every file it
    // writes anywhere on the machine's file systems (each mounted one marked).
    enum class Writes { in_folders, anywhere };

    // Starts watching; the folders under `skipped` are left out. Whose writes are the counter's is decided by
    // `writers` (by default on the kernel's record of the processes started, where it is kept, and on /proc); the
    // name a file made unnamed holds is asked of `names` (the system's unless given).
    OutsideWatch(std::vector<std::filesystem::path> folders, std::vector<std::filesystem::path> skipped, Look look,
                 Asked asked = Asked::makers, Writes writes = Writes::in_folders,
                 WriterVerdicts writers = WriterVerdicts(proc_process_stat(), ProcessStarts::listen()),
                 std::size_t piece_bytes = WATCH_PIECE_BYTES, UnnamedFileNames names = system_unnamed_file_names());
    ~OutsideWatch();
    OutsideWatch(const OutsideWatch&) = delete;
    OutsideWatch& operator=(const OutsideWatch&) = delete;

    // Whether inotify watches the folders (else nothing is seen).
    bool watching() const { return inotify_ >= 0; }
    // Whether fanotify tells the counter's writes from the others'.
    bool knows_writers() const { return fanotify_ >= 0; }
    // Whether fanotify also tells the entries the counter made from the others'.
    bool knows_makers() const { return makers_ >= 0; }
    // The process whose writes (its own and its descendants') are looked into, once started.
    void watch_writes_of(long pid);
    // The walk of finish() bounded by `limit` instead of WATCH_WALK_LIMIT. Before finish().
    void bound_walk(std::chrono::milliseconds limit) { walk_limit_ = limit; }
    // What measures the time finish() and each file's read take (the steady clock unless given), and the bound of
    // finish(), instead of WATCH_END_LIMIT. Before finish(), the watching thread running or not; `clock` is asked
    // from the watching thread too, at the same time, and asks nothing of the watch.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void bound_end(std::chrono::milliseconds limit, Clock clock);
    // Asked as finish() reads (from the watching thread too, once finish() has begun): once true, it stops there,
    // what it has not read left unchecked. Before finish().
    void end_when(std::function<bool()> interrupted);

    struct Seen {
        // Every entry made or changed meanwhile (removed since or not), folders too, in path order.
        std::vector<std::filesystem::path> entries {};
        // What `look` found in them, and in their names.
        std::vector<std::string> leaks {};
        // The system dropped writes or entries made it had to tell (too many at once on the machine), or what it
        // told before the end could not all be read in time: some were not checked.
        bool writes_lost = false;
        // The files not read to their end in the time one file may take.
        std::vector<std::filesystem::path> cut_short {};
        // inotify dropped some of what it had to tell, and the watched folders were walked for what changed since
        // the watch began (not when writes_lost for that reason: the walk did not end in its time).
        bool walked = false;
        // How many writers could not be named (gone, and the kernel's record could not tell): taken for no one's.
        std::size_t writers_unnamed = 0;
        // finish() was interrupted (see end_when): what it had not read was not checked (writes_lost too).
        bool interrupted = false;
        // The files the counter wrote that another program still held open at the end and that could not be read:
        // no descriptor of them was kept (more than WATCH_HELD_FILES_MAX at once), and the name they had when
        // written no longer holds them.
        std::vector<std::filesystem::path> unread {};
    };
    // Whether `file` was read whole by the watch and is still as it was then (on a file system that keeps the
    // times of a write through a mapping): it needs no other look. Once finish() has returned.
    bool looked_into_as_is(const std::filesystem::path& file) const;
    // Stops watching, reads what the system told up to now (not what it tells later: the machine's other programs
    // may go on writing), looks once more into the files still there; what was seen. Once. Bounded: what is left once
    // its bound has passed (bound_end) or it is interrupted (end_when) is not read, and the writes are told lost.
    Seen finish();

private:
    void run(std::stop_token stop);
    void add_folder(const std::filesystem::path& folder, bool made_meanwhile);
    // Each reads what its queue holds; with `end` given, up to that mark (see finish), and says whether it was read.
    bool read_events(const std::string* end = nullptr);
    // Where inotify did not tell all: every watched folder (and any made meanwhile) walked for the entries changed
    // since the watch began, each as inotify would have told it; whether it ended in its time.
    bool walk_changed();
    bool read_writes(const std::string* end = nullptr);
    bool read_makers(const std::string* end = nullptr);
    // Whether reading stops before the next event: the watching thread's stop asked, or once finish() reads,
    // end_cut().
    bool stop_reading();
    // Whether a walk or a file's read stops here: once finish() has begun, its bound passed or an interrupt come (then
    // for good; at once where the watch ends without finish()). Never before. From either thread.
    bool end_cut();
    // What the clock (bound_end) says, from either thread.
    std::chrono::steady_clock::time_point now();
    // Reads what inotify told up to now (up to `end`, once finish() reads), before a write is judged.
    void catch_up_entries(const std::string* end);
    // Whether `entry` lies in a simulation's output folder seen so far, even one removed since.
    bool in_output_seen(const std::filesystem::path& entry) const;
    void read_up_to_now();
    bool written_by_counter(const EventWriter& writer);
    bool marks_makers(const std::filesystem::path& folder, unsigned int how, std::uint64_t events) const;
    // The entries the counter set attributes or times on (told by the makers' group), or whose attributes or times
    // changed (inotify alone), that are still there.
    std::set<std::filesystem::path> touched_entries();
    // Each watched folder by its handle.
    std::map<std::string, std::filesystem::path> folders_by_handle() const;
    bool made_by_counter(const std::filesystem::path& entry) const;
    std::set<std::filesystem::path> counter_s_names();
    void note(const std::filesystem::path& entry, bool look_now);
    // Where the open file `fd`, reached through the mount `mount_id`, stands as this process sees it.
    std::filesystem::path seen_path(int fd, std::optional<std::uint64_t> mount_id, std::error_code& error) const;
    // The name `read` (what the descriptor `fd` of the file `id` tells) holds now: a file made unnamed is named by
    // its handle where the system gives one, else kept under `read` and named at the end (name_unnamed).
    std::filesystem::path named_file(const std::filesystem::path& read, int fd, FileId id);
    // A file the counter wrote, open at `fd`, looked into (unless left out) and remembered as its.
    void look_into_written(const std::filesystem::path& file, int fd);
    // A file the counter writes that nobody has closed yet: a descriptor of it kept (up to WATCH_HELD_FILES_MAX).
    void hold_written(FileId id, int& fd, std::optional<std::uint64_t> mount_id);
    // At the end: the files the counter wrote that are still open, read from the descriptors kept (else by the name
    // they had, while it holds them; else told unread); the files made unnamed that no handle named, named by their
    // folders' entries, each folder listed once.
    void look_into_held();
    void name_unnamed();
    void look_into(const std::filesystem::path& file);
    void look_into_descriptor(const std::filesystem::path& file, int fd);
    // Its extended attributes and its modification time.
    void look_into_attributes(const std::filesystem::path& entry);
    void look_into_as(const std::filesystem::path& entry, const std::string& what, std::string_view bytes);
    bool in_folders(const std::filesystem::path& entry) const;
    // Under a folder left out, or in a simulation's output folder (then remembered as one).
    bool left_out(const std::filesystem::path& entry);

    const std::vector<std::filesystem::path> folders_;
    const std::vector<std::filesystem::path> skipped_;
    const Look look_;
    const Writes writes_;
    const std::size_t piece_bytes_;
    const UnnamedFileNames names_;
    // The processes seen writing, the counter's or not: set by watch_writes_of, asked by the watching thread.
    std::mutex writers_mutex_;
    WriterVerdicts writers_;
    int inotify_ = -1;
    int wake_ = -1;
    int fanotify_ = -1;
    // The group told of the entries made or moved in (each with its folder's handle and its name), and whether it
    // marks each watched folder apart (when the filesystems cannot be marked whole).
    int makers_ = -1;
    bool makers_by_folder_ = false;
    std::set<std::filesystem::path> counter_wrote_ {};
    // The files the counter wrote since they were last looked into, which nobody has closed since: each looked into at
    // its next close, whoever closes it, with the descriptor kept of it (-1 when none could be), the name it had when
    // written and the mount it was reached through. Touched by the watching thread only, then by finish().
    struct HeldFile {
        int fd = -1;
        std::filesystem::path read {};
        std::optional<std::uint64_t> mount_id {};
        HeldFile(int descriptor, std::filesystem::path name, std::optional<std::uint64_t> mount)
            : fd(descriptor), read(std::move(name)), mount_id(mount)
        { }
        HeldFile(const HeldFile&) = delete;
        HeldFile& operator=(const HeldFile&) = delete;
        ~HeldFile();
    };
    std::map<FileId, HeldFile> written_open_ {};
    std::size_t held_descriptors_ = 0;
    // The files read unnamed that no handle named, as they were read and the file each is.
    std::map<std::filesystem::path, FileId> unnamed_ {};
    std::set<std::filesystem::path> unread_ {};
    // The entries the counter made, as their folder's handle (see folder_handle) and their name; and those it set
    // attributes or times on ("." the folder itself).
    std::set<std::pair<std::string, std::string>> counter_made_ {};
    std::set<std::pair<std::string, std::string>> counter_touched_ {};
    // The wall clock when the watch began, as the file system stamps an entry's change.
    const std::chrono::nanoseconds began_;
    std::chrono::milliseconds walk_limit_ = WATCH_WALK_LIMIT;
    std::chrono::milliseconds end_limit_ = WATCH_END_LIMIT;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    std::function<bool()> interrupted_ {};
    // Set by finish() once the watching thread has ended: from then on, its bound and interrupt stop the reads.
    bool ending_ = false;
    // The watching thread's stop, asked by that thread only.
    std::stop_token run_stop_ {};
    // The end's clock, bound and interrupt, and what cut it short, set by finish() (or the destructor) before it
    // stops the watching thread, and asked by that thread too, as it reads on what it was reading.
    std::mutex end_mutex_;
    bool finishing_ = false;
    bool abandoned_ = false;
    std::chrono::steady_clock::time_point end_until_ {};
    bool end_cut_ = false;
    bool end_interrupted_ = false;
    // inotify's queue was read up to finish()'s mark while the writes were read.
    bool events_reached_ = false;
    // The events read from a queue and not yet handed over when a read stopped (fanotify's with their descriptors):
    // handed over first by the next read, their descriptors closed at the end if none comes.
    std::string writes_pending_ {};
    std::string makers_pending_ {};
    std::string events_pending_ {};
    // The simulation's output folders seen (marked, or told made): what lies below is left out even once removed.
    std::set<std::filesystem::path> outputs_seen_ {};
    // A fanotify queue dropped events, or did not reach its end mark in time: lost for good.
    bool overflowed_ = false;
    // inotify dropped events, or did not reach its end mark: the walk makes up for it.
    bool inotify_incomplete_ = false;
    // Touched by the watching thread only, then by finish() once it is joined.
    std::map<int, std::filesystem::path> watched_ {};
    std::set<std::filesystem::path> watched_folders_ {};
    // Not knowing who writes: the entries whose attributes or times changed.
    std::set<std::filesystem::path> touched_ {};
    // Each watched folder's handle, to tell the entries made in it, when the makers are told.
    std::map<std::filesystem::path, std::string> handles_ {};
    std::set<std::filesystem::path> entries_ {};
    std::set<std::filesystem::path> folders_made_ {};
    // What a folder made meanwhile held already when its watch began.
    std::set<std::filesystem::path> there_at_watch_ {};
    std::set<std::filesystem::path> changed_since_look_ {};
    std::set<std::filesystem::path> cut_short_ {};
    // The files read whole, each as it was when its read began.
    std::map<std::filesystem::path, FileState> read_as_ {};
    std::map<std::filesystem::path, std::set<std::string>> leaks_ {};
    std::jthread thread_ {};
};

} // namespace velmora::sim
