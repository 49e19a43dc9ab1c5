#pragma once

// The journal of the substitution notices shown at the counter. Each notice the GUI shows becomes one event,
// kept in memory and in `substitution_events.json` of the data folder until the main server has accepted the
// batch that carries it (POST "/chat/api/substitution-events/", at most 500 events a request). The file is
// reloaded at start, so events survive network failures and restarts. An event id already waiting is not
// journalled twice, so a notice shown again from the assistant's panel counts once.
//
// The journal is due when events wait and either 900 s have passed since the last flush or 1000 events wait;
// a background check every 60 s flushes it then (substitution_events_loop.h), and the program's quit flushes
// what is left. When the journal is full (5000 events) the oldest event is forgotten and counted in `dropped`,
// which the next accepted batch reports.
//
// Thread-safe. The lock guards the events, the uid set, the counts and every write of the file; it is never
// held during an upload, so recording a notice on the GUI thread waits at most for a file write. The clock and
// the HTTP client must outlive the journal.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"
#include "counter/stats/telemetry.h"
#include "counter/substitution/substitution_event.h"
#include "counter/substitution/substitution_journal_file.h"

namespace velmora::counter {

inline constexpr const char* SUBSTITUTION_EVENTS_API_PATH = "/chat/api/substitution-events/";
inline constexpr core::HttpTimeouts SUBSTITUTION_EVENTS_HTTP_TIMEOUTS{.connect_seconds = 15.0, .read_seconds = 15.0};

inline constexpr const char* FLUSH_REASON_SCHEDULED = "scheduled";
inline constexpr const char* FLUSH_REASON_SHUTDOWN = "shutdown";

// The code of the operator at the counter for the events: a positive integer, or nothing.
using EventOperatorCodeSource = std::function<std::optional<long long>()>;

struct SubstitutionJournalOptions {
    // The data folder; the journal is SUBSTITUTION_EVENTS_FILE in it.
    std::filesystem::path data_dir{};
    // The main server's base address; uploads go to base_url + SUBSTITUTION_EVENTS_API_PATH.
    std::string base_url{};
    // The pharmacy and counter numbers, read at each upload (the counter number may change while running).
    StationNumbersSource station{};
    // The installed version of the counter program and the station's host name, sent with each batch.
    std::string version = "unknown";
    std::string hostname{};
    // Read once per event recorded; empty: no operator.
    EventOperatorCodeSource operator_code{};
    core::HttpTimeouts timeouts = SUBSTITUTION_EVENTS_HTTP_TIMEOUTS;
};

// Whether a journal holding `pending` events whose last flush was at `last_flush` is due at `now` (wall-clock
// seconds): never when empty; otherwise when FLUSH_INTERVAL_S have passed (equality included; a last flush in
// the future is not yet passed) or FLUSH_WHEN_PENDING events wait.
bool substitution_journal_due(std::size_t pending, double last_flush, double now);

// The upload body: num_pharma, num_comptoir, app "wp", version, hostname, reason, dropped, events.
nlohmann::ordered_json substitution_events_body(const std::vector<nlohmann::ordered_json>& batch, long long dropped,
                                                std::string_view reason, const StationNumbers& station,
                                                const std::string& version, const std::string& hostname);

// How long a flush may go on. Once the time is spent or the stop asked, no further batch starts and the upload
// in flight is cut short (a server that trickles its answer keeps no read time-out from ending it); what is not
// sent stays kept, in memory and in the file, for the next flush or the next start.
struct FlushBudget {
    // Seconds on the monotonic clock from the start of the flush; nothing: no bound (the 20 batches of a flush
    // and their time-outs bound it).
    std::optional<double> max_seconds{};
    // The owner's stop; a default token is never asked.
    std::stop_token stop{};
};

class SubstitutionEventJournal {
public:
    static constexpr double FLUSH_INTERVAL_S = 900.0;
    static constexpr double CHECK_INTERVAL_S = 60.0;
    static constexpr std::size_t FLUSH_WHEN_PENDING = 1000;
    static constexpr std::size_t MAX_PENDING = 5000;
    static constexpr std::size_t MAX_PER_REQUEST = 500;
    static constexpr std::size_t MAX_FLUSH_BATCHES = 20;
    // The largest journal file read back (16 MiB): a full journal of MAX_PENDING events holds a few megabytes;
    // a larger file is unreadable and the journal starts empty.
    static constexpr std::size_t MAX_FILE_BYTES = std::size_t {16} << 20U;

    // Loads the journal file (see SubstitutionJournalReading); makes no network call.
    SubstitutionEventJournal(std::shared_ptr<const core::HttpClient> http, const core::Clock& clock,
                             SubstitutionJournalOptions options);

    SubstitutionEventJournal(const SubstitutionEventJournal&) = delete;
    SubstitutionEventJournal& operator=(const SubstitutionEventJournal&) = delete;

    // Journals one notice shown ("violet", "amber" or "cascade") and rewrites the file. A uid already waiting
    // changes nothing. Never throws: a trigger that cannot become an event is one debug line.
    void record(const nlohmann::json& trigger, std::string_view render);

    std::size_t pending_count() const;
    bool is_due() const;

    // Uploads the waiting events, oldest first, a batch at a time, until the journal is empty (true), a batch
    // fails (false, that batch and the rest kept), 20 batches were sent (false) or the budget ran out or its stop
    // was asked (false, the batch in flight and the rest kept).
    bool flush(std::string_view reason = FLUSH_REASON_SCHEDULED, const FlushBudget& budget = {});

    // A copy of the journal as it stands.
    SubstitutionJournalContents snapshot() const;
    const std::filesystem::path& path() const { return path_; }

private:
    void load();
    bool post(const std::vector<nlohmann::ordered_json>& batch, long long dropped, std::string_view reason,
              const std::function<bool()>& cancelled) const;
    void save_locked() const;

    const std::shared_ptr<const core::HttpClient> http_;
    const core::Clock& clock_;
    const SubstitutionJournalOptions options_;
    const std::filesystem::path path_;

    mutable std::mutex lock_;
    std::vector<nlohmann::ordered_json> pending_;
    std::unordered_multiset<std::string> uids_;
    long long dropped_ = 0;
    double last_flush_ = 0.0;
};

} // namespace velmora::counter
