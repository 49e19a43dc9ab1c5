#pragma once
// The platform facilities the counter can live without, probed once at start. Each leaves a flag that the rest
// of the program tests, so a workstation missing one still starts and only the feature concerned is off.
#include <functional>
#include <optional>
#include <string>

namespace velmora::app {

struct OptionalFeatures {
    // File-system change notification: the two log folders are watched, not only polled.
    bool has_watchdog = false;
    // The OCR bridge; when it failed to load, its error's kind and message (never shown to the user).
    bool has_ocr = false;
    std::optional<std::string> ocr_import_error{};
    // Window enumeration and window texts.
    bool has_win32gui = false;
    // The text clipboard; the substitution notice copies through the application's clipboard whatever it says.
    bool has_clipboard = false;
    // The printer device context: whether the counter can print at all.
    bool has_win32ui = false;

    bool operator==(const OptionalFeatures&) const = default;
};

// One probe per facility; a probe answers whether the facility is there and may throw when it fails to load.
struct FeatureProbes {
    std::function<bool()> watchdog{};
    std::function<bool()> ocr{};
    std::function<bool()> win32gui{};
    std::function<bool()> clipboard{};
    std::function<bool()> win32ui{};
};

// The probes of this machine's platform layer.
FeatureProbes machine_feature_probes();

// Runs the probes in their order (change notification, OCR bridge, window enumeration, clipboard, printer device
// context). A probe that throws, or is missing, leaves its facility off; the OCR bridge's failure is kept as
// "<kind>: <message>".
OptionalFeatures probe_optional_features(const FeatureProbes& probes);

} // namespace velmora::app
