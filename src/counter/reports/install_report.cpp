/*
 * Builds, sends and records the first-run installation report. start_first_run_report puts the
 * work on a runner's thread, where maybe_send_first_run_report reads the station once, consults
 * the marker file, lets gather run the probes and file checks, and passes the finished body to
 * send. Pure functions turn facts into JSON, so the verdict in the body depends only on the facts
 * and the station. The marker file is the state shared between program starts: it is read before
 * the checks and updated only after an accepted response. Failures in the sending path end as log
 * lines, never as exceptions to the caller.
 */
#include "counter/reports/install_report.h"

#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOperatingSystemVersion>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QSysInfo>
#include <QtGlobal>

#include "core/exception_barrier.h"
#include "core/files.h"
#include "core/json_text.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "counter/reports/report_text.h"

namespace velmora::counter {
namespace {

constexpr const char* FIRST_RUN_REPORT_THREAD = "first-run-report";

// The error_code overload keeps a file system error from throwing; such an error counts as "not
// there", as does an empty path.
bool file_exists(const std::filesystem::path& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

// An absent text becomes an explicit JSON null, so its key stays in the body instead of
// disappearing.
nlohmann::ordered_json text_or_null(const std::optional<std::string>& text)
{
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json path_or_null(const std::optional<std::filesystem::path>& path)
{
    return path ? nlohmann::ordered_json(core::utf8_of_path(*path)) : nlohmann::ordered_json(nullptr);
}

std::string joined(const std::vector<std::string>& items, std::string_view separator)
{
    std::string text;
    for (const std::string& item : items) {
        // The separator goes in only once some text exists, so nothing leads or trails: "OCR
        // indisponible" and "journal inaccessible" with " ; " give "OCR indisponible ; journal
        // inaccessible", and an empty list gives an empty string.
        if (!text.empty()) {
            text += separator;
        }
        text += item;
    }
    return text;
}

// "major.minor.build" of the running system: Qt's reading where it knows the system, else the numeric head of
// the kernel's version.
std::string operating_system_version()
{
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    if (current.type() != QOperatingSystemVersion::Unknown && current.majorVersion() >= 0) {
        // Qt uses -1 for a version part it does not know; the lower bound of 0 keeps the
        // three-part form, so 14, -1, -1 gives "14.0.0".
        return QStringLiteral("%1.%2.%3")
            .arg(current.majorVersion())
            .arg(std::max(current.minorVersion(), 0))
            .arg(std::max(current.microVersion(), 0))
            .toStdString();
    }
    // Keeps one to three numeric parts and drops the suffix: "5.15.0-91-generic" gives "5.15.0".
    // Being static, the expression is compiled once.
    static const QRegularExpression numeric_head(QStringLiteral("^\\d+(\\.\\d+){0,2}"));
    const QRegularExpressionMatch match = numeric_head.match(QSysInfo::kernelVersion());
    return match.hasMatch() ? match.captured(0).toStdString() : std::string("unknown");
}

} // namespace

void fill_current_screens(PlatformSummary& summary)
{
    // Both fields are reset first, so an early return or a missing primary screen never leaves
    // values from an earlier call in the summary.
    summary.screen_count = 0;
    summary.screen_resolution = "unknown";
    // The cast gives null both when no application object exists and when it is a plain
    // QCoreApplication; QGuiApplication's screen functions are not touched in either case.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    summary.screen_count = static_cast<int>(QGuiApplication::screens().size());
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QSize size = primary->size();
        summary.screen_resolution = std::to_string(size.width()) + "x" + std::to_string(size.height());
    }
}

// The screen fields keep their defaults here, so this can run off the GUI thread;
// fill_current_screens completes the same summary there.
PlatformSummary current_platform_summary()
{
    PlatformSummary summary;
    summary.os_version = operating_system_version();
    summary.runtime_version = qVersion();
    summary.frozen = true;
    return summary;
}

// Decides the report's verdict: install_report_body derives both status and error from this list.
// The order of the tests is the order of the texts sent. A missing printer or zevevidaz file adds
// nothing here and shows only in the metrics.
std::vector<std::string> missing_elements(const InstallReportFacts& facts)
{
    std::vector<std::string> missing;
    if (!facts.inputs.has_ocr) {
        missing.emplace_back(MISSING_OCR);
    }
    if (!facts.product_db_found) {
        missing.emplace_back(MISSING_PRODUCTS);
    }
    if (!facts.startup_ok) {
        missing.emplace_back(MISSING_SERVER);
    }
    if (facts.inputs.log_failure) {
        missing.emplace_back(MISSING_LOG);
    }
    if (facts.inputs.settings_failure) {
        missing.emplace_back(MISSING_SETTINGS);
    }
    return missing;
}

// ordered_json writes the keys in the order they are assigned, so moving an assignment changes the
// text sent. With has_ocr false and everything else in order, status is "error" and error is "OCR
// indisponible"; with nothing missing, status is "success" and error is empty.
nlohmann::ordered_json install_report_body(const InstallReportFacts& facts, const ReportStation& station)
{
    const InstallReportInputs& in = facts.inputs;
    nlohmann::ordered_json metrics;
    metrics["first_run"] = true;
    // nlohmann reads a braced list whose items are all pairs starting with a string as an object,
    // not an array; an item of another shape would turn the whole block into an array.
    metrics["ocr"] = {
        {"has_ocr", in.has_ocr},
        {"import_error", text_or_null(in.ocr_import_error)},
        {"tesseract", facts.tesseract_diagnostics},
    };
    metrics["csv"] = {
        {"path", core::utf8_of_path(in.product_db_path)},
        {"found", facts.product_db_found},
        {"product_count", facts.product_count},
    };
    metrics["rarazuvuv"] = {
        {"wpharma_dir", in.wpharma_dir},
        {"lgo_version", in.lgo_version},
        {"zevevidaz_path", path_or_null(in.zevevidaz_path)},
        {"zevevidaz_found", facts.zevevidaz_found},
        {"integration_log_found", in.integration_log_path.has_value()},
    };
    metrics["printer"] = {
        {"configured", text_or_null(in.printer_configured)},
        {"detected", text_or_null(facts.printer_detected)},
        {"calibrated", in.printer_calibrated},
        {"printing_enabled", in.printing_enabled},
    };
    metrics["platform"] = {
        {"os_version", in.platform.os_version},
        {"python_version", in.platform.runtime_version},
        {"frozen", in.platform.frozen},
        {"screen_count", in.platform.screen_count},
        {"screen_resolution", in.platform.screen_resolution},
    };
    metrics["startup_announce"] = facts.startup_ok;
    metrics["log"] = {
        {"file_written", !in.log_failure.has_value()},
        {"error", text_or_null(in.log_failure)},
    };
    metrics["settings"] = {
        {"saved", !in.settings_failure.has_value()},
        {"error", text_or_null(in.settings_failure)},
    };

    const std::vector<std::string> missing = missing_elements(facts);
    nlohmann::ordered_json body;
    body["num_pharma"] = station.num_pharma;
    body["app"] = "wp";
    body["component"] = "comptoir";
    body["status"] = missing.empty() ? "success" : "error";
    body["stage"] = "first-run";
    body["error"] = joined(missing, " ; ");
    body["metrics"] = std::move(metrics);
    body["hostname"] = station.hostname;
    body["version"] = station.version;
    return body;
}

// Number "123" with counter 2 gives "123_2". The check before sending and the marking after it
// both use this function, so a change of format makes pairs already recorded look unreported.
std::string startup_report_key(const ReportStation& station)
{
    return station.num_pharma + "_" + std::to_string(station.num_comptoir);
}

bool startup_report_already_sent(const std::filesystem::path& marker, const std::string& key)
{
    const std::optional<nlohmann::ordered_json> held = core::read_json_file(marker);
    // Only the key's presence counts; the value stored under it is not looked at.
    return held && held->is_object() && held->contains(key);
}

// Reads, extends and rewrites the whole object: a marker holding "123_1" ends up with "123_1" and
// "123_2". A missing file starts from an empty object.
void mark_startup_reported(const std::filesystem::path& marker, const std::string& key)
{
    nlohmann::ordered_json held = nlohmann::ordered_json::object();
    if (file_exists(marker)) {
        const std::optional<nlohmann::ordered_json> read = core::read_json_file(marker);
        // An existing file that cannot be parsed stops the update; carrying on with an empty
        // object would erase the pairs it may hold.
        if (!read) {
            throw std::runtime_error(core::utf8_of_path(marker) + " is not readable JSON");
        }
        if (!read->is_object()) {
            throw std::runtime_error(core::utf8_of_path(marker) + " does not hold a JSON object");
        }
        held = *read;
    }
    held[key] = true;
    if (!core::write_text_file(core::file_below(marker, 0), core::dump_json(held))) {
        throw std::runtime_error("cannot write " + core::utf8_of_path(marker));
    }
}

InstallReporter::InstallReporter(std::shared_ptr<const core::HttpClient> http,
                                 std::shared_ptr<const LogUploader> uploads, InstallReporterOptions options)
    : http_(std::move(http))
    , uploads_(std::move(uploads))
    , options_(std::move(options))
    , log_(report_logger(options_.logger))
{
}

std::filesystem::path InstallReporter::marker_path() const
{
    return options_.data_dir / core::path_from_utf8(STARTUP_REPORT_MARKER_NAME);
}

// Each probe fails on its own, so a broken printer detection or OCR engine still leaves a complete
// report to send.
InstallReportFacts InstallReporter::gather(
    const InstallReportInputs& inputs, long long product_count, bool startup_ok) const
{
    InstallReportFacts facts{.inputs = inputs, .product_count = product_count, .startup_ok = startup_ok};
    const InstallReportProbes& probes = options_.probes;
    try {
        facts.printer_detected = probes.detect_receipt_printer ? probes.detect_receipt_printer() : std::nullopt;
    } catch (...) {
        // A detection that throws looks the same as one that found no printer: both give null in
        // the body.
        facts.printer_detected = std::nullopt;
    }
    const std::optional<std::string> diagnostics_failure = core::failure_text_of([&] {
        // An unset probe takes the same path as one that throws, so the report carries a reason
        // rather than an empty text.
        if (!probes.tesseract_diagnostics) {
            throw std::runtime_error("no OCR engine diagnostics");
        }
        facts.tesseract_diagnostics = first_characters(probes.tesseract_diagnostics(), TESSERACT_DIAGNOSTICS_MAX_CHARS);
    });
    if (diagnostics_failure) {
        facts.tesseract_diagnostics = "indisponible: " + *diagnostics_failure;
    }
    facts.product_db_found = file_exists(inputs.product_db_path);
    // The local path is only an override: without zevevidaz_path the result is false, even if a
    // local path is given. The first test also protects the dereference that follows it.
    facts.zevevidaz_found = inputs.zevevidaz_path
        && file_exists(inputs.zevevidaz_local_path.value_or(*inputs.zevevidaz_path));
    return facts;
}

void InstallReporter::send(const nlohmann::ordered_json& body, const ReportStation& station) const
{
    // Turns any exception from the request into one debug line. A return inside the lambda leaves
    // only the lambda and counts as no failure.
    const std::optional<std::string> failure = core::failure_text_of([&] {
        if (!http_) {
            throw std::runtime_error("no HTTP client");
        }
        const double timeout = options_.timeout_seconds;
        // The same limit applies separately to connecting and to reading, so the whole exchange
        // may last longer than the configured value.
        const core::HttpResponse response = http_->send(core::json_text_post(
            main_server_url(options_.base_url, DESKTOP_RUN_REPORT_PATH), core::dump_json(body),
            {.connect_seconds = timeout, .read_seconds = timeout}));
        // A transport error leaves no usable status, so it is dealt with before the status is
        // compared.
        if (response.error != core::HttpErrorKind::None) {
            std::string text(core::to_string(response.error));
            throw std::runtime_error(response.error_text.empty() ? text : text + ": " + response.error_text);
        }
        // Returning before the marker is written is what makes the next start try again.
        if (response.status >= 400) {
            log_->warn("[FIRST-RUN] HTTP {} — sera retenté au prochain démarrage", response.status);
            return;
        }
        // The marker is written before the answer is examined, so an unusable answer or a failed
        // upload does not cause the report to be sent again. If the write itself fails, the pair
        // stays unrecorded and the next start reports it again.
        core::run_fail_open(log_, spdlog::level::debug,
            [&] { mark_startup_reported(marker_path(), startup_report_key(station)); },
            "[FIRST-RUN] Marqueur non écrit: {}");
        log_->info("[FIRST-RUN] Rapport d'installation envoyé (pharma={} comptoir={}, {})", station.num_pharma,
                   station.num_comptoir, core::capped_for_log(body.at("status").get<std::string>()));
        // The report is sent: what follows can only fail on the server's answer, which the line says.
        const std::optional<std::string> unusable = core::failure_text_of([&] {
            const std::optional<nlohmann::json> parsed = response.json();
            if (!parsed) {
                throw std::runtime_error("the answer is not JSON");
            }
            // An answer that core::truthy rejects is replaced by an empty object, so it is treated
            // as asking for nothing instead of as an error.
            const nlohmann::json answer = core::truthy(*parsed) ? *parsed : nlohmann::json::object();
            if (!answer.is_object()) {
                throw std::runtime_error("the answer is not a JSON object");
            }
            if (uploads_) {
                uploads_->upload_requested(answer);
            }
        });
        if (unusable) {
            log_->debug("[FIRST-RUN] Réponse au rapport inexploitable ({}) — non bloquant",
                        core::capped_for_log(*unusable));
        }
    });
    if (failure) {
        log_->debug("[FIRST-RUN] Envoi impossible ({}) — non bloquant", core::capped_for_log(*failure));
    }
}

void InstallReporter::maybe_send_first_run_report(
    const InstallReportInputs& inputs, long long product_count, bool startup_ok) const
{
    const std::optional<std::string> failure = core::failure_text_of([&] {
        // One station value serves the key test, the body and the marker, so all three name the
        // same pair even if the source would answer differently later.
        const ReportStation station = options_.station ? options_.station() : ReportStation{};
        // A log failure skips the marker test altogether, so each start with such a failure
        // reports again, even for a recorded pair.
        if (station.num_pharma.empty()
            || (!inputs.log_failure && startup_report_already_sent(marker_path(), startup_report_key(station)))) {
            return;
        }
        const InstallReportFacts facts = gather(inputs, product_count, startup_ok);
        send(install_report_body(facts, station), station);
    });
    if (failure) {
        log_->debug("[FIRST-RUN] Envoi impossible ({}) — non bloquant", core::capped_for_log(*failure));
    }
}

void InstallReporter::start_first_run_report(InstallReportInputs inputs, long long product_count, bool startup_ok) const
{
    const ReportJobRunner runner = options_.runner ? options_.runner : detached_job_runner();
    // The captured shared pointer keeps the reporter alive until the job is done, and the inputs
    // are moved into the job, so the caller may drop both at once. Without a shared owner,
    // shared_from_this throws std::bad_weak_ptr here, on the calling thread.
    runner(FIRST_RUN_REPORT_THREAD, [self = shared_from_this(), inputs = std::move(inputs), product_count, startup_ok] {
        self->maybe_send_first_run_report(inputs, product_count, startup_ok);
    });
}

} // namespace velmora::counter
