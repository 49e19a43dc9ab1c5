// The simulated counter end to end: the real velmora_wp on a simulated desk against the loopback servers, each
// scenario of sim/scenarios played headless as `make run` plays it, checked as a user and a support engineer
// would check it, with the identity sentinel over everything the run left behind.
#include <algorithm>
#include <fstream>
#include <sstream>

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "fakes/fake_hds_server.h"
#include "fakes/fake_main_reports.h"
#include "fakes/fake_substitution_rules.h"
#include "sim/scenario_run.h"
#include "sim/session_clock.h"
#include "support/program_run.h"
#include "vouchers/bon_grippe.h"

namespace counter_scenarios_test {

using velmora::sim::RunReport;

// The eligibility server's insurance lookup of the flu vaccination voucher.
constexpr const char* INSURANCE_ROUTE = "/patient/assurance";

RunReport play(const char* scenario, const QTemporaryDir& out, std::ostream* timeline = nullptr)
{
    return velmora::sim::run_scenario(velmora::sim::RunOptions {
        .scenario_file = std::filesystem::path(VELMORA_SIM_SCENARIOS) / scenario,
        .out_dir = std::filesystem::path(out.path().toStdString()),
        .program = VELMORA_WP_BINARY,
        .subreaper = VELMORA_SIM_SUBREAPER,
        .bundle_dir = VELMORA_SIM_BUNDLE,
        .counter_platform = velmora::sim::HEADLESS_PLATFORM,
        .timeline = timeline,
    });
}

bool has_window(const RunReport& report, std::string_view class_name)
{
    return std::any_of(report.windows_shown.begin(), report.windows_shown.end(), [class_name](const std::string& shown) {
        return shown.ends_with(class_name);
    });
}

std::vector<velmora::fakes::RecordedRequest> requests_to(const std::vector<velmora::fakes::RecordedRequest>& requests,
                                                         const std::string& path)
{
    std::vector<velmora::fakes::RecordedRequest> found;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(found),
                 [&path](const velmora::fakes::RecordedRequest& request) { return request.path == path; });
    return found;
}

std::vector<nlohmann::json> bodies_to(const RunReport& report, const std::string& path)
{
    std::vector<nlohmann::json> bodies;
    for (const auto& request : requests_to(report.main_requests, path)) {
        bodies.push_back(request.json().value_or(nlohmann::json()));
    }
    return bodies;
}

// The fail-open scenario's station and servers with other steps (and other server modes when given), written into
// `folder`.
std::filesystem::path fail_open_with_steps(const std::filesystem::path& folder, const char* steps,
                                           const char* servers = nullptr)
{
    nlohmann::json scenario = nlohmann::json::parse(
        std::ifstream(std::filesystem::path(VELMORA_SIM_SCENARIOS) / "servers_down.json"));
    scenario["steps"] = nlohmann::json::parse(steps);
    if (servers != nullptr) {
        scenario["servers"] = nlohmann::json::parse(servers);
    }
    const std::filesystem::path file = folder / "scenario.json";
    std::ofstream(file) << scenario.dump();
    return file;
}

TEST(CounterScenarios, APanelDrawnWithTheRealWindowsNoiseIsStillReadAsThePatient)
{
    QTemporaryDir out;
    const RunReport report = play("panel_noise.json", out);
    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_TRUE(report.missed.empty()) << report.missed.front() << "\n" << report.program_output;
    // The eligibility server was asked about her, read through icons, arrow, badge, a worn label, a two-digit
    // year and a glued rank.
    const auto queries = requests_to(report.eligibility_requests, "/patient/eligibilities-by-name");
    ASSERT_FALSE(queries.empty()) << report.program_output;
    EXPECT_EQ(queries.front().query_value("nom"), "QUENTAVIRE");
    EXPECT_EQ(queries.front().query_value("prenom"), "ISOLDINE");
    // A two-digit year is no birth date: she is asked about by her age, read through the rank glued to it.
    EXPECT_EQ(queries.front().query_value("dob"), std::nullopt);
    const QDate birth(1961, 9, 23);
    const QDate today = QDate::currentDate();
    const int age = today.year() - birth.year()
        - (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day()) ? 1 : 0);
    EXPECT_EQ(queries.front().query_value("age"), std::to_string(age));
    EXPECT_TRUE(has_window(report, "EligibilityNotificationWidget"));
    EXPECT_TRUE(report.leaks.empty()) << report.leaks.front();
    EXPECT_TRUE(report.unchecked.empty()) << report.unchecked.front();
}

TEST(CounterScenarios, ARunBesideAnotherProgramWritingTheSampleIdentitiesFromShortLivedChildrenTakesNoneOfItsFiles)
{
    // Another program of the machine writes the sample patients' identities into /tmp, /var/tmp and /dev/shm from
    // children it reaps at once: three hundred before the run, then four hundred a second while it plays.
    const auto writers_script
        = std::filesystem::path(VELMORA_SIM_SCENARIOS).parent_path().parent_path() / "scripts" / "identity_writers.sh";
    velmora::testing::ProgramRun writers(
        {.program = "bash", .arguments = {writers_script.string(), "--before", "300", "--per-second", "400"}});
    ASSERT_TRUE(writers.started()) << writers.start_error();
    ASSERT_TRUE(writers.wait_for_output("ready", std::chrono::seconds(120))) << writers.output();
    // The counter in temporary folders of its own (run through the subreaper, which enters its namespace), then in
    // the machine's, watched beside the other program's (run without it): its writers judged on the kernel's record.
    for (const bool own_folders : {true, false}) {
        SCOPED_TRACE(own_folders ? "in its own temporary folders" : "in the machine's temporary folders");
        QTemporaryDir out;
        std::ostringstream timeline;
        const RunReport report = velmora::sim::run_scenario(velmora::sim::RunOptions {
            .scenario_file = std::filesystem::path(VELMORA_SIM_SCENARIOS) / "panel_noise.json",
            .out_dir = std::filesystem::path(out.path().toStdString()),
            .program = VELMORA_WP_BINARY,
            .subreaper = own_folders ? std::filesystem::path(VELMORA_SIM_SUBREAPER) : std::filesystem::path(),
            .bundle_dir = VELMORA_SIM_BUNDLE,
            .counter_platform = velmora::sim::HEADLESS_PLATFORM,
            .timeline = &timeline,
        });
        if (timeline.str().find("fanotify is not available") != std::string::npos) {
            GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): every file "
                            "made outside the session is looked into, whoever wrote it";
        }
        EXPECT_EQ(timeline.str().find("temporary folders: the machine's") == std::string::npos, own_folders)
            << timeline.str();
        EXPECT_TRUE(report.leaks.empty()) << timeline.str();
        EXPECT_TRUE(report.unchecked.empty()) << timeline.str();
        EXPECT_TRUE(report.succeeded()) << timeline.str();
    }
    writers.request_quit();
    writers.wait_for_exit(std::chrono::seconds(30));
}

TEST(CounterScenarios, APatientIsServedFromTheBubbleToTheEndOfSaleTicketAndNothingOfHerIdentityIsLeft)
{
    QTemporaryDir out;
    std::ostringstream timeline;
    const RunReport report = play("counter_day.json", out, &timeline);
    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_TRUE(report.missed.empty()) << report.missed.front() << "\n" << report.program_output;
    // The timeline says which ways the identity check ran: the watches outside and inside the session, the engines
    // that read PDFs and images, the trace of the sends on loopback.
    for (const char* way : {"note    outside the session: ", "note    inside the session while the counter runs: ",
                            "note    readings: ", "note    loopback: "}) {
        EXPECT_NE(timeline.str().find(way), std::string::npos) << way << "\n" << timeline.str();
    }

    // The bubble with its three items, the substitution notice of the scanned box, then the advice card and the
    // end-of-sale window, each pictured.
    EXPECT_NE(report.program_output.find("[UI] Eligibility notification shown (3 items, print=True)"),
              std::string::npos);
    EXPECT_TRUE(has_window(report, "EligibilityNotificationWidget"));
    EXPECT_NE(report.program_output.find("[UI] Substitution notification shown: generique PARACETAMOL 1000MG"),
              std::string::npos);
    EXPECT_TRUE(has_window(report, "SubstitutionNotificationWidget"));
    EXPECT_NE(report.program_output.find("[UI] Notification ordonnance_id=4242 reco=True"), std::string::npos);
    EXPECT_TRUE(has_window(report, "NotificationWidget"));
    EXPECT_TRUE(has_window(report, "SelectionDialog"));
    for (const auto& picture : report.pictures) {
        EXPECT_TRUE(std::filesystem::is_regular_file(picture)) << picture;
    }

    // Two tickets: the eligibilities, then the end-of-sale ticket with the advice and the product.
    ASSERT_EQ(report.tickets.size(), 2U);
    const std::string eligibilities = report.tickets[0].text();
    EXPECT_NE(eligibilities.find("Vaccination antigrippale"), std::string::npos) << eligibilities;
    EXPECT_NE(eligibilities.find("Rappel diphtérie-tétanos-polio"), std::string::npos) << eligibilities;
    EXPECT_NE(eligibilities.find("Accompagnement anticoagulants oraux"), std::string::npos) << eligibilities;
    const std::string sale = report.tickets[1].text();
    EXPECT_NE(sale.find("SPRAY NASAL EAU DE MER"), std::string::npos) << sale;
    EXPECT_NE(sale.find("Boire beaucoup d'eau"), std::string::npos) << sale;

    // The basket went for analysis with both boxes and the operator; the statistics name what was shown.
    const auto baskets = bodies_to(report, "/chat/api/ordonnance-conseil/");
    ASSERT_EQ(baskets.size(), 1U);
    EXPECT_NE(baskets[0].dump().find("3400935955838"), std::string::npos) << baskets[0].dump();
    EXPECT_NE(baskets[0].dump().find("3400930000120"), std::string::npos) << baskets[0].dump();
    bool flu_counted = false;
    for (const auto& body : bodies_to(report, "/chat/api/eligibility-stats/")) {
        EXPECT_EQ(body.value("num_pharma", ""), "990001");
        for (const auto& record : body.value("stats", nlohmann::json::array())) {
            flu_counted = flu_counted || record.value("category", "") == "VACCINE_FLU";
        }
    }
    EXPECT_TRUE(flu_counted);

    // Her leaving empties the panel: its labels are read with nothing after them.
    EXPECT_NE(report.program_output.find("[PATIENT] Encart vide"), std::string::npos);

    // A clean shutdown with its final counters.
    EXPECT_TRUE(report.alive_at_end);
    EXPECT_EQ(report.exit_code, 0) << report.program_output;
    EXPECT_NE(report.program_output.find("[STATS] Final:"), std::string::npos);
    EXPECT_NE(report.program_output.find("'baskets_sent': 1"), std::string::npos);

    // The substitution rules were pulled from the main server, the general channel first.
    const auto pulls = requests_to(report.main_requests, velmora::fakes::SUBSTITUTION_RULES_ROUTE);
    ASSERT_FALSE(pulls.empty());
    EXPECT_EQ(pulls.front().query_value("channel"), "general");
    // Every channel's answer is kept for the next start, the one the scenario leaves out included.
    for (const std::string channel : {"general", "generique"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(report.data_dir
                                                     / ("substitution_rules_cache_" + channel + ".json")))
            << channel;
    }

    // The health-data server was asked about the accompaniment with the key the main server handed out, by
    // the patient's fingerprint.
    const auto checks = requests_to(report.hds_requests, velmora::fakes::HDS_ROUTE_ACCOMP_CHECK);
    ASSERT_FALSE(checks.empty()) << report.program_output;
    for (const auto& check : checks) {
        EXPECT_EQ(check.header("X-Api-Key"), velmora::fakes::FAKE_HDS_KEY);
        const nlohmann::json body = check.json().value_or(nlohmann::json());
        EXPECT_EQ(body.value("num_pharma", ""), "990001") << check.body;
        EXPECT_FALSE(body.value("patient_ref", "").empty()) << check.body;
    }

    // The identity sentinel: the eligibility server was asked by name, and nothing else ever saw it, the main and
    // health-data servers' requests included.
    EXPECT_GE(report.eligibility_queries, 1U);
    EXPECT_TRUE(report.leaks.empty()) << report.leaks.front();
    EXPECT_TRUE(report.unchecked.empty()) << report.unchecked.front();
}

// The pictures whose file name starts with `prefix` (a step's name).
std::size_t pictures_of(const RunReport& report, const std::string& prefix)
{
    return static_cast<std::size_t>(
        std::count_if(report.pictures.begin(), report.pictures.end(), [&prefix](const std::filesystem::path& picture) {
            return picture.filename().string().starts_with(prefix);
        }));
}

// The pictures of a window of that class (no namespace) under the step of that name.
std::size_t pictures_of_window(const RunReport& report, const std::string& step, const std::string& class_name)
{
    return static_cast<std::size_t>(std::count_if(
        report.pictures.begin(), report.pictures.end(), [&step, &class_name](const std::filesystem::path& picture) {
            const std::string name = picture.filename().string();
            const auto dash = name.find('-');
            return dash != std::string::npos && name.substr(dash + 1) == step + "-" + class_name + ".png";
        }));
}

// The scenario's day falls in the flu vaccination campaign, whatever the machine's date: its clock is fixed.
TEST(CounterScenarios, APharmacistsDayPlaysEveryInterviewTestVoucherAndAccompanimentAndKeepsTheIdentityInItsPlaces)
{
    QTemporaryDir out;
    const std::filesystem::path scenario = std::filesystem::path(VELMORA_SIM_SCENARIOS) / "pharmacist_day.json";
    const auto clock = velmora::sim::load_scenario(scenario).clock;
    ASSERT_TRUE(clock.has_value());
    ASSERT_TRUE(velmora::vouchers::actif(velmora::sim::session_start_of(*clock)->date()));
    const RunReport report = play("pharmacist_day.json", out);
    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_TRUE(report.missed.empty()) << report.missed.front() << "\n" << report.program_output;

    // Every panel shown and pictured, under the step that opened it.
    for (const char* panel : {"EntretienChooser", "EntretienPanel", "McIsaacPanel", "CystitePanel",
                              "KitColorectalPanel", "BonVaccinPanel", "StepPanel", "QMessageBox"}) {
        EXPECT_TRUE(has_window(report, panel)) << panel;
    }
    EXPECT_EQ(pictures_of(report, "opioids"), 2U);
    // Every sheet written and each of its pages pictured, under the step that generated it: the interviews' and
    // tests' sheets, the vouchers, and each accompaniment's sheet with its official forms.
    for (const char* sheet :
         {"opioids-sheet-pdf-", "pregnancy-sheet-pdf-", "sore-throat-sheet-pdf-", "cystitis-sheet-pdf-",
          "colorectal-kit-sheet-pdf-", "vaccine-voucher-print-pdf-", "avk-sheet-pdf-", "aod-sheet-pdf-"}) {
        EXPECT_GE(pictures_of(report, sheet), 1U) << sheet;
    }
    EXPECT_GE(pictures_of(report, "avk-sheet-pdf-"), 3U);
    EXPECT_TRUE(has_window(report, "BonGrippePanel"));
    // Opened, then printed from the panel that stayed open: the reader shows it, then the office printer prints it.
    EXPECT_GE(pictures_of(report, "flu-voucher-open-pdf-"), 1U);
    EXPECT_GE(pictures_of(report, "flu-voucher-open-opened-"), 1U);
    EXPECT_GE(pictures_of(report, "flu-voucher-print-printed-"), 1U);
    EXPECT_FALSE(requests_to(report.eligibility_requests, INSURANCE_ROUTE).empty());
    // Counted once per way it left the panel: one "notified" record for the opening, one "printed" for the print.
    std::vector<std::string> flu_states;
    for (const auto& body : bodies_to(report, "/chat/api/eligibility-stats/")) {
        for (const auto& record : body.value("stats", nlohmann::json::array())) {
            if (record.value("category", "") == "FLU_VOUCHER") {
                flu_states.push_back(record.value("print_state", ""));
            }
        }
    }
    std::sort(flu_states.begin(), flu_states.end());
    EXPECT_EQ(flu_states, (std::vector<std::string> {"notified", "printed"})) << report.program_output;
    // Every window an action changed is pictured after it, under the step's name: the voucher panel when it shows
    // (step "flu-voucher"), then with the vaccine and batch typed into it.
    const auto voucher_pictures
        = std::count_if(report.pictures.begin(), report.pictures.end(), [](const std::filesystem::path& picture) {
              return picture.filename().string().ends_with("-BonGrippePanel.png");
          });
    EXPECT_GE(voucher_pictures, 2) << "the voucher panel was not pictured after the answers typed into it";
    for (const auto& picture : report.pictures) {
        EXPECT_TRUE(std::filesystem::is_regular_file(picture)) << picture;
    }

    // Each accompaniment step's record went to the health-data server with the pharmacy's key.
    const auto records = requests_to(report.hds_requests, velmora::fakes::HDS_ROUTE_ACCOMP_RECORD);
    std::vector<std::string> kinds;
    for (const auto& record : records) {
        EXPECT_EQ(record.header("X-Api-Key"), velmora::fakes::FAKE_HDS_KEY);
        kinds.push_back(record.json().value_or(nlohmann::json()).value("interview_key", ""));
    }
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "avk"), kinds.end()) << report.program_output;
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "aod"), kinds.end()) << report.program_output;
    // The renewal service: the card of the patient read, her bag handed over, a bag label read by the scanner and
    // handed over by its code with its card, the consent form printed and her enrolment sent.
    EXPECT_TRUE(has_window(report, "SacCarte"));
    EXPECT_TRUE(has_window(report, "RenouvellementPanel"));
    const auto handed_over = requests_to(report.hds_requests, velmora::fakes::HDS_ROUTE_RENOUV_REMIS);
    ASSERT_EQ(handed_over.size(), 2U) << report.program_output;
    EXPECT_TRUE(handed_over[0].json().value_or(nlohmann::json()).contains("patient_ref")) << handed_over[0].body;
    EXPECT_EQ(handed_over[1].json().value_or(nlohmann::json()).value("code", ""), "2912345678906")
        << handed_over[1].body;
    EXPECT_TRUE(std::any_of(report.pictures.begin(), report.pictures.end(), [](const std::filesystem::path& picture) {
        return picture.filename().string().ends_with("-bag-label-SacCarte.png");
    })) << "the scanned bag's card was not pictured";
    EXPECT_GE(pictures_of(report, "renewal-consent-pdf-"), 1U);
    EXPECT_GE(pictures_of(report, "renewal-consent-printed-"), 1U);
    const auto enrolments = requests_to(report.hds_requests, velmora::fakes::HDS_ROUTE_RENOUV_INSCRIRE);
    ASSERT_EQ(enrolments.size(), 1U);
    EXPECT_EQ(enrolments[0].json().value_or(nlohmann::json()).value("accord", false), true) << enrolments[0].body;
    // The prescription scan: the scanned piece captured and uploaded, its analysis fetched, the QR notice it
    // carries and the alert card of the box it does not hold; the POSOLOGIE tab, its label printer dialog and a
    // label printed on the desk's label printer, pictured.
    EXPECT_EQ(requests_to(report.hds_requests, velmora::fakes::HDS_ROUTE_ORDO_UPLOAD).size(), 1U);
    EXPECT_FALSE(requests_to(report.hds_requests, velmora::fakes::HDS_ROUTE_ORDO_RESULT).empty());
    EXPECT_GE(pictures_of(report, "prescription-scan-pdf-"), 1U);
    for (const char* window : {"QrNoticeWidget", "OrdoAlertCard", "PosologiePanel", "LabelPrinterDialog"}) {
        EXPECT_TRUE(has_window(report, window)) << window;
    }
    EXPECT_EQ(pictures_of(report, "posologie-label-label-"), 1U);
    // The interviews and tests outside cycles went to the journal.
    EXPECT_GE(requests_to(report.hds_requests, velmora::fakes::HDS_ROUTE_ACCOMP_LOG).size(), 4U);

    EXPECT_TRUE(report.alive_at_end);
    EXPECT_EQ(report.exit_code, 0) << report.program_output;
    EXPECT_TRUE(report.leaks.empty()) << report.leaks.front();
    EXPECT_TRUE(report.unchecked.empty()) << report.unchecked.front();
}

TEST(CounterScenarios, AWorkstationsFirstStartIsPlayedThroughTheWizardUntilTheCounterRuns)
{
    QTemporaryDir out;
    const RunReport report = play("first_start.json", out);
    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_TRUE(report.missed.empty()) << report.missed.front() << "\n" << report.program_output;
    EXPECT_TRUE(has_window(report, "FirstRunWizard"));
    // The pharmacy checked with the main server, the test ticket printed on the desk's printer and confirmed.
    const auto checks = bodies_to(report, "/chat/api/verify-pharmacy/");
    ASSERT_EQ(checks.size(), 1U) << report.program_output;
    EXPECT_EQ(checks[0].value("num_pharma", 0LL), 990001LL);
    EXPECT_EQ(checks[0].value("pharmacy_name", ""), "PH-SIM-0002");
    ASSERT_EQ(report.tickets.size(), 1U);
    // What the wizard saved is what the counter runs on: its identity and printer in the settings, its first
    // installation report sent.
    const nlohmann::json settings
        = nlohmann::json::parse(std::ifstream(report.data_dir / "config.json"), nullptr, false);
    EXPECT_EQ(settings.value("pharmacy_id", ""), "PH-SIM-0002");
    EXPECT_EQ(settings.value("num_comptoir", 0), 2);
    EXPECT_EQ(settings.value("printer_name", ""), "EPSON TM-T20III Receipt");
    EXPECT_TRUE(settings.value("ticket_printer_calibrated", false));
    EXPECT_NE(report.program_output.find("[FIRST-RUN] Rapport d'installation envoyé (pharma=990001 comptoir=2"),
              std::string::npos);
    EXPECT_EQ(report.exit_code, 0) << report.program_output;
    EXPECT_TRUE(report.leaks.empty()) << report.leaks.front();
    EXPECT_TRUE(report.unchecked.empty()) << report.unchecked.front();
}

TEST(CounterScenarios, TheChatsTurnedOnByTheMainServerTheWorkstationSettingsAndAnOtcConsultationArePlayed)
{
    QTemporaryDir out;
    const RunReport report = play("chats_and_settings.json", out);
    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_TRUE(report.missed.empty()) << report.missed.front() << "\n" << report.program_output;
    for (const char* window : {"PrinterCalibrationDialog", "OvelaChatPanel", "PosteSettingsDialog", "ImprimanteDialog",
                               "ConseilChatPanel", "ConseilTicketDialog"}) {
        EXPECT_TRUE(has_window(report, window)) << window;
    }
    // Each chat asked once and its answer rated with its thumb, by the exchange the server named.
    const auto ovela = bodies_to(report, "/chat/api/ovela/ask/");
    ASSERT_EQ(ovela.size(), 1U) << report.program_output;
    EXPECT_NE(ovela[0].dump().find("enfant de 20 kg"), std::string::npos) << ovela[0].dump();
    const auto ovela_rating = bodies_to(report, "/chat/api/ovela/feedback/");
    ASSERT_EQ(ovela_rating.size(), 1U);
    EXPECT_EQ(ovela_rating[0].value("exchange_id", 0), 501);
    EXPECT_EQ(ovela_rating[0].value("rating", 0), 1);
    ASSERT_EQ(bodies_to(report, "/chat/api/para-assistant/ask/").size(), 1U);
    const auto conseil_rating = bodies_to(report, "/chat/api/para-assistant/feedback/");
    ASSERT_EQ(conseil_rating.size(), 1U);
    EXPECT_EQ(conseil_rating[0].value("exchange_id", 0), 601);
    EXPECT_EQ(conseil_rating[0].value("rating", 0), -1);
    // The OTC consultation: the catalogue read, the sheet asked for the reason and answers chosen.
    EXPECT_EQ(requests_to(report.main_requests, "/chat/api/consultation-otc/catalogue/").size(), 1U);
    const auto sheets = bodies_to(report, "/chat/api/consultation-otc/fiche/");
    ASSERT_EQ(sheets.size(), 1U);
    EXPECT_NE(sheets[0].dump().find("rhume"), std::string::npos) << sheets[0].dump();
    // The calibration's and the printer dialog's test tickets, then the advice answer's and the sheet's tickets.
    ASSERT_EQ(report.tickets.size(), 4U);
    EXPECT_NE(report.tickets[2].text().find("CREME EMOLLIENTE 200 ML"), std::string::npos) << report.tickets[2].text();
    EXPECT_NE(report.tickets[3].text().find("SPRAY NASAL EAU DE MER"), std::string::npos) << report.tickets[3].text();
    EXPECT_EQ(bodies_to(report, "/chat/api/para-assistant/ticket-printed/").size(), 2U);
    // The calibration and the counter number typed in "Réglages du poste" are kept.
    const nlohmann::json settings
        = nlohmann::json::parse(std::ifstream(report.data_dir / "config.json"), nullptr, false);
    EXPECT_TRUE(settings.value("ticket_printer_calibrated", false));
    EXPECT_EQ(settings.value("num_comptoir", 0), 3);
    EXPECT_EQ(report.exit_code, 0) << report.program_output;
    EXPECT_TRUE(report.leaks.empty()) << report.leaks.front();
    EXPECT_TRUE(report.unchecked.empty()) << report.unchecked.front();
}

TEST(CounterScenarios, TheCardsButtonsAndThePrinterDialogsTheyOpenArePlayed)
{
    QTemporaryDir out;
    const RunReport report = play("counter_cards.json", out);
    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_TRUE(report.missed.empty()) << report.missed.front() << "\n" << report.program_output;
    for (const char* window :
         {"BilanFollowupWidget", "SubstitutionNotificationWidget", "QrCodePopup", "GeneriqueCascadePopup",
          "PrinterSettingsDialog", "TicketBrandingDialog", "OrdoAlertCard", "PosologiePanel", "LabelPrinterDialog"}) {
        EXPECT_TRUE(has_window(report, window)) << window;
    }
    EXPECT_NE(report.program_output.find("render=amber"), std::string::npos);
    EXPECT_NE(report.program_output.find("[UI] Generique cascade shown: OMEPRAZOLE 20MG (2 popups"), std::string::npos);
    // The eligibility refused and the follow-up answered are recorded by the patient's reference.
    const auto refusals = requests_to(report.hds_requests, velmora::fakes::HDS_ROUTE_REFUSAL_RECORD);
    ASSERT_EQ(refusals.size(), 2U) << report.program_output;
    for (const auto& refusal : refusals) {
        EXPECT_FALSE(refusal.json().value_or(nlohmann::json()).value("patient_ref", "").empty()) << refusal.body;
    }
    EXPECT_NE(report.program_output.find("[BILAN] Résultats du bilan récupérés : oui"), std::string::npos);
    // The counter's calendar is the scenario's, 18 December 2026 (its statistics are sent under that day), so
    // the check-up billed on 6 December is the twelve days old its card says.
    EXPECT_NE(report.program_output.find("entrées envoyées (2026-12-18)"), std::string::npos);
    // The alert card comes of the box its step scanned, and is pictured under that step: the boxes of the sale
    // before the prescription (the previous patient's, whose sale is still open) are checked as soon as its
    // analysis comes, with the prescribed box, and bring no alert of their own.
    EXPECT_GE(pictures_of_window(report, "prescription-alert", "OrdoAlertCard"), 1U) << report.program_output;
    // The alert card's answer went back with its key.
    const auto feedback = requests_to(report.hds_requests, velmora::fakes::HDS_ROUTE_ORDO_FEEDBACK);
    ASSERT_EQ(feedback.size(), 1U) << report.program_output;
    EXPECT_NE(feedback[0].body.find("ajout_volontaire_hors_ordo"), std::string::npos) << feedback[0].body;
    // The print settings' test ticket, the end-of-sale ticket and the check-up's QR ticket from the OVELA header,
    // whose bell showed the sale's advice card again; the branding typed is kept for the next start.
    ASSERT_EQ(report.tickets.size(), 3U);
    // Each ticket is named by the step whose click printed it, whatever the next step.
    for (const char* ticket :
         {"ticket-1-printer-settings-test.png", "ticket-2-end-of-sale-ticket.png", "ticket-3-ovela-checkup-qr.png"}) {
        EXPECT_EQ(pictures_of(report, ticket), 1U) << ticket;
    }
    EXPECT_NE(report.program_output.find("[PRINT] QR bilan de prévention imprimé seul"), std::string::npos);
    EXPECT_NE(report.program_output.find("[UI] Reshow last top-left notification"), std::string::npos);
    const nlohmann::json settings
        = nlohmann::json::parse(std::ifstream(report.data_dir / "config.json"), nullptr, false);
    EXPECT_EQ(settings.value("ticket_footer_message", ""), "Bonne journée et prenez soin de vous !");
    // She leaves: the prescription scan purges her identity, and the next patient is read before her prescription.
    EXPECT_NE(report.program_output.find("[TREVALIX] purge appliquée (encart_vide)"), std::string::npos);
    EXPECT_GE(pictures_of_window(report, "next-patient", "EligibilityNotificationWidget"), 1U);
    // The label printer's test label, then the line's label through "Tout imprimer".
    EXPECT_EQ(pictures_of(report, "label-printer-test-label-"), 1U);
    EXPECT_EQ(pictures_of(report, "posologie-all-label-"), 1U);
    EXPECT_EQ(report.exit_code, 0) << report.program_output;
    EXPECT_TRUE(report.leaks.empty()) << report.leaks.front();
    EXPECT_TRUE(report.unchecked.empty()) << report.unchecked.front();
}

// The text of a PDF as pdftotext reads it; empty when it cannot be read.
std::string pdf_text(const std::filesystem::path& pdf)
{
    velmora::testing::ProgramRun run(
        velmora::platform::ChildProcessOptions {.program = "pdftotext", .arguments = {pdf.string(), "-"}});
    if (!run.started() || !run.wait_for_exit(std::chrono::seconds(30))) {
        return {};
    }
    return run.output();
}

// The text with every run of white space (a wrapped line's end among them) made one blank.
std::string single_spaced(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
        if (!blank) {
            out.push_back(c);
        } else if (!out.empty() && out.back() != ' ') {
            out.push_back(' ');
        }
    }
    return out;
}

// The files of a patient documents folder whose names start with `prefix`.
std::vector<std::filesystem::path> documents_named(const std::filesystem::path& folder, const std::string& prefix)
{
    std::vector<std::filesystem::path> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(CounterScenarios, EachAccompanimentStepWritesItsSheetAndOfficialFormsAndIsRecorded)
{
    QTemporaryDir out;
    const RunReport report = play("accompaniments.json", out);
    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_TRUE(report.missed.empty()) << report.missed.front() << "\n" << report.program_output;

    // Each step recorded on the health-data server with its kind and number.
    std::vector<std::pair<std::string, int>> recorded;
    for (const auto& record : requests_to(report.hds_requests, velmora::fakes::HDS_ROUTE_ACCOMP_RECORD)) {
        const nlohmann::json body = record.json().value_or(nlohmann::json());
        recorded.emplace_back(body.value("interview_key", ""), body.value("step", 0));
    }
    const std::vector<std::pair<std::string, int>> expected
        = {{"avk", 2}, {"avk", 3}, {"aod", 2}, {"aod", 3}, {"asthme", 1}, {"anticancer", 1}, {"avk", 3}, {"avk", 1}};
    EXPECT_EQ(recorded, expected) << report.program_output;

    // The official forms read back: each names the patient and the step it belongs to; the sheets are pictured.
    const std::filesystem::path documents
        = std::filesystem::path(out.path().toStdString()) / "session" / "Public" / "Documents" / "OVELA";
    struct Forms {
        const char* folder;
        const char* prefix;
        std::size_t count;
    };
    for (const Forms& forms : {Forms {"Entretiens AVK", "AMELI_avk-", 10}, Forms {"Entretiens AOD", "AMELI_aod-", 5},
                               Forms {"Entretiens asthme", "AMELI_asthme-", 2}}) {
        const auto files = documents_named(documents / forms.folder, forms.prefix);
        EXPECT_EQ(files.size(), forms.count) << forms.folder;
        for (const auto& file : files) {
            const std::string text = pdf_text(file);
            EXPECT_NE(text.find("QUENTAVIRE"), std::string::npos) << file;
            EXPECT_NE(text.find("23/09/1961"), std::string::npos) << file;
        }
    }
    for (const char* sheet :
         {"avk-step2-sheet-pdf-", "avk-step3-sheet-pdf-", "aod-step2-sheet-pdf-", "aod-step3-sheet-pdf-",
          "asthma-step1-sheet-pdf-", "anticancer-step1-sheet-pdf-", "avk-step3-lists-sheet-pdf-",
          "avk-step1-sheet-pdf-"}) {
        EXPECT_GE(pictures_of(report, sheet), 1U) << sheet;
    }

    // The AVK 3 played with nothing typed states that no treatment was declared; the one with the lists typed
    // under their untouched questions prints the lists and leaves the interactions zone to the pharmacist.
    const char* const none_declared = "pas d'interaction identifi";
    int with_lists = 0;
    int without = 0;
    for (const auto& file : documents_named(documents / "Entretiens AVK", "AMELI_avk-04_effets_E3_")) {
        const std::string text = pdf_text(file);
        if (text.find("amiodarone 200 mg, lévothyroxine") != std::string::npos) {
            ++with_lists;
            EXPECT_NE(text.find("ibuprofène en cas de douleurs"), std::string::npos) << file;
            EXPECT_EQ(text.find(none_declared), std::string::npos) << file;
        } else {
            ++without;
            EXPECT_NE(text.find(none_declared), std::string::npos) << file;
        }
    }
    EXPECT_EQ(with_lists, 1);
    EXPECT_EQ(without, 1);
    // The long list of other caregivers typed at the first AVK step is printed whole on the evaluation form.
    const auto evaluations = documents_named(documents / "Entretiens AVK", "AMELI_avk-01_evaluation_");
    ASSERT_EQ(evaluations.size(), 1U);
    EXPECT_NE(
        single_spaced(pdf_text(evaluations.front())).find("pédicure-podologue, cardiologue de l'hôpital de Valence"),
        std::string::npos)
        << pdf_text(evaluations.front());
    // Beside her long conclusions, the short vigilance note typed at the same step is printed whole in the remarks
    // zone they share, the cut falling on the conclusions.
    const std::string evaluation = single_spaced(pdf_text(evaluations.front()));
    EXPECT_NE(evaluation.find("Saignement de nez trois fois ce mois : prescripteur prévenu."), std::string::npos)
        << evaluation;
    EXPECT_NE(evaluation.find("Patiente sous fluindione depuis la pose de sa valve"), std::string::npos) << evaluation;
    EXPECT_EQ(evaluation.find("signes de surdosage au prochain entretien"), std::string::npos) << evaluation;
    EXPECT_EQ(report.exit_code, 0) << report.program_output;
    EXPECT_TRUE(report.leaks.empty()) << report.leaks.front();
    EXPECT_TRUE(report.unchecked.empty()) << report.unchecked.front();
}

TEST(CounterScenarios, WithEveryServerDownOrAnsweringGarbageTheCounterKeepsServing)
{
    QTemporaryDir out;
    const RunReport report = play("servers_down.json", out);
    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_TRUE(report.missed.empty()) << report.missed.front() << "\n" << report.program_output;
    EXPECT_TRUE(report.alive_at_end);
    EXPECT_EQ(report.exit_code, 0) << report.program_output;

    // The basket was offered for analysis, the garbage answer counted as a failure, and the next one started.
    EXPECT_FALSE(bodies_to(report, "/chat/api/ordonnance-conseil/").empty());
    EXPECT_NE(report.program_output.find("[SESSION] Basket #2 started"), std::string::npos);
    EXPECT_TRUE(report.tickets.empty());
    EXPECT_TRUE(report.leaks.empty()) << report.leaks.front();
    EXPECT_TRUE(report.unchecked.empty()) << report.unchecked.front();
}

TEST(CounterScenarios, AWaitThatNeverComesTrueEndsTheStepsAndTheCounterStillQuitsCleanly)
{
    QTemporaryDir out;
    // A step that waits for what the counter never writes.
    const std::filesystem::path scenario = fail_open_with_steps(out.path().toStdString(), R"([
        {"do": "login", "code": 12, "user_id": 345, "wait_for": "[OPERATOR] Changed: code=12"},
        {"do": "pause", "seconds": 0.5, "wait_for": "a line the counter never writes", "timeout_s": 2},
        {"do": "pause", "seconds": 600}])");
    std::ostringstream timeline;
    const RunReport report = velmora::sim::run_scenario(velmora::sim::RunOptions {
        .scenario_file = scenario,
        .out_dir = std::filesystem::path(out.path().toStdString()) / "run",
        .program = VELMORA_WP_BINARY,
        .subreaper = VELMORA_SIM_SUBREAPER,
        .bundle_dir = VELMORA_SIM_BUNDLE,
        .counter_platform = velmora::sim::HEADLESS_PLATFORM,
        .timeline = &timeline,
    });

    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_EQ(report.missed, std::vector<std::string>{"step 2: a line the counter never writes"});
    EXPECT_NE(timeline.str().find("skipped 1 remaining step(s)"), std::string::npos) << timeline.str();
    EXPECT_TRUE(report.alive_at_end);
    EXPECT_EQ(report.exit_code, 0) << report.program_output;
    EXPECT_FALSE(report.succeeded());
}

TEST(CounterScenarios, AQuitWhileOneShotWorkWaitsOnAHungServerEndsWithStatusZero)
{
    // The counter's day with the routes of its one-shot work hung, every kind in flight when the session ends:
    // the installation report, the log upload the start-up answer asks for, a print (no receipt printer: its
    // error report), the basket analysis, a crash report, the interview report of an opened prevention
    // check-up (its statistics), an assistant chat question and the insurance lookup of the flu vaccination
    // voucher's panel on the eligibility server.
    QTemporaryDir out;
    nlohmann::json scenario = nlohmann::json::parse(
        std::ifstream(std::filesystem::path(VELMORA_SIM_SCENARIOS) / "counter_day.json"));
    scenario["main_answers"]["POST /chat/api/log-startup/"]["upload_logs"] = true;
    scenario["main_answers"]["POST /chat/api/log-startup/"]["settings_notification"]["ovela_enabled"] = true;
    scenario.erase("printer");
    scenario["station"]["ticket_qr_code_enabled"] = true;
    scenario["station"]["ticket_qr_code_url"] = "https://bilan.example/pharmacie";
    const std::vector<std::string> hung = {velmora::fakes::DESKTOP_RUN_REPORT_ROUTE,
                                           velmora::fakes::DESKTOP_LOGS_UPLOAD_ROUTE,
                                           "/chat/api/print-error-report/",
                                           "/chat/api/ordonnance-conseil/",
                                           velmora::fakes::DESKTOP_ERROR_ROUTE,
                                           "/chat/api/eligibility-stats/",
                                           "/chat/api/ovela/ask/"};
    for (const std::string& path : hung) {
        scenario["main_stalled"].push_back("POST " + path);
    }
    scenario["eligibility_stalled"].push_back("GET " + std::string(INSURANCE_ROUTE));
    scenario["steps"] = nlohmann::json::parse(R"steps([
        {"do": "login", "code": 12, "user_id": 345, "wait_for": "[OPERATOR] Changed: code=12"},
        {"do": "patient_arrives", "wait_for": "[SIM] Window shown: velmora::ui::EligibilityNotificationWidget",
         "timeout_s": 60},
        {"do": "click", "button": "Imprimer ces éligibilités", "wait_for": "[SIM] Clicked"},
        {"do": "scan", "boxes": [{"label": "AMOXICILLINE 1G CPR 14", "cip": "193595583", "qty": 1}],
         "wait_for": "[SESSION] Basket #1 started"},
        {"do": "validate_sale", "wait_for": "[API] Sending basket #1"},
        {"do": "fault", "wait_for": "[CRASH]"},
        {"do": "click", "button": "Entretiens — cliquer pour choisir", "wait_for": "[SIM] Clicked \"Entretiens"},
        {"do": "click", "button": "🩺  Bilan de prévention", "wait_for": "Bilan de prévention ouvert"},
        {"do": "click", "button": "Ovela — assistant pharmaco (cliquer pour ouvrir)",
         "wait_for": "[SIM] Clicked \"Ovela"},
        {"do": "type", "field": "Posez votre question…", "text": "Quelle dose pour un enfant de 8 ans ?",
         "wait_for": "[SIM] Typed"},
        {"do": "pause", "seconds": 2}])steps");
    // The day's clock falls in the flu campaign: the menu offers the voucher.
    {
        const nlohmann::json voucher_steps = nlohmann::json::parse(R"steps([
            {"do": "click", "button": "Entretiens — cliquer pour choisir", "wait_for": "[SIM] Clicked \"Entretiens"},
            {"do": "click", "button": "💉  Bon vaccination grippe", "wait_for": "[SIM] Clicked \"💉"}])steps");
        // Before the prevention check-up: its link leaves the chooser open.
        auto& steps = scenario["steps"];
        const auto chooser = std::find_if(steps.begin(), steps.end(), [](const nlohmann::json& step) {
            return step.value("button", "") == "Entretiens — cliquer pour choisir";
        });
        steps.insert(chooser, voucher_steps.begin(), voucher_steps.end());
    }
    const std::filesystem::path file = std::filesystem::path(out.path().toStdString()) / "scenario.json";
    std::ofstream(file) << scenario.dump();

    const RunReport report = velmora::sim::run_scenario(velmora::sim::RunOptions {
        .scenario_file = file,
        .out_dir = std::filesystem::path(out.path().toStdString()) / "run",
        .program = VELMORA_WP_BINARY,
        .subreaper = VELMORA_SIM_SUBREAPER,
        .bundle_dir = VELMORA_SIM_BUNDLE,
        .counter_platform = velmora::sim::HEADLESS_PLATFORM,
    });

    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_TRUE(report.missed.empty()) << report.missed.front() << "\n" << report.program_output;
    for (const std::string& path : hung) {
        EXPECT_FALSE(requests_to(report.main_requests, path).empty()) << path << " was never asked";
    }
    EXPECT_FALSE(requests_to(report.eligibility_requests, INSURANCE_ROUTE).empty()) << report.program_output;
    EXPECT_TRUE(report.alive_at_end);
    EXPECT_EQ(report.exit_code, 0) << report.program_output;
    EXPECT_NE(report.program_output.find("[STATS] Final:"), std::string::npos) << report.program_output;
}

TEST(CounterScenarios, AnInterruptEndsTheRunInOrderDuringTheStepsOrWhileTheCounterKeepsRunning)
{
    struct Case {
        const char* name;
        const char* last_step;
        // The timeline's text on which the interrupt comes, and the note it leaves.
        const char* interrupt_on;
        const char* noted;
        bool steps_cut_short;
    };
    const Case cases[] = {
        {"during a step", R"({"do": "pause", "seconds": 600, "say": "A long pause"})", "A long pause",
         "the run was interrupted during step 2", true},
        {"kept running", R"({"do": "pause", "seconds": 0.2})", "the counter keeps running",
         "the run was interrupted while the counter kept running", false},
    };
    for (const auto& c : cases) {
        QTemporaryDir out;
        const std::string steps = std::string(R"([{"do": "login", "code": 12, "user_id": 345,
                                                   "wait_for": "[OPERATOR] Changed: code=12"}, )")
                                  + c.last_step + "]";
        std::ostringstream timeline;
        const RunReport report = velmora::sim::run_scenario(velmora::sim::RunOptions {
            // No eligibility server to discover: the counter quits as soon as it is asked.
            .scenario_file = fail_open_with_steps(out.path().toStdString(), steps.c_str(),
                                                  R"({"main": "garbage", "eligibility": "down", "hds": "down"})"),
            .out_dir = std::filesystem::path(out.path().toStdString()) / "run",
            .program = VELMORA_WP_BINARY,
            .subreaper = VELMORA_SIM_SUBREAPER,
            .bundle_dir = VELMORA_SIM_BUNDLE,
            .counter_platform = velmora::sim::HEADLESS_PLATFORM,
            .keep_running = true,
            .interrupted = [&timeline, &c] { return timeline.str().find(c.interrupt_on) != std::string::npos; },
            .timeline = &timeline,
        });

        ASSERT_TRUE(report.started) << c.name << "\n" << report.program_output;
        EXPECT_EQ(report.interrupted, c.steps_cut_short) << c.name;
        EXPECT_NE(timeline.str().find(c.noted), std::string::npos) << c.name << "\n" << timeline.str();
        // The counter was still asked to quit, quit cleanly, and the identity check ran over what it left.
        EXPECT_EQ(report.exit_code, 0) << c.name << "\n" << report.program_output;
        EXPECT_NE(report.program_output.find("[STATS] Final:"), std::string::npos) << c.name;
        EXPECT_NE(timeline.str().find("checked the patient's name"), std::string::npos) << c.name;
        EXPECT_TRUE(report.leaks.empty()) << c.name;
        EXPECT_EQ(report.succeeded(), !c.steps_cut_short) << c.name;
    }
}

TEST(CounterScenarios, AnInterruptDuringTheIdentityCheckEndsItThereAndTheRunAsInterrupted)
{
    // The steps played and the counter quit, an interrupt comes as the check begins: the check stops where it is,
    // what it had not read is unchecked, and the run ends as interrupted (the simulation's status says so).
    QTemporaryDir out;
    std::ostringstream timeline;
    const RunReport report = velmora::sim::run_scenario(velmora::sim::RunOptions {
        .scenario_file = fail_open_with_steps(out.path().toStdString(), R"([{"do": "login", "code": 12,
            "user_id": 345, "wait_for": "[OPERATOR] Changed: code=12"}])",
                                              R"({"main": "garbage", "eligibility": "down", "hds": "down"})"),
        .out_dir = std::filesystem::path(out.path().toStdString()) / "run",
        .program = VELMORA_WP_BINARY,
        .subreaper = VELMORA_SIM_SUBREAPER,
        .bundle_dir = VELMORA_SIM_BUNDLE,
        .counter_platform = velmora::sim::HEADLESS_PLATFORM,
        .interrupts =
            [&timeline] {
                return timeline.str().find("the counter ended with status") != std::string::npos ? std::size_t {1}
                                                                                                 : std::size_t {0};
            },
        .timeline = &timeline,
    });

    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_EQ(report.exit_code, 0) << report.program_output;
    EXPECT_TRUE(report.interrupted);
    EXPECT_NE(timeline.str().find("the run was interrupted during its identity check"), std::string::npos)
        << timeline.str();
    EXPECT_FALSE(report.unchecked.empty());
    EXPECT_FALSE(report.succeeded());
}

} // namespace counter_scenarios_test
