#include "settings/printer_autodetect.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sim_printers.h"

namespace velmora::settings {
namespace printer_autodetect_test {

using Names = std::vector<std::string>;

TEST(ReceiptPrinterScore, KeywordsOfTheBaseNameAndNarrowWidth)
{
    struct Case {
        std::string name;
        std::optional<int> width_mm;
        int expected;
    };
    const std::vector<Case> cases = {
        {"EPSON TM-J7700 Receipt", std::nullopt, 6}, // receipt, epson, tm-
        {"Star TSP100 Cutter", std::nullopt, 4},
        {"\\\\CAISSE-PC\\Ticket", std::nullopt, 2}, // the server's "caisse" is never judged
        {"\\\\POS-SERVER\\Laser etage", std::nullopt, 0},
        {"Composite Printer", std::nullopt, 2},       // "pos" inside a longer word
        {"pos POS pos", std::nullopt, 2},             // a keyword counts once
        {"Aures ODP 333", std::nullopt, 0},           // words of the library's own detection only
        {"Generic", 80, 5},
        {"Generic", 58, 5},
        {"Generic", 120, 0},
        {"Generic", 119, 5},
        {"Generic", 0, 0},
        {"Generic", -3, 0},
        {"XPrinter RP80", 72, 2 * 2 + 5}, // xprinter, rp80 and the width
    };
    for (const auto& c : cases) {
        EXPECT_EQ(receipt_printer_score(c.name, c.width_mm), c.expected) << c.name;
    }
}

// A width fetcher over a fixed table that records every printer it was asked about.
struct Widths {
    std::map<std::string, std::optional<int>> table;
    std::vector<std::string> asked{};

    ticket_printer::detect::WidthFetcher fetcher()
    {
        return [this](const std::string& name) -> std::optional<int> {
            asked.push_back(name);
            const auto found = table.find(name);
            if (found == table.end()) {
                return std::nullopt;
            }
            if (found->second == -1) {
                throw std::runtime_error("CreateDC failed");
            }
            return found->second;
        };
    }
};

TEST(DetectReceiptPrinter, PicksTheStrongestPrinterInSpoolerOrder)
{
    struct Case {
        std::string label;
        Names printers;
        std::map<std::string, std::optional<int>> widths;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"no printer", {}, {}, std::nullopt},
        {"only an excluded printer", {"Microsoft Print to PDF"}, {{"Microsoft Print to PDF", 80}}, std::nullopt},
        {"receipt name without width", {"EPSON TM-T20III Receipt"}, {}, "EPSON TM-T20III Receipt"},
        {"equal scores: listed first", {"Ticket A", "Ticket B"}, {}, "Ticket A"},
        {"equal scores, other order", {"Ticket B", "Ticket A"}, {}, "Ticket B"},
        {"connection returned in full", {"Bureau", "\\\\CAISSE-PC\\Ticket"}, {}, "\\\\CAISSE-PC\\Ticket"},
        {"all zero", {"Bureau", "Salle", "Accueil"}, {{"Bureau", 210}, {"Salle", 120}}, std::nullopt},
        {"width decides", {"Bureau", "Comptoir"}, {{"Bureau", 210}, {"Comptoir", 80}}, "Comptoir"},
        {"width outweighs a keyword", {"Ticket", "Comptoir"}, {{"Comptoir", 72}}, "Comptoir"},
        {"excluded ink-jet skipped", {"EPSON WF-2830 Series", "Comptoir"}, {{"EPSON WF-2830 Series", 80}},
            std::nullopt},
        {"failed probe keeps keyword score", {"Comptoir", "Star TSP143"}, {{"Comptoir", -1}, {"Star TSP143", -1}},
            "Star TSP143"},
    };
    for (const auto& c : cases) {
        Widths widths{c.widths};
        const auto found = detect_receipt_printer({.printers = c.printers, .width_fetcher = widths.fetcher()});
        EXPECT_EQ(found, c.expected) << c.label;
    }
}

TEST(DetectReceiptPrinter, ProbesEveryRemainingPrinterByItsFullName)
{
    Widths widths{{{"\\\\CAISSE-PC\\Ticket", 80}}};
    const Names printers = {"Microsoft XPS Document Writer", "EPSON TM-T20III Receipt", "\\\\CAISSE-PC\\Ticket"};

    const auto found = detect_receipt_printer({.printers = printers, .width_fetcher = widths.fetcher()});

    // 6 by name against 2 + 5: the connection wins on its width; the strong name is probed all the same, the
    // excluded writer is not.
    EXPECT_EQ(found, "\\\\CAISSE-PC\\Ticket");
    EXPECT_EQ(widths.asked, (Names{"EPSON TM-T20III Receipt", "\\\\CAISSE-PC\\Ticket"}));
}

TEST(DetectReceiptPrinter, WithoutExclusionTestEveryPrinterIsACandidate)
{
    Widths widths{{{"Microsoft Print to PDF", 80}}};
    const auto found = detect_receipt_printer(
        {.printers = Names{"Bureau", "Microsoft Print to PDF"}, .width_fetcher = widths.fetcher(), .is_excluded = {}});
    EXPECT_EQ(found, "Microsoft Print to PDF");
}

TEST(DetectReceiptPrinter, ReadsTheDeskSpoolerAndItsPrintableWidths)
{
    velmora::testing::SimDesk desk;
    velmora::testing::SimPrinters printers(desk);
    printers.add({.name = "Microsoft Print to PDF", .caps = {.horzsize = 72}});
    printers.add({.name = "Bureau HP", .caps = {.horzsize = 203}});
    printers.add({.name = "Comptoir", .caps = {.horzsize = 72}});
    ASSERT_TRUE(printers.write());

    EXPECT_EQ(detect_receipt_printer(), "Comptoir");

    // A driver that cannot tell its width leaves nothing to pick.
    printers.printer("Comptoir").fail = {{"device_caps:4", 5}};
    ASSERT_TRUE(printers.write());
    EXPECT_EQ(detect_receipt_printer(), std::nullopt);

    // A failing enumeration: nothing, without an error reaching the caller.
    printers.printer("Comptoir").fail = {};
    printers.set_enum_failure(1722);
    ASSERT_TRUE(printers.write());
    EXPECT_EQ(detect_receipt_printer(), std::nullopt);
}

} // namespace
} // namespace velmora::settings
