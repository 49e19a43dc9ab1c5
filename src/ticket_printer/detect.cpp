/*
 * Chooses a receipt printer in two phases, after removing the names that hold an office or virtual
 * printer word. Phase 1 scores the names alone and answers at once when one is strictly ahead;
 * otherwise phase 2 scores the candidates again with their paper widths, and pick_best decides on
 * the sorted ranking. The exclusion and the score both work on analysed_name, while the names
 * returned keep the spelling of the list.
 */
#include "ticket_printer/detect.h"

#include <algorithm>
#include <memory>

#include <QString>

#include "core/clock.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "ticket_printer/printer_log.h"

namespace velmora::ticket_printer::detect {

namespace {

bool starts_with_two_backslashes(std::string_view name)
{
    return name.starts_with("\\\\");
}

std::string join(const std::vector<std::string>& items, std::string_view separator)
{
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += items[i];
    }
    return joined;
}

// The spooler behind the defaults, made on first need only.
class DefaultSpooler {
public:
    explicit DefaultSpooler(SpoolerAccess* given)
        : given_(given)
    {
    }

    SpoolerAccess& get()
    {
        if (given_ != nullptr) {
            return *given_;
        }
        if (!owned_) {
            owned_ = default_spooler_access();
        }
        return *owned_;
    }

private:
    SpoolerAccess* given_;
    std::shared_ptr<SpoolerAccess> owned_;
};

} // namespace

// For "\\srv-epson\Caisse1" the result is "caisse1": the "epson" of the server name earns no
// points. The result serves for comparison only, since a printer cannot be addressed by this
// shortened form.
std::string analysed_name(std::string_view name)
{
    const std::string lowered = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower().toStdString();
    const std::size_t backslash = lowered.rfind('\\');
    return backslash == std::string::npos ? lowered : lowered.substr(backslash + 1);
}

// A banned word outweighs any receipt word: "EPSON ET-2850" holds "epson" but is excluded by
// "epson et-".
bool is_banned_printer(std::string_view name)
{
    const std::string analysed = analysed_name(name);
    return std::any_of(BANNED_KEYWORDS.begin(), BANNED_KEYWORDS.end(),
        [&](std::string_view keyword) { return analysed.find(keyword) != std::string::npos; });
}

// A keyword counts once however often it occurs. "EPSON TM-T20 Receipt" holds three, so 6 points,
// and 11 with a width of 80 mm. A width of exactly 120 mm, zero or less adds nothing.
int score_printer(std::string_view name, std::optional<int> width_mm)
{
    const std::string analysed = analysed_name(name);
    const auto found = std::count_if(KEYWORDS.begin(), KEYWORDS.end(),
        [&](std::string_view keyword) { return analysed.find(keyword) != std::string::npos; });
    int score = KEYWORD_SCORE * static_cast<int>(found);
    if (width_mm && *width_mm > 0 && *width_mm < 120) {
        score += WIDTH_SCORE;
    }
    return score;
}

void rank_printers(Ranking& ranking)
{
    // Only the scores are compared; the default order of pairs would settle ties by name instead
    // of by place in the list.
    std::stable_sort(ranking.begin(), ranking.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
}

std::optional<std::string> pick_best(const Ranking& scored)
{
    if (scored.empty()) {
        return std::nullopt;
    }
    // As the ranking is sorted, the first entry above the threshold is also the best one. A tie
    // does not prevent a choice here: with 7 and 7, the printer listed first wins.
    const auto confident = std::find_if(
        scored.begin(), scored.end(), [](const auto& entry) { return entry.first > NOISE_THRESHOLD; });
    if (confident != scored.end()) {
        return confident->second;
    }
    const int top = scored.front().first;
    // A score not above the threshold must be positive and strictly ahead. The size test comes
    // first so that scored[1] is read only when it exists.
    if (top > 0 && (scored.size() == 1 || top > scored[1].first)) {
        return scored.front().second;
    }
    return std::nullopt;
}

std::optional<std::string> detect_receipt_printer(const DetectOptions& options)
{
    DefaultSpooler spooler(options.spooler);
    const std::vector<std::string> printers = options.printers ? *options.printers : spooler.get().list_printers();
    if (printers.empty()) {
        return std::nullopt;
    }

    std::vector<std::string> banned;
    std::vector<std::string> candidates;
    for (const auto& name : printers) {
        (is_banned_printer(name) ? banned : candidates).push_back(name);
    }
    if (!banned.empty()) {
        printer_log()->info("[DETECT] {} imprimante(s) bureau/virtuelle(s) exclue(s) de l'auto-détection : {}",
                            banned.size(), core::capped_for_log(join(banned, ", ")));
    }
    if (candidates.empty()) {
        return std::nullopt;
    }

    // Phase 1: names only, no hardware access.
    Ranking by_name;
    for (const auto& name : candidates) {
        by_name.emplace_back(score_printer(name, std::nullopt), name);
    }
    rank_printers(by_name);
    const auto& [top_score, top_name] = by_name.front();
    // Unlike pick_best, this phase requires a strict lead. Scores of 4 and 2 settle the choice
    // without any width query; 4 and 4 go on to phase 2.
    if (top_score > NOISE_THRESHOLD && (by_name.size() == 1 || top_score > by_name[1].first)) {
        printer_log()->info(
            "[DETECT] Candidate évidente par le nom de l'imprimante : {} (score {}) — sondage largeur inutile",
            core::capped_for_log(top_name), top_score);
        return top_name;
    }

    // Phase 2: paper widths, one printer after the other, within the deadline.
    const WidthFetcher width_of = options.width_fetcher
        ? options.width_fetcher
        : WidthFetcher([&spooler, timeout = options.timeout_per_printer](const std::string& name) {
              return spooler.get().get_paper_width_mm(name, timeout);
          });
    const std::function<double()> clock
        = options.clock ? options.clock : std::function<double()>([] { return core::SystemClock().monotonic(); });
    Ranking ranking;
    // The loop follows the list order, not that of by_name, so ties in phase 2 also go to the
    // printer listed first.
    for (const auto& name : candidates) {
        // The time is checked between printers, so a query already running is not cut short.
        // Printers not reached are left out of the ranking; if the deadline has passed from the
        // start, the ranking is empty and the answer is nothing.
        if (options.deadline && clock() >= *options.deadline) {
            printer_log()->warn("[DETECT] Plafond de temps atteint — {}/{} imprimante(s) sondée(s)", ranking.size(),
                candidates.size());
            break;
        }
        // A connection keeps its name score and is not queried, so it cannot earn the width
        // points: a share named "caisse" stays at 2, behind a local 80 mm printer without any
        // keyword at 5.
        if (starts_with_two_backslashes(name)) {
            ranking.emplace_back(score_printer(name, std::nullopt), name);
            continue;
        }
        ranking.emplace_back(score_printer(name, width_of(name)), name);
    }
    rank_printers(ranking);
    return pick_best(ranking);
}

} // namespace velmora::ticket_printer::detect
