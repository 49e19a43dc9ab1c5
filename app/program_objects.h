#pragma once
// The process-wide objects of the counter program, built once on the main thread before `main` runs and
// handed by reference to whoever needs them: the main server's client with the workstation token, the counter
// model, the statistics, the substitution journal and rules, the eligibility server access, the health-data
// client, the reports, the print service. They are inert until `main` or a worker thread calls them.
// They live in one shared_ptr: a callable that a one-shot thread may run holds `share(part)`, which keeps the
// whole set (the running state and the settings store included) alive until that thread ends. The program's own
// set is handed back to the main thread by its last share, wherever that goes, and destroyed there.
#include <filesystem>
#include <memory>
#include <string>

#include <spdlog/logger.h>

#include "ameli/ameli_fiches.h"
#include "app/optional_features.h"
#include "app/print_wiring.h"
#include "core/clock.h"
#include "core/http.h"
#include "core/returned_to_owner.h"
#include "counter/basket/main_server_reports.h"
#include "counter/bridges/bon_grippe_memory.h"
#include "counter/bridges/interview_context.h"
#include "counter/bridges/moovcare_glue.h"
#include "counter/bridges/ticket_window_eligibilities.h"
#include "counter/bridges/trevalix_contact.h"
#include "counter/eligibility/eligibility_client.h"
#include "counter/eligibility/eligibility_discovery.h"
#include "counter/eligibility/insurance_lookup.h"
#include "counter/hds/hds_accompaniments.h"
#include "counter/hds/hds_client.h"
#include "counter/hds/hds_interview_records.h"
#include "counter/hds/hds_queue.h"
#include "counter/hds/hds_refusals.h"
#include "counter/model/checkup_gate.h"
#include "counter/model/checkup_qr.h"
#include "counter/model/current_operator.h"
#include "counter/model/ecran_journal.h"
#include "counter/model/eligibility_recall.h"
#include "counter/model/opioid_memory.h"
#include "counter/model/patient_state.h"
#include "counter/model/test_strips.h"
#include "counter/model/visit_marks.h"
#include "counter/process/app_log.h"
#include "counter/reports/crash_reports.h"
#include "counter/reports/install_report.h"
#include "counter/reports/log_upload.h"
#include "counter/station/poste_glue.h"
#include "counter/station/printer_inventory.h"
#include "counter/station/station_facts.h"
#include "counter/station/station_state.h"
#include "counter/stats/telemetry.h"
#include "counter/stats/usage_stats.h"
#include "counter/substitution/resolver_startup.h"
#include "counter/substitution/substitution_journal.h"
#include "counter/substitution/substitution_store.h"
#include "entretien/memoire_produit.h"
#include "entretien/molecule_fiches.h"
#include "identity/suivi_patient.h"
#include "identity/tesseract_ocr.h"
#include "identity/vitale/service.h"
#include "infra/device_token.h"
#include "infra/secret_store.h"
#include "infra/tls_client.h"
#include "platform/folders.h"
#include "renewal/comptoir.h"
#include "renewal/ecoute_douchette.h"
#include "renewal/suivi_comptoir.h"
#include "settings/config_util.h"
#include "vouchers/bon_vaccin.h"
#include "vouchers/identite_tenue.h"

namespace velmora::app {

// What the top level fixed before the objects exist.
struct ProgramContext {
    // The folder of the shipped data files.
    std::filesystem::path bundle_dir{};
    // The data folder (LOG_DIR) and the application log file in it.
    std::filesystem::path data_dir{};
    std::filesystem::path log_file{};
    // The running executable (the diagnostics' module file).
    std::filesystem::path executable{};
    std::shared_ptr<spdlog::logger> log{};
    // Why the log file could not be had, or nothing; empty: nothing known.
    counter::LogFileFailure log_file_failure{};
    // What of the settings the data folder refused at this start (note_settings_refusal), or nothing.
    std::optional<std::string> settings_failure {};
    OptionalFeatures features{};
    platform::EnvironmentLookup environment{};
    // The OCR bridge, already pointed at the engine shipped with the program.
    std::shared_ptr<identity::OcrBridge> ocr_bridge{};
};

// The port on which the eligibility server's announcements are heard: VELMORA_DISCOVERY_PORT when it holds a
// port number (0 for any free port), else 47532.
std::uint16_t discovery_port(const platform::EnvironmentLookup& environment);
inline constexpr const char* DISCOVERY_PORT_ENV = "VELMORA_DISCOVERY_PORT";
// The eligibility server's bearer token: VELMORA_ELIGIBILITY_API_TOKEN, "" when unset.
inline constexpr const char* ELIGIBILITY_TOKEN_ENV = "VELMORA_ELIGIBILITY_API_TOKEN";

// The longest the program's end waits for the one-shot threads still holding a share of its objects (a print, a
// report on its way) to let go of it (seconds).
inline constexpr double OBJECTS_RETURN_BOUND_SECONDS = 2.0;

struct ProgramObjects : std::enable_shared_from_this<ProgramObjects> {
    // Builds every object over the running state and the settings store; they go with the last share of them.
    static std::shared_ptr<ProgramObjects> create(const ProgramContext& context,
                                                  std::shared_ptr<counter::StationState> state,
                                                  std::shared_ptr<settings::ConfigStore> config);
    // The same, the last share handing them back to `owner`, which destroys them on its own thread.
    static std::shared_ptr<ProgramObjects> create(const ProgramContext& context,
                                                  std::shared_ptr<counter::StationState> state,
                                                  std::shared_ptr<settings::ConfigStore> config,
                                                  core::ReturnedToOwner<ProgramObjects>& owner);
    ProgramObjects(const ProgramContext& context, std::shared_ptr<counter::StationState> state,
                   std::shared_ptr<settings::ConfigStore> config);
    ProgramObjects(const ProgramObjects&) = delete;
    ProgramObjects& operator=(const ProgramObjects&) = delete;
    ~ProgramObjects();

    // Readers of the running state for the reports and the server exchanges.
    counter::StationNumbers station_numbers() const;
    counter::StationFacts station_facts() const;
    counter::ReportStation report_station() const;
    counter::StationIdentity station_identity() const;

    // One of these objects (or anything they own), shared with the whole set: what a one-shot thread holds.
    template <class Part>
    std::shared_ptr<Part> share(Part& part)
    {
        return std::shared_ptr<Part>(shared_from_this(), &part);
    }

    const ProgramContext context;
    // The running state and the settings store, shared with the reports' station sources.
    const std::shared_ptr<counter::StationState> running;
    const std::shared_ptr<settings::ConfigStore> settings_store;
    counter::StationState& state;
    settings::ConfigStore& config;

    const std::shared_ptr<const core::Clock> clock = std::make_shared<const core::SystemClock>();
    // The main server's client; the workstation token's hook is installed on it.
    const std::shared_ptr<core::HttpClient> http = std::make_shared<core::HttpClient>();
    const std::shared_ptr<const infra::SecretStore> secrets;
    std::unique_ptr<infra::DeviceToken> device_token{};

    const std::shared_ptr<counter::CurrentOperatorHolder> current_operator
        = std::make_shared<counter::CurrentOperatorHolder>();
    std::unique_ptr<counter::UsageStats> usage_stats{};
    std::unique_ptr<counter::Telemetry> telemetry{};
    std::unique_ptr<counter::StatsFlushTimer> stats_timer{};
    std::shared_ptr<counter::SubstitutionEventJournal> journal{};
    std::shared_ptr<counter::MainServerReports> main_reports{};

    // The counter model.
    counter::PatientStateHolder patient_state{};
    std::unique_ptr<counter::LastEligibilities> recall{};
    std::unique_ptr<counter::VisitMarks> visit_marks{};
    std::unique_ptr<counter::CheckupGate> checkup_gate{};
    std::unique_ptr<counter::CheckupQr> checkup_qr{};
    std::shared_ptr<identity::SuiviPatient> suivi{};
    std::unique_ptr<counter::MoovCareGlue> moovcare{};
    std::shared_ptr<counter::BonGrippeMemory> bon_grippe{};
    std::shared_ptr<counter::OpioidMemory> opioids{};
    // The per-person memories the session notes and a new patient forgets.
    std::shared_ptr<counter::TestStrips> test_strips{};
    std::shared_ptr<vouchers::MemoireVaccin> vaccin_autre{};
    std::shared_ptr<entretien::MemoireProduit> opioide_scanne{};
    // The last patient read, held for the vaccination vouchers.
    std::shared_ptr<vouchers::IdentiteTenue> bon_grippe_identite{};
    // The prefill context of the interview panels (`_entretien_context`), read from the memories above.
    std::unique_ptr<counter::InterviewContextProvider> interview_context{};
    // The screen-reading journal and its tracker; the prescription-scan contact points (no controller yet).
    std::shared_ptr<counter::EcranJournal> ecran_journal{};
    std::shared_ptr<counter::TrevalixContact> trevalix{};
    // `_elig_dans_fenetre` and `_elig_pour_fenetre`.
    std::unique_ptr<counter::TicketWindowEligibilities> ticket_window{};

    std::shared_ptr<counter::SubstitutionRulesStore> substitution_store{};

    // The pharmacy eligibility server.
    std::unique_ptr<infra::TlsClient> tls{};
    std::unique_ptr<counter::EligibilityClient> eligibility_client{};
    std::unique_ptr<counter::EligibilityDiscovery> discovery{};
    // The patient's insurance data (`_bon_grippe_assurance`) for the voucher and interview forms.
    std::unique_ptr<counter::InsuranceLookup> insurance{};
    counter::ProductResolverSlot resolver_slot{};

    // The health-data service.
    std::shared_ptr<counter::HdsQueue> hds_queue{};
    std::shared_ptr<counter::HdsClient> hds{};
    std::shared_ptr<counter::ResolutionMemory> hds_resolutions = std::make_shared<counter::ResolutionMemory>();
    std::unique_ptr<counter::HdsAccompaniments> hds_accompaniments{};
    std::shared_ptr<counter::HdsRefusals> hds_refusals{};
    // The completed interviews' records (accompaniment cycle or interview journal).
    std::shared_ptr<counter::HdsInterviewRecords> hds_interview_records{};

    // What the chronic-care step panels read: the oral anticancer molecule sheets shipped beside the program
    // (links through the main server) and the official-form engine over the shipped `ameli` folder.
    std::unique_ptr<entretien::MoleculeFiches> molecule_fiches{};
    std::unique_ptr<ameli::AmeliFiches> ameli_fiches{};
    // The renewal service: its client (closed until a settings block opens it), the follow-up `main` makes once
    // the monitor runs, and the bag-label scanner listener the settings blocks start.
    std::shared_ptr<renewal::Comptoir> renouv_comptoir{};
    const std::shared_ptr<renewal::SuiviPartage> renouv_suivi = std::make_shared<renewal::SuiviPartage>();
    std::unique_ptr<renewal::EcouteDouchette> renouv_douchette{};

    // Reports and inventory.
    std::shared_ptr<counter::LogUploader> log_uploader{};
    std::shared_ptr<counter::CrashReporter> crash_reporter{};
    std::shared_ptr<counter::InstallReporter> install_reporter{};
    std::shared_ptr<counter::PrinterInventory> printer_inventory{};

    // The card identity service, created here and started by `main`.
    std::shared_ptr<identity::vitale::IdentityService> vitale{};

    PrintWiring print{};

    // The workstation settings' side: re-enrolment under a saved counter number and the counter ticket's test
    // print. The dialog itself opens from the assistant panel's gear (SidePanelContext::open_poste_settings).
    std::unique_ptr<counter::PosteGlue> poste{};

private:
    void build();
    void build_screen_contacts();
    // The patient on screen and the catalogue's evaluation items for the accompaniment checks.
    counter::AccompanimentSources accompaniment_sources();
};

} // namespace velmora::app
