#include "settings/wizard_test_ticket.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "support/sim_printers.h"
#include "ticket_printer/escpos.h"
#include "ticket_printer/gdi_render.h"
#include "ticket_printer/legacy_escpos.h"

namespace velmora::settings {
namespace wizard_test_ticket_test {

using nlohmann::json;

constexpr std::string_view RASTER_IMAGE = "\x1d\x76\x30"; // GS v 0
const std::string PRINTER = "EPSON TM-T20III";

// The ESC/POS bytes with the time stamp of the "Date : " line blanked, so that a job printed at the current time
// compares with a rendering made in the test.
std::string without_date(std::string bytes)
{
    const std::string label = "Date : ";
    const std::size_t at = bytes.find(label);
    if (at != std::string::npos) {
        bytes.replace(at + label.size(), std::string_view("dd/MM/yyyy HH:mm").size(), "<date>");
    }
    return bytes;
}

TEST(MinimalTestTicket, FixedBytesWithTheTextSize)
{
    const std::string expected = std::string("\x1b\x40" "\x1b\x61\x01" "\x1b\x45\x01" "Velmora\n")
        + std::string("\x1b\x45\x00", 3) + "Ticket de test\n" + "Taille du texte : 1.00 x\n"
        + "================================\n" + "\n\n\n" + "\x1d\x56\x41\x03";
    EXPECT_EQ(minimal_test_ticket(1.0), expected);

    for (const auto& [scale, line] : std::vector<std::pair<double, std::string>>{
             {0.5, "Taille du texte : 0.50 x\n"}, {2.0, "Taille du texte : 2.00 x\n"},
             {1.255, "Taille du texte : 1.25 x\n"}, {1.2, "Taille du texte : 1.20 x\n"}}) {
        EXPECT_NE(minimal_test_ticket(scale).find(line), std::string::npos) << scale;
    }
}

// Printers of the folder spooler for one test.
class WizardTestTicket : public ::testing::Test {
protected:
    void SetUp() override
    {
        printers.add({.name = PRINTER, .caps = {.horzsize = 72}});
        ASSERT_TRUE(printers.write());
    }

    void set_width(std::optional<int> width_mm)
    {
        auto& printer = printers.printer(PRINTER);
        printer.fail.clear();
        if (width_mm) {
            printer.caps.horzsize = *width_mm;
        } else {
            printer.fail["device_caps:4"] = 5;
        }
        ASSERT_TRUE(printers.write());
    }

    void fail(const std::string& call, int code)
    {
        printers.printer(PRINTER).fail[call] = code;
        ASSERT_TRUE(printers.write());
    }

    std::vector<platform::RawJobRecord> jobs() const { return printers.raw_jobs(PRINTER); }

    velmora::testing::SimDesk desk;
    velmora::testing::SimPrinters printers{desk};
};

TEST_F(WizardTestTicket, EscposTicketFollowsThePaperWidth)
{
    const auto ticket = ticket_printer::make_test_ticket();
    const std::vector<std::pair<std::optional<int>, int>> widths = {
        {58, 30}, {72, 37}, {80, 42}, {120, 42}, {std::nullopt, 42}};
    for (const auto& [width, cols] : widths) {
        set_width(width);
        const std::size_t before = jobs().size();
        EXPECT_EQ(print_test_ticket_cfg(PRINTER, 1.0), (TestPrintResult{.ok = true}));
        const auto sent = jobs();
        ASSERT_EQ(sent.size(), before + 1) << width.value_or(-1);
        EXPECT_EQ(without_date(sent.back().data), without_date(ticket_printer::escpos::render(ticket, cols)))
            << width.value_or(-1);
        EXPECT_EQ(sent.back().document, "Test Velmora");
        EXPECT_EQ(sent.back().datatype, "RAW");
        EXPECT_TRUE(sent.back().completed);
    }
    EXPECT_EQ(printers.open_handles(PRINTER), 0);
}

TEST_F(WizardTestTicket, TextSizeOnlyScalesTheImageBackEnd)
{
    ASSERT_TRUE(print_test_ticket_cfg(PRINTER, 0.5, "escpos").ok);
    ASSERT_TRUE(print_test_ticket_cfg(PRINTER, 2.0, "nonsense").ok); // handled like "escpos"
    const auto sent = jobs();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(without_date(sent[0].data), without_date(sent[1].data));

    const auto ticket = ticket_printer::make_test_ticket();
    for (const double scale : {1.0, 1.6}) {
        ASSERT_EQ(print_test_ticket_cfg(PRINTER, scale, "gdi"), (TestPrintResult{.ok = true}));
        const auto session = printers.dc_sessions(PRINTER).back();
        EXPECT_EQ(session.document(), "Brevlin");
        EXPECT_TRUE(session.deleted);
        const auto drawn = std::find_if(session.calls.begin(), session.calls.end(),
            [](const json& call) { return call["call"] == "draw_image"; });
        ASSERT_NE(drawn, session.calls.end());
        const QImage image(QString::fromStdString(session.image_path(*drawn).string()));
        EXPECT_EQ(image.size(), ticket_printer::gdi::render(ticket, ticket_printer::gdi::DEFAULT_WIDTH_PX, scale).size());
    }
    EXPECT_EQ(jobs().size(), 2U) << "the image back-end sends no RAW job";
}

TEST_F(WizardTestTicket, LegacyBackEndSendsTheRasterQrTicket)
{
    ASSERT_EQ(print_test_ticket_cfg(PRINTER, 1.0, "escpos_legacy"), (TestPrintResult{.ok = true}));
    const auto sent = jobs();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(without_date(sent[0].data),
        without_date(ticket_printer::legacy_escpos::render(ticket_printer::make_test_ticket(nullptr, true))));
    EXPECT_NE(sent[0].data.find(RASTER_IMAGE), std::string::npos);
    EXPECT_NE(sent[0].data.find("TEST QR CODE"), std::string::npos);
    EXPECT_EQ(sent[0].document, "Test Velmora");
}

TEST_F(WizardTestTicket, PrintingErrorsAreAnsweredWithTheirText)
{
    struct Case {
        std::string backend;
        std::string printer;
        std::string failing_call; // empty: none injected
        std::string expected_in_error;
    };
    const std::vector<Case> cases = {
        {"escpos", "Inconnue", "", "1801"},
        {"escpos_legacy", "Inconnue", "", "1801"},
        {"gdi", "Inconnue", "", "1801"},
        {"escpos", PRINTER, "write", "(5, write failed"},
        {"gdi", PRINTER, "dc_start_page", "(5, dc_start_page failed"},
    };
    for (const auto& c : cases) {
        printers.printer(PRINTER).fail.clear();
        if (!c.failing_call.empty()) {
            fail(c.failing_call, 5);
        } else {
            ASSERT_TRUE(printers.write());
        }
        const auto result = print_test_ticket_cfg(c.printer, 1.0, c.backend);
        EXPECT_FALSE(result.ok) << c.backend << " " << c.failing_call;
        ASSERT_TRUE(result.error) << c.backend;
        EXPECT_NE(result.error->find(c.expected_in_error), std::string::npos) << *result.error;
    }
    EXPECT_EQ(printers.open_handles(PRINTER), 0);
    const auto sent = jobs();
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const auto& job) { return job.completed; }));
}

TEST_F(WizardTestTicket, FallbackWritesTheMinimalTicketAndClosesThePrinter)
{
    EXPECT_EQ(print_test_ticket_legacy(PRINTER, 0.5), (TestPrintResult{.ok = true}));
    auto sent = jobs();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].data, minimal_test_ticket(0.5));
    EXPECT_EQ(sent[0].document, "Test Velmora");
    EXPECT_EQ(sent[0].datatype, "RAW");
    EXPECT_TRUE(sent[0].completed);

    const auto unknown = print_test_ticket_legacy("Inconnue", 1.0);
    EXPECT_FALSE(unknown.ok);
    EXPECT_NE(unknown.error.value_or("").find("1801"), std::string::npos);

    fail("write", 5);
    const auto refused = print_test_ticket_legacy(PRINTER, 1.0);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.value_or("").starts_with("WritePrinter : (5, ")) << refused.error.value_or("");
    EXPECT_EQ(printers.open_handles(PRINTER), 0);
    sent = jobs();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_FALSE(sent[1].completed);
}

TEST_F(WizardTestTicket, UnavailableComponentFallsBackToTheMinimalTicket)
{
    const auto missing_library = [] () -> std::shared_ptr<ticket_printer::SpoolerAccess> {
        throw ComponentUnavailable("bibliotheque d'impression introuvable");
    };
    const auto missing_imaging = [] () -> std::shared_ptr<ticket_printer::ImageBackend> {
        throw ComponentUnavailable("bibliotheque d'images introuvable");
    };

    // The image back-end asked for: the minimal ESC/POS ticket goes out instead, at the page's text size.
    EXPECT_EQ(print_test_ticket_cfg(PRINTER, 1.5, "gdi", {.load_image_backend = missing_imaging}),
        (TestPrintResult{.ok = true}));
    EXPECT_EQ(print_test_ticket_cfg(PRINTER, 0.5, "escpos", {.load_spooler_access = missing_library}),
        (TestPrintResult{.ok = true}));
    const auto sent = jobs();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].data, minimal_test_ticket(1.5));
    EXPECT_EQ(sent[1].data, minimal_test_ticket(0.5));
    EXPECT_TRUE(printers.dc_sessions(PRINTER).empty());

    // The fallback's own failure is the answer.
    const auto unknown = print_test_ticket_cfg("Inconnue", 1.0, "gdi", {.load_image_backend = missing_imaging});
    EXPECT_FALSE(unknown.ok);
    EXPECT_NE(unknown.error.value_or("").find("1801"), std::string::npos);
}

TEST_F(WizardTestTicket, LegacyBackEndWithoutQrEncoderPrintsNothing)
{
    const auto result = print_test_ticket_cfg(PRINTER, 1.0, "escpos_legacy",
        {.render_legacy = [](const ticket_printer::Ticket&) -> std::string {
            throw ComponentUnavailable("encodeur QR introuvable");
        }});
    EXPECT_EQ(result, (TestPrintResult{.ok = false, .error = "Mode QR anciennes Epson indisponible : encodeur QR introuvable"}));

    // A rendering error is not an unavailable component: its text, no fallback either.
    const auto broken = print_test_ticket_cfg(PRINTER, 1.0, "escpos_legacy",
        {.render_legacy = [](const ticket_printer::Ticket&) -> std::string {
            throw std::runtime_error("Le QR compatible depasse la largeur imprimable.");
        }});
    EXPECT_EQ(broken, (TestPrintResult{.ok = false, .error = "Le QR compatible depasse la largeur imprimable."}));
    EXPECT_TRUE(jobs().empty());
}

} // namespace
} // namespace velmora::settings
