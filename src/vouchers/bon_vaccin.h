#pragma once

// The vaccine of the other-vaccines voucher (every vaccine but flu and COVID): recognition of its sale-line
// label, and the workstation's memory of the last one scanned into the sale.
//
// The scan-log watcher threads hand every scanned line to `noter`; the monitoring thread calls `oublier` when
// another patient is read; the interview context reads `courant` (its key `vaccin_autre`). The memory lives in
// memory only, holds its label for VACCIN_TTL_S on a monotonic clock and never logs it.

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace velmora::vouchers {

// Brands of the voucher's vaccines, as expression fragments: every one a plain word but ACT.?HIB (ACTHIB,
// ACT-HIB, ACT HIB).
inline constexpr std::array<std::string_view, 40> VACCINS_611 = {
    "REPEVAX",  "BOOSTRIX",  "REVAXIS",     "TETRAVAC",  "INFANRIX", "HEXYON",   "VAXELIS",  "PENTAVAC",
    "ACT.?HIB", "GARDASIL",  "CERVARIX",    "NIMENRIX",  "MENQUADFI", "MENVEO",  "BEXSERO",  "TRUMENBA",
    "NEISVAC",  "MENJUGATE", "PENBRAYA",    "PREVENAR",  "CAPVAXIVE", "VAXNEUVANCE", "PNEUMOVAX", "SHINGRIX",
    "ABRYSVO",  "AREXVY",    "MRESVIA",     "PRIORIX",   "RVAXPRO",  "VARIVAX",  "VARILRIX", "PROQUAD",
    "ENGERIX",  "HBVAXPRO",  "FENDRIX",     "HEPLISAV",  "TWINRIX",  "HAVRIX",   "AVAXIM",   "VAQTA",
};

// COVID vaccines: no voucher.
inline constexpr std::array<std::string_view, 6> VACCINS_COVID = {
    "COMIRNATY", "SPIKEVAX", "NUVAXOVID", "KOSTAIVE", "VIDPREVTYN", "BIMERVAX",
};

// Seconds during which a noted vaccine stays current.
inline constexpr double VACCIN_TTL_S = 900.0;

// The label upper-cased with its white space reduced (texte_normalise.h) when it names a vaccine of the voucher,
// otherwise nothing. A label naming a flu vaccine (vaccin_grippe.h) or a COVID vaccine is refused, even when it
// also names a brand of the voucher. Pure, safe from any thread.
std::optional<std::string> vaccin_hors_grippe(std::string_view libelle);

struct MemoireVaccinOptions {
    double ttl_s = VACCIN_TTL_S;
    // Read for its monotonic time; the system's clock when empty.
    std::shared_ptr<const core::Clock> horloge{};
};

// Thread-safe; one per program.
class MemoireVaccin {
public:
    explicit MemoireVaccin(MemoireVaccinOptions options = {});

    MemoireVaccin(const MemoireVaccin&) = delete;
    MemoireVaccin& operator=(const MemoireVaccin&) = delete;

    // Holds the recognised label with the time it was noted, replacing what was held, and answers true; a label
    // that is not recognised changes nothing and answers false.
    bool noter(std::string_view libelle);

    // Forgets the held label.
    void oublier();

    // The held label while at most ttl_s has passed since it was noted (the limit itself included), otherwise the
    // empty text. Expiry writes nothing: only a new label or `oublier` replaces a stale one.
    std::string courant() const;

private:
    const double ttl_s_;
    const std::shared_ptr<const core::Clock> horloge_;
    mutable std::mutex lock_;
    std::string libelle_{};
    std::optional<double> ts_{};
};

} // namespace velmora::vouchers
