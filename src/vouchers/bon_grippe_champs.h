#pragma once

// What the flu voucher (form CNAM 610d) prints, from the panel's record: the texts of its four identity form
// fields, keyed by the template's field names, and the texts of its four printed frames with their fixed
// rectangles on page 1. Nothing is invented: a field or frame without a source is left out. Pure.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "vouchers/voucher_data.h"

namespace velmora::vouchers {

inline constexpr const char* CHAMP_NIR = "N° immat";
inline constexpr const char* CHAMP_BENEFICIAIRE = "Bénéficiaire";
inline constexpr const char* CHAMP_NAISSANCE = "Date";
inline constexpr const char* CHAMP_ORGANISME = "Code organisme";

// A rectangle of page 1 in points, y upwards, lower-left corner first.
struct Rectangle {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

struct Cadre {
    const char* cle;
    Rectangle rect;
};

// The frames that are not form fields, measured on the template; the signature frames are never written.
inline constexpr std::array<Cadre, 4> CADRES{{
    {"specialite", {24, 367, 222, 408}},
    {"date_delivrance", {232, 367, 334, 408}},
    {"date_injection", {84, 140, 256, 166}},
    {"lot", {150, 124, 256, 138}},
}};

// Ordered (name, text) pairs.
using TextesOrdonnes = std::vector<std::pair<std::string, std::string>>;

// "N° immat" (a valid NIR grouped, any other value trimmed as typed), "Bénéficiaire", "Date" (birth date and
// rank), "Code organisme", in this order, the empty ones left out.
TextesOrdonnes valeurs_champs(const VoucherData& d);

// `specialite` and `date_delivrance`, then, only when `injection` is true, `date_injection` and `lot`; the
// empty ones left out.
TextesOrdonnes textes_cadres(const VoucherData& d);

// The rectangle of a frame key of CADRES.
Rectangle rectangle_cadre(const std::string& cle);

} // namespace velmora::vouchers
