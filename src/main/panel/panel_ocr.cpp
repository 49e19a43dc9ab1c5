#include "main/panel/panel_ocr.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <QBuffer>
#include <QByteArray>

#include "core/values.h"

namespace velmora::counter {

namespace {

// Largest piece of the engine's output taken in one read; the text of a panel is far shorter.
constexpr std::size_t OUTPUT_CHUNK_BYTES = 64 * 1024;
// The engine is given all the time it needs: each read waits this long and is then repeated.
constexpr double OUTPUT_WAIT_SECONDS = 60.0;

QByteArray png_bytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw std::runtime_error("the image cannot be encoded for the OCR engine");
    }
    return bytes;
}

std::string run_tesseract(const TesseractRunnerOptions& options, const QImage& prepared)
{
    const QByteArray image = png_bytes(prepared);
    platform::ChildProcessOptions child{
        .program = options.engine_command ? options.engine_command() : std::string{},
        .arguments = tesseract_arguments(),
    };
    if (child.program.empty()) {
        throw std::runtime_error("no OCR engine command");
    }
    const platform::ChildStart started = options.start_child ? options.start_child(child)
                                                             : platform::start_child_process(child);
    if (!started.process) {
        throw std::runtime_error("the OCR engine cannot start: " + started.error);
    }
    platform::ChildProcess& engine = *started.process;
    // The engine reads its whole input before it writes anything, so the write cannot block on its output.
    const bool sent = engine.write_bytes(std::string_view(image.constData(), static_cast<std::size_t>(image.size())));
    engine.close_stdin();

    std::string text;
    bool reading = true;
    while (reading) {
        platform::LineRead read = engine.read_line(OUTPUT_CHUNK_BYTES, OUTPUT_WAIT_SECONDS);
        switch (read.outcome) {
        case platform::ReadOutcome::line:
        case platform::ReadOutcome::limit:
            text += read.bytes;
            break;
        case platform::ReadOutcome::end:
            text += read.bytes;
            reading = false;
            break;
        case platform::ReadOutcome::timeout:
            break;
        case platform::ReadOutcome::error:
            engine.kill();
            throw std::runtime_error("the OCR engine's output cannot be read");
        }
    }
    std::optional<platform::ExitStatus> status;
    while (!status) {
        status = engine.wait_for_exit(OUTPUT_WAIT_SECONDS);
    }
    if (status->signalled || status->code != 0) {
        throw std::runtime_error("the OCR engine failed (" + std::string(status->signalled ? "signal " : "exit status ")
                                 + std::to_string(status->code) + ")");
    }
    if (!sent) {
        throw std::runtime_error("the image could not be handed to the OCR engine");
    }
    return text;
}

} // namespace

double upscale_factor(int grey_width)
{
    if (grey_width == 0) {
        return 1.0;
    }
    const double towards_target = static_cast<double>(OCR_TARGET_WIDTH) / static_cast<double>(grey_width);
    return std::max(1.0, std::min(OCR_MAX_UPSCALE, towards_target));
}

QSize ocr_image_size(QSize grey_size)
{
    const double factor = upscale_factor(grey_size.width());
    if (!(factor > OCR_MIN_UPSCALE)) {
        return grey_size;
    }
    return QSize(static_cast<int>(core::round_half_even_int(grey_size.width() * factor)),
                 static_cast<int>(core::round_half_even_int(grey_size.height() * factor)));
}

QImage to_grey(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QImage grey(rgb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* in = rgb.constScanLine(y);
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const unsigned r = in[3 * x];
            const unsigned g = in[3 * x + 1];
            const unsigned b = in[3 * x + 2];
            out[x] = static_cast<uchar>((r * 19595U + g * 38470U + b * 7471U + 0x8000U) >> 16U);
        }
    }
    return grey;
}

QImage prepare_for_ocr(const QImage& image)
{
    const QImage grey = to_grey(image);
    const QSize target = ocr_image_size(grey.size());
    if (target == grey.size()) {
        return grey;
    }
    return grey.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::vector<std::string> tesseract_arguments()
{
    return {"stdin", "stdout", "--psm", "6", "-l", "eng"};
}

OcrRunner tesseract_runner(TesseractRunnerOptions options)
{
    return [options = std::move(options)](const QImage& prepared) { return run_tesseract(options, prepared); };
}

PanelOcr::PanelOcr(OcrRunner runner, std::shared_ptr<const core::Clock> clock)
    : runner_(std::move(runner))
    , clock_(clock ? std::move(clock) : std::make_shared<core::SystemClock>())
{
}

std::string PanelOcr::patient_text(const QImage& image) const
{
    if (!runner_) {
        throw std::runtime_error("no OCR engine");
    }
    return runner_(prepare_for_ocr(image));
}

PanelIdentity PanelOcr::patient_image(const QImage& image) const
{
    return read_panel_identity(patient_text(image), today());
}

CalendarDate PanelOcr::today() const
{
    return local_date(clock_->wall());
}

} // namespace velmora::counter
