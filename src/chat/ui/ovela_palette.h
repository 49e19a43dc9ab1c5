#pragma once

// The assistant chat's colours: its tab, its panel and the bubbles both chats share. The values are those of the
// workstation settings dialogs' teal palette, plus the assistant's bubble background.

#include "chat/ui/conseil_palette.h"
#include "ui/shell/poste_palette.h"

namespace velmora::ui {

inline const ChatPalette OVELA_PALETTE{
    {"accent", QString::fromLatin1(poste::OVELA.accent)}, {"accent2", QString::fromLatin1(poste::OVELA.accent2)},
    {"bg", QString::fromLatin1(poste::OVELA.bg)},         {"border", QString::fromLatin1(poste::OVELA.border)},
    {"bot_bg", QStringLiteral("#f1f4f6")},                {"text", QString::fromLatin1(poste::OVELA.text)},
    {"muted", QString::fromLatin1(poste::OVELA.muted)},
};

} // namespace velmora::ui
