#pragma once

// The pieces that recur on the consultation's three screens, so that they share one look: header row, footer
// bar, scroll zone, section title, coloured banner, weight field, link and filled button. Each call makes new
// parentless widgets that the screen being built places; sizes go through the page's scale and colours come
// from its palette. GUI thread only.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include <QString>

#include "otc/otc_palette.h"

class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmora::otc {

// Colours of the page itself (the others are in otc/otc_palette.h).
inline constexpr const char* FOND = "#eaeef1";       // page background
inline constexpr const char* AMBRE_FOND = "#fff5e5"; // warning banners
inline constexpr const char* BLEU = "#1d5f8a";       // gateways and test cards
inline constexpr const char* BLEU_FOND = "#eaf3fa";

// Width and height, in design pixels, of the edge panel the page is laid out for.
inline constexpr std::pair<int, int> TAILLE_PANNEAU{380, 470};

// The consultation's logger name; every line begins with "[CONSULTATION]".
inline constexpr const char* LOGGER_CONSULTATION = "velmora_consultation_otc";

// Runs `action`; an exception is logged at debug level as "[CONSULTATION] <quoi> : <error>" and goes no further,
// so no click or signal handler lets one reach the event loop. True when `action` returned normally.
bool executer_garde(const char* quoi, const std::function<void()>& action);

namespace detail {

// A header row: the bold title (and the muted subtitle under it when there is one), served values shown plain
// and cut to a name's length, then the link button at the top right.
QHBoxLayout* _entete(const Palette& pal, const Scale& s, const QString& titre, const QString& sous_titre,
                     const QString& lien, const std::function<void()>& action);

// The white footer bar named "Pied" and its row layout.
std::pair<QFrame*, QHBoxLayout*> _pied(const Scale& s);

// A frameless, content-resizing scroll area with a thin vertical bar and no horizontal one, showing the page
// background through.
QScrollArea* _zone_defilante(const Scale& s);

// The scrolled body of the questions and sheet screens: a scroll area added to `racine` with stretch 1, holding a
// page-background column (margins 10, 2, 10, 8; spacing 7) whose layout is returned.
QVBoxLayout* _corps_defilant(QBoxLayout& racine, const Scale& s);

// A group title, in capitals.
QLabel* _section(const Palette& pal, const Scale& s, const QString& texte);

// A rounded coloured banner of a served sentence: plain text, cut, the whole in its tooltip when cut.
QLabel* _bandeau(const Scale& s, const QString& texte, const QString& couleur, const QString& fond);

// A weight field: at most three digits, optionally a "." or "," and one decimal; five characters at most.
QLineEdit* _champ_nombre(const Palette& pal, const Scale& s, const nlohmann::ordered_json& valeur,
                         const QString& indice);

// A flat link that never takes the keyboard focus; a click calls `action` once.
QPushButton* _lien(const Palette& pal, const Scale& s, const QString& texte, const std::function<void()>& action,
                   const QString& aide = {});

// A filled accent button; `compact` only narrows its vertical padding. A click calls `action` once.
QPushButton* _bouton_plein(const Palette& pal, const Scale& s, const QString& texte,
                           const std::function<void()>& action, bool compact = false);

} // namespace detail

} // namespace velmora::otc
