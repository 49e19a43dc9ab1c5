/*
 * Runs the counter ticket against simulated printers, a fake HTTP server and plain in-memory
 * values, then checks the bytes printed, the statistics counted and the log lines written. Each
 * fixture test sets values in FakeCounter, calls a CounterTicket built on its callbacks, and the
 * shared print service turns the result into a raw job that is read back from the simulated
 * station. The printer settings are read through a callback, so a change made after construction
 * applies to later prints. Counts and the visit mark land back in FakeCounter, which lets one
 * ticket influence the next within a test.
 */
#include "counter/ticket/counter_ticket.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/log.h"
#include "counter/bridges/moovcare_glue.h"
#include "counter/model/checkup_qr.h"
#include "counter/process/app_log.h"
#include "counter/ticket/printer_reconfig_bridge.h"
#include "otc/conseil_rating.h"
#include "support/fake_server.h"
#include "support/log_capture.h"
#include "support/sim_printers.h"
#include "ticket_printer/service.h"

namespace velmora::counter {
namespace counter_ticket_test {

using nlohmann::json;
using ticket_printer::QrBlock;
using ticket_printer::Ticket;

constexpr const char* PRINTER = "EPSON TM-T20III";
constexpr const char* BROKEN_PRINTER = "Caisse 2";     // every write fails: the policy gives up
constexpr const char* UNKNOWN_PRINTER = "Comptoir HS"; // the spooler refuses the name: a configuration failure
const std::string URL_DU_JOUR = "https://bilan.example/qr?k=abc";
const std::string MOOVCARE_URL = "https://moovcare.example/qr";

// Taking extra by value lets the helper add the two keys to its own copy. They are written last,
// so a category or label already present in extra is overwritten, while other keys such as is_self
// survive.
json line(std::string category, std::string label, json extra = json::object())
{
    extra["category"] = std::move(category);
    extra["label"] = std::move(label);
    return extra;
}

const json BILAN_LINE = line("bilan_prevention", "Bilan prevention 45 ans");
const json VACCIN_LINE = line("vaccination", "Vaccin grippe");

bool contains(const std::string& bytes, const std::string& text)
{
    return bytes.find(text) != std::string::npos;
}

// One recorded call of the statistics callback: the whole list of lines it received and the print
// state it was given.
struct Counted {
    json items;
    std::string state;

    // Memberwise equality lets a test compare the full vector of calls at once, so an additional
    // call, a different order or a changed state fails the same assertion.
    bool operator==(const Counted&) const = default;
};

// The counter memories the ticket reads, as plain values a test sets. Guarded: prints may run on other threads.
struct FakeCounter {
    // Mutable so that the const reader printer_values() can lock it. It also makes the struct
    // neither copyable nor movable, which suits callbacks that hold its address.
    mutable std::mutex mutex;
    std::string url_du_jour = URL_DU_JOUR;
    QrBilanState etat = QrBilanState::Ok;
    // Age in days of the last settings poll, with fractions. The stale-settings log shows whole
    // days only: 4.9 is reported as 4 jours, and an empty value as 0.
    std::optional<double> age_poll = 0.5;
    std::vector<json> held;
    // Tells whether the check-up QR was already proposed in this visit. The mark callback sets it
    // and the age fallback reads it, so it carries over from one ticket to the next until a test
    // resets it.
    bool bilan_propose = false;
    std::optional<long long> eligible_age;
    // Number of links personalised so far. It is raised before use, so the first link ends in
    // &t=1.
    int tokens = 0;
    std::vector<Counted> counted;
    int bilan_marks = 0;
    int tickets_printed = 0;
    PrinterValues values{.printer_name = PRINTER};
    json branding{{"ticket_pharmacy_name", "Pharmacie du Port"}, {"ticket_qr_code_enabled", true}};

    // Returns a copy made under the lock, so the caller can keep using it while another thread
    // changes the printer. It locks by itself and must not be called through the locked helper in
    // sources(): the mutex is not recursive.
    PrinterValues printer_values() const
    {
        const std::lock_guard lock(mutex);
        return values;
    }
    void set_printer(std::string name)
    {
        const std::lock_guard lock(mutex);
        values.printer_name = std::move(name);
    }

    // Builds callbacks that capture this object and the MoovCare glue by address, so both must
    // outlive every CounterTicket given them. Values are read when a callback runs, which is why
    // tests can change fields after the ticket has been constructed.
    CounterTicketSources sources(MoovCareGlue& moovcare)
    {
        // Runs a read or an update under the mutex and returns its result by value: the auto
        // return type drops references, so nothing guarded escapes the lock.
        auto locked = [this](auto read) {
            const std::lock_guard lock(mutex);
            return read();
        };
        return CounterTicketSources{
            .url_qr_du_jour = [this, locked] { return locked([this] { return url_du_jour; }); },
            .etat_qr_bilan = [this, locked] { return locked([this] { return etat; }); },
            .age_dernier_poll_jours = [this, locked] { return locked([this] { return age_poll; }); },
            .url_qr_ticket = [this, locked](const std::string& url) {
                // Each call gives a different link, so a test expecting &t=1 also checks that the
                // link was personalised once, not again on the way to the printer.
                return locked([&] { return url + "&t=" + std::to_string(++tokens); });
            },
            .eligibilities_for_basket = [this, locked] { return locked([this] { return held; }); },
            .bilan_qr_deja_propose = [this, locked] { return locked([this] { return bilan_propose; }); },
            .bilan_prevention_eligible_age = [this, locked] { return locked([this] { return eligible_age; }); },
            .mark_bilan_proposed = [this, locked] {
                // The counter proves how often the mark was made, while the flag has the real
                // effect: the next ticket of the visit sees the QR as already proposed.
                locked([this] {
                    ++bilan_marks;
                    bilan_propose = true;
                    return 0;
                });
            },
            .increment_stat = [this, locked](const json& items, std::string_view state) {
                locked([&] {
                    // The view is copied into a string because the recorded entry outlives the
                    // call.
                    counted.push_back({items, std::string(state)});
                    return 0;
                });
            },
            .qr_moovcare = [&moovcare](const std::vector<json>& lines) { return moovcare.qr_moovcare(lines); },
            .printer_values = [this] { return printer_values(); },
            .ticket_branding = [this, locked] { return locked([this] { return branding; }); },
            .count_ticket_printed = [this, locked] {
                locked([this] { return ++tickets_printed; });
            },
        };
    }
};

class CounterTicketTest : public ::testing::Test {
protected:
    // Declares one working printer and two that fail at different steps: one opens but fails on
    // write, the other fails on open. The two failures lead to different error classes in the
    // print reports.
    void SetUp() override
    {
        printers.add({.name = PRINTER});
        printers.add({.name = BROKEN_PRINTER, .fail = {{"write", 5}}});
        printers.add({.name = UNKNOWN_PRINTER, .fail = {{"open", 1801}}});
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // half-prepared desk.
        ASSERT_TRUE(printers.write());
        moovcare.apply_settings(
            json{{"url", MOOVCARE_URL}, {"title", "Suivi MoovCare"}, {"subtitle", "Scannez pour votre suivi"}});
    }

    // The last RAW job printed on the station's printer, or "" when there is none.
    std::string last_job() const
    {
        const auto jobs = printers.raw_jobs(PRINTER);
        return jobs.empty() ? std::string() : jobs.back().data;
    }
    std::size_t job_count() const { return printers.raw_jobs(PRINTER).size(); }

    // Lines of the application log about the check-up QR.
    std::vector<std::string> bilan_log() const
    {
        std::vector<std::string> out;
        for (const auto& logged : logs.lines()) {
            if (logged.text.starts_with("[PRINT] QR bilan")) {
                out.push_back(logged.text);
            }
        }
        return out;
    }

    // The declaration order matters from here on: members are built top down and destroyed bottom
    // up. The printers need the desk, the service needs the server's address, and the ticket needs
    // the counter, the glue and the service, so each must stay below what it uses.
    velmora::testing::SimDesk desk;
    velmora::testing::SimPrinters printers{desk};
    velmora::testing::FakeServer main_server;
    core::HttpClient http;
    ReconfigBridgeSlot bridge_slot;
    FakeCounter counter;
    // The replacement for detached work ignores what it is given, so no background task runs
    // during a test and the MoovCare settings are those passed to apply_settings.
    MoovCareGlue moovcare{MoovCareGlueOptions{.start_detached = [](std::string, std::function<void()>) {}}};
    // The configuration lambda reads the counter each time it is called instead of keeping a
    // snapshot. Switching to the broken printer in the middle of a test, or from the
    // reconfiguration callback, depends on this.
    std::shared_ptr<ticket_printer::PrintService> service = std::make_shared<ticket_printer::PrintService>(
        [this] { return printer_config(counter.printer_values()); },
        ticket_printer::PrintServiceOptions{
            .reporter = print_error_reporter(std::make_shared<core::HttpClient>(), main_server.base_url()),
            .reconfigure_cb = [this] { return request_printer_reconfiguration(bridge_slot); },
            .app_info = print_service_app_info("750001", 42),
        });
    CounterTicket ticket{counter.sources(moovcare), service};
    // Declared last, so capture starts after the other members are built and stops before they are
    // destroyed.
    velmora::testing::LogCapture logs{APP_LOGGER_NAME};
};

// ---- the check-up QR --------------------------------------------------------------------------------------

TEST_F(CounterTicketTest, CheckupLineBringsThePersonalisedQrAndIsCountedWithTheList)
{
    // No eligible age is set here, so the QR can only come from the check-up line itself and not
    // from the age fallback.
    ASSERT_TRUE(ticket.print_ticket_safe({.eligibilities = std::vector<json>{BILAN_LINE}}, "printed"));

    const std::string job = last_job();
    // The branding holds the name as "Pharmacie du Port"; the ticket prints it in capitals.
    EXPECT_TRUE(contains(job, "PHARMACIE DU PORT"));
    EXPECT_TRUE(contains(job, "- Bilan prevention 45 ans"));
    EXPECT_TRUE(contains(job, "MON BILAN PREVENTION"));
    EXPECT_TRUE(contains(job, URL_DU_JOUR + "&t=1"));
    // The list is counted in one call, as it was passed. A QR that comes with its own line adds no
    // second entry.
    EXPECT_EQ(counter.counted, (std::vector<Counted>{{json::array({BILAN_LINE}), "printed"}}));
    EXPECT_EQ(counter.bilan_marks, 0) << "the check-up line's mark is the caller's business";
    EXPECT_EQ(bilan_log(), std::vector<std::string>{"[PRINT] QR bilan de prévention inclus (couplé à la ligne éligibilité)"});
    EXPECT_EQ(logs.messages_starting(spdlog::level::info, "[ELIGSTAT]"),
        std::vector<std::string>{"[ELIGSTAT] 1 éligibilité(s) comptée(s) printed"});
}

TEST_F(CounterTicketTest, AgeFallbackIsPrintedCountedAndMarkedOncePerVisit)
{
    // With no line on the ticket, none held for the basket and no earlier proposal, an eligible
    // age is enough to bring the check-up QR.
    counter.eligible_age = 52;

    ASSERT_TRUE(ticket.print_ticket_safe({}, "printed_auto"));
    EXPECT_TRUE(contains(last_job(), URL_DU_JOUR + "&t=1"));
    // No line was passed, so the ticket counts a check-up line made up for the occasion; otherwise
    // the printed QR would leave no trace in the statistics.
    EXPECT_EQ(counter.counted, (std::vector<Counted>{{json::array({{{"category", "bilan_prevention"},
                                                          {"label", "Bilan de prévention"}}}),
                                   "printed_auto"}}));
    EXPECT_EQ(counter.bilan_marks, 1);
    EXPECT_EQ(logs.messages_starting(spdlog::level::info, "[ELIGSTAT]"),
        std::vector<std::string>{"[ELIGSTAT] QR bilan imprimé sans ligne éligibilité (repli âge) — compté printed_auto"});

    // The first ticket set the visit flag, so the fallback no longer applies although the age is
    // still 52. The ticket itself is still printed, but with nothing to count the totals stay at
    // one.
    ASSERT_TRUE(ticket.print_ticket_safe({}, "printed"));
    EXPECT_EQ(job_count(), 2U);
    EXPECT_FALSE(contains(last_job(), "MON BILAN PREVENTION")) << "a second ticket of the visit has no check-up QR";
    EXPECT_EQ(counter.counted.size(), 1U);
    EXPECT_EQ(counter.bilan_marks, 1);
}

// Checks the decision alone through build_ticket(), without printing. The cases also fix the
// precedence: a line cleared by the pharmacist wins over a station that was never synchronised,
// which in turn wins over the QR switch. With a synchronised station, an empty link gives no block
// and no log line, stale or not.
TEST_F(CounterTicketTest, CheckupBlockDecisions)
{
    const QrBlock personalised{.url = URL_DU_JOUR + "&t=1", .title = "MON BILAN PREVENTION",
        .subtitle = "Vous etes eligible - scannez ce QR code :", .message = ""};
    // The block for a station never synchronised carries a message in place of a link, so it has a
    // title but nothing to encode.
    const QrBlock unavailable{.url = "", .title = "MON BILAN PREVENTION", .subtitle = "",
        .message = "Bilan de prevention indisponible - contactez le support"};
    const std::string left_out
        = "[PRINT] QR bilan de prévention omis (pas de ligne bilan, âge patient inconnu ou hors tranches)";
    const std::string never_synchronised = "[PRINT] QR bilan de prévention indisponible (poste jamais synchronisé)";
    const std::string with_line = "[PRINT] QR bilan de prévention inclus (couplé à la ligne éligibilité)";

    // One situation and its outcome. The first fields are the lines passed to the ticket and those
    // held for the basket; they are separate because a held line blocks the age fallback even when
    // the ticket itself lists nothing.
    struct Case {
        std::string name;
        std::vector<json> lines;
        std::vector<json> held;
        std::optional<long long> age;
        bool already_proposed;
        std::string url;
        QrBilanState etat;
        bool qr_switch;
        bool suppress;
        std::optional<double> age_poll;
        std::optional<QrBlock> expected;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"age fallback", {}, {}, 60, false, URL_DU_JOUR, QrBilanState::Ok, true, false, 0.5, personalised,
            {"[PRINT] QR bilan de prévention inclus (âge patient 60 éligible)"}},
        {"eligibilities held without a check-up line", {VACCIN_LINE}, {VACCIN_LINE}, 60, false, URL_DU_JOUR, QrBilanState::Ok,
            true, false, 0.5, std::nullopt, {left_out}},
        {"held by the recall only", {}, {VACCIN_LINE}, 60, false, URL_DU_JOUR, QrBilanState::Ok, true, false, 0.5, std::nullopt,
            {left_out}},
        {"already proposed in this visit", {}, {}, 60, true, URL_DU_JOUR, QrBilanState::Ok, true, false, 0.5, std::nullopt,
            {left_out}},
        {"age out of the ranges", {}, {}, std::nullopt, false, URL_DU_JOUR, QrBilanState::Ok, true, false, 0.5, std::nullopt,
            {left_out}},
        {"never synchronised, switch off", {BILAN_LINE}, {}, std::nullopt, false, "", QrBilanState::Jamais, false, false,
            std::nullopt, unavailable, {never_synchronised}},
        {"never synchronised, age fallback", {}, {}, 50, false, "", QrBilanState::Jamais, true, false, std::nullopt, unavailable,
            {never_synchronised}},
        {"no link today", {BILAN_LINE}, {}, 60, false, "", QrBilanState::Ok, true, false, 0.5, std::nullopt, {}},
        {"no link today, stale", {BILAN_LINE}, {}, 60, false, "", QrBilanState::Perime, true, false, 9.0, std::nullopt, {}},
        {"switch off", {BILAN_LINE}, {}, std::nullopt, false, URL_DU_JOUR, QrBilanState::Ok, false, false, 0.5, std::nullopt, {}},
        {"stale settings", {BILAN_LINE}, {}, std::nullopt, false, URL_DU_JOUR, QrBilanState::Perime, true, false, 4.9,
            personalised, {"[PRINT] QR bilan imprimé avec des réglages vieux de 4 jours", with_line}},
        {"stale settings without age", {BILAN_LINE}, {}, std::nullopt, false, URL_DU_JOUR, QrBilanState::Perime, true, false,
            std::nullopt, personalised, {"[PRINT] QR bilan imprimé avec des réglages vieux de 0 jours", with_line}},
        {"line cleared by the pharmacist", {BILAN_LINE}, {}, 60, false, URL_DU_JOUR, QrBilanState::Jamais, true, true, 0.5,
            std::nullopt, {"[PRINT] QR bilan de prévention omis (ligne décochée par l'utilisateur)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each case, because the fixture's own capture keeps growing across the loop
        // and would mix in the lines of earlier cases.
        velmora::testing::LogCapture case_logs{APP_LOGGER_NAME};
        // The counter is shared by all cases, so every value the decision reads is set again here;
        // one left out would leak from the previous case.
        counter.held = c.held;
        counter.eligible_age = c.age;
        counter.bilan_propose = c.already_proposed;
        counter.url_du_jour = c.url;
        counter.etat = c.etat;
        counter.age_poll = c.age_poll;
        counter.branding["ticket_qr_code_enabled"] = c.qr_switch;
        // Restarts the personalisation so that each expected link ends in &t=1. Without it, the
        // second case that gets a link would end in &t=2 and fail.
        counter.tokens = 0;

        const Ticket built = ticket.build_ticket({.eligibilities = c.lines, .suppress_bilan_qr = c.suppress});
        // Compares the optional as a whole: a case expecting no block fails if an empty block is
        // built instead.
        EXPECT_EQ(built.qr, c.expected);
        std::vector<std::string> logged;
        for (const auto& entry : case_logs.lines()) {
            if (entry.text.starts_with("[PRINT] QR bilan")) {
                logged.push_back(entry.text);
            }
        }
        EXPECT_EQ(logged, c.log);
    }
}

// Follows the "never synchronised, switch off" decision down to the printed bytes: the message
// must appear even though the QR switch is off.
TEST_F(CounterTicketTest, NeverSynchronisedStationPrintsTheMessageWithoutLink)
{
    counter.etat = QrBilanState::Jamais;
    counter.url_du_jour = "";
    counter.branding["ticket_qr_code_enabled"] = false;

    ASSERT_TRUE(ticket.print_ticket_safe({.eligibilities = std::vector<json>{BILAN_LINE}}, "printed"));
    const std::string job = last_job();
    EXPECT_TRUE(contains(job, "MON BILAN PREVENTION"));
    EXPECT_TRUE(contains(job, "Bilan de prevention indisponible - contactez le support"));
    // These bytes are the ESC/POS prefix GS ( k, which introduces the printer's QR commands, so
    // their absence shows that no symbol was sent, not even an empty one.
    EXPECT_FALSE(contains(job, "\x1d\x28\x6b")) << "no QR code at all";
}

TEST_F(CounterTicketTest, ServedLinksLongerThanAQrSymbolNeverReachThePrinterAndTheTicketGoesWithoutThem)
{
    // Both links served at 65,533 bytes, which once wrapped the store command's two-byte length: "\x1dV0" would
    // then have cut the paper.
    const auto served_link = [](const std::string& start) {
        std::string link = start + "\x1dV0";
        link.resize(65533, 'a');
        return link;
    };
    // Declared before the store so that the directory is removed only after the store has been
    // destroyed.
    const QTemporaryDir data;
    settings::ConfigStore store {std::filesystem::path(data.path().toStdString()) / "config.json",
                                 [](const std::string&) {}};
    core::ManualClock clock {1.7e9};
    // The link passes through the real CheckupQr here instead of the counter's plain value, so the
    // test covers the route from a successful poll to the printer.
    CheckupQr checkup {store, clock};
    checkup.noter_poll_reussi(
        {{"ticket_qr_code_url", served_link(URL_DU_JOUR + "&x=")}, {"ticket_qr_code_enabled", true}});
    moovcare.apply_settings(json {{"url", served_link(MOOVCARE_URL + "?x=")}, {"title", "Suivi MoovCare"}});
    CounterTicketSources sources = counter.sources(moovcare);
    sources.url_qr_du_jour = [&checkup] { return checkup.url_qr_du_jour(); };
    // Uses the fixture's print service, so its jobs reach the same simulated printer and
    // last_job() sees them.
    CounterTicket served {sources, service};

    // This category brings the MoovCare QR, so one ticket exercises both overlong links.
    const json anticancer = line("ACCOMP_ANTICANCER", "Accompagnement anticancéreux oral");
    ASSERT_TRUE(served.print_ticket_safe({.eligibilities = std::vector<json> {BILAN_LINE, anticancer}}, "printed"));
    const std::string job = last_job();
    EXPECT_TRUE(contains(job, "- Bilan prevention 45 ans"));
    EXPECT_FALSE(contains(job, "\x1dV0"));
    EXPECT_FALSE(contains(job, "\x1d\x28\x6b")) << "no QR code at all";
    EXPECT_FALSE(contains(job, "MON BILAN PREVENTION"));

    // A link that fits, grown past a symbol by its personalisation: the ticket goes without it, and the forced
    // check-up ticket is not printed.
    counter.url_du_jour = URL_DU_JOUR + "&x=" + std::string(2953 - URL_DU_JOUR.size() - 3, 'a');
    ASSERT_TRUE(ticket.print_ticket_safe({.eligibilities = std::vector<json> {BILAN_LINE}}, "printed"));
    EXPECT_FALSE(contains(last_job(), "MON BILAN PREVENTION"));
    // The capture has run since the start of the test, so this single entry also shows that the
    // first ticket, with its overlong served link, logged no check-up decision.
    EXPECT_EQ(bilan_log(),
              std::vector<std::string> {"[PRINT] QR bilan de prévention omis (lien de 2957 octets, plus "
                                        "qu'un QR code n'en contient)"});
    // Printing is explicitly allowed, so the refusal below comes from the link and not from the
    // station's settings.
    counter.values.can_print = true;
    const std::size_t jobs = job_count();
    EXPECT_FALSE(ticket.print_bilan_qr_ticket());
    EXPECT_EQ(job_count(), jobs);
}

// ---- MoovCare and the eligibility lines ---------------------------------------------------------------------

TEST_F(CounterTicketTest, MoovCareCardIsNeverPrintedAsALineAndCountedOnce)
{
    const json card = line("MOOVCARE_QR", "QR MoovCare");
    const std::vector<json> lines = {BILAN_LINE, card, VACCIN_LINE};

    // Clearing the check-up QR removes only the block; the check-up line is still printed and
    // counted.
    ASSERT_TRUE(ticket.print_ticket_safe({.eligibilities = lines, .suppress_bilan_qr = true}, "printed"));
    const std::string job = last_job();
    EXPECT_TRUE(contains(job, "- Vaccin grippe"));
    EXPECT_TRUE(contains(job, "- Bilan prevention 45 ans"));
    EXPECT_FALSE(contains(job, "QR MoovCare"));
    EXPECT_FALSE(contains(job, "MON BILAN PREVENTION")) << "the check-up QR was cleared";
    EXPECT_TRUE(contains(job, "Suivi MoovCare"));
    EXPECT_TRUE(contains(job, MOOVCARE_URL));
    // Parentheses matter here: they turn the vector into a JSON array of three lines, where braces
    // could wrap that array in another one.
    EXPECT_EQ(counter.counted, (std::vector<Counted>{{json(lines), "printed"}}));
    EXPECT_EQ(logs.messages_starting(spdlog::level::info, "[PRINT] QR MoovCare"),
        std::vector<std::string>{"[PRINT] QR MoovCare inclus"});
}

TEST_F(CounterTicketTest, MoovCareQrOfAnAnticancerLineIsCountedSeparately)
{
    const json anticancer = line("ACCOMP_ANTICANCER", "Accompagnement anticancéreux oral");
    // The is_self flag set to false rules out the QR. The other line has no such flag and is
    // treated as the patient's own.
    const json other_member = line("ACCOMP_ANTICANCER", "Accompagnement du conjoint", {{"is_self", false}});

    ASSERT_TRUE(ticket.print_ticket_safe({.eligibilities = std::vector<json>{other_member}}, "printed"));
    EXPECT_FALSE(contains(last_job(), MOOVCARE_URL)) << "another household member's line carries no QR";

    // The first ticket counted the other member's line, so the record is emptied to leave only the
    // second ticket's calls.
    counter.counted.clear();
    ASSERT_TRUE(ticket.print_ticket_safe({.eligibilities = std::vector<json>{anticancer, anticancer}}, "printed"));
    const std::string job = last_job();
    // Equal first and last positions mean at most one occurrence, but they are also equal when the
    // link is missing, so the next check is needed to prove exactly one.
    EXPECT_EQ(job.find(MOOVCARE_URL), job.rfind(MOOVCARE_URL)) << "one block for two lines";
    EXPECT_NE(job.find(MOOVCARE_URL), std::string::npos);
    // The list is counted first, then the MoovCare QR in a call of its own, because no line in the
    // list stands for that QR.
    EXPECT_EQ(counter.counted,
        (std::vector<Counted>{{json::array({anticancer, anticancer}), "printed"}, {json::array({moovcare_stat()}), "printed"}}));
    EXPECT_EQ(logs.messages_starting(spdlog::level::info, "[ELIGSTAT] QR MoovCare").back(),
        "[ELIGSTAT] QR MoovCare compté printed");
}

TEST_F(CounterTicketTest, AdviceIsCutToThreeOfEachKind)
{
    std::vector<json> free_advice;
    std::vector<json> products;
    // Single-digit numbers keep the texts distinct: none of them is the beginning of another, so a
    // search for number 1 cannot match a later item.
    for (int i = 1; i <= 5; ++i) {
        free_advice.push_back(json{{"texte", "Conseil numero " + std::to_string(i)}});
        products.push_back(json{{"produit_nom", "Produit numero " + std::to_string(i)}});
    }
    EXPECT_TRUE(otc::limiter_conseils({}).empty());
    EXPECT_EQ(otc::limiter_conseils({free_advice[0], free_advice[1]}).size(), 2U);

    ASSERT_TRUE(ticket.print_ticket_safe({.conseils_gratuit = free_advice, .conseils_payant = products}));
    const std::string job = last_job();
    for (int i = 1; i <= 5; ++i) {
        // The first three of each kind are kept in the order given: numbers 1 to 3 must be
        // present, 4 and 5 absent.
        EXPECT_EQ(contains(job, "Conseil numero " + std::to_string(i)), i <= 3) << i;
        EXPECT_EQ(contains(job, "Produit numero " + std::to_string(i)), i <= 3) << i;
    }
}

// ---- counting only what the spooler accepted ----------------------------------------------------------------

TEST_F(CounterTicketTest, NothingIsCountedWithoutAPrintStateOrAConfirmedPrint)
{
    // An eligible age gives the tickets a check-up QR, so there would be something to count and
    // mark; otherwise the empty totals below would prove nothing.
    counter.eligible_age = 52;
    const CounterTicketContent content{.eligibilities = std::vector<json>{}};

    EXPECT_TRUE(ticket.print_ticket_safe(content));
    // An empty state behaves like a missing one: the ticket is printed and nothing is counted.
    EXPECT_TRUE(ticket.print_ticket_safe(content, ""));
    EXPECT_EQ(job_count(), 2U);
    // The second ticket still has the QR because the first, printed without a state, did not mark
    // the visit. With a state, the mark would have removed it.
    EXPECT_TRUE(contains(last_job(), "MON BILAN PREVENTION"));

    counter.values.ticket_printing_enabled = false;
    EXPECT_FALSE(ticket.print_ticket_safe(content, "printed"));
    counter.values.ticket_printing_enabled = true;
    counter.set_printer(BROKEN_PRINTER);
    EXPECT_FALSE(ticket.print_ticket_safe({.eligibilities = std::vector<json>{VACCIN_LINE}}, "printed"));

    EXPECT_EQ(job_count(), 2U);
    EXPECT_TRUE(counter.counted.empty());
    EXPECT_EQ(counter.bilan_marks, 0);
    EXPECT_TRUE(logs.messages_starting(spdlog::level::info, "[ELIGSTAT]").empty());

    // The print service gave up on the broken printer and sent its diagnostic through our reporter.
    const auto reports = main_server.requests_to("POST", "/chat/api/print-error-report/");
    // Only the failed write is reported. The ticket refused because printing is off sends nothing,
    // as it is not a printer error.
    ASSERT_EQ(reports.size(), 1U);
    // Start and end are compared as raw text, which fixes the order of the fields and the spaces
    // after the separators as well as the values; what lies between them is left free.
    EXPECT_TRUE(reports[0].body.starts_with(R"({"error_class": "unknown", "printer_name": "Caisse 2", )"))
        << reports[0].body;
    EXPECT_TRUE(reports[0].body.ends_with(R"("num_pharma": "750001", "pharmacy_id": 42, "app": "wp_ocr"})"))
        << reports[0].body;
    EXPECT_EQ(reports[0].header("Content-Type"), "application/json");
}

TEST_F(CounterTicketTest, StationWithoutCheckupStatsOrMoovCareSourcesStillPrintsItsLines)
{
    // A station that wires only its printer and branding: the ticket prints its lines without a QR, counts
    // nothing and does not fail on the sources it was not given.
    CounterTicket bare{CounterTicketSources{
                           .printer_values = [this] { return counter.printer_values(); },
                           .ticket_branding = [this] { return counter.branding; },
                       },
        service};

    EXPECT_TRUE(bare.print_ticket_safe({.eligibilities = std::vector<json>{VACCIN_LINE}}, "printed"));
    // Even with no lines and no QR the ticket is sent, which makes the second job counted below.
    EXPECT_TRUE(bare.print_ticket_safe({}, "printed"));

    ASSERT_EQ(job_count(), 2U);
    EXPECT_TRUE(contains(printers.raw_jobs(PRINTER).front().data, "- Vaccin grippe"));
    EXPECT_FALSE(contains(printers.raw_jobs(PRINTER).front().data, "MON BILAN PREVENTION"));
    EXPECT_TRUE(counter.counted.empty());
    // The forced ticket consists of the QR alone, so a station with no link source refuses it
    // instead of printing an empty one.
    EXPECT_FALSE(bare.print_bilan_qr_ticket());
}

TEST_F(CounterTicketTest, ReportSenderRaisesOnlyWhenNoAnswerCame)
{
    const nlohmann::ordered_json payload{{"error_class", "physical"}, {"printer_name", ""}};
    main_server.answer("POST", "/chat/api/print-error-report/", velmora::testing::ScriptedAnswer::empty(500));
    // A 500 still counts as an answer: the report was delivered, so the sender does not raise.
    EXPECT_NO_THROW(report_print_error(http, main_server.base_url(), payload)) << "the answer is not read";
    EXPECT_EQ(main_server.requests_to("POST", "/chat/api/print-error-report/").at(0).body,
        R"({"error_class": "physical", "printer_name": ""})");

    std::string closed_url;
    {
        velmora::testing::FakeServer gone;
        closed_url = gone.base_url();
    }
    EXPECT_THROW(report_print_error(http, closed_url, payload), std::runtime_error);
}

// ---- the forced check-up QR ticket --------------------------------------------------------------------------

TEST_F(CounterTicketTest, ForcedCheckupTicketPrintsTheQrAloneAndCountsItApart)
{
    // On an ordinary ticket this held line would block the age fallback, and no eligible age is
    // set either, so the QR below can only come from the forced path.
    counter.held = {VACCIN_LINE}; // neither the eligibilities nor the age gate are looked at
    ASSERT_TRUE(ticket.print_bilan_qr_ticket());

    const std::string job = last_job();
    EXPECT_TRUE(contains(job, "MON BILAN PREVENTION"));
    EXPECT_TRUE(contains(job, "pris en charge"));
    EXPECT_TRUE(contains(job, URL_DU_JOUR + "&t=1"));
    EXPECT_FALSE(contains(job, "Vaccin grippe"));
    EXPECT_EQ(counter.tickets_printed, 1);
    // The separate state keeps forced tickets apart from ordinary prints in the statistics.
    EXPECT_EQ(counter.counted, (std::vector<Counted>{{json::array({{{"category", "bilan_prevention"},
                                                          {"label", "Bilan de prévention"}}}),
                                   "printed_qr_forced"}}));
    // The visit is not marked, so a forced ticket does not stop a later ordinary ticket from
    // proposing the QR by age.
    EXPECT_EQ(counter.bilan_marks, 0);
    EXPECT_EQ(logs.messages_starting(spdlog::level::info, "[PRINT] QR bilan").back(),
        "[PRINT] QR bilan de prévention imprimé seul (forcé via Ovela)");
}

TEST_F(CounterTicketTest, ForcedCheckupTicketIsRefusedWithoutSwitchLinkOrPrinting)
{
    struct Case {
        std::string name;
        bool qr_switch;
        std::string url;
        bool can_print;
        bool enabled;
        std::string printer;
    };
    // Each case breaks one condition and keeps the others valid, so a refusal can be traced to
    // that condition. In the last one the refusal comes from the failed print itself, and still
    // nothing may be counted.
    const Case cases[] = {
        {"QR switch off", false, URL_DU_JOUR, true, true, PRINTER},
        {"no link today", true, "", true, true, PRINTER},
        {"station cannot print", true, URL_DU_JOUR, false, true, PRINTER},
        {"printing off", true, URL_DU_JOUR, true, false, PRINTER},
        {"printer failing", true, URL_DU_JOUR, true, true, BROKEN_PRINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All five values are set on every pass so that the previous case's fault does not remain.
        counter.branding["ticket_qr_code_enabled"] = c.qr_switch;
        counter.url_du_jour = c.url;
        counter.values.can_print = c.can_print;
        counter.values.ticket_printing_enabled = c.enabled;
        counter.values.printer_name = c.printer;
        EXPECT_FALSE(ticket.print_bilan_qr_ticket());
    }
    EXPECT_EQ(job_count(), 0U);
    EXPECT_EQ(counter.tickets_printed, 0);
    EXPECT_TRUE(counter.counted.empty());
}

// ---- the test ticket --------------------------------------------------------------------------------------

TEST(TestPrintRequestTest, StationValuesFillWhatIsMissing)
{
    const PrinterValues station{.printer_name = "Station", .print_backend = "gdi", .ticket_printer_scale = 1.3,
        .ticket_left_offset_mm = 2.5, .ticket_printing_enabled = false, .can_print = true};
    const json branding{{"ticket_pharmacy_name", "P"}};

    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> backend;
        std::optional<double> scale;
        std::string expected_name;
        std::string expected_backend;
        double expected_scale;
    };
    // An empty name or back-end counts as missing and takes the station's value, but a scale of
    // 0.0 is a given value and is kept: only an absent scale becomes 1.3.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "Station", "gdi", 1.3},
        {"", "", std::nullopt, "Station", "gdi", 1.3},
        {"Autre", "escpos_legacy", 0.0, "Autre", "escpos_legacy", 0.0},
        {std::nullopt, "escpos", 0.8, "Station", "escpos", 0.8},
    };
    for (const Case& c : cases) {
        const TestPrintRequest request = test_print_request(station, branding, c.name, c.backend, c.scale);
        EXPECT_EQ(request.printer_name, c.expected_name);
        EXPECT_EQ(request.options.backend, c.expected_backend);
        EXPECT_DOUBLE_EQ(request.options.scale, c.expected_scale);
        // The offset has no override among the arguments, so it comes from the station in every
        // case.
        EXPECT_DOUBLE_EQ(request.options.left_offset_mm, 2.5);
        EXPECT_EQ(request.options.branding, branding);
    }
}

// A test ticket is meant to try the printer, so the switch that stops ordinary tickets does not
// stop it. It reports the outcome as a success flag with an optional error text, and adds nothing
// to the statistics.
TEST_F(CounterTicketTest, TestTicketPrintsOnTheStationPrinterEvenWithPrintingOff)
{
    counter.values.print_backend = "escpos_legacy";
    counter.values.ticket_printing_enabled = false;

    const auto [sent, error] = ticket.print_test_ticket();
    ASSERT_TRUE(sent) << error.value_or("");
    const std::string job = last_job();
    EXPECT_TRUE(contains(job, "Ceci est un conseil test."));
    EXPECT_TRUE(contains(job, "PHARMACIE DU PORT"));
    // ESC/POS GS v 0 prints a raster image, unlike the GS ( k commands that have the printer draw
    // the symbol itself.
    EXPECT_TRUE(contains(job, "\x1d\x76\x30")) << "the legacy back-end prints its test QR as an image";

    // The arguments replace the station's printer and back-end for this call only; the counter's
    // values are left alone.
    const auto [failed, failure] = ticket.print_test_ticket(std::string(BROKEN_PRINTER), std::string("escpos"));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(failure.has_value());
    EXPECT_TRUE(counter.counted.empty());
}

// ---- a print thread asking for a new printer -------------------------------------------------------------

TEST_F(CounterTicketTest, ConfigurationFailureBeforeTheBridgeExistsIsGivenUpAndReported)
{
    counter.set_printer(UNKNOWN_PRINTER);
    EXPECT_FALSE(ticket.print_ticket_safe({.eligibilities = std::vector<json>{VACCIN_LINE}}, "printed"));
    const auto reports = main_server.requests_to("POST", "/chat/api/print-error-report/");
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_TRUE(reports[0].body.starts_with(R"({"error_class": "config", )")) << reports[0].body;
    EXPECT_TRUE(counter.counted.empty());
}

TEST_F(CounterTicketTest, PrintThreadGetsANewPrinterFromTheGuiThread)
{
    counter.set_printer(UNKNOWN_PRINTER);
    int dialogs = 0;
    // The callback must run on the GUI thread although the request comes from the print thread.
    // Returning true tells the service that the settings changed; its next attempt reads the
    // counter again and finds the working printer.
    bridge_slot.install(make_printer_reconfig_bridge([&] {
        ++dialogs;
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        counter.set_printer(PRINTER); // what the settings dialog's save button does
        return true;
    }));

    // Set after printed is written, and atomic because the GUI thread polls it while the print
    // thread is running. The plain printed flag is read only after the join, which orders the two
    // accesses.
    std::atomic<bool> done{false};
    bool printed = false;
    std::thread print_thread([&] {
        printed = ticket.print_ticket_safe({.eligibilities = std::vector<json>{VACCIN_LINE}}, "printed");
        done = true;
    });
    // Waiting this way keeps the GUI event loop turning, which the bridge needs to run its
    // callback here. A plain join at this point would block both threads: this one waiting for the
    // print, the print waiting for the dialog.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    print_thread.join();

    EXPECT_TRUE(printed);
    // One dialog is enough: the retry succeeds with the new name, the ticket is counted once, and
    // no error report is sent for a failure that was recovered.
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(contains(last_job(), "- Vaccin grippe"));
    EXPECT_EQ(counter.counted, (std::vector<Counted>{{json::array({VACCIN_LINE}), "printed"}}));
    EXPECT_TRUE(main_server.requests_to("POST", "/chat/api/print-error-report/").empty());
}

} // namespace
} // namespace velmora::counter
