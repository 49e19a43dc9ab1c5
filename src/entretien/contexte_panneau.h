#pragma once

// The context every interview panel is prefilled from: the host's values completed by the identity held at
// the counter, an age computed from the birth date and the pharmacist remembered for the operator. Pure
// functions: the only call out is the record-fingerprint provider.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QDate>
#include <nlohmann/json.hpp>

#include "ameli/age_naissance.h"

namespace velmora::entretien {

// The record fingerprint of (nom, prenom, naissance), or nothing for an incomplete identity. May throw.
using RefProvider =
    std::function<std::optional<std::string>(const std::string& nom, const std::string& prenom,
                                              const std::string& naissance)>;

// The age from the birth date, shared with the official forms.
using ameli::age_depuis_naissance;

// The completed copy of the host's context `ctx` (null as empty); `tenue` is the held identity (only "nom",
// "prenom" and "naissance" are read; null or empty changes nothing).
// - a context lacking its name or first name takes the held name, first name and birth date together, its age
//   is cleared and its "patient_ref" recomputed through `ref_provider` (its failure is logged and keeps the
//   host's value);
// - a complete context with no birth date takes the held one only when both names match (`meme_nom`);
// - an empty age is computed from the birth date; an empty "pharmacien" takes `pharmacien`.
nlohmann::ordered_json contexte_enrichi(const nlohmann::ordered_json& ctx, const nlohmann::ordered_json& tenue = {},
                                        std::string_view pharmacien = {}, const RefProvider& ref_provider = {},
                                        std::optional<QDate> today = std::nullopt);

namespace detail {

// Both values read as text (null as ""), trimmed and lower-cased, are equal. Accents count.
bool _meme_nom(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

} // namespace detail

} // namespace velmora::entretien
