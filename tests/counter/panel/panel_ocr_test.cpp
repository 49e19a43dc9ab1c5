#include "counter/panel/panel_ocr.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QPainter>
#include <gtest/gtest.h>

#include "platform/qt/qt_fonts.h"

namespace velmora::counter {
namespace panel_ocr_test {

// What the fake engine was given, and what it answers.
struct EngineScript {
    std::vector<std::string> output_lines{};
    platform::ExitStatus exit{};
    // Recorded.
    std::optional<platform::ChildProcessOptions> started{};
    std::string stdin_bytes{};
    bool stdin_closed_before_read = false;
};

class FakeEngine final : public platform::ChildProcess {
public:
    explicit FakeEngine(std::shared_ptr<EngineScript> script) : script_(std::move(script)) {}

    long pid() const override { return 4242; }
    bool write_bytes(std::string_view bytes) override
    {
        script_->stdin_bytes.append(bytes);
        return !stdin_closed_;
    }
    platform::LineRead read_line(std::size_t, double) override
    {
        script_->stdin_closed_before_read = stdin_closed_;
        if (next_ < script_->output_lines.size()) {
            return {platform::ReadOutcome::line, script_->output_lines[next_++]};
        }
        return {platform::ReadOutcome::end, {}};
    }
    void close_stdin() override { stdin_closed_ = true; }
    void close_stdout() override {}
    std::optional<platform::ExitStatus> wait_for_exit(double) override { return script_->exit; }
    bool running() override { return false; }
    void kill() override {}

private:
    std::shared_ptr<EngineScript> script_;
    std::size_t next_ = 0;
    bool stdin_closed_ = false;
};

platform::ChildProcessStarter fake_starter(std::shared_ptr<EngineScript> script)
{
    return [script](const platform::ChildProcessOptions& options) {
        script->started = options;
        return platform::ChildStart{std::make_unique<FakeEngine>(script), {}};
    };
}

TEST(PanelOcr, EnlargementFactorAndSize)
{
    struct Case {
        QSize capture;
        QSize engine;
    };
    const std::vector<Case> cases = {
        {{653, 260}, {1000, 398}},
        {{990, 100}, {1000, 101}},
        {{991, 100}, {991, 100}},
        {{1020, 300}, {1020, 300}},
        {{200, 50}, {800, 200}},
        {{0, 0}, {0, 0}},
        {{1, 1}, {4, 4}},
        {{400, 3}, {1000, 8}}, // 7.5 rounds to the even 8
        {{400, 5}, {1000, 12}}, // 12.5 rounds to the even 12
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ocr_image_size(c.capture), c.engine) << c.capture.width() << "x" << c.capture.height();
    }
    EXPECT_NEAR(upscale_factor(653), 1000.0 / 653.0, 1e-12);
    EXPECT_DOUBLE_EQ(upscale_factor(0), 1.0);
    EXPECT_DOUBLE_EQ(upscale_factor(200), 4.0);
    EXPECT_DOUBLE_EQ(upscale_factor(5000), 1.0);
}

TEST(PanelOcr, PreparesAnEnlargedGreyImage)
{
    QImage capture(653, 260, QImage::Format_RGB32);
    capture.fill(QColor(200, 100, 50));
    capture.setPixelColor(0, 0, QColor(255, 255, 255));
    capture.setPixelColor(1, 0, QColor(0, 0, 255));

    const QImage grey = to_grey(capture);
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey.constScanLine(0)[0], 255);
    EXPECT_EQ(grey.constScanLine(0)[1], 29);    // 255 * 0.114
    EXPECT_EQ(grey.constScanLine(10)[10], 124); // 200 * 0.299 + 100 * 0.587 + 50 * 0.114 = 124.2

    const QImage prepared = prepare_for_ocr(capture);
    EXPECT_EQ(prepared.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(prepared.size(), QSize(1000, 398));
    EXPECT_EQ(prepared.constScanLine(200)[500], 124);

    QImage wide(1200, 40, QImage::Format_RGB32);
    wide.fill(Qt::white);
    EXPECT_EQ(prepare_for_ocr(wide).size(), QSize(1200, 40));
}

// The enlargement is Lanczos: a dark glyph stroke on a light panel rings on both sides, darker than the stroke
// and lighter than the panel next to its edges, where a bilinear enlargement stays between the two.
TEST(PanelOcr, EnlargementSharpensEdgesLikeLanczos)
{
    QImage capture(250, 20, QImage::Format_RGB32);
    capture.fill(QColor(200, 200, 200));
    for (int y = 0; y < capture.height(); ++y) {
        for (int x = 100; x < 104; ++x) {
            capture.setPixelColor(x, y, QColor(40, 40, 40));
        }
    }
    const QImage prepared = prepare_for_ocr(capture);
    ASSERT_EQ(prepared.size(), QSize(1000, 80));
    const uchar* row = prepared.constScanLine(40);
    EXPECT_LT(*std::min_element(row, row + 1000), 40) << "undershoot inside the stroke";
    EXPECT_GT(*std::max_element(row, row + 1000), 200) << "overshoot beside the stroke";
    EXPECT_EQ(row[0], 200);
    EXPECT_EQ(row[999], 200);
}

TEST(PanelOcr, RunnerPipesThePngToTheEngineAndReturnsItsText)
{
    const auto script = std::make_shared<EngineScript>();
    script->output_lines = {"Nom : DURAND\n", "Prénom : CLAIRE\n", "\f"};
    const OcrRunner run = tesseract_runner({.engine_command = [] { return std::string("/opt/ocr/tesseract"); },
                                            .start_child = fake_starter(script)});
    QImage prepared(30, 10, QImage::Format_Grayscale8);
    prepared.fill(77);

    EXPECT_EQ(run(prepared), "Nom : DURAND\nPrénom : CLAIRE\n\f");
    ASSERT_TRUE(script->started);
    EXPECT_EQ(script->started->program, "/opt/ocr/tesseract");
    EXPECT_EQ(script->started->arguments, (std::vector<std::string>{"stdin", "stdout", "--psm", "6", "-l", "eng"}));
    EXPECT_EQ(script->started->environment,
              (std::vector<std::pair<std::string, std::string>>{{"OMP_THREAD_LIMIT", "1"}}))
        << "one engine thread, so that engines running together do not starve each other";
    EXPECT_TRUE(script->stdin_closed_before_read);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(script->stdin_bytes.data()),
                                     static_cast<int>(script->stdin_bytes.size()), "PNG"));
    EXPECT_EQ(decoded.size(), prepared.size());
    EXPECT_EQ(qGray(decoded.pixel(3, 3)), 77);
    EXPECT_TRUE(script->stdin_bytes.ends_with(std::string("IEND\xAE\x42\x60\x82", 8))) << "the PNG alone, nothing after it";
}

TEST(PanelOcr, RunnerFailuresRaise)
{
    const auto failing = std::make_shared<EngineScript>();
    failing->exit = {.code = 1};
    const QImage image(10, 10, QImage::Format_Grayscale8);
    EXPECT_THROW(tesseract_runner({.engine_command = [] { return std::string("tesseract"); },
                                   .start_child = fake_starter(failing)})(image),
                 std::runtime_error);

    const auto unstartable = [](const platform::ChildProcessOptions&) {
        return platform::ChildStart{nullptr, "No such file or directory"};
    };
    EXPECT_THROW(tesseract_runner({.engine_command = [] { return std::string("tesseract"); },
                                   .start_child = unstartable})(image),
                 std::runtime_error);
    EXPECT_THROW(tesseract_runner({})(image), std::runtime_error);
    // The real starter with an engine that does not exist.
    EXPECT_THROW(tesseract_runner({.engine_command = [] { return std::string("/nonexistent/tesseract"); }})(image),
                 std::runtime_error);
    EXPECT_THROW(PanelOcr(nullptr, nullptr).patient_text(image), std::runtime_error);
}

TEST(PanelOcr, RealEngineReadsARenderedPanel)
{
    QImage panel(653, 260, QImage::Format_RGB32);
    panel.fill(QColor(236, 240, 245));
    {
        QPainter painter(&panel);
        painter.setFont(platform::open_font_file("arial.ttf", 20));
        painter.setPen(QColor(20, 20, 60));
        painter.drawText(QPoint(12, 50), QStringLiteral("Nom : DURAND"));
        painter.drawText(QPoint(12, 100), QStringLiteral("Prenom : CLAIRE"));
        painter.drawText(QPoint(12, 150), QStringLiteral("Lien : ASSURE 14/06/1985 1 40 ans"));
    }
    const double noon_15_june_2025 = static_cast<double>(QDateTime(QDate(2025, 6, 15), QTime(12, 0)).toSecsSinceEpoch());
    const PanelOcr ocr(tesseract_runner({.engine_command = [] { return std::string("tesseract"); }}),
                       std::make_shared<core::ManualClock>(noon_15_june_2025));

    const std::string text = ocr.patient_text(panel);
    EXPECT_NE(text.find("DURAND"), std::string::npos) << text;
    const PanelIdentity identity = ocr.patient_image(panel);
    EXPECT_EQ(identity.nom, "DURAND") << text;
    EXPECT_EQ(identity.prenom, "CLAIRE") << text;
    EXPECT_EQ(identity.dob, (CalendarDate{std::chrono::year{1985}, std::chrono::month{6}, std::chrono::day{14}}))
        << text;
    EXPECT_EQ(identity.age, 40) << text;
}

} // namespace
} // namespace velmora::counter
