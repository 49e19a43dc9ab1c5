#include "panel_read_rates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QString>

#include "identity/identity_normalise.h"

namespace velmora::bench {

namespace {

QString qtext(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool folded_equal(const std::optional<std::string>& read, const std::string& drawn)
{
    return read && identity::norm_ident(qtext(*read)) == identity::norm_ident(qtext(drawn));
}

struct Counts {
    std::string kind;
    int cases = 0;
    int nom = 0;
    int prenom = 0;
    int dob_age = 0;
    int all = 0;
    int folded = 0;
    int unread = 0;
    int wrong = 0;

    void add(const PanelReadOutcome& o)
    {
        const bool nom_exact = o.read_nom == o.nom;
        const bool prenom_exact = o.read_prenom == o.prenom;
        const bool dob_age_exact = o.read_dob == o.dob && o.read_age == o.age;
        const bool both_folded = folded_equal(o.read_nom, o.nom) && folded_equal(o.read_prenom, o.prenom);
        const bool both_read = o.read_nom && o.read_prenom;
        ++cases;
        nom += nom_exact ? 1 : 0;
        prenom += prenom_exact ? 1 : 0;
        dob_age += dob_age_exact ? 1 : 0;
        all += (nom_exact && prenom_exact && dob_age_exact) ? 1 : 0;
        folded += both_folded ? 1 : 0;
        unread += both_read ? 0 : 1;
        wrong += (both_read && !both_folded) ? 1 : 0;
    }

    KindRates rates() const
    {
        const auto share = [this](int n) { return cases > 0 ? static_cast<double>(n) / cases : 0.0; };
        return KindRates {.kind = kind,
                          .cases = cases,
                          .nom = share(nom),
                          .prenom = share(prenom),
                          .dob_age = share(dob_age),
                          .all = share(all),
                          .folded = share(folded),
                          .unread = share(unread),
                          .wrong = share(wrong)};
    }
};

std::string percent(double share)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.0f%%", share * 100.0);
    return buffer;
}

// Pads to a width counted in code points, so that accented kinds line up.
std::string pad(std::string text, std::size_t width)
{
    const auto points = static_cast<std::size_t>(qtext(text).toUcs4().size());
    if (points < width) {
        text.append(width - points, ' ');
    }
    return text;
}

} // namespace

std::vector<KindRates> rates_by_kind(const std::vector<PanelReadOutcome>& outcomes)
{
    std::vector<Counts> kinds;
    Counts total {.kind = "tout"};
    for (const PanelReadOutcome& outcome : outcomes) {
        auto found = std::find_if(kinds.begin(), kinds.end(),
                                  [&outcome](const Counts& counts) { return counts.kind == outcome.kind; });
        if (found == kinds.end()) {
            kinds.push_back(Counts {.kind = outcome.kind});
            found = kinds.end() - 1;
        }
        found->add(outcome);
        total.add(outcome);
    }
    std::vector<KindRates> rates;
    for (const Counts& counts : kinds) {
        rates.push_back(counts.rates());
    }
    rates.push_back(total.rates());
    return rates;
}

ReadTimes read_times(const std::vector<PanelReadOutcome>& outcomes)
{
    if (outcomes.empty()) {
        return {};
    }
    std::vector<double> times;
    for (const PanelReadOutcome& outcome : outcomes) {
        times.push_back(outcome.read_ms);
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0;
    const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n)));
    return ReadTimes {.median_ms = median, .p95_ms = times[std::max<std::size_t>(rank, 1) - 1]};
}

std::string rates_text(const std::vector<KindRates>& rates, const ReadTimes& times)
{
    std::string out = pad("kind", 28) + pad("cases", 7) + pad("nom", 6) + pad("prénom", 8) + pad("date+âge", 10)
        + pad("all", 6) + pad("folded", 8) + pad("unread", 8) + "wrong\n";
    for (const KindRates& row : rates) {
        out += pad(row.kind, 28) + pad(std::to_string(row.cases), 7) + pad(percent(row.nom), 6)
            + pad(percent(row.prenom), 8) + pad(percent(row.dob_age), 10) + pad(percent(row.all), 6)
            + pad(percent(row.folded), 8) + pad(percent(row.unread), 8) + percent(row.wrong) + "\n";
    }
    char line[128];
    std::snprintf(line, sizeof line, "whole read (capture, enlargement, engine, parser): median %.0f ms, p95 %.0f ms\n",
                  times.median_ms, times.p95_ms);
    return out + line;
}

nlohmann::ordered_json rates_json(const std::vector<KindRates>& rates, const ReadTimes& times)
{
    nlohmann::ordered_json kinds = nlohmann::ordered_json::array();
    for (const KindRates& row : rates) {
        kinds.push_back({{"kind", row.kind},
                         {"cases", row.cases},
                         {"nom", row.nom},
                         {"prenom", row.prenom},
                         {"dob_age", row.dob_age},
                         {"all", row.all},
                         {"folded", row.folded},
                         {"unread", row.unread},
                         {"wrong", row.wrong}});
    }
    return {{"kinds", kinds}, {"read_median_ms", times.median_ms}, {"read_p95_ms", times.p95_ms}};
}

} // namespace velmora::bench
