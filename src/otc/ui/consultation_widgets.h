#pragma once

// The small pieces the OTC consultation screens are built from, laid out for the narrow advice panel: the
// module's label factory, a wrapping flow layout, option chips, form rows, cards and foldable blocks. Each
// receives the page's palette and scale function (otc/otc_palette.h) and is created without a parent; its
// caller places it in a layout. GUI thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "otc/otc_palette.h"

namespace velmora::otc {

// The widest an option chip grows, in design pixels: a wider served option is elided, whole in its tooltip.
inline constexpr int LARGEUR_PUCE_MAX = 240;

namespace detail {

// A word-wrapped plain-text label in colour `couleur`, `px` pixels (already scaled by the caller), bold or normal,
// for the page's own texts (a served one goes through `_valeur`).
QLabel* _label(const QString& texte, int px, const QString& couleur, bool gras = false);

// The style sheet of the module's labels: colour, size in pixels (already scaled), bold or normal.
QString _style_label(int px, const QString& couleur, bool gras = false);

// A word-wrapped label of a served value, styled as `_label`: plain text cut to at most `max_bytes` bytes (on at
// most `lignes` lines, each so cut), the whole value in its tooltip when something was cut (ui/shell's
// CardValueLabel). The panel is narrower than the widest a card value asks for, so the label asks for no width of
// its own: a run without a break is clipped at the panel's edge instead of pushing the page past it.
QLabel* _valeur(const QString& texte, std::size_t max_bytes, int px, const QString& couleur, bool gras = false,
                int lignes = 1);

} // namespace detail

// Places its items left to right at their size hint and starts a new line when the next item does not fit; a
// line is as high as its tallest item. `espace` pixels (not scaled) between items and between lines.
class FlowLayout : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(QWidget* parent = nullptr, int espace = 5);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int largeur) const override;
    void setGeometry(const QRect& rect) override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;

private:
    // Places the items in `rect` (or only measures, when `simuler`) and returns the height used.
    int _placer(const QRect& rect, bool simuler) const;

    std::vector<std::unique_ptr<QLayoutItem>> _items;
    int _espace;
};

// A set of option chips (checkable buttons) on a flow layout, single or multiple choice. The options are
// {`id`, `libelle`} objects; a served label is shown on one line, cut (ui/shell's card_value) and elided to the
// chip's widest, the whole in the chip's tooltip when something was left out. The value is, in single choice, the
// checked id or null; in multiple choice, the array of checked ids in option order. Only clicks emit `changed`.
class Puces : public QWidget {
    Q_OBJECT

public:
    Puces(const nlohmann::ordered_json& options, const Palette& pal, const Scale& s, bool multi = false,
          bool alerte = false, const nlohmann::ordered_json& valeur = nullptr);

    nlohmann::ordered_json valeur() const;
    // Checks exactly the chips named by `valeur` (an id, or an array of ids in multiple choice); ids that are no
    // option are ignored. Emits nothing.
    void set_valeur(const nlohmann::ordered_json& valeur);

Q_SIGNALS:
    void changed(const nlohmann::ordered_json& valeur);

private:
    void _clic(const nlohmann::ordered_json& ident);

    bool _multi;
    std::vector<std::pair<nlohmann::ordered_json, QPushButton*>> _boutons;
};

// One form row: a grey bold label on the left (fixed width) and the field on the right, or, with `dessus`, the
// label above the field. The label may be served: it is shown as `_valeur` shows a sentence.
class Ligne : public QWidget {
    Q_OBJECT

public:
    Ligne(const QString& libelle, QWidget* champ, const Palette& pal, const Scale& s, bool dessus = false);
};

// A white rounded card with an optional title (which may be served: shown as `_valeur` shows a sentence), or a
// red-framed card for alert signs. Callers add the card's
// rows to `lay`; they may replace its style sheet.
class Carte : public QFrame {
    Q_OBJECT

public:
    Carte(const Palette& pal, const Scale& s, const std::optional<QString>& titre = std::nullopt,
          bool alerte = false);

    QVBoxLayout* const lay;
};

// A clickable title with a ▸ or ▾ arrow over a content widget shown only while open; folded unless `ouvert`.
class Repliable : public QWidget {
    Q_OBJECT

public:
    Repliable(const QString& titre, QWidget* contenu, const Palette& pal, const Scale& s, bool ouvert = false);

    // Opens (true) or folds (false) the block; without a value, toggles it.
    void basculer(std::optional<bool> ouvert = std::nullopt);

private:
    QString _titre;
    QPushButton* _bouton;
    QWidget* _contenu;
};

} // namespace velmora::otc
