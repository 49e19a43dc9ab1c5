#pragma once
// The counter program's running state: the station values read from the settings file at start, the main and
// health-data server addresses, the switches and tunables the main server's settings block changes while the
// program runs, the run counters, and the eligibility server in use. Many threads read it (the monitor, the
// basket session, the print threads, the settings poll, the GUI thread), so every value sits behind one mutex
// and every getter answers a copy; writers replace a value whole.
//
// The program builds one StationState before `main` and hands it by reference to whoever needs it. Switch
// groups that have their own thread-safe object (per-counter modules and interview kinds, display scale, the
// eligibility read time-out, the server in use and the last election, the basket idle delay, the check-up
// settings) are members here and handed out by reference.
#include "counter/basket/basket_analysis.h"
#include "counter/eligibility/eligibility_client.h"
#include "counter/eligibility/eligibility_discovery.h"
#include "counter/model/checkup_gate.h"
#include "counter/process/display_scale.h"
#include "counter/process/module_switches.h"
#include "counter/station/endpoints.h"
#include "counter/ticket/counter_ticket.h"
#include "rarazuvuv/lgo_probe.h"
#include "settings/file/config_read.h"
#include <array>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::counter {

inline constexpr int NUM_COMPTOIR_DEFAULT = settings::COUNTER_NUMBER_DEFAULT;
inline constexpr std::string_view PRINTER_NAME_DEFAULT = "EPSON TM-J7700 Receipt";

// The six prescription-scan flags, in the order the controller and the settings block use.
inline constexpr std::array<std::string_view, 6> TREVALIX_FLAG_KEYS{
    "trevalix_enabled",        "trevalix_alerts_enabled",        "posologie_print_enabled",
    "trevalix_silent_enabled", "trevalix_shadow_alerts_enabled", "trevalix_qr_enabled"};

// The values that identify this pharmacy, this counter's software and this workstation; fixed at start.
struct StationInfo {
    std::string num_pharma{};
    std::string pharmacy_id{};
    // RarAzuvuv's folder (settings key `wpharma_dir`), "" when unknown.
    std::string wpharma_dir{};
    std::string lgo_version = std::string(rarazuvuv::UNKNOWN_VERSION);
    std::string velmora_version = std::string(rarazuvuv::UNKNOWN_VERSION);
    std::string hostname{};

    bool operator==(const StationInfo&) const = default;
};

// What the end-of-sale window ticks first, and whether the eligibilities print with the advice.
struct SelectionDefaultsState {
    bool eligibilites = true;
    bool conseils_gratuits = false;
    bool conseils_payants = false;
    bool eligibilites_dans_fenetre = false;

    bool operator==(const SelectionDefaultsState&) const = default;
};
// {"eligibilites", "conseils_gratuits", "conseils_payants", "eligibilites_dans_fenetre"} in this order.
nlohmann::ordered_json to_json(const SelectionDefaultsState& defaults);

// The run counters logged at exit ("[STATS] Final: ...").
struct RunCounters {
    long long tickets_printed = 0;
    long long tickets_ignored = 0;
    long long baskets_sent = 0;

    bool operator==(const RunCounters&) const = default;
};
// {"tickets_printed": n, "tickets_ignored": n, "baskets_sent": n} in this order.
nlohmann::ordered_json to_json(const RunCounters& counters);

// The six flags, each false.
nlohmann::ordered_json default_trevalix_flags();

// What the station values start from: the settings map and the probe results.
struct StationStart {
    StationInfo identity{};
    int num_comptoir = NUM_COMPTOIR_DEFAULT;
    PrinterValues printer{};
    bool ticket_printer_calibrated = false;
    long long same_basket_purge_ttl = SAME_BASKET_PURGE_TTL_DEFAULT;
    // The ticket header, footer and QR entries stored in the settings file.
    nlohmann::json ticket_branding = nlohmann::json::object();
    // The whole settings map as loaded.
    nlohmann::json cfg = nlohmann::json::object();
};

class StationState {
public:
    StationState(StationStart start, Endpoints endpoints);
    StationState(const StationState&) = delete;
    StationState& operator=(const StationState&) = delete;

    // ---- fixed at start ----
    const StationInfo& identity() const { return identity_; }
    const Endpoints& endpoints() const { return endpoints_; }
    long long same_basket_purge_ttl() const { return same_basket_purge_ttl_; }
    // The settings map as loaded at start (`_cfg`).
    const nlohmann::json& cfg() const { return cfg_; }

    // ---- station values the dialogs and tools change ----
    int num_comptoir() const;
    void set_num_comptoir(int value);
    PrinterValues printer() const;
    void set_printer(PrinterValues values);
    bool ticket_printing_enabled() const;
    bool ticket_printer_calibrated() const;
    void set_ticket_printer_calibrated(bool value);
    nlohmann::json comptoirs_pris() const;
    void set_comptoirs_pris(nlohmann::json list);
    nlohmann::json ticket_branding() const;
    void set_ticket_branding(nlohmann::json branding);

    // ---- switches the settings block changes ----
    bool ovela_enabled() const;
    void set_ovela_enabled(bool value);
    bool conseil_enabled() const;
    void set_conseil_enabled(bool value);
    bool consultation_otc_enabled() const;
    void set_consultation_otc_enabled(bool value);
    // The six flags last applied, in TREVALIX_FLAG_KEYS order.
    nlohmann::ordered_json trevalix_flags() const;
    void set_trevalix_flags(nlohmann::ordered_json flags);
    std::string orthese_genou_url() const;
    void set_orthese_genou_url(std::string url);
    std::string mad_url() const;
    void set_mad_url(std::string url);
    SelectionDefaultsState selection_defaults() const;
    void set_selection_defaults(SelectionDefaultsState defaults);
    // The MoovCare settings last applied ({} when off).
    nlohmann::json moovcare() const;
    void set_moovcare(nlohmann::json settings);
    // Entry "actif" of the screen-reading switch.
    bool lecture_ecran_actif() const;
    void set_lecture_ecran_actif(bool value);
    // ---- groups with their own object ----
    ModuleSwitches& switches() { return switches_; }
    const ModuleSwitches& switches() const { return switches_; }
    DisplayScale& display() { return display_; }
    const DisplayScale& display() const { return display_; }
    EligibilityReadTimeout& eligibility_timeout() { return eligibility_timeout_; }
    EligibilityServer& eligibility_server() { return eligibility_server_; }
    ElectionMemory& last_election() { return last_election_; }
    // The basket idle delay (3.0..15.0 s).
    AnalysisIdleSeconds& analysis_idle() { return *analysis_idle_; }
    // The same, shared with the basket session, whose timers may outlive a reference.
    std::shared_ptr<AnalysisIdleSeconds> analysis_idle_shared() { return analysis_idle_; }
    // The check-up age bands and the results follow-up question.
    CheckupSettings& checkup() { return checkup_; }

    // ---- run counters ----
    RunCounters counters() const;
    RunCounters count_ticket_printed();
    RunCounters count_ticket_ignored();
    RunCounters count_basket_sent();

private:
    const StationInfo identity_;
    const Endpoints endpoints_;
    const long long same_basket_purge_ttl_;
    const nlohmann::json cfg_;

    mutable std::mutex mutex_;
    int num_comptoir_;
    PrinterValues printer_;
    bool ticket_printer_calibrated_;
    nlohmann::json comptoirs_pris_ = nlohmann::json::array();
    nlohmann::json ticket_branding_;
    bool ovela_enabled_ = false;
    bool conseil_enabled_ = false;
    bool consultation_otc_enabled_ = false;
    nlohmann::ordered_json trevalix_flags_ = default_trevalix_flags();
    std::string orthese_genou_url_{};
    std::string mad_url_{};
    SelectionDefaultsState selection_defaults_{};
    nlohmann::json moovcare_ = nlohmann::json::object();
    bool lecture_ecran_actif_ = true;
    RunCounters counters_{};

    ModuleSwitches switches_{};
    DisplayScale display_{};
    EligibilityReadTimeout eligibility_timeout_{};
    EligibilityServer eligibility_server_{};
    ElectionMemory last_election_{};
    const std::shared_ptr<AnalysisIdleSeconds> analysis_idle_ = std::make_shared<AnalysisIdleSeconds>();
    CheckupSettings checkup_{};
};

} // namespace velmora::counter
