#pragma once

// The colours and the size function shared by the chat assistants' widgets. A palette is a map of colour
// texts ("#rrggbb") by key; each widget reads the keys it needs and shows no colour for a key that is missing.

#include <functional>
#include <map>
#include <string>

#include <QString>

namespace velmora::ui {

using ChatPalette = std::map<std::string, QString>;

// Design size in pixels to on-screen pixels (the program's font scale); at least 1 for a positive size.
using ChatScale = std::function<int(double)>;

// The advice assistant's palette: the CONSEIL tab, its chat panel, the customer ticket dialog and the thumbs
// rows under its answers.
inline const ChatPalette CONSEIL{
    {"accent", QStringLiteral("#3aa99a")}, {"accent2", QStringLiteral("#2f8c80")},
    {"bg", QStringLiteral("#eef2f4")},     {"border", QStringLiteral("#e6eaec")},
    {"text", QStringLiteral("#1f2933")},   {"muted", QStringLiteral("#9aa0a6")},
};

// The colour of `key`, or an empty text when the palette has none.
QString couleur(const ChatPalette& palette, const std::string& key);

// The size unchanged, as a whole number of pixels: the scale of a widget given none.
int taille_brute(double size);

} // namespace velmora::ui
