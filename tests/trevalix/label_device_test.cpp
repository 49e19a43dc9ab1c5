#include "trevalix/label_device.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/desk/desk_printer_dc.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"
#include "support/sim_printers.h"
#include "trevalix/label_plan.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix::label_device_test {

using velmora::testing::SimDesk;
using velmora::testing::SimPrinters;

const std::string TD = "Brother TD-2130N";
const std::string LONG_POSOLOGY =
    "1 comprimé matin et soir pendant 7 jours à prendre au cours des repas avec un grand verre d'eau sans le "
    "croquer ni l'écraser et ne pas dépasser trois comprimés par jour sauf avis contraire du médecin traitant ou "
    "du pharmacien de garde en cas de douleur persistante ou de fièvre élevée pendant plus de trois jours de suite "
    "et revenir consulter rapidement si les symptômes persistent ou s'aggravent malgré le traitement prescrit";

bool logged(const velmora::testing::LogCapture& log, const std::string& piece)
{
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& line) { return line.text.find(piece) != std::string::npos; });
}

// A device that records its calls and fails the print whose number is `fail_at` (from 1).
class RecordingIo final : public LabelIo {
public:
    PrintableArea printable_area(const std::string& name) override
    {
        calls.push_back("area " + name);
        if (area_error) {
            throw LabelPrintError("Test", *area_error);
        }
        return {352, 136, 203};
    }
    void print_image(const std::string& name, const QImage& image) override
    {
        calls.push_back("print " + name);
        if (static_cast<int>(images.size()) + 1 == fail_at) {
            throw LabelPrintError("WinError5", "(5, accès refusé)");
        }
        images.push_back(image);
    }
    std::vector<std::string> calls;
    std::vector<QImage> images;
    std::optional<std::string> area_error;
    int fail_at = 0;
};

class LabelDeviceTest : public ::testing::Test {
protected:
    LabelDeviceTest()
    {
        printers.add({.name = TD, .caps = {.dpi_x = 0, .horzres = 352, .vertres = 136}});
        EXPECT_TRUE(printers.write());
    }

    SimDesk desk;
    SimPrinters printers{desk};
    std::shared_ptr<const platform::DeskSource> source =
        std::make_shared<const platform::DeskSource>([file = desk.file()] { return std::optional(file); });
    DriverLabelIo io{std::make_shared<platform::DeskPrinterDevices>(source)};
};

TEST_F(LabelDeviceTest, EachLabelIsAJobOfOnePageDrawnAtTheOrigin)
{
    const LabelSpec spec{.patient = "DUPONT Marie", .medicament = "DOLIPRANE 500 mg, comprimé",
                         .posologie = LONG_POSOLOGY, .date = "01/02/2025"};
    const PrintResult result = print_label(TD, spec, io);
    const auto sessions = printers.dc_sessions(TD);
    // One reading of the printable area, then one device context per label.
    ASSERT_EQ(sessions.size(), 5u);
    EXPECT_EQ(sessions[0].call_names(), std::vector<std::string>{});
    for (std::size_t index = 1; index < sessions.size(); ++index) {
        const auto& session = sessions[index];
        EXPECT_EQ(session.call_names(),
                  (std::vector<std::string>{"start_doc", "start_page", "draw_image", "end_page", "end_doc"}));
        EXPECT_EQ(session.document(), "Velmora posologie");
        EXPECT_EQ(session.calls[2]["rect"], nlohmann::json({0, 0, 352, 136}));
        EXPECT_TRUE(session.deleted);
        EXPECT_EQ(QImage(QString::fromStdString(session.image_path(session.calls[2]).string())).size(),
                  QSize(352, 136));
    }
    EXPECT_EQ(result["pages"], 4);
    EXPECT_EQ(result["tier"], 3);
    EXPECT_TRUE(result["posologie_truncated"].get<bool>());
}

TEST_F(LabelDeviceTest, DriverGeometryFallsBackToTheDefaultWithTheOverrides)
{
    velmora::testing::LogCapture log(TREVALIX_LOGGER);
    const LayoutOverrides overrides{2.0, 0.5, 10, 10};
    const LabelLayout read = layout_for_printer(TD, io, overrides);
    EXPECT_EQ(read.dpi, 203); // LOGPIXELSX 0
    EXPECT_EQ(read.size_px(), (LabelSizePx{352, 136}));
    EXPECT_EQ(read.font_pt_min, 10);

    printers.printer(TD).caps.vertres = 0;
    ASSERT_TRUE(printers.write());
    EXPECT_EQ(layout_for_printer(TD, io, overrides), LabelLayout::with_overrides(overrides));
    EXPECT_TRUE(printers.dc_sessions(TD).back().deleted);
    EXPECT_TRUE(logged(log, "[LABEL] zone imprimable non lue (zone imprimable inconnue (HORZRES/VERTRES = 0)) — "
                             "géométrie par défaut"));

    RecordingIo connection;
    layout_for_printer("\\\\serveur\\Etiquettes", connection);
    EXPECT_TRUE(logged(log, "[LABEL] zone imprimable Etiquettes : 352×136 px à 203 dpi (44.0×17.0 mm, 5 lignes)"));
}

TEST(LabelPrinting, FailuresStopTheRestAndNoPrinterAsksNothing)
{
    RecordingIo io;
    try {
        print_label("", {.posologie = "1 cp"}, io);
        FAIL() << "printed without a printer";
    } catch (const LabelPrintError& error) {
        EXPECT_STREQ(error.what(), "aucune imprimante d'étiquettes configurée");
        EXPECT_EQ(error.kind(), "NoLabelPrinter");
    }
    EXPECT_TRUE(io.calls.empty());

    io.fail_at = 2;
    const LabelSpec spec{.patient = "DUPONT", .medicament = "X", .posologie = LONG_POSOLOGY};
    EXPECT_THROW(print_label(TD, spec, io), LabelPrintError);
    EXPECT_EQ(io.calls, (std::vector<std::string>{"area " + TD, "print " + TD, "print " + TD}));
    EXPECT_EQ(io.images.size(), 1u);
}

TEST(LabelPrinting, ResultAndSummaryFollowThePlan)
{
    velmora::testing::LogCapture log(TREVALIX_LOGGER);
    RecordingIo io;
    const PrintResult plain = print_label(TD, {.medicament = "X", .posologie = "1 cp le soir"}, io, LabelLayout{});
    EXPECT_EQ(plain["tier"], 0);
    EXPECT_EQ(plain["pages"], 1);
    EXPECT_EQ(plain["lines"], 1);
    EXPECT_FALSE(logged(log, "posologie abrégée"));
    EXPECT_EQ(io.calls, std::vector<std::string>{"print " + TD}); // a given layout is used as it is

    io.calls.clear();
    print_label(TD, {.medicament = "X", .posologie = "1 cp"}, io);
    print_label(TD, {.medicament = "X", .posologie = "1 cp"}, io);
    EXPECT_EQ(std::count(io.calls.begin(), io.calls.end(), "area " + TD), 2);

    const PrintResult test = print_test_label(TD, io, "03/04/2025", "Pharmacie du Centre");
    EXPECT_EQ(test["pages"], 1);
    EXPECT_TRUE(logged(log, "[LABEL] étiquette envoyée (352x136 px, 8 pt,"));
}

TEST(LabelPrinting, PlansOfOneAndFourLabels)
{
    const LabelPlan one = plan_label({.patient = "DUPONT", .medicament = "DOLIPRANE 500 mg, comprimé pelliculé",
                                      .posologie = "  1 comprimé le soir ", .page = "1/2"});
    EXPECT_EQ(one.pages, 1);
    EXPECT_EQ(one.tier, 0);
    EXPECT_TRUE(one.fits);
    EXPECT_EQ(one.posologie, "1 comprimé le soir");
    ASSERT_EQ(one.specs.size(), 1u);
    EXPECT_EQ(one.specs[0].page, "");
    EXPECT_EQ(one.specs[0].medicament, "DOLIPRANE 500 mg, cp");

    const LabelPlan four = plan_label({.patient = "DUPONT", .medicament = "X", .posologie = LONG_POSOLOGY});
    EXPECT_EQ(four.pages, 4);
    EXPECT_EQ(four.tier, 3);
    EXPECT_FALSE(four.fits);
    ASSERT_EQ(four.specs.size(), 4u);
    for (int index = 0; index < 4; ++index) {
        EXPECT_EQ(four.specs[static_cast<std::size_t>(index)].page, std::to_string(index + 1) + "/4");
    }

    const LabelPlan wrapped = plan_label(
        {.patient = "DUPONT", .medicament = "AMOXICILLINE ACIDE CLAVULANIQUE BIOGARAN 1 g/125 mg ADULTES"});
    EXPECT_LT(wrapped.capacity, one.capacity);
    EXPECT_EQ(wrapped.specs.size(), 1u);
}

TEST(LabelPrinting, LabelPrintersAreToldByName)
{
    const std::pair<const char*, bool> names[] = {{"", false}, {"Brother TD-2130N", true},
        {"BROTHER TD-2135NSA", true}, {"TD-2120N (Copie 1)", true}, {"Brother TD Etiquettes", true},
        {"EPSON TM-J7700 Receipt", false}, {"TD 2130 Etiquettes", false}};
    for (const auto& [name, expected] : names) {
        EXPECT_EQ(is_label_printer(name), expected) << name;
    }
    EXPECT_EQ(label_printers_among({"EPSON TM-T20III", TD, TD}), (std::vector<std::string>{TD, TD}));
    EXPECT_EQ(pick_label_printer({"EPSON TM-T20III", TD, "HP LaserJet"}), TD);
    EXPECT_EQ(pick_label_printer({TD, "Brother TD-2125N"}), std::nullopt);
    EXPECT_EQ(pick_label_printer({}), std::nullopt);
}

} // namespace velmora::trevalix::label_device_test
