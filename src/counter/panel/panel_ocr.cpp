#include "counter/panel/panel_ocr.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/values.h"
#include "identity/tesseract_ocr.h"
#include "counter/panel/lanczos_resample.h"

namespace velmora::counter {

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

namespace {

uchar luma(unsigned r, unsigned g, unsigned b)
{
    return static_cast<uchar>((r * 19595U + g * 38470U + b * 7471U + 0x8000U) >> 16U);
}

// One row of a screen capture's own format (0xffRRGGBB) in 8-bit grey.
void grey_row(const QRgb* in, uchar* out, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x) {
        out[x] = luma(static_cast<unsigned>(qRed(in[x])), static_cast<unsigned>(qGreen(in[x])),
                      static_cast<unsigned>(qBlue(in[x])));
    }
}

// Calls `row(y, grey)` with each row of the image in 8-bit grey. A grey image's own rows are handed over as they
// are; other formats are converted row by row into a buffer of the image's width.
template <typename RowFn> void for_each_grey_row(const QImage& image, RowFn&& row)
{
    if (image.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < image.height(); ++y) {
            row(y, image.constScanLine(y));
        }
        return;
    }
    std::vector<uchar> grey(static_cast<std::size_t>(std::max(image.width(), 0)));
    if (image.format() == QImage::Format_RGB32) {
        for (int y = 0; y < image.height(); ++y) {
            grey_row(reinterpret_cast<const QRgb*>(image.constScanLine(y)), grey.data(), grey.size());
            row(y, grey.data());
        }
        return;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* in = rgb.constScanLine(y);
        for (std::size_t x = 0; x < grey.size(); ++x) {
            grey[x] = luma(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
        }
        row(y, grey.data());
    }
}

} // namespace

QImage to_grey(const QImage& image)
{
    if (image.format() == QImage::Format_Grayscale8) {
        return image;
    }
    QImage grey(image.size(), QImage::Format_Grayscale8);
    if (image.format() == QImage::Format_RGB32) {
        // A screen capture's own format, converted straight into the grey rows.
        const auto width = static_cast<std::size_t>(std::max(image.width(), 0));
        for (int y = 0; y < image.height(); ++y) {
            grey_row(reinterpret_cast<const QRgb*>(image.constScanLine(y)), grey.scanLine(y), width);
        }
        return grey;
    }
    for_each_grey_row(image, [&grey](int y, const uchar* row) { std::copy_n(row, grey.width(), grey.scanLine(y)); });
    return grey;
}

std::pair<int, int> grey_range(const QImage& image)
{
    if (image.width() <= 0 || image.height() <= 0) {
        return {0, 0};
    }
    int lo = 255;
    int hi = 0;
    for_each_grey_row(image, [&lo, &hi, width = image.width()](int, const uchar* row) {
        const auto [min_it, max_it] = std::minmax_element(row, row + width);
        lo = std::min<int>(lo, *min_it);
        hi = std::max<int>(hi, *max_it);
    });
    return {lo, hi};
}

QImage prepare_for_ocr(const QImage& image)
{
    const QImage grey = to_grey(image);
    const QSize target = ocr_image_size(grey.size());
    if (target == grey.size()) {
        return grey;
    }
    return lanczos_resize(grey, target);
}

std::vector<std::string> panel_engine_options()
{
    return {"--psm", "6", "-l", "eng"};
}

OcrRunner tesseract_runner(TesseractRunnerOptions options)
{
    return [options = std::move(options)](const QImage& prepared) {
        return identity::run_engine_on_image(prepared, {.program = options.engine_command ? options.engine_command() : std::string(),
                                                        .options = panel_engine_options(),
                                                        .time_limit_seconds = std::nullopt,
                                                        .start_child = options.start_child,
                                                        .clock = {}});
    };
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
