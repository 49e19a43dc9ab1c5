#pragma once

// The workstation's memory of the last patient read at the counter, for the vaccination vouchers.
//
// The monitoring thread reports every identity it reads (`lue`) and every step where the patient panel yields no
// complete name or no billing window is found (`perdue`). The identity is kept IDENTITE_TENUE_S after the loss,
// so a voucher opened a moment after the patient left the screen still knows who it is for. Readers (the voucher
// panels on the GUI thread, through the interview dispatcher) call `courante` and see a new patient by a change
// of its generation, the end of the hold by an empty answer.
//
// The patient is recognised by the identity as read: the key of a name is its NFKD form without combining marks,
// upper-cased with the full mapping, white space reduced (hélène and HELENE match; Jean-Pierre and Jean Pierre do
// not). The pair the pharmacy software gives (`canonique`) only serves for display.
//
// Memory only: never written, logged or sent. Thread-safe; the clock is read under the holder's own mutex and
// nothing else is called while it is held.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QString>
#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace velmora::vouchers {

// Seconds the identity is held after the patient left the screen.
inline constexpr double IDENTITE_TENUE_S = 120.0;

struct NomPrenom {
    std::string nom{};
    std::string prenom{};

    bool operator==(const NomPrenom&) const = default;
};

// The identity held now, a fresh value owned by the caller.
struct HeldIdentity {
    // 1 for the first patient of the process, then one more at each new patient; carries no patient data.
    std::int64_t generation = 0;
    // The pharmacy software's pair when one was reported, otherwise the first reading, trimmed.
    std::string nom{};
    std::string prenom{};
    // The birth date last reported (JJ/MM/AAAA as the counter reports it), possibly empty.
    std::string naissance{};

    bool operator==(const HeldIdentity&) const = default;

    // {"generation", "nom", "prenom", "naissance"} in this order.
    nlohmann::ordered_json to_json() const;
};

struct IdentiteTenueOptions {
    double tenue_s = IDENTITE_TENUE_S;
    // Read for its monotonic time; the system's clock when empty.
    std::shared_ptr<const core::Clock> horloge{};
};

class IdentiteTenue {
public:
    explicit IdentiteTenue(IdentiteTenueOptions options = {});

    IdentiteTenue(const IdentiteTenue&) = delete;
    IdentiteTenue& operator=(const IdentiteTenue&) = delete;

    // A patient read on screen. An incomplete identity (a name or first name whose key is empty) changes nothing.
    // Another patient than the one held replaces the identity (empty birth date, no canonical pair) and takes the
    // next generation; the same patient keeps its first reading and generation. A non-empty `naissance` replaces
    // the birth date; a `canonique` pair whose two parts are non-empty once trimmed replaces the canonical pair.
    // Either way the countdown stops.
    void lue(std::string_view nom, std::string_view prenom, std::string_view naissance = {},
             const std::optional<NomPrenom>& canonique = std::nullopt);

    // The patient is no longer read on screen: starts the countdown, once per loss (later calls keep the first
    // time). Nothing held: no effect.
    void perdue();

    // The identity held, or nothing when none is held or the countdown has run for tenue_s or more; in that
    // last case the identity is forgotten here (the hold is judged only when read), and the next reading, even of
    // the same patient, is a new patient.
    std::optional<HeldIdentity> courante();

private:
    // Under the mutex or from the constructor.
    void oublier();

    const double tenue_s_;
    const std::shared_ptr<const core::Clock> horloge_;
    std::mutex lock_;
    std::optional<std::pair<QString, QString>> cle_{};
    std::int64_t generation_ = 0;
    NomPrenom ocr_{};
    std::optional<NomPrenom> canonique_{};
    std::string naissance_{};
    std::optional<double> perdue_depuis_{};
};

namespace detail {

// The key of one name: NFKD, combining marks dropped, full upper case, white space reduced.
QString _cle_identite(std::string_view valeur);

} // namespace detail

} // namespace velmora::vouchers
