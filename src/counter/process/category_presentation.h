#pragma once

// What the counter shows of an eligibility's category code: a short label, the colour tone of its card and a
// pictogram. A category that opens an interview panel takes that panel's colour, so the card announces what
// will open. All functions are pure, thread-safe and accept any text; an absent code is the empty text.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "rarazuvuv/moovcare_qr.h"

namespace velmora::counter {

// The accompaniment interview keys, in order.
inline constexpr std::array<std::string_view, 4> ACCOMP_KEYS = {"avk", "aod", "asthme", "anticancer"};

// Accompaniment key -> pictogram (UTF-8).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ACCOMP_ICONS = {{
    {"avk", "\U0001FA78"},
    {"aod", "\U0001F48A"},
    {"asthme", "\U0001FAC1"},
    {"anticancer", "\U0001F397\uFE0F"},
}};

// Every tone key the eligibility card has a palette for.
inline constexpr std::array<std::string_view, 11> TONE_KEYS = {
    "avk", "aod", "asthme", "anticancer", "rose", "teal", "green", "blue", "slate", "orange", "amber"};

// The category of the QR-only MoovCare card.
inline constexpr std::string_view MOOVCARE_QR_CATEGORY = rarazuvuv::STAT_CATEGORY;

// The accompaniment key of an "ACCOMP_..." category (billing suffixes "_lc" and "_autres" cut), or the empty
// text when the category is no accompaniment.
std::string accomp_tone_key(std::string_view category);

// The short label ("Vaccin", "Entretien", ...), or the empty text when no rule matches.
std::string elig_cat_label(std::string_view category);

// One of TONE_KEYS, never empty ("amber" when nothing else matches).
std::string elig_tone(std::string_view category);

// The pictogram (UTF-8), or the empty text when no rule matches.
std::string elig_icon(std::string_view category);

} // namespace velmora::counter
