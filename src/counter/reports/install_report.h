#pragma once

// The installation report: once per pharmacy and counter pair, what the automatic set-up found (OCR engine,
// product reference, RarAzuvuv's folder and logs, receipt printer, operating system and screens, whether the
// start-up announcement got through, whether the first-run answers were saved) goes to POST
// "/chat/api/desktop-run-report/" (15 s). The marker file "startup_report_sent_wp.json" in the data folder holds the
// pairs reported; it is written only when the server answered with a status below 400, so a failed report is tried
// again at the next start. A start whose log file could not be had sends the report whatever the marker holds, the
// failure in it: on Windows nobody reads the error stream that told it. The server's answer may ask for logs (see
// log_upload.h), uploaded on the report's thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http.h"
#include "counter/reports/log_upload.h"
#include "counter/reports/report_station.h"

namespace velmora::counter {

inline constexpr double RUN_REPORT_TIMEOUT_S = 15.0;
inline constexpr const char* STARTUP_REPORT_MARKER_NAME = "startup_report_sent_wp.json";
inline constexpr std::size_t TESSERACT_DIAGNOSTICS_MAX_CHARS = 500;
inline constexpr const char* MISSING_OCR = "OCR indisponible";
inline constexpr const char* MISSING_PRODUCTS = "catalogue produits introuvable";
inline constexpr const char* MISSING_SERVER = "serveur injoignable au démarrage";
inline constexpr const char* MISSING_LOG = "journal inaccessible";
inline constexpr const char* MISSING_SETTINGS = "réglages du poste non enregistrés";

// The operating system and the screens. The screens belong to the GUI thread: take them there (current_screens)
// and hand them over.
struct PlatformSummary {
    std::string os_version{"unknown"};
    std::string runtime_version{};
    bool frozen = true;
    int screen_count = 0;
    std::string screen_resolution{"unknown"};
};

// Screen count and the primary screen's size in device-independent pixels ("1920x1080"); 0 and "unknown" without
// a GUI application or a primary screen. Call it on the GUI thread.
void fill_current_screens(PlatformSummary& summary);

// The operating system's version as "major.minor.build" and the Qt runtime's version; no screens.
PlatformSummary current_platform_summary();

// What the program knows of its set-up at start.
struct InstallReportInputs {
    bool has_ocr = false;
    // _OCR_IMPORT_ERROR: why the OCR bridge is unavailable.
    std::optional<std::string> ocr_import_error{};
    // PRODUCT_DB_PATH.
    std::filesystem::path product_db_path{};
    std::string wpharma_dir{};
    std::string lgo_version{};
    // ZEVEVIDAZ_PATH: the Windows path text the report shows.
    std::optional<std::filesystem::path> zevevidaz_path{};
    // Where that path lands on this machine, the file tested for `zevevidaz_found`; nothing: zevevidaz_path.
    std::optional<std::filesystem::path> zevevidaz_local_path{};
    std::optional<std::filesystem::path> integration_log_path{};
    // PRINTER_NAME.
    std::optional<std::string> printer_configured{};
    bool printer_calibrated = false;
    bool printing_enabled = false;
    PlatformSummary platform{};
    // Why the application log file could not be had (its "[LOG] Journal inaccessible" line); nothing while it is
    // written.
    std::optional<std::string> log_failure{};
    // What of the workstation's settings the data folder refused at this start (the first-run answers, used for
    // this run only); nothing when they were saved.
    std::optional<std::string> settings_failure {};
};

// Everything the body holds, the findings of the report's own checks included.
struct InstallReportFacts {
    InstallReportInputs inputs{};
    std::string tesseract_diagnostics{};
    bool product_db_found = false;
    long long product_count = 0;
    bool zevevidaz_found = false;
    std::optional<std::string> printer_detected{};
    bool startup_ok = false;
};

// The missing elements, in order: "OCR indisponible", "catalogue produits introuvable", "serveur injoignable au
// démarrage", "journal inaccessible", "réglages du poste non enregistrés".
std::vector<std::string> missing_elements(const InstallReportFacts& facts);

// Body: num_pharma, app, component, status, stage, error, metrics, hostname, version.
nlohmann::ordered_json install_report_body(const InstallReportFacts& facts, const ReportStation& station);

// The marker's key of a pair: "<num_pharma>_<num_comptoir>".
std::string startup_report_key(const ReportStation& station);

// True when the marker file is a JSON object holding the key; false when it does not, and on any failure.
bool startup_report_already_sent(const std::filesystem::path& marker, const std::string& key);

// Adds the key (true) to the marker file, keeping the pairs already there; written to a temporary file and
// renamed over the marker. Throws when the marker holds something else than a JSON object or cannot be written.
void mark_startup_reported(const std::filesystem::path& marker, const std::string& key);

// The report's own checks. Each may throw; a failure gives the fallback of the report.
struct InstallReportProbes {
    // The OCR engine diagnostics as text.
    std::function<std::string()> tesseract_diagnostics{};
    // The receipt printer that detection picks among the installed printers.
    std::function<std::optional<std::string>()> detect_receipt_printer{};
};

struct InstallReporterOptions {
    std::string base_url{};
    ReportStationSource station{};
    // The folder of the marker file (LOG_DIR).
    std::filesystem::path data_dir{};
    InstallReportProbes probes{};
    double timeout_seconds = RUN_REPORT_TIMEOUT_S;
    // Empty: a detached thread "first-run-report" for start_first_run_report.
    ReportJobRunner runner{};
    // Empty: the application log.
    std::shared_ptr<spdlog::logger> logger{};
};

class InstallReporter : public std::enable_shared_from_this<InstallReporter> {
public:
    // `uploads` serves the logs the answer asks for; none: no upload.
    InstallReporter(std::shared_ptr<const core::HttpClient> http, std::shared_ptr<const LogUploader> uploads,
                    InstallReporterOptions options);

    // Sends the report unless the workstation has no pharmacy number yet or its pair was already reported (a log
    // failure is reported all the same).
    // `product_count` is the number of rows of the shipped product map (0 when unknown), `startup_ok` the result
    // of the start-up announcement. Runs on the calling thread; never throws.
    void maybe_send_first_run_report(const InstallReportInputs& inputs, long long product_count, bool startup_ok) const;

    // The same on a thread of its own. The reporter must be owned by a shared pointer.
    void start_first_run_report(InstallReportInputs inputs, long long product_count, bool startup_ok) const;

    std::filesystem::path marker_path() const;

private:
    InstallReportFacts gather(const InstallReportInputs& inputs, long long product_count, bool startup_ok) const;
    void send(const nlohmann::ordered_json& body, const ReportStation& station) const;

    std::shared_ptr<const core::HttpClient> http_;
    std::shared_ptr<const LogUploader> uploads_;
    const InstallReporterOptions options_;
    std::shared_ptr<spdlog::logger> log_;
};

} // namespace velmora::counter
