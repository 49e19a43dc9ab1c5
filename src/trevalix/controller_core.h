#pragma once

// The thread side of the prescription-scan controller: what the host's worker threads and the capture's own
// threads reach. It holds the sale, the identity, the run counters, the applied flags as an immutable snapshot
// and the capture services while the capture runs; every thread holds it by shared ownership, never the
// controller. What must reach the screen is posted to the GUI thread through the attached sink, which the
// controller detaches before it goes: a post after that is dropped.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include <QObject>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"
#include "platform/folder_watcher.h"
#include "platform/machine_protect.h"
#include "platform/processes.h"
#include "platform/win_event_hook.h"
#include "platform/windows.h"
#include "trevalix/basket_monitor.h"
#include "trevalix/capture.h"
#include "trevalix/capture_judge.h"
#include "trevalix/flags.h"
#include "trevalix/identity_store.h"
#include "trevalix/posologie_services.h"
#include "trevalix/results_client.h"
#include "trevalix/results_poller.h"
#include "trevalix/sale_window.h"
#include "trevalix/spool.h"
#include "trevalix/win_scan_session.h"
#include "trevalix/wph_watcher.h"

namespace velmora::trevalix {

inline constexpr double PURGE_DELAI_S = 20.0;

using EventReporter = std::function<void(const std::string& name, const nlohmann::json& payload)>;

// What the capture builds at each start besides the host's values; tests hand their own.
struct CaptureFacilities {
    // A new folder watcher for each start.
    std::function<std::unique_ptr<platform::FolderWatcher>()> folder_watcher{};
    std::shared_ptr<platform::WinEventHooks> hooks{};
    std::shared_ptr<const platform::WindowSystem> windows{};
    std::shared_ptr<const platform::ProcessList> processes{};
    std::shared_ptr<const platform::MachineProtection> protection{};
    std::shared_ptr<const core::HttpClient> http{};
    // The host's rule for health-data addresses (https, or http on the loopback).
    std::function<bool(std::string_view url)> url_allowed{};
    // Wall and monotonic clocks of every part; the system clock when empty.
    std::shared_ptr<const core::Clock> clock{};
    CaptureTiming capture_timing = real_capture_timing();
};

struct TrevalixOptions {
    std::string num_pharma{};
    std::string hds_url{};
    KeyProvider hds_key_provider{};
    // Nothing: default_spool_dir / default_watch_dir of the environment.
    std::optional<std::filesystem::path> spool_dir{};
    std::optional<std::filesystem::path> watch_dir{};
    double poll_interval_s = 1.0;
    // The environment of the kill switch and the default folders; the process environment when empty.
    EnvironmentReader env{};
    // Anonymous statistics: the host counts the name only. Any thread.
    EventReporter on_event{};
    // Reports an alert hidden by a silent mode; called on a thread of its own ("trevalix-shadow").
    std::function<void(const nlohmann::ordered_json& payload)> shadow_alert_reporter{};
    // The y just under the host's lowest open top-right notice; nothing when that corner is free.
    std::function<std::optional<int>()> top_right_floor{};
    CaptureFacilities facilities{};
    // What the POSOLOGIE tab needs of the host.
    PosologieHost posologie{};
};

// The seven messages the thread side sends to the GUI thread.
class TrevalixGuiSink {
public:
    virtual ~TrevalixGuiSink() = default;
    virtual void result_received(const nlohmann::json& result) = 0;
    virtual void alert_received(const nlohmann::json& alert) = 0;
    virtual void server_disabled() = 0;
    virtual void state_changed(bool reset) = 0;
    virtual void qr_reset() = 0;
    // A scanned prescription the spool could not take: `text` says so and why, for the pharmacist.
    virtual void scan_refused(const std::string& text) = 0;
    // A capture that could not start: `text` says so, why and what to do, for the pharmacist.
    virtual void capture_refused(const std::string& text) = 0;
};

struct TrevalixStats {
    std::atomic<int> captured{0};
    std::atomic<int> missed{0};
    std::atomic<int> results{0};
    std::atomic<int> alerts{0};
    std::atomic<int> observed{0};
    std::atomic<int> matched{0};
    nlohmann::ordered_json to_json() const;
};

class TrevalixCore : public std::enable_shared_from_this<TrevalixCore> {
public:
    explicit TrevalixCore(TrevalixOptions options);

    // The GUI-thread object the messages go to, a QObject that is also the sink; null detaches.
    void attach(QObject* context, TrevalixGuiSink* sink);

    const TrevalixOptions& options() const { return options_; }
    const std::filesystem::path& spool_dir() const { return spool_dir_; }
    const std::filesystem::path& watch_dir() const { return watch_dir_; }
    std::shared_ptr<const core::Clock> clock() const { return clock_; }
    void event(const std::string& name, const nlohmann::json& payload = nullptr) const;

    TrevalixFlags flags() const;
    void set_flags(const TrevalixFlags& flags);

    IdentityStore& identity() { return *identity_; }
    SaleWindow& sale() { return *sale_; }
    TrevalixStats& stats() { return stats_; }

    // ---- contact points: any thread, fail-open ----
    void observe(const std::string& cip, const std::optional<std::string>& nom);
    void on_identity(const std::string& nom, const std::string& prenom, const std::optional<std::string>& label,
                     const std::optional<std::string>& dob);
    void on_identity_reset(const std::string& reason);
    void on_f7();

    // ---- the deferred purge (GUI thread) ----
    bool departure_pending() const;
    // The Posologie panel's visibility as the GUI thread last saw it (widgets are read there only).
    void set_panel_open(bool open) { panel_open_ = open; }
    // The pending departure's reason when the patient has been gone, and the panel closed since `closed_since`,
    // for PURGE_DELAI_S at `now`; it is then no longer pending.
    std::optional<std::string> take_due_departure(double now, double closed_since);
    void purge(const std::string& reason);

    // ---- the capture pipeline ----
    bool capture_running() const;
    // GUI thread. Builds and starts the services; a failure tears them down without purging.
    void start_capture();
    // GUI thread. Tears the services down with the spool purged, resets the sale; false when nothing ran.
    bool stop_capture();
    void teardown_capture(bool purge);
    // The watcher's thread: a wph*.pdf sighted, handed to the judge when a scan session is open.
    void on_pdf(const std::filesystem::path& path, const std::stop_token& stop);
    // The judge's thread: a file confirmed complete takes the session and goes to the spool.
    void on_captured(const std::string& data);
    void on_missed();
    void on_uploaded(const std::string& client_id);
    void on_result(const nlohmann::json& payload);
    void on_basket_match(const std::string& code);
    std::string etat_vente();
    nlohmann::ordered_json diagnostic_snapshot(const nlohmann::json& alert);
    std::shared_ptr<const ApiClient> api() const;
    std::shared_ptr<BasketMonitor> basket() const;

private:
    struct Services {
        std::shared_ptr<const ApiClient> api;
        std::shared_ptr<UploadSpool> spool;
        std::shared_ptr<ResultsPoller> poller;
        std::shared_ptr<BasketMonitor> basket;
        std::shared_ptr<ScanSessionTracker> tracker;
        std::shared_ptr<CaptureJudge> judge;
        std::shared_ptr<WphPdfWatcher> watcher;
    };
    Services services() const;
    void post(std::function<void(TrevalixGuiSink&)> message) const;

    const TrevalixOptions options_;
    const std::shared_ptr<const core::Clock> clock_;
    const std::filesystem::path spool_dir_;
    const std::filesystem::path watch_dir_;
    const std::shared_ptr<IdentityStore> identity_;
    const std::shared_ptr<SaleWindow> sale_;
    TrevalixStats stats_;

    mutable std::mutex flags_mutex_;
    std::shared_ptr<const TrevalixFlags> flags_;

    mutable std::mutex services_mutex_;
    Services services_;

    mutable std::mutex departure_mutex_;
    std::optional<std::string> reset_differe_;
    double depart_at_ = 0.0;

    std::atomic<double> result_mono_{-1.0};
    std::atomic<bool> panel_open_{false};

    mutable std::mutex gui_mutex_;
    QObject* gui_context_ = nullptr;
    TrevalixGuiSink* gui_sink_ = nullptr;
};

} // namespace velmora::trevalix
