#pragma once

// The teal palette that the assistant chat and the workstation dialogs share.

namespace velmora::ui::poste {

struct PaletteOvela {
    const char* accent;
    const char* accent2;
    const char* bg;
    const char* border;
    const char* text;
    const char* muted;
};

inline constexpr PaletteOvela OVELA{
    .accent = "#3aa99a",
    .accent2 = "#2f8c80",
    .bg = "#eef2f4",
    .border = "#e6eaec",
    .text = "#1f2933",
    .muted = "#9aa0a6",
};

} // namespace velmora::ui::poste
