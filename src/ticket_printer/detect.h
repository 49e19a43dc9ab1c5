#pragma once

// Picks the counter's receipt printer among the installed printers, or answers that none stands out. Office and
// virtual printers are left out first; the others are scored by receipt-printer words in their name (2 points
// each) and, only when the names do not decide, by a paper width under 120 mm (5 points), queried one printer
// after the other within an optional deadline. Log lines go to the logger "velmora" with the tag "[DETECT]".
// Any thread may call these functions: they share nothing but constants.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ticket_printer/winspool.h"

namespace velmora::ticket_printer::detect {

// Receipt-printer words sought anywhere in the analysed name.
inline constexpr std::array<std::string_view, 24> KEYWORDS = {
    "receipt", "epson", "tm-", "tm_", "pos", "thermal", "caisse", "ticket", "tsp", "star", "bixolon", "zebra",
    "citizen", "sewoo", "rongta", "hprt", "xprinter", "snbc", "sam4s", "datecs", "rp-", "rp80", "aures", "odp",
};

// Office and virtual printer words: a name holding one is excluded from detection.
inline constexpr std::array<std::string_view, 50> BANNED_KEYWORDS = {
    "microsoft print to pdf", "microsoft xps", "onenote", "fax", "adobe pdf", "pdf24", "foxit", "nitro pdf",
    "papercut", "laserjet", "officejet", "deskjet", "pagewide", "envy", "neverstop", "smart tank", "ecotank",
    "workforce", "epson wf-", "epson et-", "epson xp-", "expression", "stylus", "pixma", "maxify", "imageclass",
    "i-sensys", "imagerunner", "mfc-", "dcp-", "hl-", "brother td-", "td-2125", "td-2120", "td-2130", "td-2135",
    "kyocera", "ecosys", "taskalfa", "bizhub", "konica", "ricoh", "aficio", "xerox", "versalink", "altalink",
    "workcentre", "phaser", "lexmark", "e-studio",
};

inline constexpr int KEYWORD_SCORE = 2;  // per receipt word found
inline constexpr int WIDTH_SCORE = 5;    // for a paper width strictly between 0 and 120 mm
inline constexpr int NOISE_THRESHOLD = 1; // a confident pick scores strictly above this

// Default time one width query may take, seconds.
inline constexpr double DEFAULT_TIMEOUT_PER_PRINTER_S = 3.0;

// (score, printer name as listed), sorted by rank_printers.
using Ranking = std::vector<std::pair<int, std::string>>;

// Paper width of a printer in millimetres, or nothing.
using WidthFetcher = std::function<std::optional<int>(const std::string& printer_name)>;

// The text that the exclusion and the score examine: the lower-cased name, reduced to what follows its last
// backslash when it holds one (the share name of a connection; the server name is never judged).
std::string analysed_name(std::string_view name);

// True when the name designates an office or virtual printer.
bool is_banned_printer(std::string_view name);

// KEYWORD_SCORE per distinct keyword found, plus WIDTH_SCORE for a width strictly between 0 and 120 mm.
int score_printer(std::string_view name, std::optional<int> width_mm);

// Highest score first; printers of equal score keep their order (stable).
void rank_printers(Ranking& ranking);

// The chosen printer of a ranking already sorted by rank_printers, or nothing.
std::optional<std::string> pick_best(const Ranking& scored);

struct DetectOptions {
    // Nothing: the spooler's printer list, read at the call.
    std::optional<std::vector<std::string>> printers{};
    // Empty: the spooler's paper width query with `timeout_per_printer`.
    WidthFetcher width_fetcher{};
    double timeout_per_printer = DEFAULT_TIMEOUT_PER_PRINTER_S;
    // A time on `clock` after which no further printer is examined in the width phase; nothing: no limit.
    std::optional<double> deadline{};
    // Monotonic seconds; empty: the system's monotonic clock.
    std::function<double()> clock{};
    // The spooler behind the default printer list and width query; null: default_spooler_access(), made only
    // when a default is needed. Must outlive the call.
    SpoolerAccess* spooler = nullptr;
};

// The best receipt-printer candidate, spelt as the printer list spells it, or nothing. An exception of a
// printer list or width query passed in reaches the caller.
std::optional<std::string> detect_receipt_printer(const DetectOptions& options = {});

} // namespace velmora::ticket_printer::detect
