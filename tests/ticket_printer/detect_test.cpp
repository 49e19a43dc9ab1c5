#include "ticket_printer/detect.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "support/log_capture.h"

namespace velmora::ticket_printer::detect {
namespace detect_test {

using spdlog::level::level_enum;
using Names = std::vector<std::string>;

// ---- exclusion and score ----------------------------------------------------------------------------------

struct NameCase {
    std::string name;
    bool banned;
    int name_score;
    int score_at_80mm;
};

TEST(ScorePrinter, WorkedExamplesAndNameEdgeCases)
{
    const std::vector<NameCase> cases = {
        {"EPSON TM-T20III Receipt", false, 6, 11},
        {"Star TSP100", false, 4, 9},
        {"POS-80", false, 2, 7},
        {"Generic PostScript", false, 2, 7}, // "pos" inside a word
        {"EPSON WF-2850", true, 2, 7},
        {"Brother TD-4550DNWB", true, 0, 5},
        {"Microsoft Print to PDF", true, 0, 5},
        {R"(\\SRV-FAX\Ticket)", false, 2, 7},                // only the share is examined
        {R"(\\PRINTSRV\Microsoft Print to PDF)", true, 0, 5}, // banned share on a neutral server
        {"Caisse 1\\", false, 0, 5},                          // empty analysed name
        {"Office tm-tm_ TM-", false, 4, 9},                   // overlapping words count apart, each once
        {"Zebra ZD420", false, 2, 7},
        {"CAISSE THERMAL", false, 4, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_banned_printer(c.name), c.banned) << c.name;
        EXPECT_EQ(score_printer(c.name, std::nullopt), c.name_score) << c.name;
        EXPECT_EQ(score_printer(c.name, 80), c.score_at_80mm) << c.name;
    }
}

TEST(ScorePrinter, OnlyWidthsStrictlyBetweenZeroAndOneHundredTwentyCount)
{
    const std::vector<std::pair<std::optional<int>, int>> widths = {
        {std::nullopt, 2}, {0, 2}, {-58, 2}, {1, 7}, {58, 7}, {119, 7}, {120, 2}, {210, 2}};
    for (const auto& [width, expected] : widths) {
        EXPECT_EQ(score_printer("POS-58", width), expected) << (width ? std::to_string(*width) : "none");
    }
}

TEST(PickBest, ConfidentFirstThenClearLeaderOnly)
{
    EXPECT_EQ(pick_best({}), std::nullopt);
    EXPECT_EQ(pick_best({{4, "A"}, {4, "B"}}), "A");
    EXPECT_EQ(pick_best({{2, "A"}, {0, "B"}}), "A");
    // Scores at or under the threshold: only a single or clearly leading positive one.
    EXPECT_EQ(pick_best({{1, "A"}}), "A");
    EXPECT_EQ(pick_best({{1, "A"}, {0, "B"}}), "A");
    EXPECT_EQ(pick_best({{1, "A"}, {1, "B"}}), std::nullopt);
    EXPECT_EQ(pick_best({{0, "A"}}), std::nullopt);

    Ranking ranking = {{0, "a"}, {5, "b"}, {2, "c"}, {5, "d"}, {0, "e"}};
    rank_printers(ranking);
    EXPECT_EQ(ranking, (Ranking{{5, "b"}, {5, "d"}, {2, "c"}, {0, "a"}, {0, "e"}}));
}

// ---- detection --------------------------------------------------------------------------------------------

// A width query answering set widths (nothing for the others) and recording what it was asked.
struct Widths {
    std::map<std::string, int> known;
    Names asked;
    // Clock moved forward at each query, to stand for the time a query takes.
    core::ManualClock* clock = nullptr;
    double seconds_per_query = 0.0;

    WidthFetcher fetcher()
    {
        return [this](const std::string& name) -> std::optional<int> {
            asked.push_back(name);
            if (clock != nullptr) {
                clock->advance(seconds_per_query);
            }
            const auto found = known.find(name);
            return found == known.end() ? std::nullopt : std::optional<int>(found->second);
        };
    }
};

class DetectTest : public ::testing::Test {
protected:
    std::optional<std::string> detect(const Names& printers, std::optional<double> deadline = std::nullopt)
    {
        return detect_receipt_printer({.printers = printers,
            .width_fetcher = widths.fetcher(),
            .deadline = deadline,
            .clock = [this] { return clock.monotonic(); }});
    }

    core::ManualClock clock;
    Widths widths;
    velmora::testing::LogCapture logs;
};

TEST_F(DetectTest, NothingToChooseFrom)
{
    EXPECT_EQ(detect({}), std::nullopt);
    EXPECT_TRUE(logs.lines().empty());

    EXPECT_EQ(detect({"Microsoft Print to PDF"}), std::nullopt);
    EXPECT_EQ(logs.messages(level_enum::info),
        Names{"[DETECT] 1 imprimante(s) bureau/virtuelle(s) exclue(s) de l'auto-détection : Microsoft Print to PDF"});
    EXPECT_TRUE(widths.asked.empty());
}

TEST_F(DetectTest, ClearLeaderByNameIsAnsweredWithoutWidthQuery)
{
    const Names printers = {"Microsoft Print to PDF", "Star TSP100", "HP LaserJet Pro", "POS-80"};
    EXPECT_EQ(detect(printers), "Star TSP100");
    EXPECT_TRUE(widths.asked.empty());
    EXPECT_EQ(logs.messages(level_enum::info),
        (Names{"[DETECT] 2 imprimante(s) bureau/virtuelle(s) exclue(s) de l'auto-détection : Microsoft Print to PDF, "
               "HP LaserJet Pro",
            "[DETECT] Candidate évidente par le nom de l'imprimante : Star TSP100 (score 4) — sondage largeur inutile"}));

    EXPECT_EQ(detect({"Star TSP100", "EPSON TM-T20III Receipt"}), "EPSON TM-T20III Receipt");
    EXPECT_EQ(detect({"POS-80"}), "POS-80"); // a single candidate with one word
    EXPECT_TRUE(widths.asked.empty());
}

TEST_F(DetectTest, AmbiguousNamesAreDecidedByWidthInListOrder)
{
    widths.known = {{"EPSON TM-T88V", 80}, {"Star TSP100", 80}};
    EXPECT_EQ(detect({"EPSON TM-T88V", "Star TSP100"}), "EPSON TM-T88V");
    EXPECT_EQ(widths.asked, (Names{"EPSON TM-T88V", "Star TSP100"}));
    EXPECT_EQ(detect({"Star TSP100", "EPSON TM-T88V"}), "Star TSP100");

    // The width breaks the tie of the names.
    widths.known = {{"Star TSP100", 80}, {"EPSON TM-T88V", 210}};
    EXPECT_EQ(detect({"EPSON TM-T88V", "Star TSP100"}), "Star TSP100");
    EXPECT_TRUE(logs.messages_starting(level_enum::info, "[DETECT] Candidate").empty());
}

TEST_F(DetectTest, SingleCandidateWithoutReceiptWordNeedsANarrowPaper)
{
    EXPECT_EQ(detect({"Imprimante comptoir"}), std::nullopt);
    widths.known = {{"Imprimante comptoir", 80}};
    EXPECT_EQ(detect({"Imprimante comptoir"}), "Imprimante comptoir");
    widths.known = {{"Imprimante comptoir", 120}};
    EXPECT_EQ(detect({"Imprimante comptoir"}), std::nullopt);
}

TEST_F(DetectTest, ConnectionsToOtherMachinesAreNeverQueried)
{
    const std::string connection = R"(\\SRV-FAX\Comptoir)";
    widths.known = {{connection, 80}, {"Bureau", 80}};
    EXPECT_EQ(detect({connection, "Bureau"}), "Bureau");
    EXPECT_EQ(widths.asked, Names{"Bureau"});
}

TEST_F(DetectTest, DeadlineStopsTheWidthPhaseBeforeTheNextPrinter)
{
    const Names printers = {"Alpha", "Beta", "Gamma"};
    widths.known = {{"Gamma", 80}};
    EXPECT_EQ(detect(printers), "Gamma");

    // Each query takes 2 s: Alpha at +0 and Beta at +2 start before the deadline at +3, Gamma at +4 does not.
    widths.asked.clear();
    widths.clock = &clock;
    widths.seconds_per_query = 2.0;
    EXPECT_EQ(detect(printers, clock.monotonic() + 3.0), std::nullopt);
    EXPECT_EQ(widths.asked, (Names{"Alpha", "Beta"}));
    EXPECT_EQ(logs.messages(level_enum::warn), Names{"[DETECT] Plafond de temps atteint — 2/3 imprimante(s) sondée(s)"});
}

TEST_F(DetectTest, DeadlinePassedBeforeTheWidthPhaseAnswersNothing)
{
    // Both names score 4: phase 1 does not decide, and no printer may be examined any more.
    EXPECT_EQ(detect({"EPSON TM-T88V", "Star TSP100"}, clock.monotonic()), std::nullopt);
    EXPECT_TRUE(widths.asked.empty());
    EXPECT_EQ(logs.messages(level_enum::warn), Names{"[DETECT] Plafond de temps atteint — 0/2 imprimante(s) sondée(s)"});
}

TEST_F(DetectTest, ErrorOfAWidthQueryPassedInReachesTheCaller)
{
    const DetectOptions options{.printers = Names{"Alpha", "Beta"},
        .width_fetcher = [](const std::string&) -> std::optional<int> { throw std::runtime_error("driver"); }};
    EXPECT_THROW(detect_receipt_printer(options), std::runtime_error);
}

// The defaults come from the spooler access: its printer list and its width query with the per-printer time-out.
class ListingSpooler final : public SpoolerAccess {
public:
    Names printers;
    std::map<std::string, int> widths;
    std::vector<std::pair<std::string, double>> width_queries;

    std::vector<std::string> list_printers() override { return printers; }
    void send_raw(const std::string&, std::string_view, const std::string&) override {}
    SpoolerStatus get_status(const std::string&) override { return {}; }
    int purge_stuck_jobs(const std::string&) override { return 0; }
    std::optional<int> get_paper_width_mm(const std::string& name, double timeout_s) override
    {
        width_queries.emplace_back(name, timeout_s);
        const auto found = widths.find(name);
        return found == widths.end() ? std::nullopt : std::optional<int>(found->second);
    }
};

TEST(DetectDefaults, PrinterListAndWidthQueryComeFromTheSpooler)
{
    ListingSpooler spooler;
    spooler.printers = {"Fax", "Comptoir A", "Comptoir B"};
    spooler.widths = {{"Comptoir B", 58}};
    EXPECT_EQ(detect_receipt_printer({.timeout_per_printer = 1.5, .spooler = &spooler}), "Comptoir B");
    EXPECT_EQ(spooler.width_queries,
        (std::vector<std::pair<std::string, double>>{{"Comptoir A", 1.5}, {"Comptoir B", 1.5}}));

    spooler.printers.clear();
    EXPECT_EQ(detect_receipt_printer({.spooler = &spooler}), std::nullopt);
}

} // namespace
} // namespace velmora::ticket_printer::detect
