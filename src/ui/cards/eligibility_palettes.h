#pragma once

// The colours of the eligibility bubble: one palette per tone key, the tone of an eligibility card and the
// style-sheet colour text with transparency. Pure and thread-safe.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::ui {

// Six "#rrggbb" colours: bubble frame background, card background, frame and card border, card header (and
// close glyph, member line, print button), title and refused button, reason line.
struct EligPalette {
    const char* bg;
    const char* card_bg;
    const char* border;
    const char* accent;
    const char* dark;
    const char* text;
};

// Also the palette of the check-up question card.
inline constexpr EligPalette AMBER{"#fffbeb", "#fef3c7", "#fcd34d", "#d97706", "#92400e", "#78350f"};

inline constexpr std::array<std::pair<std::string_view, EligPalette>, 11> PALETTES{{
    {"amber", AMBER},
    {"orange", {"#fff7ed", "#ffedd5", "#fdba74", "#f97316", "#c2410c", "#7c2d12"}},
    {"rose", {"#fff1f2", "#ffe4e6", "#fda4af", "#e11d48", "#9f1239", "#881337"}},
    {"blue", {"#eff6ff", "#dbeafe", "#93c5fd", "#2563eb", "#1e40af", "#1e3a8a"}},
    {"teal", {"#f0fdfa", "#ccfbf1", "#5eead4", "#0d9488", "#115e59", "#134e4a"}},
    {"slate", {"#f8fafc", "#f1f5f9", "#cbd5e1", "#475569", "#1e293b", "#334155"}},
    {"green", {"#f0fdf4", "#dcfce7", "#86efac", "#16a34a", "#15803d", "#14532d"}},
    {"avk", {"#eff6ff", "#dbeafe", "#93c5fd", "#2563a8", "#1e40af", "#1e3a5f"}},
    {"aod", {"#eef2ff", "#e0e7ff", "#a5b4fc", "#4f46e5", "#3730a3", "#312e81"}},
    {"asthme", {"#ecfeff", "#cffafe", "#67e8f9", "#0891b2", "#0e7490", "#164e63"}},
    {"anticancer", {"#f5f3ff", "#ede9fe", "#c4b5fd", "#7c3aed", "#6d28d9", "#4c1d95"}},
}};

// The palette of a tone key (exact, lower case), nothing for another text.
std::optional<EligPalette> palette_for(std::string_view tone);

// The tone key of an eligibility item: its `tone` trimmed and lower-cased when that names a palette, else the
// tone of its `category`; "amber" for a category with no tone of its own.
std::string card_tone(const nlohmann::json& item);

// The palette of a bubble's frame: the single tone of its items, amber when they have several tones or none.
EligPalette frame_palette(const std::vector<nlohmann::json>& items);

// "rgba(r,g,b,alpha)" of a "#rrggbb" text, alpha in its shortest form: rgba("#d97706", 0.12) ==
// "rgba(217,119,6,0.12)".
std::string rgba(std::string_view hex_color, double alpha);

} // namespace velmora::ui
