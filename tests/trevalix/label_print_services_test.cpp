#include "trevalix/label_print_services.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <system_error>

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
        return area;
    }
    void print_image(const std::string& name, const QImage& image) override
    {
        if (fail_prints) {
            throw LabelPrintError("WinError1801", "(1801, nom d'imprimante non valide)");
        }
        printed.emplace_back(name, image);
    }
    long reads_of(const std::string& name) const { return std::count(reads.begin(), reads.end(), name); }

    PrintableArea area{352, 136, 203};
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
    // Each driver reading runs at once on the caller's thread.
    LabelPrintServices services{{.label_io = io,
                                 .clock = clock,
                                 .geometry_reader = [](std::string, std::function<void()> body) { body(); }}};
};

// The capacity of a blank label on the default geometry with the settings' overrides.
int default_capacity(const json& settings)
{
    return posologie_capacity(LabelLayout::with_overrides(LabelPrintServices::overrides(settings)));
}

// A driver that answers only once let through, as a slow or hung one does.
class HeldIo final : public LabelIo {
public:
    PrintableArea printable_area(const std::string&) override
    {
        asked.set();
        released.wait(60.0);
        return {600, 236, 300};
    }
    void print_image(const std::string&, const QImage&) override {}

    core::Event asked;
    core::Event released;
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

TEST_F(LabelPrintServicesTest, ASlowDriverLeavesThePreviewsOnTheLastKnownGeometryUntilItsReadingComesIn)
{
    // The readings are held back until the test lets one run: a driver that has not answered yet.
    std::vector<std::function<void()>> readings;
    int told = 0;
    LabelPrintServices slow{{.label_io = io,
                             .clock = clock,
                             .geometry_reader = [&readings](std::string name, std::function<void()> body) {
                                 EXPECT_EQ(name, "label-geometry");
                                 readings.push_back(std::move(body));
                             },
                             .geometry_wait_seconds = 0.0}};
    slow.set_geometry_listener([&told] { ++told; });
    const json settings = settings_for(TD);
    // A wider label than the default geometry's.
    io->area = {600, 236, 300};
    const int driver_capacity = posologie_capacity(LabelLayout::from_printable(600, 236, 300, {1.5, 0.3, 8, 8}));
    ASSERT_NE(driver_capacity, default_capacity(settings));

    // Nothing known yet: the default geometry at once, one reading asked for however often the counters ask.
    EXPECT_EQ(slow.capacity(settings), default_capacity(settings));
    EXPECT_EQ(slow.capacity(settings, "DOLIPRANE"), slow.capacity(settings, "DOLIPRANE"));
    ASSERT_EQ(readings.size(), 1U);
    EXPECT_TRUE(io->reads.empty());

    readings.front()();
    EXPECT_EQ(io->reads_of(TD), 1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(slow.capacity(settings), driver_capacity);
    EXPECT_EQ(readings.size(), 1U) << "a fresh geometry is not read again";

    // After a print the driver is read again; meanwhile the counters keep the last known capacity.
    slow.print_label({{"posologie", "1 cp"}}, settings);
    EXPECT_EQ(slow.capacity(settings), driver_capacity);
    ASSERT_EQ(readings.size(), 2U);
    readings.back()();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(slow.capacity(settings), driver_capacity);
    EXPECT_EQ(readings.size(), 2U);

    // A reading that cannot start leaves the last known geometry, and the next preview asks again.
    LabelPrintServices no_worker{{.label_io = io,
                                  .geometry_reader = [](std::string, std::function<void()>) {
                                      throw std::system_error(
                                          std::make_error_code(std::errc::resource_unavailable_try_again));
                                  },
                                  .geometry_wait_seconds = 0.0}};
    EXPECT_EQ(no_worker.capacity(settings), default_capacity(settings));
    EXPECT_EQ(no_worker.capacity(settings), default_capacity(settings));
}

TEST(LabelPrintServicesWorker, APromptDriverIsWaitedForAndAHungOneOnlyWithinTheBound)
{
    const json settings = {{"printer_name", TD}, {"pad_x_mm", 1.5}, {"margin_mm", 0.3}, {"font_pt", 8}};
    const int driver_capacity = posologie_capacity(LabelLayout::from_printable(600, 236, 300, {1.5, 0.3, 8, 8}));
    ASSERT_NE(driver_capacity, default_capacity(settings));

    // Answering at once, on a worker: the preview waits for it, as long as the bound allows.
    const auto prompt = std::make_shared<HeldIo>();
    prompt->released.set();
    LabelPrintServices waiting{{.label_io = prompt, .geometry_wait_seconds = 30.0}};
    EXPECT_EQ(waiting.capacity(settings), driver_capacity);

    // Hung: no wait at all with a bound of zero; the reading comes in once the driver answers, and the listener
    // says so. The reading outlives the services it was started by.
    const auto hung = std::make_shared<HeldIo>();
    auto told = std::make_shared<core::Event>();
    auto services
        = std::make_unique<LabelPrintServices>(LabelPrintHost{.label_io = hung, .geometry_wait_seconds = 0.0});
    services->set_geometry_listener([told] { told->set(); });
    EXPECT_EQ(services->capacity(settings), default_capacity(settings));
    ASSERT_TRUE(hung->asked.wait(30.0));
    EXPECT_FALSE(told->is_set());
    hung->released.set();
    ASSERT_TRUE(told->wait(30.0));
    EXPECT_EQ(services->capacity(settings), driver_capacity);

    // A test label makes the geometry stale; the driver then hangs: the last known capacity meanwhile.
    services->print_test(settings);
    hung->released.clear();
    hung->asked.clear();
    told->clear();
    EXPECT_EQ(services->capacity(settings), driver_capacity);
    ASSERT_TRUE(hung->asked.wait(30.0));
    services.reset();
    hung->released.set();
    EXPECT_TRUE(told->wait(30.0));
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
