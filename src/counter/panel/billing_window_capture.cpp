#include "counter/panel/billing_window_capture.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QHashFunctions>
#include <QRect>
#include <QString>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/unicode_text.h"
#include "counter/process/app_log.h"
#include "counter/panel/panel_reading_tables.h"

namespace velmora::counter {

namespace {

// Truncated towards zero, as the panel rectangle wants it.
int truncated(double value)
{
    return static_cast<int>(value);
}

int code_points(const QString& text)
{
    return static_cast<int>(text.toUcs4().size());
}

// A fingerprint of the image's pixels, row by row: equal for identical pixels, and what tells an unchanged capture
// without keeping its pixels.
std::size_t pixel_fingerprint(const QImage& image)
{
    const auto row_bytes
        = (static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.depth()) + 7U) / 8U;
    std::size_t seed = 0;
    for (int y = 0; y < image.height(); ++y) {
        seed = qHashBits(image.constScanLine(y), row_bytes, seed);
    }
    return seed;
}

} // namespace

nlohmann::ordered_json PanelDiagnostic::to_json() const
{
    return nlohmann::ordered_json{
        {"panel_seen", panel_seen},
        {"etat", std::string(panel_state_text(etat))},
        {"rect", {rect.left, rect.top, rect.right, rect.bottom}},
        {"crop", {crop.left, crop.top, crop.right, crop.bottom}},
        {"uniform", uniform},
        {"text_len", text_len},
    };
}

bool is_billing_window_title(std::string_view title)
{
    const QString lowered = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).toLower();
    return lowered.contains(QStringLiteral("rarazuvuv")) && lowered.contains(QStringLiteral("facturation"));
}

std::optional<platform::WindowHandle> find_billing_window(const std::vector<platform::TopLevelWindow>& windows)
{
    const auto found = std::find_if(windows.begin(), windows.end(), [](const platform::TopLevelWindow& window) {
        return window.visible && is_billing_window_title(window.title);
    });
    if (found == windows.end()) {
        return std::nullopt;
    }
    return found->handle;
}

platform::ScreenRect panel_crop(const platform::ScreenRect& window)
{
    const double w = window.width();
    const double h = window.height();
    return platform::ScreenRect{
        .left = window.left + truncated(w * PATIENT_REGION_FRAC[0]),
        .top = window.top + truncated(h * PATIENT_REGION_FRAC[1]),
        .right = window.left + truncated(w * PATIENT_REGION_FRAC[2]),
        .bottom = window.top + truncated(h * PATIENT_REGION_FRAC[3]),
    };
}

std::string region_digest(const QImage& image)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    const auto width = static_cast<std::size_t>(std::max(image.width(), 0));
    std::vector<char> row_bytes(width * 3U);
    const auto add_row = [&hash, &row_bytes] {
        hash.addData(QByteArrayView(row_bytes.data(), static_cast<qsizetype>(row_bytes.size())));
    };
    if (image.format() == QImage::Format_RGB32) {
        // A screen capture's own format, unpacked one row at a time.
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            char* out = row_bytes.data();
            for (std::size_t x = 0; x < width; ++x) {
                *out++ = static_cast<char>(qRed(row[x]));
                *out++ = static_cast<char>(qGreen(row[x]));
                *out++ = static_cast<char>(qBlue(row[x]));
            }
            add_row();
        }
    } else {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < rgb.height(); ++y) {
            std::copy_n(reinterpret_cast<const char*>(rgb.constScanLine(y)), row_bytes.size(), row_bytes.data());
            add_row();
        }
    }
    return hash.result().toStdString();
}

bool is_uniform(const QImage& image)
{
    const auto [lo, hi] = grey_range(image);
    return hi - lo < UNIFORM_GREY_SPREAD;
}

PanelDiagnostic make_diagnostic(std::string_view ocr_text, const PanelIdentity& identity,
                                const platform::ScreenRect& window, const platform::ScreenRect& crop,
                                const QImage& capture)
{
    const QString text = QString::fromUtf8(ocr_text.data(), static_cast<qsizetype>(ocr_text.size()));
    return PanelDiagnostic{
        .panel_seen = panel_patterns().panel_label.match(text).hasMatch(),
        .etat = etat_encart(ocr_text, identity.nom, identity.prenom, identity.age, identity.dob),
        .rect = window,
        .crop = crop,
        .uniform = is_uniform(capture),
        .text_len = code_points(core::python_trimmed(text)),
    };
}

BillingWindowCapture::BillingWindowCapture(BillingWindowFacilities facilities)
    : facilities_(std::move(facilities))
{
}

std::optional<platform::WindowHandle> BillingWindowCapture::find_rarazuvuv_billing_window() const
{
    if (!facilities_.windows) {
        return std::nullopt;
    }
    try {
        return find_billing_window(facilities_.windows->top_level_windows());
    } catch (...) {
        return std::nullopt;
    }
}

PatientPanelRead BillingWindowCapture::ocr_patient_region(platform::WindowHandle hwnd) const
{
    if (!facilities_.windows || !facilities_.ocr) {
        return {};
    }
    PatientPanelRead read;
    core::run_fail_open(core::logger(APP_LOGGER_NAME), spdlog::level::debug, [&] { read = read_region(hwnd); },
                        "[OCR] Error: {}");
    return read;
}

PatientPanelRead BillingWindowCapture::read_region(platform::WindowHandle hwnd) const
{
    const auto windows = facilities_.windows->top_level_windows();
    const auto window = std::find_if(windows.begin(), windows.end(),
                                     [hwnd](const platform::TopLevelWindow& w) { return w.handle == hwnd; });
    if (hwnd == 0 || window == windows.end()) {
        throw std::runtime_error("invalid window handle");
    }
    const platform::ScreenRect rect = window->rect;
    const platform::ScreenRect crop = panel_crop(rect);
    if (!facilities_.screen) {
        throw std::runtime_error("no screen capture");
    }
    const auto capture = facilities_.screen->capture(QRect(crop.left, crop.top, crop.width(), crop.height()));
    if (!capture || capture->isNull()) {
        throw std::runtime_error("screen capture failed");
    }
    const CalendarDate today = facilities_.ocr->today();

    std::optional<LastRead> last;
    {
        const std::lock_guard guard(memo_->mutex);
        last = memo_->last;
    }
    const std::size_t fingerprint = pixel_fingerprint(*capture);
    const bool unchanged = last && last->size == capture->size() && last->format == capture->format()
        && last->fingerprint == fingerprint;
    if (unchanged && last->window == rect && last->today == today) {
        return last->read;
    }

    // One grey image serves the engine and the flatness check; the colour pixels are only hashed.
    const QImage grey = to_grey(*capture);
    // A failing engine throws before anything is remembered: the next step runs it again.
    std::string text = unchanged ? last->text : facilities_.ocr->patient_text(grey);
    std::string digest = unchanged ? last->read.region_digest : region_digest(*capture);
    PanelIdentity identity = read_panel_identity(text, today);
    PanelDiagnostic diag = make_diagnostic(text, identity, rect, crop, grey);
    PatientPanelRead read {
        .nom = std::move(identity.nom),
        .prenom = std::move(identity.prenom),
        .age = identity.age,
        .dob = identity.dob,
        .region_digest = std::move(digest),
        .diag = std::move(diag),
    };
    const std::lock_guard guard(memo_->mutex);
    memo_->last = LastRead {.size = capture->size(),
                            .format = capture->format(),
                            .fingerprint = fingerprint,
                            .window = rect,
                            .today = today,
                            .text = std::move(text),
                            .read = read};
    return read;
}

} // namespace velmora::counter
