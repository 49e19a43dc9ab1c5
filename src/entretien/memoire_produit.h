#pragma once

// The label of the last product of one family scanned at the counter (for the counter program: the step-II
// opioids), current for a limited time and kept in memory only. Safe to use from any thread.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::entretien {

inline constexpr double PRODUIT_TTL_S = 900.0;
inline constexpr std::size_t PRODUIT_LIBELLE_MAX = 120; // characters

class MemoireProduit {
public:
    using Horloge = std::function<double()>;

    // Without a clock, the system's monotonic clock stamps and ages the label.
    explicit MemoireProduit(double ttl_s = PRODUIT_TTL_S, Horloge horloge = {});

    // Notes a label (white-space runs become one space, trimmed, cut to 120 characters). A label that is empty
    // once cleaned changes nothing and answers false: the label noted earlier stays current.
    bool noter(std::string_view libelle);
    // Forgets the label.
    void oublier();
    // The label noted at most the time-to-live ago (inclusive), else "".
    std::string courant() const;

private:
    const double ttl_s_;
    const Horloge horloge_;
    mutable std::mutex lock_;
    std::string libelle_;
    std::optional<double> ts_;
};

// The cleaned form of a label, as `noter` stores it ("" when nothing is left).
std::string libelle_nettoye(std::string_view libelle);

} // namespace velmora::entretien
