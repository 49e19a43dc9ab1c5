#pragma once
// What the panel read's corpus says: each case's read against what was drawn, the rates per kind of name or
// noise (exact, and folded by the project's identity fold `norm_ident`), and the read's median and 95th
// percentile times. Pure functions; the probe fills the outcomes in.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::bench {

// One case: what was drawn and what the read gave (names as UTF-8, dates as JJ/MM/AAAA).
struct PanelReadOutcome {
    std::string kind {};
    std::string nom {};
    std::string prenom {};
    std::optional<std::string> dob {};
    int age = 0;
    std::optional<std::string> read_nom {};
    std::optional<std::string> read_prenom {};
    std::optional<std::string> read_dob {};
    std::optional<int> read_age {};
    double read_ms = 0.0;
};

// Rates of one kind, each a fraction of its cases.
struct KindRates {
    std::string kind {};
    int cases = 0;
    double nom = 0.0; // name exact
    double prenom = 0.0; // first name exact
    double dob_age = 0.0; // birth date and age both as drawn (the date absent when its year was cut)
    double all = 0.0; // the four values exact
    double folded = 0.0; // name and first name equal once both sides are folded
    double unread = 0.0; // name or first name not read: nobody asked about
    double wrong = 0.0; // both read, and one differs even folded: somebody else asked about
};

// One row per kind, in the order the kinds first occur, then one row "tout" over every case.
std::vector<KindRates> rates_by_kind(const std::vector<PanelReadOutcome>& outcomes);

// The median and the 95th percentile (nearest rank) of the read times; zero for no outcome.
struct ReadTimes {
    double median_ms = 0.0;
    double p95_ms = 0.0;
};
ReadTimes read_times(const std::vector<PanelReadOutcome>& outcomes);

std::string rates_text(const std::vector<KindRates>& rates, const ReadTimes& times);
nlohmann::ordered_json rates_json(const std::vector<KindRates>& rates, const ReadTimes& times);

} // namespace velmora::bench
