#include "trevalix/label_print_services.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "trevalix/label_render.h"
#include "trevalix/label_services.h"
#include "trevalix/label_text_fit.h"

namespace velmora::trevalix::label_print_services_test {

using nlohmann::json;

const std::string TD = "Brother TD-2130N";
const std::string OTHER = "Brother TD-2125N";
// 2025-03-14 12:00:00 UTC: the same calendar day in every time zone from UTC-11 to UTC+11.
constexpr double NOON = 1741953600.0;

// A driver that counts its readings and records the images it prints; `fail_prints` refuses every job.
class CountingIo final : public LabelIo {
public:
    PrintableArea printable_area(const std::string& name) override
    {
        reads.push_back(name);
        return {352, 136, 203};
    }
    void print_image(const std::string& name, const QImage& image) override
    {
        if (fail_prints) {
            throw LabelPrintError("WinError1801", "(1801, nom d'imprimante non valide)");
        }
        printed.emplace_back(name, image);
    }
    long reads_of(const std::string& name) const { return std::count(reads.begin(), reads.end(), name); }

    std::vector<std::string> reads;
    std::vector<std::pair<std::string, QImage>> printed;
    bool fail_prints = false;
};

class LabelPrintServicesTest : public ::testing::Test {
protected:
    json settings_for(const std::string& printer, int font_pt = 8) const
    {
        return {{"printer_name", printer}, {"enabled", true}, {"pad_x_mm", 1.5}, {"margin_mm", 0.3},
                {"font_pt", font_pt}};
    }

    std::shared_ptr<CountingIo> io = std::make_shared<CountingIo>();
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(NOON);
    LabelPrintServices services{{.label_io = io, .clock = clock}};
};

TEST_F(LabelPrintServicesTest, GeometryIsReadOncePerPrinterAndOverridesUntilAPrintOrATest)
{
    EXPECT_EQ(services.layout_from({{"font_pt", 20}, {"margin_mm", -1}}),
              LabelLayout::with_overrides({1.5, 0.0, 14, 14}));
    EXPECT_TRUE(io->reads.empty()); // no printer: the default geometry, nothing read or kept

    services.capacity(settings_for(TD));
    services.capacity(settings_for(TD, 10));
    services.plan(settings_for(TD), "DOLIPRANE 1000 mg, comprimé", "DUPONT Marie", "1 cp le soir");
    services.capacity(settings_for(OTHER));
    EXPECT_EQ(io->reads_of(TD), 2);
    EXPECT_EQ(io->reads_of(OTHER), 1);

    services.print_test(settings_for(TD));
    services.capacity(settings_for(TD));
    services.capacity(settings_for(OTHER));
    EXPECT_EQ(io->reads_of(TD), 4); // the test's own reading, then the preview's
    EXPECT_EQ(io->reads_of(OTHER), 1);

    io->fail_prints = true;
    EXPECT_THROW(services.print_label({{"posologie", "1 cp"}}, settings_for(TD)), LabelPrintError);
    services.capacity(settings_for(TD));
    EXPECT_EQ(io->reads_of(TD), 5); // the failed print read afresh; the kept geometry stays

    io->fail_prints = false;
    services.print_label({{"posologie", "1 cp"}}, settings_for(TD));
    services.capacity(settings_for(TD));
    services.capacity(settings_for(OTHER));
    EXPECT_EQ(io->reads_of(TD), 7);
    EXPECT_EQ(io->reads_of(OTHER), 2);
}

TEST_F(LabelPrintServicesTest, CapacityCountsTheLinesTheMedicineAndPatientLeave)
{
    const json settings = settings_for(TD);
    const LabelLayout layout = LabelLayout::from_printable(352, 136, 203);
    EXPECT_EQ(services.capacity(settings), posologie_capacity(layout));

    const std::string wrapping = "AMOXICILLINE ACIDE CLAVULANIQUE BIOGARAN 1 g/125 mg ADULTES poudre";
    const int wrapped = services.capacity(settings, wrapping);
    EXPECT_EQ(wrapped, render_label({.patient = "X", .medicament = wrapping, .date = "00/00/0000"}, layout)
                           .info.max_chars_estimate);
    EXPECT_LT(wrapped, services.capacity(settings, "DOLIPRANE"));
    EXPECT_EQ(services.capacity(settings, "", "DUPONT Marie"),
              render_label({.patient = "DUPONT Marie", .date = "00/00/0000"}, layout).info.max_chars_estimate);
}

TEST_F(LabelPrintServicesTest, PlanGivesFiveEntriesAndPlansAnUnnamedPatientAsX)
{
    const json plan = services.plan(settings_for(TD), "DOLIPRANE 500 mg, comprimé", "", "1 comprimé le soir");
    EXPECT_EQ(plan, json({{"tier", 0}, {"pages", 1}, {"posologie", "1 comprimé le soir"}, {"fits", true},
                          {"capacity", plan["capacity"]}}));
    EXPECT_EQ(plan["capacity"], services.capacity(settings_for(TD), "DOLIPRANE 500 mg, cp", "X"));
}

TEST_F(LabelPrintServicesTest, APrintedLabelIsTheLineDatedTheDayOfPrinting)
{
    clock->advance(86400.0);
    const PrintResult result = services.print_label(
        {{"key", "ordo:1"}, {"patient", "DUPONT Marie"}, {"medicament", "DOLIPRANE 500 mg, cp"},
         {"posologie", "1 cp le soir"}, {"pharmacie", "Pharmacie du Centre"}},
        settings_for(TD, 9));
    EXPECT_EQ(result["tier"], 0);
    EXPECT_EQ(result["pages"], 1);
    EXPECT_EQ(result["font_pt"], 9);
    ASSERT_EQ(io->printed.size(), 1u);
    EXPECT_EQ(io->printed[0].first, TD);

    EXPECT_EQ(label_date(clock->wall()), "15/03/2025");
    const LabelLayout layout = LabelLayout::from_printable(352, 136, 203, {1.5, 0.3, 9, 9});
    const LabelSpec expected{.patient = "DUPONT Marie", .medicament = "DOLIPRANE 500 mg, cp",
                             .posologie = "1 cp le soir", .pharmacie = "Pharmacie du Centre", .date = "15/03/2025"};
    EXPECT_EQ(io->printed[0].second, render_label(expected, layout).image);
}

TEST_F(LabelPrintServicesTest, PrintsWithoutAPrinterFailBeforeTheDriver)
{
    const auto kind_of = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const LabelPrintError& error) {
            return error.kind();
        }
        return std::string("none");
    };
    EXPECT_EQ(kind_of([&] { services.print_label({{"posologie", "1 cp"}}, {{"enabled", true}}); }),
              "MissingPrinterName");
    EXPECT_EQ(kind_of([&] { services.print_label({{"posologie", "1 cp"}}, settings_for("")); }), "NoLabelPrinter");
    EXPECT_EQ(kind_of([&] { services.print_test({{"pharmacie", "Pharmacie du Centre"}}); }), "MissingPrinterName");
    EXPECT_EQ(kind_of([&] { services.print_test(settings_for("")); }), "NoLabelPrinter");
    EXPECT_TRUE(io->reads.empty());
    EXPECT_TRUE(io->printed.empty());
}

TEST(LabelPrintServicesHost, PrintersComeFromTheHostElseTheSpoolerElseNone)
{
    const auto io = std::make_shared<CountingIo>();
    const LabelPrintServices spooler_down{
        {.spooler_printers = []() -> std::vector<std::string> { throw std::runtime_error("EnumPrinters"); },
         .label_io = io}};
    EXPECT_TRUE(spooler_down.printers().empty());

    const LabelPrintServices spooler{{.spooler_printers = [] { return std::vector<std::string>{TD}; }, .label_io = io}};
    EXPECT_EQ(spooler.printers(), std::vector<std::string>{TD});

    const LabelPrintServices host{
        {.list_printers = []() -> std::vector<std::string> { throw std::runtime_error("hôte"); },
         .spooler_printers = [] { return std::vector<std::string>{TD}; }, .label_io = io}};
    EXPECT_THROW(host.printers(), std::runtime_error);

    const LabelPrintServices unreadable{
        {.load_config = []() -> json { throw std::runtime_error("illisible"); }, .label_io = io}};
    EXPECT_EQ(unreadable.label_settings(), LabelSettings{}.to_json());
    EXPECT_THROW(LabelPrintServices({}), std::invalid_argument);
}

} // namespace velmora::trevalix::label_print_services_test
