#pragma once

// What is said when scans are not kept: a scanned prescription the upload spool could not take (a full or refused
// data folder, a spool over its bounds), or a capture that could not start (its spool folder or its watched folder
// refused). The failure's cause, the line the log gets and the words the pharmacist reads. Such scans are neither
// kept nor analysed, so the counter says so where the pharmacist looks.

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::trevalix {

// A folder of the capture that could not be had: its text says what was asked of it, the folder and the cause in
// the program's words (core::error_text), "<what> : <folder> : <cause>".
class FolderRefusal : public std::runtime_error {
public:
    FolderRefusal(std::string_view what, const std::filesystem::path& folder, std::error_code cause);
    const std::error_code& cause() const { return cause_; }

private:
    std::error_code cause_;
};

// The cause of a failure of the capture (a write of the spool, its start): a folder refused as it says it; a
// file-system error's own words, never the file it named; the spool's own refusal (over its bounds) as it says it;
// any other error's text.
std::string spool_failure_cause(const std::exception_ptr& error);

// The log line: "[TREVALIX] ordonnance scannée non mise en attente : <cause>, dossier <spool folder>".
std::string scan_refusal_log_line(std::string_view cause, const std::filesystem::path& spool_dir);

// What the pharmacist reads.
std::string scan_refusal_text(std::string_view cause);

// What the pharmacist reads of a capture that could not start: nothing scanned is kept, and what to do.
std::string capture_refusal_text(std::string_view cause);

} // namespace velmora::trevalix
