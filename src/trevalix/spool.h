#pragma once

// The upload spool: every captured prescription PDF waits on disk until the health-data server holds it, so that
// a network failure or a missing key loses no scan while the capture runs, and the counter never waits for the
// server. What waits outlives a program that ends without stopping its capture (a crash, a power cut, the process
// ended by the system) and is sent at the next start; every stop of a running capture (the program's own end, the
// capture switched off, the server's kill switch) erases it (`purge`, trevalix/controller.h), so that no
// prescription waits on a workstation switched off: a scan not yet sent then is lost, and the log says how many.
//
// A piece is "ordo_<local stamp>_<client id[:8]>.pdf" with its sidecar ".json" {"client_id", "scanned_at"}; both
// are sealed with the machine protection and go through a ".tmp" and a rename, the PDF first, so a piece counts
// as pending only once both are whole. The folder's "_state.json" tells support what waits and why; "rejected/"
// holds the pieces the server will never take, each with its ".error.txt". A piece leaves only when the server
// answers 200, 202 or 409, into "rejected/", or by `purge`.
//
// One thread "spool-upload" sends the pieces oldest first, one at a time, and backs off 30, 60, 300, 900 then
// 1800 s after passes that left pieces behind. It holds the spool by shared ownership; `stop` returns at once.
// No log line carries a key, a name or a PDF's content: a piece is named by its base name alone.

#include <array>
#include <atomic>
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
#include "core/file_under.h"
#include "core/http.h"
#include "core/threads.h"
#include "platform/machine_protect.h"
#include "trevalix/hds_endpoint.h"

namespace velmora::trevalix {

inline constexpr std::array<double, 5> BACKOFF_S{30.0, 60.0, 300.0, 900.0, 1800.0};
inline constexpr int SPOOL_MAX_AGE_DAYS = 7;
// An upload is held to five minutes as a whole: a spooled PDF of the largest size still goes out at 70 kB/s.
inline constexpr core::HttpTimeouts UPLOAD_TIMEOUT{.connect_seconds = 10.0, .read_seconds = 60.0, .deadline_seconds = 300.0};
// The self-test blocks its caller for one small exchange: it ends within half a minute however the server answers.
inline constexpr core::HttpTimeouts SELFTEST_TIMEOUT {.connect_seconds = UPLOAD_TIMEOUT.connect_seconds,
                                                      .read_seconds = UPLOAD_TIMEOUT.read_seconds,
                                                      .deadline_seconds = 30.0};
inline constexpr const char* STATE_FILE = "_state.json";
inline constexpr const char* REJECTED_DIR = "rejected";
inline constexpr const char* UPLOAD_PATH = "/api/v1/ordonnances/upload/";
// Bounds of what the spool takes: a larger PDF, or a PDF beyond this many pending pieces, is refused unwritten.
inline constexpr std::size_t SPOOL_MAX_PDF_BYTES = 20u * 1024u * 1024u;
inline constexpr std::size_t SPOOL_MAX_PIECES = 500;
// A sidecar holds two short texts; a larger one is not one the spool wrote.
inline constexpr std::size_t SPOOL_MAX_SIDECAR_BYTES = 64u * 1024u;

// 401 and 403: a refused key or an unprovisioned pharmacy.
bool is_config_status(long status);
// 400, 413, 415 and 422: the server will never take the piece.
bool is_definitive_status(long status);

// The wait after a failing pass, given the failing passes before it: 30, 60, 300, 900, then 1800 s.
double backoff_delay(int fail_streak);

// "ordo_" + stamp + "_" + the first 8 characters of the client id.
std::string piece_base_name(std::string_view stamp, std::string_view client_id);

// The file of a piece: its base (full path without extension) followed by `suffix` (".pdf", ".json", ...).
std::filesystem::path piece_file(const std::filesystem::path& base, std::string_view suffix);

// A fresh client id: a random version-4 UUID as 32 lower-case hexadecimal digits.
std::string new_client_id();

struct SpoolOptions {
    std::filesystem::path spool_dir{};
    HdsEndpoint endpoint{};
    // Told, on the upload thread, of each piece the server took (after its files are deleted).
    std::function<void(const std::string& client_id)> on_uploaded{};
    // Seals every file of the spool. Required.
    std::shared_ptr<const platform::MachineProtection> protection{};
    // Wall clock of the stamps, the state file and the age limit; the system clock when empty.
    std::shared_ptr<const core::Clock> clock{};
};

class UploadSpool : public std::enable_shared_from_this<UploadSpool> {
public:
    // Creates the spool folder (private to its owner) with its missing parents, or takes this account's own beside
    // it where it has one or `spool_dir` is another account's (spool_folder.h): spool_dir() says which. Throws
    // FolderRefusal when it cannot, std::invalid_argument without a protection.
    static std::shared_ptr<UploadSpool> create(SpoolOptions options);

    UploadSpool(const UploadSpool&) = delete;
    UploadSpool& operator=(const UploadSpool&) = delete;

    const std::filesystem::path& spool_dir() const { return spool_dir_; }
    std::string base_url() const;
    std::string upload_url() const;
    std::string num_pharma() const;

    // The key, read through the provider at each call; the empty text when it has none or fails.
    std::string api_key() const;
    // Pharmacy number, key and base address all set (tested in that order).
    bool configured() const;
    bool paused() const;

    // configured, paused, hds_url, num_pharma, pending, rejected, sent, last_success_at, last_error.
    nlohmann::ordered_json status() const;
    // Writes the status and updated_at to "_state.json" through its ".tmp"; a failure is logged at warning.
    void write_state() const;

    // Replaces the credentials (the base address only when `hds_api_url` is non-empty) and wakes the loop.
    void update_credentials(std::string num_pharma, KeyProvider api_key, const std::string& hds_api_url = {});

    // Writes the piece and returns its client id. Throws std::length_error when the PDF or the spool is over its
    // bound (nothing written), and passes any file-system error on.
    std::string enqueue(std::string_view pdf_bytes);

    // At the first start, removes leftover ".tmp" files and quarantines a PDF left without its sidecar; then
    // starts the upload thread unless it runs.
    void start();
    void stop();
    void pause();
    void resume();

    // Bases (full paths without extension) of the pending pieces, in name order.
    std::vector<std::filesystem::path> pending() const;
    // Full paths of the quarantined PDFs, in name order.
    std::vector<std::filesystem::path> rejected_files() const;

    // One pass over the pending pieces: true when every one is settled for now.
    bool process_once();
    // What follows a pass: ageing, state file, failure streak; the wait before the next pass (none: until woken).
    std::optional<double> finish_pass(bool all_sent);
    // Quarantines the pending pieces older than SPOOL_MAX_AGE_DAYS on the spool's clock, counted from the scan time
    // each sidecar carries (the PDF's modification time where it has none).
    void purge_old();
    // Erases every pending and quarantined piece; the number erased.
    int purge();

    // One status request with a throw-away client id, no medical data: whether the configuration is complete,
    // the server reachable and the key accepted, with the pending and quarantined counts. Changes nothing.
    nlohmann::ordered_json selftest() const;

    int sent() const;
    int rejected() const;
    std::string last_error() const;
    std::string last_success_at() const;
    int fail_streak() const;

private:
    struct Credentials {
        std::string base_url;
        std::string num_pharma;
        KeyProvider api_key;
    };

    explicit UploadSpool(SpoolOptions options);

    Credentials credentials() const;
    static std::string key_of(const Credentials& credentials);
    void recover_leftovers();
    void run();
    bool upload_one(const std::filesystem::path& base);
    // Moves the piece into "rejected/" after its note; true when nothing more is to be done for it now (moved, or
    // both its files gone), false when it could not be set aside (it stays pending).
    bool quarantine(const std::filesystem::path& base, const std::string& reason);
    bool delete_piece(const std::filesystem::path& base);
    void set_last_error(std::string text);
    std::filesystem::path rejected_dir() const;
    // A file of the spool, or of its quarantine, held from the data folder two folders above the spool
    // (<data>/trevalix/spool): a link at `trevalix`, at `spool` or at `rejected` is never written through, and the
    // spool and its quarantine, made again by a write when removed meanwhile, are made their owner's alone at once.
    core::FileUnder spool_file(const std::filesystem::path& file) const;
    core::FileUnder rejected_file(const std::filesystem::path& file) const;

    const std::filesystem::path spool_dir_;
    const std::function<void(const std::string&)> on_uploaded_;
    const std::shared_ptr<const platform::MachineProtection> protection_;
    const std::shared_ptr<const core::Clock> clock_;
    const std::shared_ptr<const core::HttpClient> http_;
    const std::function<bool(std::string_view)> url_allowed_;

    mutable std::mutex credentials_mutex_;
    Credentials credentials_;

    core::Event wake_;
    core::Event stop_;
    core::Event paused_;
    std::atomic<bool> running_{false};
    std::atomic<bool> recovered_{false};

    // Held by purge while it deletes.
    std::mutex purge_mutex_;
    mutable std::mutex state_write_mutex_;
    mutable std::mutex counters_mutex_;
    int fail_streak_ = 0;
    int sent_ = 0;
    int rejected_ = 0;
    std::string last_error_;
    std::string last_success_at_;
    bool warned_unconfigured_ = false;
};

} // namespace velmora::trevalix
