#pragma once
// `main` of the counter program: brings the running program up in its fixed order (diagnostics, crash hooks,
// the first background threads, the start-up announcement, the Qt application, the optional printer
// calibration, the hub and the basket session, the product resolver, the substitution rules, the card service,
// the patient monitor, the F7 detector, the screen reading, the side panels, the periodic loops, the RarAzuvuv
// log watchers), runs the event loop on the main thread, then stops what it owns in order.
#include <functional>
#include <memory>
#include <thread>

#include "app/counter_application.h"
#include "app/hub_relay.h"
#include "app/program_objects.h"
#include "app/settings_signals_relay.h"
#include "app/side_panels.h"
#include "core/threads.h"
#include "counter/basket/scan_session.h"
#include "counter/logwatch/integration_log_watcher.h"
#include "counter/logwatch/zevevidaz_thread.h"
#include "counter/monitor/patient_monitor_thread.h"
#include "counter/panel/billing_window_capture.h"
#include "counter/station/settings_block.h"
#include "counter/station/settings_poll.h"
#include "counter/ticket/printer_reconfig_bridge.h"
#include "platform/folder_watcher.h"
#include "platform/quit_kind.h"
#include "rarazuvuv/ecran_thread.h"
#include "rarazuvuv/product_resolver.h"
#include "rarazuvuv/rarazuvuv_f7.h"
#include "rarazuvuv/suivi_ecran.h"
#include "ui/hub/ui_controller.h"

namespace velmora::app {

inline constexpr const char* BANNER_LINE = "Velmora RarAzuvuv OCR+ELIGIBILITES -- Starting";

// The drives searched for RarAzuvuv's integration log, in order.
inline constexpr std::string_view INTEGRATION_LOG_DRIVES = "CDEFGH";
// "C:\WPHARMA\integration.log" to "H:\WPHARMA\integration.log".
std::vector<std::string> integration_log_candidates();
// The first candidate that exists at start; nothing when none does (operator tracking is then off).
struct IntegrationLogLocation {
    std::string windows_path{};
    std::filesystem::path local_path{};
};
std::optional<IntegrationLogLocation> find_integration_log(
    const std::function<std::optional<std::filesystem::path>(std::string_view windows_path)>& resolve);

// The folder part of a Windows path text: everything before its last backslash.
std::string windows_folder_of(std::string_view windows_path);

// The F7 detector: each delivery-control dialog that opens forces the basket session's send. The detector's end
// takes its call back, so that its thread, which ends after it, never holds the session.
std::unique_ptr<rarazuvuv::RarAzuvuvF7TriggerThread> f7_detector(std::shared_ptr<counter::ScanSession> session,
                                                                 rarazuvuv::F7WatcherOptions options);
// RarAzuvuv's scan log followed from `log`: each box scanned goes to the basket session. As the detector, the
// thread's end takes its line handler back.
std::unique_ptr<counter::ZevevIdazThread> scan_log_thread(std::filesystem::path log,
                                                          std::shared_ptr<counter::ScanSession> session,
                                                          counter::ZevevIdazThreadOptions options);

struct CounterMainHooks {
    // Runs the first-start calibration dialog; true when it ended accepted. Empty: the real dialog.
    std::function<bool()> run_calibration{};
    SidePanelFactories side_panels{};
    // The kind of the quit asked from outside, read as the quit-time sends start (platform::QuitRequestWatcher).
    // Empty: every quit is ordinary.
    std::function<platform::QuitKind()> quit_kind {};
};

class CounterMain {
public:
    CounterMain(ProgramObjects& objects, CounterApplication& app, CounterMainHooks hooks = {});
    ~CounterMain();
    CounterMain(const CounterMain&) = delete;
    CounterMain& operator=(const CounterMain&) = delete;

    // Runs the start-up, the event loop and the shutdown; answers the process's exit status: the event loop's,
    // 0 when the calibration dialog was refused, 1 when the shutdown failed.
    int run();

private:
    void log_banner_and_diagnostics();
    void start_first_threads();
    void prepare_application();
    void start_hub_and_session();
    void start_product_resolver();
    void start_substitution_rules();
    void start_monitors();
    // `_renouv_suivi`: the renewal follow-up, showing its cards through the hub's relay.
    void start_renewal_follow_up();
    void start_screen_reading();
    void start_periodic_loops();
    void start_scan_log();
    void start_integration_log();
    void log_summary();
    // Asks the product resolver, the health-data key lookup, the substitution rules' threads and the PharmaML
    // harvest to end, their requests under way cut short; returns at once.
    void stop_server_work();
    int shut_down(int exit_status);

    void apply_settings_block(const nlohmann::json& block, counter::SettingsBlockSignals* signals);
    core::ThreadOptions thread_options() const;

    ProgramObjects& objects_;
    CounterApplication& app_;
    const CounterMainHooks hooks_;
    spdlog::logger& log_;
    counter::SettingsBlockTargets block_targets_;
    bool startup_ok_ = false;

    std::unique_ptr<core::BackgroundLoop> stats_loop_{};
    std::jthread pharmaml_thread_{};
    std::jthread substitution_events_thread_{};
    std::shared_ptr<counter::PrinterReconfigBridge> bridge_{};

    // The hub lives and dies on the GUI thread; every worker reaches it through the relay only.
    std::unique_ptr<ui::UiController> ui_{};
    std::shared_ptr<HubRelay> relay_{};
    std::shared_ptr<SettingsSignalsRelay> settings_relay_{};
    std::shared_ptr<counter::ScanSession> session_{};
    std::shared_ptr<rarazuvuv::ProductResolver> resolver_{};
    long long embedded_rows_ = 0;
    std::jthread substitution_sync_{};
    std::jthread substitution_poll_{};

    std::shared_ptr<const counter::BillingWindowCapture> capture_{};
    std::unique_ptr<counter::PatientMonitorThread> patient_monitor_{};
    std::unique_ptr<rarazuvuv::RarAzuvuvF7TriggerThread> f7_monitor_{};
    std::shared_ptr<rarazuvuv::SuiviEcran> ecran_{};
    std::unique_ptr<rarazuvuv::LectureEcranThread> lecture_ecran_{};
    SidePanels panels_{};

    std::shared_ptr<counter::SettingsPoll> settings_poll_{};
    std::unique_ptr<core::BackgroundLoop> inventory_loop_{};
    std::unique_ptr<core::BackgroundLoop> poll_loop_{};

    std::unique_ptr<counter::ZevevIdazThread> le_thread_{};
    std::unique_ptr<platform::FolderWatcher> observer_{};
    std::string zevevidaz_windows_path_{};
    std::filesystem::path zevevidaz_local_path_{};
    std::optional<IntegrationLogLocation> integration_log_{};
    std::unique_ptr<counter::IntegrationLogWatcher> op_watcher_{};
    std::unique_ptr<platform::FolderWatcher> op_observer_{};
};

} // namespace velmora::app
