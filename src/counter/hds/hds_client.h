#pragma once

// The counter's access to the health-data server (HDS): the pharmacy's API key, the keyed POST every HDS call
// makes, and the posting of one record with the replay queue behind it.
//
// The key belongs to the pharmacy. It is looked up once per process: the key file first (a protected
// "dpapi:" value, or a clear key deposited by hand, which is then rewritten protected), else the main server
// (POST /chat/api/hds-credentials/, 2 s + 5 s), whose key is stored protected so that later starts read it
// locally. A protected value that cannot be opened on this machine leaves the HDS features dormant for the
// whole run. The outcome, key or empty text, holds until the process ends.
//
// Every HDS call:
// - carries the key in the header X-Api-Key and nowhere else, and never follows a redirect;
// - is refused unsent when the URL is not https, unless its host is a loopback (127.0.0.1, localhost, ::1);
// - sends its JSON body in the key order the caller built (nlohmann::ordered_json), as Python's json.dumps.
// No log line carries the key, a server body or a payload. Nothing here throws to its caller.
//
// The client is always held by a shared_ptr (see `create`): background work started through `run` or
// `start_drain` keeps it alive by shared ownership.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/health_data_url.h"
#include "core/http.h"
#include "core/threads.h"
#include "infra/secret_store.h"
#include "counter/hds/hds_log.h"
#include "counter/hds/hds_queue.h"

namespace velmora::counter {

inline constexpr const char* HDS_API_KEY_HEADER = "X-Api-Key";
// Fixed Windows path of the key file: it does not follow %ProgramData%.
inline constexpr const char* HDS_API_KEY_WINDOWS_PATH = "C:\\ProgramData\\Velmora\\config\\hds_api_key.txt";
// Description of the machine-protection blob of the key.
inline constexpr const char* HDS_KEY_DESCRIPTION = "velmora-hds";

// Main-server path that hands out the pharmacy's key (under the main server's base URL).
inline constexpr const char* HDS_CREDENTIALS_PATH = "/chat/api/hds-credentials/";
// Health-data server paths (under the HDS base URL).
inline constexpr const char* HDS_REFUSAL_CHECK_PATH = "/api/v1/refusals/check/";
inline constexpr const char* HDS_REFUSAL_RECORD_PATH = "/api/v1/refusals/record/";
inline constexpr const char* HDS_ACCOMP_CHECK_PATH = "/api/v1/accompagnements/check/";
inline constexpr const char* HDS_ACCOMP_RECORD_PATH = "/api/v1/accompagnements/record/";
inline constexpr const char* HDS_ACCOMP_LOG_PATH = "/api/v1/accompagnements/log/";

// The key's fetch may run on the GUI thread (the first chronic-care lookup of a process): held to 5 s in all.
inline constexpr core::HttpTimeouts HDS_KEY_FETCH_TIMEOUTS{.connect_seconds = 2.0, .read_seconds = 5.0,
                                                           .deadline_seconds = 5.0};
// Record and journal postings: 8 s for the connection and for the answer alike.
inline constexpr core::HttpTimeouts HDS_POST_TIMEOUTS{.connect_seconds = 8.0, .read_seconds = 8.0};

// Labels of the postings in the log lines.
inline constexpr const char* HDS_LABEL_ACCOMP_RECORD = "record accompagnement";
inline constexpr const char* HDS_LABEL_INTERVIEW_LOG = "journal entretien";
inline constexpr const char* HDS_LABEL_REPLAY = "reprise";

// The station's numbers, read at the moment of each call.
struct HdsStation {
    std::string num_pharma{};  // decimal digits, as text
    std::string pharmacy_id{};
    int num_comptoir = 9;
};
using HdsStationSource = std::function<HdsStation()>;

// Where background work runs: the production runner starts one detached thread per task; tests run inline.
using HdsTask = std::function<void()>;
using HdsRunner = std::function<void(HdsTask)>;
HdsRunner detached_hds_runner();
HdsRunner inline_hds_runner();

// The https-or-loopback rule lives in core; named here too for this client's callers.
using core::hds_url_allowed;

// How an answer counts: Accepted only for status 200 (another 2xx included in Failed), Refused for 400, 401
// and 403, Failed for any other status and for no answer.
HdsPostOutcome classify_hds_answer(const core::HttpResponse& response);

// The reason a failed posting waits in the queue: "HTTP <status>" when an answer came, else the error text.
std::string hds_failure_motif(const core::HttpResponse& response);

// The key file on this machine: HDS_API_KEY_WINDOWS_PATH through the desk's drives, else "config/
// hds_api_key.txt" in the data folder.
std::filesystem::path default_hds_key_file();

struct HdsClientOptions {
    // HDS_API_URL: scheme and host of the health-data server, without a trailing "/".
    std::string hds_base_url{};
    // BASE_API_URL: the main server, without a trailing "/". Its auth hook is installed on the HTTP client.
    std::string main_base_url{};
    // Empty: default_hds_key_file().
    std::filesystem::path key_file{};
    // Empty: every number is empty (num_comptoir 9).
    HdsStationSource station{};
    // Binds the machine protection of the key; throws when it cannot be bound (the key is then used in clear
    // for the run and never stored). Empty: the workstation's machine key in the data folder.
    infra::MachineProtectionBinder bind_protection{};
    // Null: failed postings are not queued and nothing is replayed.
    std::shared_ptr<const HdsQueue> queue{};
    // Empty: detached_hds_runner().
    HdsRunner runner{};
    core::HttpTimeouts key_fetch_timeouts = HDS_KEY_FETCH_TIMEOUTS;
    core::HttpTimeouts post_timeouts = HDS_POST_TIMEOUTS;
};

class HdsClient : public std::enable_shared_from_this<HdsClient> {
public:
    static std::shared_ptr<HdsClient> create(std::shared_ptr<const core::HttpClient> http, HdsClientOptions options);

    HdsClient(const HdsClient&) = delete;
    HdsClient& operator=(const HdsClient&) = delete;

    // `_hds_api_key`: the key, or the empty text when this run has none. The first call of the process does
    // the lookup; a call made while that lookup is under way on another thread gets the empty text at once
    // (it never waits, never starts a second lookup). Any thread.
    std::string api_key();
    // The same, except that a call made while the lookup is under way waits for its outcome (at most the
    // lookup's own time-outs): for the start-up replay, which has only this one chance per run.
    std::string api_key_after_lookup();

    // `_hds_fetch_key`: asks the main server for the key; the empty text when none could be had.
    std::string fetch_key() const;

    // The quit: a key lookup asking the main server is cut short (no key for the rest of the run; the next
    // start looks it up again), and so is every later one. Any thread; returns at once.
    void stop();

    // hds_base_url followed by `path`.
    std::string url(std::string_view path) const;
    HdsStation station() const;

    // One keyed POST of `body` to `url`, not queued: the form of every HDS call (checks, refusal records).
    // A URL refused by hds_url_allowed comes back unsent with HttpErrorKind::Other.
    core::HttpResponse send(const std::string& url, const nlohmann::ordered_json& body, const std::string& api_key,
                            core::HttpTimeouts timeouts) const;

    // `_hds_post`: posts one record (8 s), true only for status 200. No answer: warning "[HDS] %s injoignable
    // (%s) — mis en file de reprise" and, when `rejouer`, queued with the error. Another status: warning "[HDS]
    // %s refusé : HTTP %s" and, when `rejouer` and the status is none of 400, 401 and 403, queued with "HTTP
    // <status>". Runs on the caller's thread.
    bool post(const std::string& url, const nlohmann::ordered_json& payload, const std::string& api_key,
              std::string_view libelle, bool rejouer = true) const;
    // The same posting with its classified outcome.
    HdsPostOutcome post_outcome(const std::string& url, const nlohmann::ordered_json& payload,
                                const std::string& api_key, std::string_view libelle, bool rejouer = true) const;

    // Hands `task` to the runner. The task must own (or share) everything it touches.
    void run(HdsTask task) const;

    // `_hds_drain_queue`: takes the key through api_key_after_lookup; without a key or a queue file, returns
    // and leaves the file; otherwise replays the queue with the label "reprise" and never re-posts through the
    // queue itself.
    ReplaySummary drain_queue();
    // drain_queue on the runner (the start-up replay).
    void start_drain();

    // A provider calling api_key() at each use (for the prescription-scan and renewal clients).
    std::function<std::string()> key_provider();

private:
    HdsClient(std::shared_ptr<const core::HttpClient> http, HdsClientOptions options);
    std::string cached_key(bool wait_for_lookup);
    std::string lookup_key() const;
    std::optional<std::string> unprotect_key(const std::string& stored) const;
    void store_protected(const std::string& key) const;

    const std::shared_ptr<const core::HttpClient> http_;
    const HdsClientOptions options_;
    core::Event stopping_;

    enum class KeyState { NotLooked, Looking, Done };
    mutable std::mutex key_mutex_;
    std::condition_variable key_done_;
    KeyState key_state_ = KeyState::NotLooked;
    std::string key_cache_;
};

// The workstation's client as the program wires it: the key file and the queue at their fixed places
// (default_hds_key_file, default_hds_queue_file), the queue protected by the workstation's secret store, the
// system clock and one detached thread per background task.
std::shared_ptr<HdsClient> make_workstation_hds_client(std::shared_ptr<const core::HttpClient> http,
                                                       std::string hds_base_url, std::string main_base_url,
                                                       HdsStationSource station);

} // namespace velmora::counter
