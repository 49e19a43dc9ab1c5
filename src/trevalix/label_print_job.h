#pragma once

// One print request of the POSOLOGIE tab ("Imprimer" on a line, or "Tout imprimer"), as its "label-print"
// worker runs it: each line in turn through the print service with the pharmacy's name and phone, each line's
// outcome reported as it ends (a failure never stops the next lines), and whether the tab may fold afterwards.
// Also what the GUI thread reads around it: the branding texts, the log line of a printed line. Nothing here
// touches a widget; the outcomes carry names and counts, never a patient, a medicine or a posology.

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::trevalix {

// Prints one line's labels: (print request, settings) -> print result (`truncated`, `tier`, `pages`). Blocking;
// throws on any failure.
using LabelPrintFn = std::function<nlohmann::json(const nlohmann::json& request, const nlohmann::json& settings)>;

// What one request owns, captured on the GUI thread before its worker starts.
struct LabelPrintJob {
    std::vector<nlohmann::json> specs{};
    // Fold the tab once every line printed ("Tout imprimer").
    bool fermer = false;
    nlohmann::json settings = nlohmann::json::object();
    std::string pharmacie{};
    std::string telephone{};
};

struct PrintedLine {
    std::string key;
    bool ok = false;
    // source, edited, edited_poso, then truncated, tier, pages (printed) or error (failed).
    nlohmann::ordered_json detail;
};

// The branding's `key` as trimmed text; empty when it is missing, none or empty, or the branding fails.
std::string branding_text(const std::function<nlohmann::json()>& branding, const char* key);

// The line spec with `pharmacie` and `telephone` set.
nlohmann::json print_request(const nlohmann::json& spec, const std::string& pharmacie, const std::string& telephone);

// The stable letters-and-digits name of a print failure: a label print error's kind, else the error's class.
std::string print_error_kind(const std::exception_ptr& error);

// The worker's body: prints each line in order and reports each outcome; answers whether the request ends
// with the tab folded (`fermer` and no line failed).
bool run_label_print_job(const LabelPrintJob& job, const LabelPrintFn& print_fn,
                         const std::function<void(const PrintedLine&)>& report);

// The log line of one line's outcome ("[POSOLOGIE] étiquette imprimée", or the failure with its kind).
void log_printed_line(bool ok, const nlohmann::json& detail);

} // namespace velmora::trevalix
