/*
 * Checks the path of a ticket through PrintService: reading the configuration, choosing a
 * back-end, sending, consulting the failure policy and retrying at most once. The first fixture
 * replaces the spooler and the image back-end with fakes that write to one shared journal, so a
 * test can compare the exact order of calls across collaborators. One test runs two threads to
 * show that prints follow one another. The last fixture leaves both replacements out and lets the
 * service work on simulated printers, whose jobs, handles and drawing sessions are inspected
 * afterwards. Rendered bytes are compared with the renderers' own output after the time stamp has
 * been blanked.
 */
#include "ticket_printer/service.h"

#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/threads.h"
#include "platform/win_error.h"
#include "support/log_capture.h"
#include "support/sim_printers.h"
#include "ticket_printer/escpos.h"
#include "ticket_printer/gdi_render.h"
#include "ticket_printer/legacy_escpos.h"
#include "ticket_printer/ticket_printer.h"

namespace velmora::ticket_printer {
namespace service_test {

using nlohmann::json;
using nlohmann::ordered_json;
using spdlog::level::level_enum;
using Calls = std::vector<std::string>;

// These two prefixes tell how a QR code reached the paper: as a raster image made by the program,
// or as a command that makes the printer draw it.
constexpr std::string_view RASTER_IMAGE = "\x1d\x76\x30"; // GS v 0
constexpr std::string_view PRINTER_QR = "\x1d\x28\x6b";   // GS ( k

// The ESC/POS bytes with the time stamp of the "Date : " line blanked, so that a job printed at the current time
// compares with a rendering made in the test.
std::string without_date(std::string bytes)
{
    const std::string label = "Date : ";
    const std::size_t at = bytes.find(label);
    // Without the label the bytes come back unchanged. Otherwise the 16 characters after it are
    // replaced, which is the length of the date format; a different format in the renderers would
    // leave digits behind and make comparisons depend on the minute.
    if (at != std::string::npos) {
        bytes.replace(at + label.size(), std::string_view("dd/MM/yyyy HH:mm").size(), "<date>");
    }
    return bytes;
}

// The smallest useful ticket: a name to recognise it by and one piece of advice. It has no QR
// block. The text renderers print the name in capitals, so tests search the bytes for "PHARMACIE
// A".
Ticket named_ticket(const std::string& pharmacy)
{
    Ticket ticket;
    ticket.branding = {{"ticket_pharmacy_name", pharmacy}};
    ticket.conseils_gratuit = {json{{"texte", "Boire beaucoup d'eau."}, {"medicament", "Doliprane"}}};
    return ticket;
}

// ---- recording fakes --------------------------------------------------------------------------------------

// One ordered journal of every call the service makes on its collaborators. Thread-safe.
class Journal {
public:
    void add(std::string entry)
    {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so the caller can walk through it while other threads go
    // on adding.
    Calls calls() const
    {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    long count(std::string_view prefix) const
    {
        // The lock is taken inside calls() and must not be taken here as well, because the mutex
        // is not recursive.
        const Calls all = calls();
        return std::count_if(all.begin(), all.end(), [&](const std::string& c) { return c.starts_with(prefix); });
    }

private:
    mutable std::mutex mutex_;
    Calls calls_;
};

class FakeSpooler final : public SpoolerAccess {
public:
    explicit FakeSpooler(Journal& journal)
        : journal_(journal)
    {
    }

    std::vector<std::string> list_printers() override { return {"P1", "P2"}; }
    void send_raw(const std::string& printer_name, std::string_view data, const std::string& doc_name) override
    {
        // The attempt is recorded before anything can fail, so the journal also shows sends that
        // throw, while the list of sent jobs holds only the successful ones.
        journal_.add("send:" + printer_name);
        if (on_send) {
            // Runs before the fake's mutex is taken. A hook that blocks would otherwise hold up
            // other threads inside the fake and hide whether the service itself serialises them.
            on_send(printer_name);
        }
        const std::lock_guard lock(mutex_);
        // Each failure is used once, in the order given; when the queue of a printer is empty, its
        // sends succeed. The pointer is copied before the pop so that the exception survives until
        // it is rethrown.
        if (auto failure = send_failures.find(printer_name); failure != send_failures.end() && !failure->second.empty()) {
            const std::exception_ptr error = failure->second.front();
            failure->second.pop_front();
            std::rethrow_exception(error);
        }
        sent.emplace_back(printer_name, std::string(data));
        documents.push_back(doc_name);
    }
    SpoolerStatus get_status(const std::string& printer_name) override
    {
        journal_.add("status:" + printer_name);
        const std::lock_guard lock(mutex_);
        // A printer without an entry gets a default status inserted and returned, so an
        // unconfigured fake reports no jobs and no flags.
        return statuses[printer_name];
    }
    int purge_stuck_jobs(const std::string& printer_name) override
    {
        journal_.add("purge:" + printer_name);
        return purge_answer;
    }
    std::optional<int> get_paper_width_mm(const std::string& printer_name, double) override
    {
        journal_.add("width:" + printer_name);
        return width_mm;
    }

    std::function<void(const std::string&)> on_send;
    std::map<std::string, std::deque<std::exception_ptr>> send_failures;
    std::map<std::string, SpoolerStatus> statuses;
    int purge_answer = 0;
    // The 72 mm lead to 37 columns in the escpos back-end. No value stands for a width that could
    // not be obtained.
    std::optional<int> width_mm = 72;
    std::vector<std::pair<std::string, std::string>> sent;
    std::vector<std::string> documents;

private:
    Journal& journal_;
    std::mutex mutex_;
};

class FakeImageBackend final : public ImageBackend {
public:
    explicit FakeImageBackend(Journal& journal)
        : journal_(journal)
    {
    }

    QImage render(const Ticket& ticket, double scale) override
    {
        // std::to_string writes six decimals, hence journal entries such as "render:1.500000" for
        // a scale of 1.5.
        journal_.add("render:" + std::to_string(scale));
        rendered.push_back(ticket);
        // The unusual size of 8 by 4 lets print_image check that it receives the image made here.
        QImage image(8, 4, QImage::Format_Grayscale8);
        image.fill(255);
        return image;
    }
    void print_image(const std::string& printer, const QImage& image, double left_offset_mm) override
    {
        journal_.add("print_image:" + printer + ":" + std::to_string(left_offset_mm));
        EXPECT_EQ(image.size(), QSize(8, 4));
        // An exception_ptr can hold a value of any type, which one test uses to throw something
        // that is not a std::exception.
        if (fail_with) {
            std::rethrow_exception(fail_with);
        }
    }

    std::vector<Ticket> rendered;
    std::exception_ptr fail_with;

private:
    Journal& journal_;
};

class ServiceTest : public ::testing::Test {
protected:
    // The configuration the provider answers; it records each read.
    PrinterConfig current() const
    {
        const std::lock_guard lock(config_mutex);
        return config;
    }
    void set_config(PrinterConfig next)
    {
        const std::lock_guard lock(config_mutex);
        config = std::move(next);
    }

    // The provider is called for every read of the configuration and leaves a "config" entry each
    // time, so the journal shows when settings were read again. The fakes are passed as shared
    // pointers, which lets the test inspect them while the service uses them.
    PrintService make_service()
    {
        return PrintService(
            [this] {
                journal.add("config");
                return current();
            },
            PrintServiceOptions{
                .reporter = [this](const ordered_json& report) { reports.push_back(report); },
                .reconfigure_cb = [this] {
                    journal.add("reconfigure");
                    // With no handler set the answer is a refusal, so a test has to opt in to a
                    // retry after reconfiguration.
                    return reconfigure ? reconfigure() : false;
                },
                .app_info = {{"num_pharma", "750001"}, {"app", "wp_ocr"}},
                .io = spooler,
                .gdi_module = images,
            });
    }

    // Declared before the fakes, which keep a reference to it: members are built in this order and
    // destroyed in reverse.
    Journal journal;
    std::shared_ptr<FakeSpooler> spooler = std::make_shared<FakeSpooler>(journal);
    std::shared_ptr<FakeImageBackend> images = std::make_shared<FakeImageBackend>(journal);
    // Mutable because current() is const but has to lock. current() and set_config() each take it
    // themselves, so neither may be called with it held.
    mutable std::mutex config_mutex;
    PrinterConfig config{.name = "P1", .backend = "escpos"};
    std::function<bool()> reconfigure;
    std::vector<ordered_json> reports;
    velmora::testing::LogCapture logs;
};

TEST_F(ServiceTest, DisabledPrintingSkipsAndKeepsTheRememberedTicket)
{
    auto service = make_service();
    ASSERT_TRUE(service.print_ticket(named_ticket("Pharmacie A")));
    EXPECT_TRUE(service.has_last_ticket());

    // The provider reads this member at the next print, so the same service sees the change
    // without being rebuilt.
    config.enabled = false;
    EXPECT_FALSE(service.print_ticket(named_ticket("Pharmacie B")));
    EXPECT_EQ(logs.messages(level_enum::info),
        std::vector<std::string>{"[PRINT] Skipped — ticket printing disabled in config"});
    EXPECT_EQ(spooler->sent.size(), 1U);

    config.enabled = true;
    // The refused ticket B did not replace A as the remembered one, so the reprint sends A again.
    ASSERT_TRUE(service.reprint_last());
    ASSERT_EQ(spooler->sent.size(), 2U);
    EXPECT_NE(spooler->sent[1].second.find("PHARMACIE A"), std::string::npos);
    EXPECT_EQ(spooler->sent[1].second.find("PHARMACIE B"), std::string::npos);
}

TEST_F(ServiceTest, NoPrinterNameSkipsWithoutRemembering)
{
    config.name = "";
    auto service = make_service();
    EXPECT_FALSE(service.print_ticket(named_ticket("Pharmacie A")));
    EXPECT_FALSE(service.has_last_ticket());
    EXPECT_EQ(logs.messages(level_enum::warn), std::vector<std::string>{"[PRINT] Skipped — no printer configured"});
    // The single entry shows that the service stopped right after reading the settings and asked
    // neither the spooler nor the policy.
    EXPECT_EQ(journal.calls(), Calls{"config"});

    EXPECT_FALSE(service.reprint_last());
    EXPECT_EQ(logs.messages(level_enum::info), std::vector<std::string>{"[PRINT] No last ticket to reprint"});
}

TEST_F(ServiceTest, BackendIsChosenByExactName)
{
    const Ticket ticket = named_ticket("Pharmacie A");
    struct Case {
        std::string backend;
        Calls calls;
    };
    // Names are compared exactly, including case: "GDI", an empty name and an unknown name all
    // fall back to escpos. The calls also show that only escpos asks for the paper width, and that
    // the image back-end does not send raw bytes.
    const std::vector<Case> cases = {
        {"gdi", {"config", "render:1.500000", "print_image:P1:2.500000"}},
        {"escpos_legacy", {"config", "send:P1"}},
        {"escpos", {"config", "width:P1", "send:P1"}},
        {"GDI", {"config", "width:P1", "send:P1"}},
        {"", {"config", "width:P1", "send:P1"}},
        {"star", {"config", "width:P1", "send:P1"}},
    };
    for (const auto& c : cases) {
        set_config({.name = "P1", .backend = c.backend, .scale = 1.5, .left_offset_mm = 2.5});
        auto service = make_service();
        // The journal keeps growing over the cases, so only the entries added after this point
        // belong to the current one.
        const std::size_t before = journal.calls().size();
        ASSERT_TRUE(service.print_ticket(ticket)) << c.backend;
        const Calls all = journal.calls();
        EXPECT_EQ(Calls(all.begin() + static_cast<long>(before), all.end()), c.calls) << c.backend;
    }
    // The bytes of the text back-ends are the renderers' own: 72 mm gives 37 columns, legacy is always 42.
    ASSERT_EQ(spooler->sent.size(), 5U);
    // The image case comes first but sends nothing, so index 0 is the legacy job and index 1 the
    // escpos job. Five sends remain from six cases.
    EXPECT_EQ(without_date(spooler->sent[0].second), without_date(legacy_escpos::render(ticket)));
    EXPECT_EQ(without_date(spooler->sent[1].second), without_date(escpos::render(ticket, 37)));
    EXPECT_EQ(spooler->documents[0], "Brevlin");
}

TEST_F(ServiceTest, TimedOutPaperWidthRendersAtTheDefaultWidth)
{
    // A missing width is not a failure: the ticket still prints, at the default number of columns.
    spooler->width_mm = std::nullopt;
    auto service = make_service();
    const Ticket ticket = named_ticket("Pharmacie A");
    ASSERT_TRUE(service.print_ticket(ticket));
    ASSERT_EQ(spooler->sent.size(), 1U);
    EXPECT_EQ(without_date(spooler->sent[0].second), without_date(escpos::render(ticket, escpos::DEFAULT_COLS)));
}

TEST_F(ServiceTest, RetryGoesToThePrinterChosenInTheReconfiguration)
{
    // Only one failure is queued, for P1. After the dialog the configuration is read again, which
    // moves the retry to another printer and another back-end; reusing the settings of the first
    // attempt would send to P1 again.
    spooler->send_failures["P1"].push_back(std::make_exception_ptr(platform::WinError(1801, "invalid printer")));
    reconfigure = [this] {
        set_config({.name = "P2", .backend = "gdi", .scale = 1.0, .left_offset_mm = 0.0});
        return true;
    };
    auto service = make_service();
    EXPECT_TRUE(service.print_ticket(named_ticket("Pharmacie A")));
    EXPECT_EQ(journal.calls(),
        (Calls{"config", "width:P1", "send:P1", "status:P1", "reconfigure", "config", "render:1.000000",
            "print_image:P2:0.000000"}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(ServiceTest, RetryWithoutUsablePrinterStopsWithoutAskingThePolicyAgain)
{
    for (const bool disable : {true, false}) {
        // Replaces the whole configuration, so the disabled flag or the empty name left by the
        // previous pass does not carry over.
        set_config({.name = "P1"});
        spooler->send_failures["P1"] = {std::make_exception_ptr(platform::WinError(1801, "invalid printer"))};
        reconfigure = [this, disable] {
            // Both changes are made while the dialog is answered: it returns true, yet the
            // settings read for the retry allow no printing.
            PrinterConfig next = current();
            if (disable) {
                next.enabled = false;
            } else {
                next.name.clear();
            }
            set_config(next);
            return true;
        };
        // A new service for each pass brings a fresh policy, which has not used its
        // reconfiguration offer yet.
        auto service = make_service();
        const long status_before = journal.count("status:");
        const long sends_before = journal.count("send:");
        EXPECT_FALSE(service.print_ticket(named_ticket("Pharmacie A")));
        // One status query per pass means that the policy was asked once, for the failed send.
        // Stopping before the retry is not treated as another failure.
        EXPECT_EQ(journal.count("status:") - status_before, 1);
        EXPECT_EQ(journal.count("send:") - sends_before, 1);
        // The ticket was remembered on the first attempt, so it can still be reprinted once the
        // settings are usable.
        EXPECT_TRUE(service.has_last_ticket());
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(logs.messages_starting(level_enum::info, "[PRINT]").empty());
}

TEST_F(ServiceTest, TicketIsTriedAtMostTwice)
{
    // First failure: configuration, the user confirms the same printer. Second failure: stuck queue, the purge
    // deletes jobs and the policy answers retry once more, which the service does not follow.
    spooler->send_failures["P1"] = {std::make_exception_ptr(platform::WinError(1801, "invalid printer")),
        std::make_exception_ptr(platform::WinError(5, "access denied"))};
    // The stuck job appears only during the dialog. The first failure is classified by its code
    // 1801; the second has code 5, so the stuck job decides and a purge follows.
    reconfigure = [this] {
        spooler->statuses["P1"] = SpoolerStatus{0, 0, 1, 1};
        return true;
    };
    spooler->purge_answer = 1;
    auto service = make_service();
    EXPECT_FALSE(service.print_ticket(named_ticket("Pharmacie A")));
    // The purge entry comes last: the policy grants another retry after deleting one job, but no
    // third read of the settings and no third send follow.
    EXPECT_EQ(journal.calls(),
        (Calls{"config", "width:P1", "send:P1", "status:P1", "reconfigure", "config", "width:P1", "send:P1",
            "status:P1", "purge:P1"}));
    EXPECT_TRUE(service.has_last_ticket());
    EXPECT_TRUE(reports.empty());

    // The next failure of the same incident is given up and reported with the service's application info.
    spooler->send_failures["P1"] = {std::make_exception_ptr(platform::WinError(1801, "invalid printer"))};
    // The same service is used without a success in between, so the offer is already spent: the
    // dialog stays closed and the failure is reported.
    EXPECT_FALSE(service.print_ticket(named_ticket("Pharmacie A")));
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0]["error_class"], "config");
    EXPECT_EQ(reports[0]["printer_name"], "P1");
    EXPECT_EQ(reports[0]["backend"], "escpos");
    EXPECT_EQ(reports[0]["num_pharma"], "750001");
    EXPECT_EQ(journal.count("reconfigure"), 1);
}

TEST_F(ServiceTest, TestPrintBypassesSettingsLockRememberingAndPolicy)
{
    // Printing is switched off, yet the test prints below succeed. The journal check further down
    // contains no "config" entry, so the settings are not even read.
    config.enabled = false;
    auto service = make_service();

    // Success is true with no error text. The next call names no back-end and goes through escpos,
    // as its width query in the journal shows.
    EXPECT_EQ(service.print_test("P2", {.backend = "escpos_legacy"}), std::make_pair(true, std::optional<std::string>()));
    EXPECT_EQ(service.print_test("P2"), std::make_pair(true, std::optional<std::string>()));
    EXPECT_EQ(service.print_test("P2", {.backend = "gdi", .scale = 1.2, .left_offset_mm = -1.0,
                                           .branding = {{"ticket_pharmacy_name", "Pharmacie Test"}}}),
        std::make_pair(true, std::optional<std::string>()));

    ASSERT_EQ(spooler->sent.size(), 2U);
    // The sample ticket depends on the back-end: legacy carries a QR code as a raster image, while
    // escpos and the image back-end leave it out.
    EXPECT_NE(spooler->sent[0].second.find(RASTER_IMAGE), std::string::npos) << "legacy test ticket has the QR";
    EXPECT_EQ(spooler->sent[1].second.find(PRINTER_QR), std::string::npos) << "escpos test ticket has no QR";
    EXPECT_NE(spooler->sent[1].second.find("Ceci est un conseil test."), std::string::npos);
    ASSERT_EQ(images->rendered.size(), 1U);
    EXPECT_FALSE(images->rendered[0].qr.has_value());
    EXPECT_EQ(images->rendered[0].pharmacy_name(), "Pharmacie Test");
    EXPECT_EQ(journal.calls(), (Calls{"send:P2", "width:P2", "send:P2", "render:1.200000", "print_image:P2:-1.000000"}));
    EXPECT_FALSE(service.has_last_ticket());

    // A failed test print comes back as false with the error text and is logged, so the caller can
    // show the reason directly.
    spooler->send_failures["NOPE"] = {std::make_exception_ptr(platform::WinError(1801, "invalid printer"))};
    const auto [ok, error] = service.print_test("NOPE");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "(1801, invalid printer)");
    EXPECT_EQ(logs.messages(level_enum::err),
        std::vector<std::string>{"[PRINT] test ticket failed on NOPE: (1801, invalid printer)"});
    // No status query and no dialog: a test print must not use up the offer or the purge that
    // belong to a real incident.
    EXPECT_EQ(journal.count("status:") + journal.count("reconfigure"), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ServiceTest, NothingEscapesThePrintFunctions)
{
    int throwing = 0;
    // The return type is written out because a body that only throws would otherwise be deduced as
    // returning void.
    PrintService service([&]() -> PrinterConfig { throw std::runtime_error("settings unreadable " + std::to_string(++throwing)); },
        PrintServiceOptions{.io = spooler, .gdi_module = images});
    EXPECT_FALSE(service.print_ticket(named_ticket("Pharmacie A")));
    // The failed print above did not get as far as remembering its ticket, and the reprint has to
    // return false rather than throw.
    EXPECT_FALSE(service.reprint_last());

    // Such an exception has no what() to quote, so a handler for std::exception alone would let it
    // through. The service answers with a fixed text instead.
    images->fail_with = std::make_exception_ptr(42); // not even a std::exception
    const auto [ok, error] = service.print_test("P1", {.backend = "gdi"});
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "unknown error");
}

// Two production prints at once: the second one's first attempt starts only once the first call is over.
TEST_F(ServiceTest, ConcurrentPrintsRunOneAfterTheOther)
{
    core::Event first_sending;
    core::Event release_first;
    core::Event second_read_config;
    core::Event second_touched_spooler;
    // Atomic because both printing threads reach the hook, which the fake calls without holding
    // its own lock.
    std::atomic<int> sends{0};
    spooler->on_send = [&](const std::string&) {
        // Only the first send blocks, and the wait is bounded so that a broken test ends instead
        // of hanging.
        if (sends.fetch_add(1) == 0) {
            first_sending.set();
            release_first.wait(10.0);
        } else {
            second_touched_spooler.set();
        }
    };
    std::atomic<int> config_reads{0};
    PrintService service(
        [&] {
            // The counter is 1 at the second read. The first thread reads once before it sends,
            // and the second thread starts after that send began, so this read belongs to the
            // second print.
            if (config_reads.fetch_add(1) == 1) {
                second_read_config.set();
            }
            // The legacy back-end asks for no paper width, so the first contact of the second
            // print with the spooler is the send that sets the event.
            return PrinterConfig{.name = "P1", .backend = "escpos_legacy"};
        },
        PrintServiceOptions{.io = spooler, .gdi_module = images});

    bool first_ok = false;
    bool second_ok = false;
    std::thread first([&] { first_ok = service.print_ticket(named_ticket("Pharmacie A")); });
    // Starting the second thread only after this event fixes which print comes first, on which the
    // order of the sent jobs below relies.
    ASSERT_TRUE(first_sending.wait(10.0));
    std::thread second([&] { second_ok = service.print_ticket(named_ticket("Pharmacie B")); });
    ASSERT_TRUE(second_read_config.wait(10.0));
    // The second print is past its configuration checks and must now wait for the lock: it may not reach the
    // spooler while the first is still sending. (A short bounded wait: the event must stay unset.)
    EXPECT_FALSE(second_touched_spooler.wait(0.3));
    EXPECT_TRUE(service.has_last_ticket()) << "has_last_ticket does not wait for the print under way";
    release_first.set();
    first.join();
    second.join();

    // Plain booleans are enough here, because each is written by one thread and read only after
    // that thread has been joined.
    EXPECT_TRUE(first_ok);
    EXPECT_TRUE(second_ok);
    ASSERT_EQ(spooler->sent.size(), 2U);
    EXPECT_NE(spooler->sent[0].second.find("PHARMACIE A"), std::string::npos);
    EXPECT_NE(spooler->sent[1].second.find("PHARMACIE B"), std::string::npos);
}

// ---- end to end on the folder spooler ---------------------------------------------------------------------

Ticket counter_ticket()
{
    // Fills every section used by the end-to-end tests, with accents, typographic quotes, a long
    // dash and a euro sign, so the text passes through the encoding of each renderer. Some advice
    // entries leave out fields that others have.
    Ticket ticket;
    ticket.branding = {{"ticket_pharmacy_name", "Pharmacie du Marché"},
        {"ticket_pharmacy_address", "12 rue de la Paix, 75002 Paris"}, {"ticket_pharmacy_phone", "01 23 45 67 89"},
        {"ticket_footer_message", "Merci et à bientôt !"}};
    ticket.conseils_gratuit = {json{{"texte", "Boire 1,5 L d’eau par jour — surtout l’été."}, {"medicament", "Doliprane"}},
        json{{"texte", "Se laver les mains souvent."}, {"pathologies", "Rhume"}, {"ticket_origine", "Ordonnance"}}};
    ticket.conseils_payant = {json{{"contexte", "Pour votre gorge"}, {"produit_nom", "Pastilles miel-citron"},
        {"phrase", "Adoucit la gorge irritée."}, {"produit_posologie", "1 pastille toutes les 2 h"},
        {"produit_prix", "5,90 €"}}};
    ticket.eligibilities = {json{{"category", "vaccination"}, {"label", "Vaccin contre la grippe"}, {"is_self", true}},
        json{{"category", "bilan"}, {"label", "Bilan de prévention"}, {"is_self", true}, {"age", 45}}};
    // The QR block is what separates the two text back-ends in the byte checks: a printer command
    // in one, a raster image in the other.
    ticket.qr = QrBlock{.url = "https://example.org/bilan?p=1234", .title = "Votre bilan", .subtitle = "Scannez-moi", .message = ""};
    return ticket;
}

// No spooler and no image back-end are passed to the service, so its own ones run against the
// simulated printers.
class DeskServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        printers.add({.name = "EPSON TM-T20III"});
        // Fails on opening with 1801, a configuration code, so the policy offers the dialog.
        printers.add({.name = "Comptoir HS", .fail = {{"open", 1801}}});
        // Job 7 is in error and counts as stuck, while job 8 is only paused and must survive a
        // purge. Writes fail with code 5, which is no configuration code, so the queue decides the
        // class.
        printers.add({.name = "Caisse 2",
                      .jobs = {{.id = 7, .status = WIN_JOB_STATUS_ERROR, .document = "ancien ticket"},
                               {.id = 8, .status = WIN_JOB_STATUS_PAUSED, .document = "en pause"}},
                      .fail = {{"write", 5}}});
        // Called once all printers have been added. ASSERT stops the test here, since nothing
        // after it could be meaningful without the printers.
        ASSERT_TRUE(printers.write());
    }

    PrintService make_service()
    {
        return PrintService([this] { return current(); },
            PrintServiceOptions{
                .reporter = [this](const ordered_json& report) { reports.push_back(report); },
                .reconfigure_cb = [this] {
                    ++reconfigurations;
                    // The simulated user picks the working printer every time, so a retry after
                    // the dialog can succeed.
                    set_config({.name = "EPSON TM-T20III", .backend = "escpos"});
                    return true;
                },
                .app_info = {{"num_pharma", "750001"}, {"pharmacy_id", 42}, {"app", "wp_ocr"}},
            });
    }
    PrinterConfig current() const
    {
        const std::lock_guard lock(mutex);
        return config;
    }
    void set_config(PrinterConfig next)
    {
        const std::lock_guard lock(mutex);
        config = std::move(next);
    }

    // The simulated printers are built on the desk and must therefore be declared after it.
    velmora::testing::SimDesk desk;
    velmora::testing::SimPrinters printers{desk};
    mutable std::mutex mutex;
    PrinterConfig config;
    std::vector<ordered_json> reports;
    int reconfigurations = 0;
    velmora::testing::LogCapture logs;
};

TEST_F(DeskServiceTest, EachBackendPrintsTheCounterTicket)
{
    const Ticket ticket = counter_ticket();
    auto service = make_service();
    const std::string printer = "EPSON TM-T20III";

    // The service reads the provider at each print, so one service can go through all three
    // back-ends with only the configuration changing.
    set_config({.name = printer, .backend = "escpos"});
    ASSERT_TRUE(service.print_ticket(ticket));
    set_config({.name = printer, .backend = "escpos_legacy"});
    ASSERT_TRUE(service.print_ticket(ticket));

    const auto jobs = printers.raw_jobs(printer);
    ASSERT_EQ(jobs.size(), 2U);
    for (const auto& job : jobs) {
        EXPECT_TRUE(job.completed);
        EXPECT_EQ(job.document, "Brevlin");
        EXPECT_EQ(job.datatype, "RAW");
    }
    // 72 mm of printable width: 37 columns, the printer draws the QR code.
    EXPECT_EQ(without_date(jobs[0].data), without_date(escpos::render(ticket, escpos::cols_for_width(72))));
    EXPECT_NE(jobs[0].data.find(PRINTER_QR), std::string::npos);
    EXPECT_EQ(without_date(jobs[1].data), without_date(legacy_escpos::render(ticket)));
    EXPECT_NE(jobs[1].data.find(RASTER_IMAGE), std::string::npos);
    EXPECT_EQ(jobs[1].data.find(PRINTER_QR), std::string::npos);
    // Every opened printer has been closed again after the jobs.
    EXPECT_EQ(printers.open_handles(printer), 0);

    set_config({.name = printer, .backend = "gdi", .scale = 1.2});
    ASSERT_TRUE(service.print_ticket(ticket));
    const auto sessions = printers.dc_sessions(printer);
    ASSERT_FALSE(sessions.empty());
    // The last session is the one that printed; others may come before it.
    const auto& session = sessions.back();
    EXPECT_EQ(session.document(), "Brevlin");
    EXPECT_TRUE(session.deleted);
    const auto names = session.call_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "draw_image"), 1);
    // The document must be closed after the drawing, as the last call of the session.
    EXPECT_EQ(names.back(), "end_doc");
    const auto drawn = std::find_if(
        session.calls.begin(), session.calls.end(), [](const json& call) { return call["call"] == "draw_image"; });
    const QImage image(QString::fromStdString(session.image_path(*drawn).string()));
    // Compares the drawn image with a direct rendering at the same scale of 1.2, by size only, so
    // the printed time does not matter.
    EXPECT_EQ(image.size(), gdi::render(ticket, gdi::DEFAULT_WIDTH_PX, 1.2).size());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(printers.raw_jobs(printer).size(), 2U) << "the image back-end sends no RAW job";
}

TEST_F(DeskServiceTest, FailingPrintersGoThroughReconfigurationPurgeAndGiveUp)
{
    auto service = make_service();

    // A printer name the spooler refuses (1801): the user picks the receipt printer and the ticket prints there.
    set_config({.name = "Comptoir HS", .backend = "escpos"});
    ASSERT_TRUE(service.print_ticket(counter_ticket()));
    // Opening failed with 1801, the dialog switched the configuration, and the retry reached the
    // receipt printer within the same call, without a report.
    EXPECT_EQ(reconfigurations, 1);
    EXPECT_EQ(printers.raw_jobs("EPSON TM-T20III").size(), 1U);
    EXPECT_TRUE(reports.empty());

    // A queue with a stuck job and a failing write: the stuck job is purged (not the paused one), the retry fails
    // too, and the policy gives up with one diagnostic.
    set_config({.name = "Caisse 2", .backend = "escpos_legacy"});
    // The first write fails while job 7 is stuck, so the purge deletes it and allows a retry. The
    // second write fails with only the paused job left, so the policy finds nothing to repair.
    EXPECT_FALSE(service.print_ticket(counter_ticket()));
    EXPECT_EQ(printers.deleted_jobs("Caisse 2"), std::vector<std::uint32_t>{7});
    EXPECT_EQ(printers.open_handles("Caisse 2"), 0);
    // A failed write may leave a job behind, but it must not be marked as completed.
    for (const auto& job : printers.raw_jobs("Caisse 2")) {
        EXPECT_FALSE(job.completed);
    }
    ASSERT_EQ(reports.size(), 1U);
    // The class is "unknown" rather than "spooler" because the record describes the second
    // failure: after the purge one job is left and none is stuck, and code 5 matches no rule.
    // Comparing the dumped text also fixes the order of the keys and keeps pharmacy_id a number.
    EXPECT_EQ(reports[0].dump(),
        ordered_json({{"error_class", "unknown"}, {"printer_name", "Caisse 2"}, {"backend", "escpos_legacy"},
                         {"win_error", 5}, {"message", "(5, write failed on Caisse 2 (injected))"}, {"spooler_status", 0},
                         {"spooler_attributes", 0}, {"spooler_jobs", 1}, {"spooler_stuck_jobs", 0},
                         {"num_pharma", "750001"}, {"pharmacy_id", 42}, {"app", "wp_ocr"}})
            .dump());

    // Same incident, same class: neither a second purge nor a second diagnostic within the window.
    EXPECT_FALSE(service.print_ticket(counter_ticket()));
    // The count is still one because job 8 is not stuck, so the third failure is "unknown" again
    // and falls into the window opened by the report above.
    EXPECT_EQ(printers.deleted_jobs("Caisse 2").size(), 1U);
    EXPECT_EQ(reports.size(), 1U);
    EXPECT_EQ(logs.messages(level_enum::debug).back(), "[POLICY] diagnostic unknown suppressed (rate limit)");
    EXPECT_EQ(reconfigurations, 1);
}

} // namespace
} // namespace velmora::ticket_printer
