/*
 * Scores each printer that is not excluded from its name and its printable width, then lets the
 * printing library's rank_printers and pick_best choose. The list and the widths come from the
 * options or from one spooler access shared by both defaults. A failing width query or exclusion
 * test does not stop the detection, whereas a failing printer list reaches the caller.
 */
#include "settings/printer_autodetect.h"

#include <algorithm>
#include <memory>

namespace velmora::settings {

// pick_best applies the library's constant, not this one, so a differing value here would describe
// a choice that is not the one made.
static_assert(DETECTION_NOISE_THRESHOLD == ticket_printer::detect::NOISE_THRESHOLD,
    "the ranking of the printing library must use the same threshold");

namespace {

// The spooler behind the defaults, made on first need only.
class LazySpooler {
public:
    explicit LazySpooler(ticket_printer::SpoolerAccess* given)
        : given_(given)
    {
    }

    ticket_printer::SpoolerAccess& get()
    {
        if (given_ != nullptr) {
            return *given_;
        }
        if (!owned_) {
            owned_ = ticket_printer::default_spooler_access();
        }
        return *owned_;
    }

private:
    // Borrowed, not owned; when set, no default access is created.
    ticket_printer::SpoolerAccess* given_;
    std::shared_ptr<ticket_printer::SpoolerAccess> owned_;
};

// The width of one printer; a failing probe leaves it unknown and is not retried.
std::optional<int> probe_width(const ticket_printer::detect::WidthFetcher& fetch, const std::string& name)
{
    try {
        return fetch(name);
    } catch (...) {
        return std::nullopt;
    }
}

bool excluded(const PrinterExclusion& is_excluded, const std::string& name)
{
    if (!is_excluded) {
        return false;
    }
    try {
        return is_excluded(name);
    } catch (...) {
        // A test that throws keeps the printer among the candidates.
        return false;
    }
}

} // namespace

// A keyword counts once however often it occurs. "EPSON TM-T20" holds "epson" and "tm-": at 80 mm
// it scores 2 × 2 + 5 = 9, with an unknown width 4.
int receipt_printer_score(std::string_view name, std::optional<int> width_mm)
{
    const std::string base = ticket_printer::detect::analysed_name(name);
    const auto found = std::count_if(RECEIPT_KEYWORDS.begin(), RECEIPT_KEYWORDS.end(),
        [&](std::string_view keyword) { return base.find(keyword) != std::string::npos; });
    int score = RECEIPT_KEYWORD_POINTS * static_cast<int>(found);
    if (width_mm && *width_mm > 0 && *width_mm < 120) {
        score += NARROW_WIDTH_POINTS;
    }
    return score;
}

std::optional<std::string> detect_receipt_printer(const AutodetectOptions& options)
{
    LazySpooler spooler(options.spooler);
    const std::vector<std::string> printers = options.printers ? *options.printers : spooler.get().list_printers();

    const ticket_printer::detect::WidthFetcher width_of = options.width_fetcher
        ? options.width_fetcher
        : ticket_printer::detect::WidthFetcher([&spooler, timeout = options.width_timeout_s](const std::string& name) {
              return spooler.get().get_paper_width_mm(name, timeout);
          });

    ticket_printer::detect::Ranking scored;
    for (const auto& name : printers) {
        // The exclusion is tested first, so an excluded printer costs no width query.
        if (!excluded(options.is_excluded, name)) {
            scored.emplace_back(receipt_printer_score(name, probe_width(width_of, name)), name);
        }
    }
    ticket_printer::detect::rank_printers(scored);
    return ticket_printer::detect::pick_best(scored);
}

} // namespace velmora::settings
