#include "app/optional_features.h"

#include <exception>
#include <typeinfo>

#include "core/exception_barrier.h"
#include "identity/tesseract_ocr.h"
#include "platform/folder_watcher.h"
#include "platform/printer_dc.h"
#include "platform/windows.h"

namespace velmora::app {

FeatureProbes machine_feature_probes()
{
    return FeatureProbes {
        .watchdog = [] { return platform::make_folder_watcher() != nullptr; },
        .ocr =
            [] {
                const identity::OcrBridge bridge;
                return true;
            },
        .win32gui = [] { return platform::make_window_system() != nullptr; },
        .clipboard = [] { return true; },
        .win32ui = [] { return platform::make_printer_devices() != nullptr; },
    };
}

namespace {

bool probe_flag(const std::function<bool()>& probe)
{
    if (!probe) {
        return false;
    }
    try {
        return probe();
    } catch (...) {
        return false;
    }
}

std::string load_error_text(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return core::demangled_type_name(&typeid(e)) + ": " + e.what();
    } catch (...) {
        return "unknown: " + core::exception_text(error);
    }
}

} // namespace

OptionalFeatures probe_optional_features(const FeatureProbes& probes)
{
    OptionalFeatures features;
    features.has_watchdog = probe_flag(probes.watchdog);
    if (probes.ocr) {
        try {
            features.has_ocr = probes.ocr();
        } catch (...) {
            features.has_ocr = false;
            features.ocr_import_error = load_error_text(std::current_exception());
        }
    } else {
        features.ocr_import_error = "ModuleNotFoundError: OCR bridge absent from this build";
    }
    features.has_win32gui = probe_flag(probes.win32gui);
    features.has_clipboard = probe_flag(probes.clipboard);
    features.has_win32ui = probe_flag(probes.win32ui);
    return features;
}

} // namespace velmora::app
