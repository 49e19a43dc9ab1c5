#pragma once

// The frame every interview and test panel shares: a frameless always-on-top tool window of fixed size whose
// only visible surface is a white rounded card holding a header (diagonal gradient of the palette, white title,
// optional subtitle, "✕"), a white scrolling body and a footer that never scrolls; and the small widgets the
// panels build alike (section titles, inputs, tick boxes, footer buttons). Every size passes through the
// panel's scale function. GUI thread only.

#include <QMargins>
#include <QString>

#include "entretien/fiche_types.h"
#include "entretien/panel_palettes.h"
#include "entretien/scale.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velmora::entretien {

struct CadreOptions {
    QString title;
    int title_size = 18;
    // Under the title; none when empty.
    QString subtitle{};
    QString subtitle_colour{};
    // Before scaling.
    QMargins body_margins{16, 12, 16, 12};
    int body_spacing = 8;
    QMargins footer_margins{16, 8, 16, 12};
};

struct PanelCadre {
    QVBoxLayout* body = nullptr;
    QHBoxLayout* footer = nullptr;
    QPushButton* close = nullptr;
};

// Tool, frameless and always on top, translucent, fixed at s(width) x s(height).
void configurer_fenetre(QWidget* panel, const Scale& s, int width, int height);

// Builds the card on `panel` (which must have no layout yet); the close button closes the panel.
PanelCadre construire_cadre(QWidget* panel, const Scale& s, const PanelPalette& palette, const CadreOptions& options);

// A section title added to `body`: the text in upper case (accents kept), the palette's dark colour.
QLabel* titre_section(QVBoxLayout* body, const QString& text, const PanelPalette& palette, const Scale& s);

// A single-line input with the panels' border, s(6) radius and s(`padding`) padding.
QLineEdit* saisie(const Scale& s, int padding = 5);

// A tick box without text whose indicator is s(`size`) wide, grey-bordered, `colour` when hovered or ticked.
QCheckBox* case_a_cocher(const Scale& s, int size, const char* colour);

// A word-wrapped label of `size` pixels in `colour`.
QLabel* libelle(const QString& text, const Scale& s, int size, const char* colour);

// The grey footer button ("Réinitialiser", "Effacer").
QPushButton* bouton_secondaire(const QString& text, const Scale& s);
// The coloured footer button ("Générer la fiche PDF").
QPushButton* bouton_principal(const QString& text, const char* colour, const Scale& s);

// "QLabel{color:..;background:..;border-radius:s(8)px;padding:s(8)px;font-size:s(12)px;}", the banners' look.
QString style_bandeau(const char* fg, const char* bg, const Scale& s);

// A banner as its rich-text label shows it: "<icon> <b>title</b><br>message" (no icon, no blank before the
// title, when `icon` is empty). The title and a plain message are escaped, so that a "<" or "&" of the advice
// ("Score < 2", "INR < 2") shows as written; a message that is markup of its own (message_is_markup) goes in as
// it is.
QString banner_rich_text(const StatusBanner& banner, const QString& icon = {});

} // namespace velmora::entretien
