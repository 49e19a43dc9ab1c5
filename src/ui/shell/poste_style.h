#pragma once

// The shared look of the workstation settings dialog and the ticket printer dialog: a teal palette, four colour
// triples for banners and cards, and the widget factories both dialogs build from (section title, divider,
// buttons, header band, coloured frame, first-show centring). Sizes go through the dialog's scale function, each
// number on its own. GUI thread only.

#include <functional>

#include <QString>

#include "ui/shell/poste_palette.h"

class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora::ui::poste {

// Pixel size before scaling to pixel size on screen.
using Echelle = std::function<int(int)>;

// `scale` when given, else sizes as written.
Echelle echelle_ou_identite(Echelle scale);

// (background, text, border) of a framed message.
struct Couleurs {
    const char* fond;
    const char* texte;
    const char* bord;
};

inline constexpr Couleurs WARN{"#fffbeb", "#92400e", "#fcd34d"};
inline constexpr Couleurs OK{"#ecfdf5", "#166534", "#bbf7d0"};
inline constexpr Couleurs ERR{"#fff1f2", "#be123c", "#fda4af"};
inline constexpr Couleurs NEUTRE{"#f6f8f9", OVELA.text, OVELA.border};

// A palette entry as a Qt text.
inline QString qcouleur(const char* hex)
{
    return QString::fromLatin1(hex);
}

// The factories both settings dialogs share. The dialog deriving from it hands itself over and sets `_s`.
class StyleOvela {
public:
    StyleOvela(const StyleOvela&) = delete;
    StyleOvela& operator=(const StyleOvela&) = delete;

    // Colours a framed message: the label's text colour and size, the frame's background, 1 px border and a
    // corner radius of `taille` minus 4, bound to the frame's object name.
    static void _cadre_couleurs(QFrame* cadre, QLabel* label, const Couleurs& couleurs, int taille);

protected:
    StyleOvela(QDialog& hote, Echelle scale);
    ~StyleOvela() = default;

    // Section title, upper-cased.
    QLabel* _titre(const QString& texte) const;
    // Horizontal divider, 1 px high at every scale.
    QFrame* _filet() const;
    QPushButton* _bouton(const QString& texte, bool primaire = false, bool compact = false) const;
    // The style sheet _bouton gives a button of that kind and size.
    QString _css_bouton(bool primaire, bool compact) const;
    // Appends the header band carrying `titre` to `root`.
    void _entete(QVBoxLayout* root, const QString& titre) const;
    // The frame both dialogs share: window title, fixed width, white background, the header band, then the body
    // column (margins 20, 14, 20, 16 and `espacement` between rows) whose layout is returned.
    QVBoxLayout* _charpente(const QString& titre, int largeur, int espacement) const;
    // On the first show only: fits the dialog to its content and centres it on the primary screen.
    void _centrer_une_fois();

    // s(n) as text, for style sheets.
    QString _px(int n) const { return QString::number(_s(n)); }

    Echelle _s;
    bool _centre_fait = false;

private:
    QDialog& hote_;
};

} // namespace velmora::ui::poste
