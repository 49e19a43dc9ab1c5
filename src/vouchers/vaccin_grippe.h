#pragma once

// Recognition of a flu vaccine from the label of a sale line. The counter remembers the flu vaccine of the sale
// for the flu voucher, and the other-vaccines voucher leaves flu vaccines out of its own recognition.
//
// A label names a flu vaccine when, in upper case, one of the brand words begins a word of it: the brand may run
// on into a longer word (INFLUVACTETRA) but may not follow a letter, digit or underscore (XFLUAD).
// Pure, stateless, safe from any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::vouchers {

// The brand words of the flu vaccines, in the order the recogniser tries them.
inline constexpr std::array<std::string_view, 9> VACCINS_GRIPPE = {
    "VAXIGRIP", "INFLUVAC", "EFLUELDA", "FLUARIX", "FLUCELVAX", "FLUAD", "SUPEMTEK", "FLUENZ", "IMMUGRIP",
};

// The label upper-cased with its white space reduced (texte_normalise.h) when it names a flu vaccine, otherwise
// nothing. An empty or blank label gives nothing.
std::optional<std::string> vaccin_grippe(std::string_view libelle);

} // namespace velmora::vouchers
