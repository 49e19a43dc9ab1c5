#pragma once

// The receipt-printer auto-detection of the workstation settings: among the printers the spooler knows (local
// ones and connections), the one most likely to be the counter's ticket printer. Office and virtual printers are
// left out by the printing library's exclusion test; every other printer is scored by receipt-printer words in
// its base name (2 points each) and by a printable width under 120 mm (5 points), every printer being probed.
// Used by the loading of the settings at start and by the printer page of the first-run wizard. It shows
// nothing, logs nothing and writes nothing; the printing library keeps its own, time-bounded detection for the
// rest of the program.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ticket_printer/detect.h"
#include "ticket_printer/winspool.h"

namespace velmora::settings {

// Receipt-printer words sought in a printer's base name.
inline constexpr std::array<std::string_view, 22> RECEIPT_KEYWORDS = {
    "receipt", "epson", "tm-", "tm_", "pos", "thermal", "caisse", "ticket", "tsp", "star", "bixolon", "zebra",
    "citizen", "sewoo", "rongta", "hprt", "xprinter", "snbc", "sam4s", "datecs", "rp-", "rp80",
};

inline constexpr int RECEIPT_KEYWORD_POINTS = 2;
inline constexpr int NARROW_WIDTH_POINTS = 5;
// A printer scoring above this is a strong candidate.
inline constexpr int DETECTION_NOISE_THRESHOLD = 1;

// True for a printer that detection must skip.
using PrinterExclusion = std::function<bool(std::string_view name)>;

struct AutodetectOptions {
    // Nothing: the spooler's list of local printers and connections, read at the call.
    std::optional<std::vector<std::string>> printers{};
    // Printable width in millimetres of a printer named in full (UNC form for a connection), or nothing. Empty:
    // the spooler's device-context query, bounded by `width_timeout_s`. An exception counts as no width.
    ticket_printer::detect::WidthFetcher width_fetcher{};
    double width_timeout_s = ticket_printer::DEFAULT_PAPER_WIDTH_TIMEOUT_S;
    // Empty: nothing is excluded.
    PrinterExclusion is_excluded = &ticket_printer::detect::is_banned_printer;
    // The spooler behind the default list and width query; null: default_spooler_access(), made only when a
    // default is needed. Must outlive the call.
    ticket_printer::SpoolerAccess* spooler = nullptr;
};

// RECEIPT_KEYWORD_POINTS per distinct keyword in the base name (lower case, the part after the last backslash:
// the share name of a connection), plus NARROW_WIDTH_POINTS for a width strictly between 0 and 120 mm.
int receipt_printer_score(std::string_view name, std::optional<int> width_mm);

// The receipt printer's name as the spooler spells it, or nothing when no printer stands out.
std::optional<std::string> detect_receipt_printer(const AutodetectOptions& options = {});

} // namespace velmora::settings
