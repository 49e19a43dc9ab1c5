#pragma once

// The replay queue of the health-data records whose posting failed: `hds_queue.jsonl` in the data folder, one
// record per line, every line protected at rest with the workstation's secret store ("dpapi:" + base64), so
// that the file never holds a patient's identity in the clear.
//
// Clear form of a line (before protection): the JSON object {"url", "payload", "motif", "ts"} in that key
// order, ", " and ": " separators, non-ASCII characters written as they are. `motif` holds at most 200
// characters; `ts` is the time of queuing in seconds since the epoch (UTC), with fraction.
//
// Appending never cuts the file; a replay keeps the newest 300 non-blank lines in it, drops the entries older
// than 30 days, posts the others one at a time and queues again at the end of the file (with their original
// time stamp, so that the 30-day limit holds) those whose posting failed. An entry refused with 400, 401 or 403
// is dropped, as it would be on its first sending. A line leaves the file only once the replay has settled it,
// each settlement an atomic rewrite: a process that ends while a posting waits on the server keeps every line
// not yet settled for the next start. One replay runs at a time (the program replays once, at start).
//
// One lock guards the file: held for the append of one line and for each read-and-rewrite, never during a
// network call. Nothing here throws to its caller; no log line carries a payload.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "infra/secret_store.h"

namespace velmora::counter {

inline constexpr const char* HDS_QUEUE_FILE_NAME = "hds_queue.jsonl";
inline constexpr std::size_t HDS_QUEUE_MAX = 300;
// The most bytes of the queue file read (32 MiB): appends between two replays are not cut, so the file may hold
// more than HDS_QUEUE_MAX lines. Only the newest lines are kept, so a larger file is read from its last 32 MiB
// (core::read_file_tail) and the replay rewrites it with the lines kept.
inline constexpr std::size_t HDS_QUEUE_FILE_MAX_BYTES = std::size_t {32} << 20U;
inline constexpr int HDS_QUEUE_TTL_DAYS = 30;
inline constexpr std::size_t HDS_MOTIF_MAX_CHARS = 200;
inline constexpr const char* HDS_MOTIF_REPLAY_FAILED = "reprise échouée";

// How the health-data server took one posting.
enum class HdsPostOutcome {
    Accepted, // status 200
    Refused,  // status 400, 401 or 403: the record is never queued
    Failed,   // no answer, or any other status: worth another attempt
};

struct QueuedRecord {
    std::string url{};
    nlohmann::ordered_json payload{};
    std::string motif{};
    double ts = 0.0;
};

// The clear text of a queue line, without its line end.
std::string queue_line_text(const QueuedRecord& record);

// The record a clear line holds; nothing when it is not JSON, not an object, or lacks a text `url` or a
// `payload`. A `ts` that is missing, null, false, empty or not a number reads as 0.
std::optional<QueuedRecord> parse_queue_line(std::string_view line);

// The first `max_chars` characters (code points) of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t max_chars);

// The lines of `text` holding something other than white space, the last `max` of them in file order.
std::vector<std::string> newest_lines(std::string_view text, std::size_t max);

// True when `ts` lies more than HDS_QUEUE_TTL_DAYS days before `now`.
bool queue_entry_expired(double ts, double now);

// "hds_queue.jsonl" in the data folder (%ProgramData%\Velmora, through platform::data_dir).
std::filesystem::path default_hds_queue_file();

class HdsQueue {
public:
    HdsQueue(std::filesystem::path file, std::shared_ptr<const infra::SecretStore> secrets,
             std::shared_ptr<const core::Clock> clock);

    HdsQueue(const HdsQueue&) = delete;
    HdsQueue& operator=(const HdsQueue&) = delete;

    // Appends one protected line {url, payload, motif cut to 200 characters, ts}; `ts` defaults to the clock's
    // wall time. Creates the folder when missing. When the line cannot be protected or written, logs
    // "[HDS] file de reprise inaccessible : %s" and the entry is lost (it is never written in clear).
    void enqueue(const std::string& url, const nlohmann::ordered_json& payload, std::string_view motif,
                 std::optional<double> ts = std::nullopt) const;

    // Reads the file, keeps its newest HDS_QUEUE_MAX non-blank lines and deletes it, all under the lock.
    // Nothing when the file does not exist; nothing and a warning "[HDS] file de reprise illisible : %s" when it
    // cannot be read or deleted. The lines come back unprotected; a line that cannot be unprotected comes back
    // empty (the replay counts it as unreadable).
    std::optional<std::vector<std::string>> take_lines() const;

    // A line of the file as stored, and its clear text ("" when it cannot be unprotected on this machine).
    struct StoredLine {
        std::string stored{};
        std::string clear{};
    };

    // The newest HDS_QUEUE_MAX non-blank lines, left in the file; older lines are dropped from it (and so is all
    // of a file over HDS_QUEUE_FILE_MAX_BYTES but its tail), and a file without any line is deleted. Nothing when the
    // file does not exist; nothing and a warning
    // "[HDS] file de reprise illisible : %s" when it cannot be read or rewritten.
    std::optional<std::vector<StoredLine>> replay_lines() const;

    // Takes each of `stored_lines` (its first occurrence) out of the file and appends `requeued`, protected, in
    // one atomic rewrite; deletes the file when no line is left. On failure logs "[HDS] file de reprise
    // inaccessible : %s" and leaves the file as it was.
    void settle(const std::vector<std::string>& stored_lines, const std::optional<QueuedRecord>& requeued) const;

    bool exists() const;
    const std::filesystem::path& file() const { return file_; }
    double now() const { return clock_->wall(); }

private:
    // The stored form of a record's line; throws when it cannot be protected.
    std::string protected_line(const QueuedRecord& record) const;
    std::string clear_text(const std::string& stored) const;

    const std::filesystem::path file_;
    const std::shared_ptr<const infra::SecretStore> secrets_;
    const std::shared_ptr<const core::Clock> clock_;
    mutable std::mutex mutex_;
};

struct ReplaySummary {
    int replayed = 0;
    int failed = 0;  // queued again
    int expired = 0; // older than 30 days
    int dropped = 0; // refused with 400, 401 or 403
    int unreadable = 0; // could not be unprotected on this machine (its key lost or reset)

    bool operator==(const ReplaySummary&) const = default;
};

// Posts one queued record once (never queuing it itself).
using ReplayPoster = std::function<HdsPostOutcome(const std::string& url, const nlohmann::ordered_json& payload)>;

// One replay of the queue, as described above; logs "[HDS] reprise : %d rejoué(s), %d échec(s), %d périmé(s)"
// (refused entries counted with the failures) when any of these counts is above 0. Lines that do not hold a
// record are skipped uncounted. Lines that cannot be unprotected on this machine (its key lost or reset) are
// counted apart and reported in one warning per replay.
ReplaySummary replay_queue(const HdsQueue& queue, const ReplayPoster& post);

} // namespace velmora::counter
