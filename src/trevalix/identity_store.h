#pragma once

// The patient at the counter, held in memory only and forgotten 900 s after the last reading: a new patient is
// told from the same one by the normalised names, and the names to print are taken from the pharmacy software's
// label when it begins with the surname read. No identity value ever reaches a log line, a file or the network.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace velmora::trevalix {

inline constexpr double IDENTITY_TTL_S = 900.0;

// NFKD, combining marks dropped, "-" and "'" as blanks, full case folding, white space runs as one blank.
std::string normalize_identity(std::string_view text);

struct IdentityRecord {
    std::string nom;
    std::string prenom;
    std::optional<std::string> label;
    // As the caller gave it, never interpreted.
    std::optional<std::string> dob;
    double seen_at = 0.0;
};

struct DisplayNames {
    std::string nom;
    std::string prenom;
    bool operator==(const DisplayNames&) const = default;
};

// The label's surname and first name when its first tokens spell `nom` (blanks ignored on both sides).
std::optional<std::pair<std::string, std::string>> split_label(std::string_view label, std::string_view nom);

class IdentityStore {
public:
    // Monotonic clock of the readings; the system clock when empty.
    explicit IdentityStore(double ttl_s = IDENTITY_TTL_S, std::shared_ptr<const core::Clock> clock = {});

    double ttl_s() const { return ttl_s_; }

    // True for another patient (or an empty or expired store); false for the same one and for an empty reading.
    bool note(const std::string& nom, const std::string& prenom, const std::optional<std::string>& label = {},
              const std::optional<std::string>& dob = {});
    void touch(const std::string& nom, const std::string& prenom);
    void reset(const std::string& reason = {});
    std::optional<IdentityRecord> current() const;
    DisplayNames display_names() const;

private:
    struct Held {
        IdentityRecord record;
        std::pair<std::string, std::string> key;
    };
    bool alive_locked() const;

    const double ttl_s_;
    const std::shared_ptr<const core::Clock> clock_;
    mutable std::mutex mutex_;
    mutable std::optional<Held> held_;
};

// Whether the name to print matches a surname read on the sale's prescriptions (one typing difference allowed in
// words of five letters or more); nothing when either side has no word to compare. `patients` is the list of the
// prescriptions' {"nom", "prenom"} records.
std::optional<bool> nom_concorde(const nlohmann::json& patients, const std::string& nom, const std::string& prenom);

} // namespace velmora::trevalix
