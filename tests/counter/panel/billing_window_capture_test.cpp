#include "counter/panel/billing_window_capture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QByteArrayView>
#include <QColor>
#include <QCryptographicHash>
#include <QDateTime>
#include <QPainter>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "counter/process/app_log.h"
#include "platform/desk/desk.h"
#include "platform/desk/desk_patient_panel.h"
#include "platform/desk/desk_screen_capture.h"
#include "platform/desk/desk_windows.h"
#include "platform/qt/qt_fonts.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"

namespace velmora::counter {
namespace billing_window_capture_test {

using namespace std::chrono_literals;
using platform::ScreenRect;
using platform::TopLevelWindow;
using velmora::testing::LogCapture;
using velmora::testing::SimDesk;
using testing::WindowSpec;

constexpr ScreenRect BILLING_RECT{0, 0, 1920, 1040};
constexpr ScreenRect PANEL_CROP{633, 187, 1286, 447};

// The screen of a counter: the billing window's background with the given lines in its patient panel.
QImage counter_screen(const std::vector<QString>& panel_lines)
{
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(QColor(90, 110, 140));
    QPainter painter(&screen);
    painter.fillRect(QRect(0, 0, 1920, 1040), QColor(236, 240, 245));
    painter.setFont(platform::open_font_file("arial.ttf", 20));
    painter.setPen(QColor(20, 20, 60));
    int baseline = PANEL_CROP.top + 40;
    for (const QString& line : panel_lines) {
        painter.drawText(QPoint(PANEL_CROP.left + 12, baseline), line);
        baseline += 45;
    }
    return screen;
}

std::shared_ptr<const PanelOcr> panel_ocr(const std::string& engine)
{
    const double noon_15_june_2025 =
        static_cast<double>(QDateTime(QDate(2025, 6, 15), QTime(12, 0)).toSecsSinceEpoch());
    return std::make_shared<const PanelOcr>(tesseract_runner({.engine_command = [engine] { return engine; }}),
                                            std::make_shared<core::ManualClock>(noon_15_june_2025));
}

BillingWindowCapture desk_reader(std::shared_ptr<const PanelOcr> ocr)
{
    const auto source = std::make_shared<const platform::DeskSource>();
    return BillingWindowCapture({.windows = std::make_shared<platform::DeskWindowSystem>(source),
                                 .screen = std::make_shared<platform::DeskScreenCapture>(source),
                                 .ocr = std::move(ocr)});
}

TopLevelWindow window(platform::WindowHandle handle, std::string title, bool visible = true)
{
    return TopLevelWindow{.handle = handle, .title = std::move(title), .visible = visible};
}

TEST(BillingWindowCapture, FindsTheFirstVisibleBillingWindow)
{
    struct Case {
        std::vector<TopLevelWindow> windows;
        std::optional<platform::WindowHandle> expected;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{window(1, "RarAzuvuv - Facturation")}, 1},
        {{window(1, "RARAZUVUV FACTURATION DURAND")}, 1},
        {{window(1, "RarAzuvuv - Délivrance"), window(2, "Facturation")}, std::nullopt},
        {{window(1, "RarAzuvuv - Facturation", false)}, std::nullopt},
        {{window(1, "rarazuvuv facturation", false), window(2, "Notes"), window(3, "Facturation (RarAzuvuv)"),
          window(4, "RarAzuvuv Facturation")},
         3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_billing_window(c.windows), c.expected);
    }
}

TEST(BillingWindowCapture, SearchesTheDeskWindows)
{
    SimDesk desk;
    desk.add_window(WindowSpec{.title = "RarAzuvuv - Facturation", .rect = BILLING_RECT, .visible = false});
    desk.add_window(WindowSpec{.title = "RarAzuvuv - Délivrance", .rect = BILLING_RECT});
    const auto billing = desk.add_window(WindowSpec{.title = "RARAZUVUV - FACTURATION", .rect = BILLING_RECT});
    desk.add_window(WindowSpec{.title = "RarAzuvuv - Facturation", .rect = BILLING_RECT});
    ASSERT_TRUE(desk.write());

    EXPECT_EQ(desk_reader(nullptr).find_rarazuvuv_billing_window(), billing);
    EXPECT_EQ(BillingWindowCapture({}).find_rarazuvuv_billing_window(), std::nullopt);
}

TEST(BillingWindowCapture, PanelRectangleIsAFixedFractionOfTheWindow)
{
    EXPECT_EQ(panel_crop(BILLING_RECT), PANEL_CROP);
    EXPECT_EQ(panel_crop(ScreenRect{100, 50, 1100, 850}), (ScreenRect{430, 194, 770, 394}));
    EXPECT_EQ(panel_crop(ScreenRect{-1920, 0, 0, 1080}), (ScreenRect{-1287, 194, -634, 464}));
}

TEST(BillingWindowCapture, DiagnosticCarriesNoPatientData)
{
    const PanelDiagnostic diag{.panel_seen = true,
                               .etat = PanelState::Vide,
                               .rect = BILLING_RECT,
                               .crop = PANEL_CROP,
                               .uniform = false,
                               .text_len = 23};
    EXPECT_EQ(diag.to_json().dump(), R"({"panel_seen":true,"etat":"vide","rect":[0,0,1920,1040],)"
                                     R"("crop":[633,187,1286,447],"uniform":false,"text_len":23})");

    QImage flat(20, 10, QImage::Format_RGB32);
    flat.fill(QColor(100, 100, 100));
    flat.setPixelColor(3, 3, QColor(107, 107, 107));
    EXPECT_TRUE(is_uniform(flat));
    flat.setPixelColor(4, 4, QColor(92, 92, 92));
    EXPECT_FALSE(is_uniform(flat));

    const PanelDiagnostic made = make_diagnostic(" \n Nom : DURAND\u00e9 \n\f", {.nom = "DURAND"}, BILLING_RECT,
                                                 PANEL_CROP, flat);
    EXPECT_EQ(made, (PanelDiagnostic{.panel_seen = true,
                                     .etat = PanelState::Patient,
                                     .rect = BILLING_RECT,
                                     .crop = PANEL_CROP,
                                     .uniform = false,
                                     .text_len = 13}));
}

std::string md5_of(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Md5)
        .toStdString();
}

TEST(BillingWindowCapture, RegionDigestIsTheMd5OfPackedRgbRows)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(1, 2, 3));
    image.setPixelColor(2, 1, QColor(250, 251, 252));
    std::string packed;
    for (int i = 0; i < 5; ++i) {
        packed += "\x01\x02\x03";
    }
    packed += "\xfa\xfb\xfc";
    const std::string digest = region_digest(image);
    ASSERT_EQ(digest.size(), 16U);
    EXPECT_EQ(digest, md5_of(packed));

    // A screen capture's own format gives the same digest, and the same grey range as its grey image; an image
    // that is grey already is its own grey image.
    const QImage capture = image.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(region_digest(capture), digest);
    for (const QImage& each : {image, capture}) {
        const QImage grey = to_grey(each);
        EXPECT_EQ(grey_range(each),
                  std::make_pair(static_cast<int>(grey.pixelColor(0, 0).red()),
                                 static_cast<int>(grey.pixelColor(2, 1).red())));
        EXPECT_EQ(grey_range(grey), grey_range(each));
        EXPECT_EQ(to_grey(capture), grey);
        EXPECT_EQ(to_grey(grey), grey);
    }
}

// The whole read on the simulated desk, through the real OCR engine.
class PanelReadOnDesk : public ::testing::Test {
protected:
    platform::WindowHandle open_billing_window(ScreenRect rect = BILLING_RECT)
    {
        return desk_.add_window(WindowSpec{.title = "RarAzuvuv - Facturation", .rect = rect});
    }
    void show(const std::vector<QString>& panel_lines)
    {
        desk_.set_screen_image(counter_screen(panel_lines));
        ASSERT_TRUE(desk_.write());
    }

    SimDesk desk_;
    LogCapture log_{APP_LOGGER_NAME};
};

TEST_F(PanelReadOnDesk, ReadsTheLoadedPatient)
{
    const auto hwnd = open_billing_window();
    show({"Patient", "Nom : DURAND", "Prenom : EP CLAIRE", "Lien/Ne(e) : ASSURE 14/06/1985 1 40 ans"});
    const auto ocr = panel_ocr("tesseract");
    const BillingWindowCapture reader = desk_reader(ocr);

    const PatientPanelRead read = reader.ocr_patient_region(hwnd);
    const QImage capture
        = counter_screen({"Patient", "Nom : DURAND", "Prenom : EP CLAIRE", "Lien/Ne(e) : ASSURE 14/06/1985 1 40 ans"})
              .copy(633, 187, 653, 260);
    EXPECT_EQ(read.nom, "DURAND");
    EXPECT_EQ(read.prenom, "CLAIRE");
    EXPECT_EQ(read.dob, (CalendarDate{1985y / 6 / 14}));
    EXPECT_EQ(read.age, 40);
    EXPECT_EQ(read.region_digest, region_digest(capture));
    ASSERT_TRUE(read.diag);
    EXPECT_TRUE(read.diag->panel_seen);
    EXPECT_EQ(read.diag->etat, PanelState::Patient);
    EXPECT_EQ(read.diag->rect, BILLING_RECT);
    EXPECT_EQ(read.diag->crop, PANEL_CROP);
    EXPECT_FALSE(read.diag->uniform);
    EXPECT_GT(read.diag->text_len, 40);

    // The same capture gives the same read, and the image path the same identity.
    EXPECT_EQ(reader.ocr_patient_region(hwnd), read);
    EXPECT_EQ(ocr->patient_image(capture), (PanelIdentity{read.nom, read.prenom, read.age, read.dob}));

    EXPECT_TRUE(log_.lines().empty());
}

// The engine receives, through the reader, exactly what prepare_for_ocr makes of the colour crop of the screen:
// the capture shared with the desk's screen and turned grey once gives the same pixels as a copied colour crop.
TEST_F(PanelReadOnDesk, TheEngineReceivesThePreparedColourCropPixelForPixel)
{
    const auto hwnd = open_billing_window(platform::DESK_BILLING_WINDOW_RECT);
    const QImage screen = platform::billing_screen(
        platform::PanelPatient {.nom = "LEFÈVRE-D'AUBIGNÉ", .prenom = "ZOÉ", .birth = QDate(1931, 12, 31)},
        QDate(2025, 6, 15), platform::PanelNoise::all());
    desk_.set_screen_image(screen);
    ASSERT_TRUE(desk_.write());
    std::vector<QImage> received;
    const auto ocr = std::make_shared<const PanelOcr>(
        [&received](const QImage& prepared) {
            received.push_back(prepared);
            return std::string("Nom : LEFEVRE\n");
        },
        std::make_shared<core::ManualClock>(0.0));

    const PatientPanelRead read = desk_reader(ocr).ocr_patient_region(hwnd);
    ASSERT_EQ(received.size(), 1U);
    const ScreenRect crop = panel_crop(platform::DESK_BILLING_WINDOW_RECT);
    const QImage colour_crop = screen.copy(crop.left, crop.top, crop.width(), crop.height());
    const QImage expected = prepare_for_ocr(colour_crop);
    ASSERT_EQ(received[0].size(), ocr_image_size(colour_crop.size()));
    EXPECT_EQ(received[0].format(), QImage::Format_Grayscale8);
    EXPECT_TRUE(received[0] == expected) << "the engine's image differs from the colour crop's";
    EXPECT_EQ(read.region_digest, region_digest(colour_crop));
    ASSERT_TRUE(read.diag);
    EXPECT_EQ(read.diag->uniform, is_uniform(colour_crop));
}

// What the real window adds around the values, drawn by the desk and read through the engine: each on its own
// and all together, the parser's tolerances give the patient as drawn (the birth date only with a 4-digit year).
TEST_F(PanelReadOnDesk, ReadsThePatientThroughTheRealWindowsNoise)
{
    const auto hwnd = open_billing_window(platform::DESK_BILLING_WINDOW_RECT);
    const BillingWindowCapture reader = desk_reader(panel_ocr("tesseract"));
    const platform::PanelPatient patient {.nom = "GARNIER", .prenom = "MATHIEU", .birth = QDate(1978, 3, 9), .rank = 2};
    struct Case {
        const char* what;
        platform::PanelNoise noise;
    };
    for (const Case& c :
         {Case {"icons", {.label_icons = true}}, Case {"arrow", {.field_arrow = true}}, Case {"badge", {.badge = true}},
          Case {"worn label", {.worn_label = true}}, Case {"two-digit year", {.short_year = true}},
          Case {"glued rank", {.glued_rank = true}}, Case {"all", platform::PanelNoise::all()}}) {
        desk_.set_screen_image(platform::billing_screen(patient, QDate(2025, 6, 15), c.noise));
        ASSERT_TRUE(desk_.write());
        const PatientPanelRead read = reader.ocr_patient_region(hwnd);
        EXPECT_EQ(read.nom, "GARNIER") << c.what;
        EXPECT_EQ(read.prenom, "MATHIEU") << c.what;
        EXPECT_EQ(read.age, 47) << c.what;
        EXPECT_EQ(read.dob, c.noise.short_year ? std::nullopt : std::optional(CalendarDate {1978y / 3 / 9})) << c.what;
    }
}

// The panel between two patients: its labels with nothing after them, bare or as the desk draws the real window
// without a patient, plain and with the window's noise.
TEST_F(PanelReadOnDesk, EmptyPanelIsVide)
{
    const auto hwnd = open_billing_window(platform::DESK_BILLING_WINDOW_RECT);
    const BillingWindowCapture reader = desk_reader(panel_ocr("tesseract"));
    struct Case {
        const char* what;
        QImage screen;
    };
    for (const Case& c :
         {Case {"labels", counter_screen({"Nom", "Prenom", "Lien/Ne(e)"})},
          Case {"desk, plain", platform::billing_screen(std::nullopt, QDate(2025, 6, 15))},
          Case {"desk, noisy",
                platform::billing_screen(std::nullopt, QDate(2025, 6, 15), platform::PanelNoise::all())}}) {
        desk_.set_screen_image(c.screen);
        ASSERT_TRUE(desk_.write());
        const PatientPanelRead read = reader.ocr_patient_region(hwnd);
        EXPECT_EQ((PanelIdentity {read.nom, read.prenom, read.age, read.dob}), PanelIdentity {}) << c.what;
        ASSERT_TRUE(read.diag) << c.what;
        EXPECT_TRUE(read.diag->panel_seen) << c.what;
        EXPECT_EQ(read.diag->etat, PanelState::Vide) << c.what;
        EXPECT_FALSE(read.diag->uniform) << c.what;
    }
}

TEST_F(PanelReadOnDesk, PanelOffTheScreenIsABlackMaskedCapture)
{
    const auto hwnd = open_billing_window(ScreenRect{2500, 0, 4420, 1040});
    show({"Nom : DURAND"});

    const PatientPanelRead read = desk_reader(panel_ocr("tesseract")).ocr_patient_region(hwnd);
    EXPECT_EQ((PanelIdentity{read.nom, read.prenom, read.age, read.dob}), PanelIdentity{});
    EXPECT_EQ(read.region_digest, md5_of(std::string(653U * 260U * 3U, '\0')));
    ASSERT_TRUE(read.diag);
    EXPECT_FALSE(read.diag->panel_seen);
    EXPECT_EQ(read.diag->etat, PanelState::Masque);
    EXPECT_TRUE(read.diag->uniform);
    EXPECT_EQ(read.diag->crop, (ScreenRect{3133, 187, 3786, 447}));
}

TEST_F(PanelReadOnDesk, FailuresGiveTheEmptyReadAndOneDebugLine)
{
    const auto hwnd = open_billing_window();
    show({"Nom : DURAND", "Prenom : CLAIRE"});

    // Engine missing, then a window that has gone.
    EXPECT_EQ(desk_reader(panel_ocr("/nonexistent/tesseract")).ocr_patient_region(hwnd), PatientPanelRead{});
    EXPECT_EQ(desk_reader(panel_ocr("tesseract")).ocr_patient_region(hwnd + 999), PatientPanelRead{});
    const auto lines = log_.lines();
    ASSERT_EQ(lines.size(), 2U);
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, spdlog::level::debug);
        EXPECT_EQ(line.text.rfind("[OCR] Error: ", 0), 0U) << line.text;
        EXPECT_EQ(line.text.find("DURAND"), std::string::npos);
    }

    // Without the window functions or the OCR wrapper: the empty read, silently.
    EXPECT_EQ(BillingWindowCapture({.ocr = panel_ocr("tesseract")}).ocr_patient_region(hwnd), PatientPanelRead{});
    auto source = std::make_shared<const platform::DeskSource>();
    EXPECT_EQ(BillingWindowCapture({.windows = std::make_shared<platform::DeskWindowSystem>(source),
                                    .screen = std::make_shared<platform::DeskScreenCapture>(source)})
                  .ocr_patient_region(hwnd),
              PatientPanelRead{});
    EXPECT_EQ(log_.lines().size(), 2U);
}

} // namespace
} // namespace velmora::counter
