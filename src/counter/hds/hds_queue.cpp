/*
 * Stores records whose posting failed as protected lines and replays them later. On the way to
 * disk a record passes through queue_line_text and protected_line; on the way back, through
 * clear_text and parse_queue_line. A replay first reads the lines without removing those it may
 * still post, sorts them into finished and due, then has settle take each one out once its outcome
 * is known. Lines have no identifier: settle finds them by their stored text, so callers must hand
 * back exactly what replay_lines gave them. Protecting and unprotecting are done outside the
 * mutex, which covers only the file work.
 */
#include "counter/hds/hds_queue.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "core/append_write.h"
#include "core/ascii.h"
#include "core/atomic_write.h"
#include "core/clock.h"
#include "core/error_text.h"
#include "core/files.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "counter/hds/hds_log.h"
#include "platform/folders.h"

namespace velmora::counter {

namespace {

namespace fs = std::filesystem;

// Writes one protected line at the end of the file, never through a link at its name; throws on failure. What
// stands at the name and is no file of the queue's own (a link, a second name of a file elsewhere, a pipe) is
// replaced, as a replay's rewrite replaces it, by a file holding this line: what it led to is left as it was, and
// the records the queue held there were gone with the name already.
void append_line(const fs::path& file, const std::string& line)
{
    // The line end goes out in the same append as the text, so the next append starts on a line of
    // its own.
    const std::string bytes = line + "\n";
    const std::error_code error = core::append_to_file(core::file_below(file, 0), bytes);
    if (!error) {
        return;
    }
    // Only a refused entry may be replaced. After any other error the file may still hold queued
    // records, and replacing it with this single line would lose them.
    if (!core::is_refused_entry(error)) {
        throw std::runtime_error("écriture impossible (" + core::error_text(error) + ")");
    }
    const core::AtomicWriteResult replaced
        = core::replace_file(core::file_below(file, 0), bytes, core::system_write_steps(), core::InPlaceFallback::No);
    if (!replaced.saved()) {
        throw std::runtime_error("écriture impossible (" + core::error_text(error)
                                 + ", non remplacé : " + core::error_text(replaced.error) + ")");
    }
    hds_log()->warn("[HDS] file de reprise : {} remplacé, ce qui s'y trouvait refusé ({})", HDS_QUEUE_FILE_NAME,
                    core::error_text(error));
}

// The non-blank lines of the file's last HDS_QUEUE_FILE_MAX_BYTES bytes, in order, and whether that was the
// whole file.
struct QueueLines {
    std::vector<std::string> lines;
    bool whole_file = true;
};

// Reads without locking, so the caller must hold the queue's mutex. With the default limit no line
// is cut by count: settle writes back what it read, and a limit there would silently drop the
// oldest entries.
QueueLines file_lines(const fs::path& file, std::size_t max_lines = std::numeric_limits<std::size_t>::max())
{
    const auto tail = core::read_file_tail(file, HDS_QUEUE_FILE_MAX_BYTES);
    if (!tail) {
        throw std::runtime_error("lecture impossible");
    }
    return {.lines = newest_lines(tail->bytes, max_lines), .whole_file = tail->whole};
}

// Replaces the file with `lines`, atomically; deletes it when there are none. Throws on failure.
void rewrite_lines(const fs::path& file, const std::vector<std::string>& lines)
{
    if (lines.empty()) {
        static_cast<void>(core::remove_file(core::file_below(file, 0)));
        return;
    }
    // Every line, the last included, gets its line end; without it a later append_line would run
    // its record into the last one kept.
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    if (!core::write_file_atomic(core::file_below(file, 0), text)) {
        throw std::runtime_error("réécriture impossible");
    }
}

} // namespace

// ordered_json writes keys in the order they are assigned, so the order of these statements fixes
// the key order of the line. The motif is cut here, on the way to storage, so first entries and
// requeued ones obey the same limit.
std::string queue_line_text(const QueuedRecord& record)
{
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["url"] = record.url;
    line["payload"] = record.payload;
    line["motif"] = first_chars(record.motif, HDS_MOTIF_MAX_CHARS);
    line["ts"] = record.ts;
    return core::dump_json(line, {.ensure_ascii = false});
}

std::optional<QueuedRecord> parse_queue_line(std::string_view line)
{
    const auto parsed = core::parse_ordered_json(line);
    // A text that is not JSON arrives as a discarded value, not as an exception, so it has to be
    // tested before any lookup.
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    const auto url = parsed.find("url");
    const auto payload = parsed.find("payload");
    // The payload only has to be present: its type is not checked, and it goes to the poster as it
    // was read.
    if (url == parsed.end() || !url->is_string() || payload == parsed.end()) {
        return std::nullopt;
    }
    QueuedRecord record{.url = url->get<std::string>(), .payload = *payload};
    if (const auto motif = parsed.find("motif"); motif != parsed.end() && motif->is_string()) {
        record.motif = motif->get<std::string>();
    }
    // An entry without a usable time stamp keeps 0, the start of 1970, so the replay finds it
    // expired and drops it unposted.
    if (const auto ts = parsed.find("ts"); ts != parsed.end()) {
        record.ts = core::to_float_or(*ts, 0.0);
    }
    return record;
}

std::string first_chars(std::string_view text, std::size_t max_chars)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // UTF-8 continuation bytes have the form 10xxxxxx, so only the other bytes start a
        // character. The cut is made when a character beyond the limit begins, which never splits
        // one. With a limit of 1, "éa" is C3 A9 61: C3 is counted, A9 is passed over, and 61
        // triggers the cut at offset 2, leaving "é".
        if ((byte & 0xC0U) != 0x80U) {
            if (chars == max_chars) {
                return std::string(text.substr(0, i));
            }
            ++chars;
        }
    }
    return std::string(text);
}

std::vector<std::string> newest_lines(std::string_view text, std::size_t max)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The bound includes text.size(): after a final line end, start equals the size, substr gives
    // an empty line there, and the loop stops at the npos test.
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        const auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Lines are kept trimmed. settle reads the file through this same function, so the stored
        // text it compares has been trimmed alike on both sides.
        if (const std::string_view kept = core::ascii_trim(line); !kept.empty()) {
            lines.push_back(std::string(kept));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    // Blank lines are already gone, so the limit counts real entries only. For "a\n\nb\nc\n" and a
    // limit of 2, three lines are collected and the first is erased, leaving b and c.
    if (lines.size() > max) {
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(max));
    }
    return lines;
}

// The comparison is strict: an entry exactly 30 days old is still posted. One stamped later than
// now, for instance after the clock was set back, is not expired either.
bool queue_entry_expired(double ts, double now)
{
    return ts < now - HDS_QUEUE_TTL_DAYS * core::SECONDS_PER_DAY;
}

fs::path default_hds_queue_file()
{
    return platform::data_dir() / core::path_from_utf8(HDS_QUEUE_FILE_NAME);
}

// The secret store may be null: protected_line then refuses to store anything, and clear_text
// returns lines as they stand. The clock is used without a test, so it must be set.
HdsQueue::HdsQueue(fs::path file, std::shared_ptr<const infra::SecretStore> secrets,
                   std::shared_ptr<const core::Clock> clock)
    : file_(std::move(file))
    , secrets_(std::move(secrets))
    , clock_(std::move(clock))
{
}

// With no store, the clear text itself reaches the is_protected test. That test is what turns a
// missing or ineffective protection into an exception, which enqueue and settle catch and log.
std::string HdsQueue::protected_line(const QueuedRecord& record) const
{
    const std::string clear = queue_line_text(record);
    const nlohmann::json stored = secrets_ ? secrets_->protect(nlohmann::json(clear)) : nlohmann::json(clear);
    if (!infra::is_protected(stored)) {
        // Never written in clear: the line holds the patient's identity.
        throw std::runtime_error("protection indisponible");
    }
    return stored.get<std::string>();
}

// Any result that is not a text becomes the empty string. A record's clear form has at least its
// braces, so empty can serve replay_queue as the mark of an unreadable line.
std::string HdsQueue::clear_text(const std::string& stored) const
{
    const nlohmann::json clear = secrets_ ? secrets_->unprotect(nlohmann::json(stored)) : nlohmann::json(stored);
    return clear.is_string() ? clear.get<std::string>() : std::string();
}

void HdsQueue::enqueue(const std::string& url, const nlohmann::ordered_json& payload, std::string_view motif,
                       std::optional<double> ts) const
{
    try {
        // The line is protected before the lock is taken, so other users of the file wait only for
        // the append. value_or evaluates its argument first, so the clock is read even when a time
        // stamp is given.
        const std::string stored = protected_line(
            {.url = url, .payload = payload, .motif = std::string(motif), .ts = ts.value_or(clock_->wall())});
        const std::lock_guard lock(mutex_);
        append_line(file_, stored);
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] file de reprise inaccessible : {}", error.what());
    }
}

// Unlike replay_lines, this empties the queue: once it returns, the caller holds the only copy of
// the entries.
std::optional<std::vector<std::string>> HdsQueue::take_lines() const
{
    std::vector<std::string> lines;
    try {
        const std::lock_guard lock(mutex_);
        std::error_code missing;
        if (!fs::exists(file_, missing)) {
            return std::nullopt;
        }
        lines = file_lines(file_, HDS_QUEUE_MAX).lines;
        // When the file cannot be deleted, the lines just read are given up and nothing is
        // returned; otherwise the same entries would be both with the caller and still in the
        // queue.
        if (!core::remove_file(core::file_below(file_, 0))) {
            throw std::runtime_error("suppression impossible");
        }
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] file de reprise illisible : {}", core::capped_for_log(error.what()));
        return std::nullopt;
    }
    for (auto& line : lines) {
        line = clear_text(line);
    }
    return lines;
}

std::optional<std::vector<HdsQueue::StoredLine>> HdsQueue::replay_lines() const
{
    std::vector<std::string> lines;
    try {
        const std::lock_guard lock(mutex_);
        std::error_code missing;
        if (!fs::exists(file_, missing)) {
            return std::nullopt;
        }
        // All lines are read, not just the newest, to learn whether the file needs trimming.
        // Reading and rewriting share one lock, so no entry can be appended in between and then
        // overwritten.
        QueueLines in_file = file_lines(file_);
        lines = std::move(in_file.lines);
        if (lines.size() > HDS_QUEUE_MAX) {
            // With 305 lines the first five, the oldest in the file, are erased and the other 300
            // written back.
            lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(HDS_QUEUE_MAX));
            rewrite_lines(file_, lines);
        } else if (lines.empty() || !in_file.whole_file) {
            rewrite_lines(file_, lines);
        }
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] file de reprise illisible : {}", core::capped_for_log(error.what()));
        return std::nullopt;
    }
    std::vector<StoredLine> read;
    read.reserve(lines.size());
    for (auto& line : lines) {
        // The clear text must be made before the next statement moves the stored line away.
        std::string clear = clear_text(line);
        read.push_back({.stored = std::move(line), .clear = std::move(clear)});
    }
    return read;
}

void HdsQueue::settle(const std::vector<std::string>& stored_lines, const std::optional<QueuedRecord>& requeued) const
{
    try {
        // Protection comes first: if it throws, the file has not been touched and the old line
        // stays queued for another replay.
        const std::optional<std::string> appended
            = requeued ? std::optional<std::string>(protected_line(*requeued)) : std::nullopt;
        const std::lock_guard lock(mutex_);
        std::error_code missing;
        // The file is read again because entries may have been appended since replay_lines;
        // working from the earlier list would erase them.
        std::vector<std::string> lines
            = fs::exists(file_, missing) ? file_lines(file_).lines : std::vector<std::string>();
        for (const auto& stored : stored_lines) {
            // One occurrence is removed per line given, so an identical second line survives until
            // it is settled itself. A line no longer in the file is passed over.
            if (const auto found = std::find(lines.begin(), lines.end(), stored); found != lines.end()) {
                lines.erase(found);
            }
        }
        // The new line joins the same rewrite that removes the old one, so the file never shows
        // the record twice or not at all.
        if (appended) {
            lines.push_back(*appended);
        }
        rewrite_lines(file_, lines);
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] file de reprise inaccessible : {}", error.what());
    }
}

bool HdsQueue::exists() const
{
    std::error_code error;
    const std::lock_guard lock(mutex_);
    return fs::exists(file_, error);
}

ReplaySummary replay_queue(const HdsQueue& queue, const ReplayPoster& post)
{
    ReplaySummary summary;
    const auto lines = queue.replay_lines();
    if (!lines) {
        return summary;
    }
    // The time is read once, so every entry is judged against the same instant however long the
    // postings take.
    const double now = queue.now();
    struct Due {
        std::string stored;
        QueuedRecord record;
    };
    std::vector<Due> due;
    // Lines settled without a posting leave the file together, before the first posting.
    std::vector<std::string> unsent;
    for (const auto& line : *lines) {
        if (line.clear.empty()) {
            // Blank lines were left out when reading: an empty one is a line that could not be unprotected.
            ++summary.unreadable;
            unsent.push_back(line.stored);
            continue;
        }
        auto record = parse_queue_line(line.clear);
        if (!record) {
            // A line that unprotects but holds no record is removed too; otherwise it would come
            // back at each replay.
            unsent.push_back(line.stored);
            continue;
        }
        if (queue_entry_expired(record->ts, now)) {
            ++summary.expired;
            unsent.push_back(line.stored);
            continue;
        }
        due.push_back({.stored = line.stored, .record = std::move(*record)});
    }
    if (!unsent.empty()) {
        queue.settle(unsent, std::nullopt);
    }
    for (auto& [stored, record] : due) {
        // The line is settled only after the posting returns. If the process ends in between, the
        // record is posted again at the next replay rather than lost.
        switch (post(record.url, record.payload)) {
        case HdsPostOutcome::Accepted:
            ++summary.replayed;
            queue.settle({stored}, std::nullopt);
            break;
        case HdsPostOutcome::Refused:
            ++summary.dropped;
            queue.settle({stored}, std::nullopt);
            break;
        case HdsPostOutcome::Failed:
            ++summary.failed;
            // Only the motif changes; the original time stamp goes back with the record, so its
            // age keeps counting. The requeued line goes to the file and not into `due`, so each
            // record is posted at most once per replay.
            record.motif = HDS_MOTIF_REPLAY_FAILED;
            queue.settle({stored}, record);
            break;
        }
    }
    if (summary.unreadable > 0) {
        hds_log()->warn("[HDS] reprise : {} entrée(s) illisible(s) sur ce poste (clé machine perdue ou réinitialisée) "
                    "— abandonnée(s)",
                    summary.unreadable);
    }
    // Unreadable entries are left out of this test: a replay that met nothing else logs only the
    // warning above.
    if (summary.replayed > 0 || summary.failed > 0 || summary.expired > 0 || summary.dropped > 0) {
        hds_log()->warn("[HDS] reprise : {} rejoué(s), {} échec(s), {} périmé(s)", summary.replayed,
                    summary.failed + summary.dropped, summary.expired);
    }
    return summary;
}

} // namespace velmora::counter
