#pragma once

// The other-vaccines voucher (form CNAM 611, worth the pharmacist's prescription) written on its flat template:
// one character per printed box for the combs (NIR, key, birth date, prescription date), one line for the
// beneficiary, the rank and the organisation, stacked paragraphs in the two frames. The signature stays
// handwritten. Pure functions but the builder, which writes the file.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <nlohmann/json.hpp>

#include "vouchers/surimpression.h"
#include "vouchers/voucher_data.h"

namespace velmora::vouchers {

inline constexpr std::array<double, 14> PEIGNE_NIR{199.2, 214.8, 230.0, 244.8, 260.0, 274.8, 290.0,
                                                    304.8, 320.0, 335.0, 349.8, 365.0, 380.0, 394.8};
inline constexpr std::array<double, 3> PEIGNE_CLE{399.7, 414.8, 429.6};
inline constexpr std::array<double, 9> PEIGNE_NAISSANCE{272.9, 288.1, 302.8, 318.1, 332.9, 348.1, 363.1, 378.1, 392.9};
inline constexpr std::array<double, 9> PEIGNE_PRESCRIPTION{97.2, 112.4, 127.1, 142.4, 157.2, 172.4, 187.4, 202.4, 217.2};
inline constexpr double Y_NIR = 586.6;
inline constexpr double Y_NAISSANCE = 555.2;
inline constexpr double Y_PRESCRIPTION = 204.8;
inline constexpr double TAILLE_PEIGNE = 10.0;
inline constexpr double X_RANG = 398.0;

// (left x, reference y, right x).
struct Ligne {
    double x = 0;
    double y = 0;
    double x1 = 0;
};
inline constexpr Ligne LIGNE_BENEFICIAIRE{236.0, 569.2, 548.0};
inline constexpr Ligne LIGNE_ORGANISME{153.5, 539.3, 548.0};

struct CadreTexte {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};
inline constexpr CadreTexte CADRE_SPECIALITE{82.0, 342.0, 307.0, 410.0};
inline constexpr CadreTexte CADRE_PRESCRIPTEUR{318.0, 342.0, 543.0, 410.0};

// The template, in the `ameli` folder beside the program.
std::filesystem::path gabarit_bon_vaccin(const std::filesystem::path& dossier_ameli);

// One box per character of `texte` (at most one per box of the comb), each centred in its box at TAILLE_PEIGNE
// on the baseline `y`.
std::vector<Boite> _peigne(const std::vector<double>& bords, double y, std::string_view texte);

// One box per line of the non-empty paragraphs wrapped in the frame, at the largest size from `taille` down to
// 6 pt (steps of 0.5) at which they all fit; lines that still do not fit at 6 pt are dropped.
std::vector<Boite> _cadre(const CadreTexte& cadre, const std::vector<std::string>& paragraphes, double taille = 10.0);

// The 8 digits DDMMYYYY of "D/M/YYYY" (any one non-digit separator) or "YYYY-MM-DD"; empty for anything else.
std::string _chiffres_date(std::string_view valeur);

// The pharmacy line of the prescriber frame: name, address and "Tél. <phone>", the non-empty ones joined by
// " — ".
std::string structure_officine(const nlohmann::ordered_json& ctx);

// The boxes of the record in the order NIR, key, beneficiary, birth date, rank, organisation, vaccine,
// prescriber, prescription date. An invalid NIR is written as typed (white space removed) across the joined
// comb of 15 boxes.
std::vector<Boite> boites(const VoucherData& d);

// Writes the voucher of `d` from `gabarit` into `dossier` (chosen by the caller and proved writable) as
// "bon_vaccin_<YYYYmmdd_HHMMSS>.pdf" at `maintenant` and returns its path. Nothing of the template but page 1's
// content and font dictionary changes. Throws on any failure.
std::filesystem::path build_bon_vaccin_pdf(const VoucherData& d, const std::filesystem::path& dossier,
                                           const std::filesystem::path& gabarit, const QDateTime& maintenant);

} // namespace velmora::vouchers
