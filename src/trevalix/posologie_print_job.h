#pragma once

// One print request of the POSOLOGIE tab, widget-free: whether printing is possible with the settings, the
// footer's printer status, what is captured before the worker starts, and the worker's body, which prints the
// lines in order and reports each one (a failure never stops the others).

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::trevalix {

// The `enabled` entry of label settings: missing counts as on; false, zero, an empty text or null as off.
bool label_printing_enabled(const nlohmann::json& settings);

struct PrinterStatus {
    std::string text;
    bool ok = false;
};

// Switched off, no printer chosen, or the printer's name after its last backslash.
PrinterStatus printer_status(const nlohmann::json& settings);

// A print service is there, a printer is named and printing is on.
bool can_print(bool has_print_service, const nlohmann::json& settings);

// The branding entry as trimmed text; empty when missing, null or empty.
std::string branding_text(const nlohmann::json& branding, const char* key);

// A stable name of letters and digits for what a print threw: the label printer's own kind, else the name of
// the exception's class. Never its message.
std::string print_error_kind(const std::exception_ptr& error);

// What the worker owns: copies taken on the GUI thread.
struct PrintJob {
    std::vector<nlohmann::json> specs;
    // Fold the tab after a complete success ("Tout imprimer").
    bool fermer = false;
    nlohmann::json settings;
    std::string pharmacie;
    std::string telephone;
};

using PrintService = std::function<nlohmann::json(const nlohmann::json& spec, const nlohmann::json& settings)>;
using LineDone = std::function<void(const std::string& key, bool ok, const nlohmann::ordered_json& detail)>;

// Prints each line in order: the request is the spec with pharmacie and telephone set; `line_done` gets the
// line's key, success and detail (source, edited, edited_poso, then truncated, tier, pages or error); after the
// last line `all_done` runs when the job folds and no line failed.
void run_print_job(const PrintJob& job, const PrintService& print, const LineDone& line_done,
                   const std::function<void()>& all_done);

} // namespace velmora::trevalix
