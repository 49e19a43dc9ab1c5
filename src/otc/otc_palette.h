#pragma once

// The colours and the scale of the OTC consultation's widgets. Every widget of the consultation receives the
// page's palette and scale function and draws all its colours and sizes from them and from the fixed colours
// below. Colours are texts a Qt style sheet accepts ("#rrggbb").

#include <functional>
#include <map>
#include <string>

#include <QString>

namespace velmora::otc {

// Design pixels to device pixels: an integer size in, an integer size out.
using Scale = std::function<int(int)>;

// The page's palette: six colour keys. Default-constructed, it is the consultation's default palette.
struct Palette {
    QString accent = QStringLiteral("#3aa99a");
    QString accent2 = QStringLiteral("#2f8c80");
    QString bg = QStringLiteral("#eef2f4");
    QString border = QStringLiteral("#e6eaec");
    QString text = QStringLiteral("#1f2933");
    QString muted = QStringLiteral("#9aa0a6");
};

// The default palette, used where the host gives none or leaves a key out.
inline const Palette PALETTE_DEFAUT{};

// The default palette overlaid key by key by the host's palette: a key the host gives wins, the keys it leaves
// out keep their default colour, and keys the consultation does not use are ignored.
Palette palette_page(const std::map<std::string, QString>& donnee);

// Fixed colours of the consultation.
inline constexpr const char* GRIS = "#5f6b75";       // row labels, posology, detail texts
inline constexpr const char* ROUGE = "#c62828";      // alert texts
inline constexpr const char* ROUGE_FOND = "#fdf0f0"; // alert card background
inline constexpr const char* ROUGE_BORD = "#f2c4c4"; // alert chip and card border
inline constexpr const char* AMBRE = "#a35a00";      // cautions of a product

// Width of a row label in design pixels, scaled by its user.
inline constexpr int LARGEUR_LIBELLE = 78;

} // namespace velmora::otc
