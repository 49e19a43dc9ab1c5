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
