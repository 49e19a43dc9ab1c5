#pragma once

// The social-security number (NIR) and the insurance organisation code as the vouchers and the interview forms
// print them. A value is checked and laid out, never corrected: an invalid number comes back as cleaned, with
// its flag false; a code that cannot be laid out comes back trimmed. Pure, stateless, never throws.

#include <string>
#include <string_view>
#include <utility>

namespace velmora::vouchers {

// The number cleaned of white space (no-break spaces included), full stops and hyphens, upper-cased, and
// whether it is valid. A 13-character number of the NIR shape ([12378], four digits, two digits or 2A / 2B,
// six digits) comes back with its key appended, valid; a 15-character one unchanged, valid only when its last
// two characters are its key; anything else unchanged and invalid.
std::pair<std::string, bool> normaliser_nir(std::string_view brut);

// The two-digit key of the first 13 characters of a NIR of the right shape: 97 minus the number modulo 97,
// "2A" and "2B" counting as 19 and 18.
std::string nir_cle(std::string_view nir13);

// A 15-character number in the card's grouping "1 23 45 67 890 123 45"; any other length unchanged.
std::string formater_nir(std::string_view nir15);

// Nine digits (once every other character is dropped) as "01 341 0000"; any other value trimmed.
std::string formater_organisme(std::string_view brut);

// The voucher's "Date" box: "<date> - rang <rang>" when both are set (each trimmed), else the date alone; a rank
// without a date gives the empty text.
std::string date_et_rang(std::string_view naissance, std::string_view rang);

// The voucher's "Bénéficiaire" box: the name trimmed and upper-cased (full mapping, accents kept), then the
// first name trimmed, the non-empty ones joined by one blank.
std::string beneficiaire(std::string_view nom, std::string_view prenom);

// The NIR and organisation code a voucher panel wrote from the pharmacy software's answer, each empty when none.
struct ValeursLgo {
    std::string nir{};
    std::string organisme{};
};

// Where the insurance data about to be printed came from: "lgo" when the NIR and the organisation code are both
// non-empty and exactly the texts of `lgo`, "manuel" when neither is, "partiel" when one only.
std::string source_assurance(std::string_view nir, std::string_view organisme, const ValeursLgo& lgo);

} // namespace velmora::vouchers
