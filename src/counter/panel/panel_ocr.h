#pragma once

// OCR of the patient panel: the capture is turned into an 8-bit grey image whose glyphs have a stable height
// whatever the screen resolution (enlarged towards 1000 pixels wide, at most 4 times, never reduced), then read
// by the Tesseract engine in page segmentation mode 6 ("one uniform block of text") with the English data.
//
// The engine runs as a child process without a shell, through the one image run of the OCR bridge: the image
// goes in on its standard input and the text comes back on its standard output ("tesseract stdin stdout"), so
// neither the image nor the text is ever written to a file.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QSize>

#include "core/clock.h"
#include "counter/panel/panel_text_parser.h"
#include "platform/child_process.h"

namespace velmora::counter {

// The width in pixels towards which the capture is enlarged before OCR.
inline constexpr int OCR_TARGET_WIDTH = 1000;
// The largest enlargement factor.
inline constexpr double OCR_MAX_UPSCALE = 4.0;
// Factors up to this one leave the image untouched.
inline constexpr double OCR_MIN_UPSCALE = 1.01;

// The enlargement factor for a grey image `grey_width` pixels wide: 1.0 for a width of 0, otherwise
// max(1.0, min(OCR_MAX_UPSCALE, OCR_TARGET_WIDTH / grey_width)).
double upscale_factor(int grey_width);

// The size the engine receives: each dimension times the factor, rounded half to even, when the factor is
// above OCR_MIN_UPSCALE; the size itself otherwise.
QSize ocr_image_size(QSize grey_size);

// 8-bit grey by the ITU-R 601-2 luma transform (L = R 299/1000 + G 587/1000 + B 114/1000), the standard
// conversion of raster imaging libraries. An image that is 8-bit grey already is answered as it is (its pixels
// shared, not copied): the transform leaves grey values unchanged.
QImage to_grey(const QImage& image);

// The darkest and the brightest value of the image in 8-bit grey (to_grey's values), without making the grey
// image; {0, 0} for an empty image.
std::pair<int, int> grey_range(const QImage& image);

// The image as the engine receives it: grey, then enlarged to ocr_image_size with Lanczos-3 resampling
// (lanczos_resample.h). Handed the grey image of a capture (to_grey), it gives what it gives for the capture.
QImage prepare_for_ocr(const QImage& image);

// Runs the engine on a prepared image and answers its plain text (UTF-8, untrimmed). Throws std::runtime_error
// when the engine is missing, cannot start or fails.
using OcrRunner = std::function<std::string(const QImage& prepared)>;

// The engine's options after its input and output: "--psm 6 -l eng".
std::vector<std::string> panel_engine_options();

struct TesseractRunnerOptions {
    // The engine command (a path, or a bare name looked up in PATH), read at each run: the OCR bridge's
    // current command once the start-up has located the engine.
    std::function<std::string()> engine_command{};
    // Starts the engine; platform::start_child_process when empty.
    platform::ChildProcessStarter start_child{};
};

// The runner that starts the Tesseract engine for each image (identity::run_engine_on_image, without time
// limit).
OcrRunner tesseract_runner(TesseractRunnerOptions options);

// The OCR half of a panel read: preparation, engine run, and the three parsers. Today's date for the age
// checks comes from the clock's wall time, in local time (the system clock when none is given).
class PanelOcr {
public:
    PanelOcr(OcrRunner runner, std::shared_ptr<const core::Clock> clock);

    // The engine's plain text for the prepared image. Throws when the engine fails or is missing.
    std::string patient_text(const QImage& image) const;

    // The identity read from an image of the panel that was cropped already. Throws as patient_text.
    PanelIdentity patient_image(const QImage& image) const;

    // Today's local date on the clock.
    CalendarDate today() const;

private:
    OcrRunner runner_;
    std::shared_ptr<const core::Clock> clock_;
};

} // namespace velmora::counter
