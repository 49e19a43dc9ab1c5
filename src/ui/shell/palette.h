#pragma once

// The application's colour palette: eighteen colour keys, each a "#rrggbb" text, fixed for the life of the
// program. The style sheet and the widgets of the cards, chat panels and ticket window read it.

namespace velmora::ui {

struct Palette {
    const char* green_dark;
    const char* green_med;
    const char* green_accent;
    const char* green_light;
    const char* green_border;
    const char* blue_dark;
    const char* blue_med;
    const char* blue_light;
    const char* blue_border;
    const char* red_light;
    const char* red_fg;
    const char* red_border;
    const char* bg;
    const char* card;
    const char* border;
    const char* text_dark;
    const char* text_med;
    const char* text_light;
};

inline constexpr Palette C{
    .green_dark = "#0f4a2a",
    .green_med = "#166534",
    .green_accent = "#16a34a",
    .green_light = "#ecfdf5",
    .green_border = "#bbf7d0",
    .blue_dark = "#1e40af",
    .blue_med = "#2563eb",
    .blue_light = "#eff6ff",
    .blue_border = "#bfdbfe",
    .red_light = "#fff1f2",
    .red_fg = "#be123c",
    .red_border = "#fda4af",
    .bg = "#f8fafc",
    .card = "#ffffff",
    .border = "#e5e7eb",
    .text_dark = "#0f172a",
    .text_med = "#334155",
    .text_light = "#64748b",
};

} // namespace velmora::ui
