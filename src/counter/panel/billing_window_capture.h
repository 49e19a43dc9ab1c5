#pragma once

// Finds RarAzuvuv's billing window on the screen and reads the patient panel it shows: a fixed fraction of the
// window is captured from the screen, read by OCR (panel_ocr.h) and parsed (panel_text_parser.h) into name,
// first name, age and birth date, with a diagnostic of the read that holds no patient data.
//
// Reading is fail-open: the window search answers nothing and the panel read answers the empty read whenever
// anything is missing or fails; neither throws. The capture's pixels stay in memory for the duration of the call;
// the engine's text and the read of the last capture stay until the next read, so that an unchanged panel is not
// read again. No identity value and no panel text is ever logged.

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <nlohmann/json.hpp>

#include "counter/panel/panel_ocr.h"
#include "counter/panel/panel_text_parser.h"
#include "platform/qt/screen_capture.h"
#include "platform/windows.h"

namespace velmora::counter {

// Left, top, right and bottom edge of the patient panel, as fractions of the billing window's width (left,
// right) and height (top, bottom), from the window's top-left corner.
inline constexpr std::array<double, 4> PATIENT_REGION_FRAC = {0.33, 0.18, 0.67, 0.43};
// Grey captures whose brightest and darkest pixels differ by less than this are flat (black, blank, covered).
inline constexpr int UNIFORM_GREY_SPREAD = 8;

// The technical account of one panel read; no name, date or text of the panel.
struct PanelDiagnostic {
    bool panel_seen = false;                     // a panel label occurs in the OCR text
    PanelState etat = PanelState::Masque;        // the panel state
    platform::ScreenRect rect{};                 // the billing window, as the platform reports it
    platform::ScreenRect crop{};                 // the captured rectangle (right and bottom exclusive)
    bool uniform = false;                        // the grey capture is flat
    int text_len = 0;                            // characters of the stripped OCR text

    // {"panel_seen", "etat" (text), "rect" [l, t, r, b], "crop" [x1, y1, x2, y2], "uniform", "text_len"}.
    nlohmann::ordered_json to_json() const;
    bool operator==(const PanelDiagnostic&) const = default;
};

// The result of one panel read. The empty read has nothing in every field.
struct PatientPanelRead {
    std::optional<std::string> nom{};
    std::optional<std::string> prenom{};
    std::optional<int> age{};
    std::optional<CalendarDate> dob{};
    // The MD5 digest (16 bytes) of the capture's pixels (region_digest); empty when nothing was captured.
    // Identical captures give identical digests.
    std::string region_digest {};
    // Nothing when the read did not run to its end.
    std::optional<PanelDiagnostic> diag{};

    bool operator==(const PatientPanelRead&) const = default;
};

// Whether a window title names the billing window: its lower-case form holds "rarazuvuv" and "facturation".
bool is_billing_window_title(std::string_view title);

// The first visible window, in enumeration order, whose title names the billing window.
std::optional<platform::WindowHandle> find_billing_window(const std::vector<platform::TopLevelWindow>& windows);

// The panel's rectangle in a window rectangle: left + trunc(w × 0.33), top + trunc(h × 0.18),
// left + trunc(w × 0.67), top + trunc(h × 0.43).
platform::ScreenRect panel_crop(const platform::ScreenRect& window);

// The MD5 digest (16 bytes) of the image's pixels as packed RGB bytes: 3 bytes a pixel (red, green, blue), rows
// from the top, no padding. The pixels are hashed row by row, never copied whole.
std::string region_digest(const QImage& image);

// Whether the image, in 8-bit grey, has a brightest and a darkest pixel less than UNIFORM_GREY_SPREAD apart.
// An empty image is flat.
bool is_uniform(const QImage& image);

// The diagnostic of a read, from the OCR text and the four values the parsers took from it.
PanelDiagnostic make_diagnostic(std::string_view ocr_text, const PanelIdentity& identity,
                                const platform::ScreenRect& window, const platform::ScreenRect& crop,
                                const QImage& capture);

// The facilities of the reader. A missing window system stands for a machine without the window functions
// (the search answers nothing, the read the empty read); a missing OCR for an engine wrapper that is not
// available (the read answers the empty read without a log line).
struct BillingWindowFacilities {
    std::shared_ptr<const platform::WindowSystem> windows{};
    std::shared_ptr<const platform::ScreenCapture> screen{};
    std::shared_ptr<const PanelOcr> ocr{};
};

class BillingWindowCapture {
public:
    explicit BillingWindowCapture(BillingWindowFacilities facilities);

    // The billing window's handle, or nothing. Never throws.
    std::optional<platform::WindowHandle> find_rarazuvuv_billing_window() const;

    // Captures and reads the patient panel of that window. A capture with the previous one's pixels (the same
    // fingerprint) is neither hashed nor read by the engine again: its digest and the engine's text are the
    // previous capture's, and with the window where it was on the same day the whole read is the previous one. Any
    // failure (window gone, capture refused, engine missing or failing) logs one debug line "[OCR] Error: <error>" and
    // answers the empty read. Never throws.
    PatientPanelRead ocr_patient_region(platform::WindowHandle hwnd) const;

private:
    // What was made of the last capture read to its end, with a fingerprint of its pixels (never the pixels), so
    // that a panel whose pixels have not changed since the previous step costs one pass over its pixels: at rest
    // the counter shows the same panel for hours.
    struct LastRead {
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        std::size_t fingerprint = 0;
        platform::ScreenRect window {};
        CalendarDate today {};
        std::string text;
        PatientPanelRead read;
    };
    struct ReadMemo {
        std::mutex mutex;
        std::optional<LastRead> last;
    };

    PatientPanelRead read_region(platform::WindowHandle hwnd) const;

    BillingWindowFacilities facilities_;
    std::shared_ptr<ReadMemo> memo_ = std::make_shared<ReadMemo>();
};

} // namespace velmora::counter
