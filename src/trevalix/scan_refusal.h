#pragma once

// What is said when a scanned prescription could not be put in the upload spool (a full or refused data folder,
// a spool over its bounds): the failure's cause, the line the log gets and the words the pharmacist reads. Such a
// scan is neither kept nor analysed, so the counter says so where the pharmacist looks.

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::trevalix {

// The cause of a failed write of the spool (a piece, its state file): a file-system error's own words, never the
// file it named; the spool's own refusal (over its bounds) as it says it; any other error's text.
std::string spool_failure_cause(const std::exception_ptr& error);

// The log line: "[TREVALIX] ordonnance scannée non mise en attente : <cause>, dossier <spool folder>".
std::string scan_refusal_log_line(std::string_view cause, const std::filesystem::path& spool_dir);

// What the pharmacist reads.
std::string scan_refusal_text(std::string_view cause);

} // namespace velmora::trevalix
