/*
 * Supplies the Qt pieces the consultation screens are assembled from: styled labels, chips that
 * wrap onto several lines, form rows, cards and foldable blocks. Served texts pass through
 * detail::_valeur or montrer_option, which shorten what is shown and keep the full text in a
 * tooltip. Puces puts its buttons on a FlowLayout, whose _placer does both the measuring and the
 * placing, and a click travels through _clic to the changed signal. FlowLayout and the label
 * factories take pixels already scaled by the caller, while the widgets scale their own sizes.
 */
#include "otc/ui/consultation_widgets.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>

#include "core/unicode_text.h"
#include "core/values.h"
#include "ui/shell/plain_label.h"

namespace velmora::otc {

namespace {

QString texte_option(const nlohmann::ordered_json& valeur)
{
    if (valeur.is_string()) {
        return core::qstring(valeur.get_ref<const std::string&>());
    }
    return core::qstring(core::py_text_unless_none(valeur));
}

// A chip's label: one line, cut, then elided to the text room of the chip's widest (its padding and border left
// out), with the whole label in its tooltip when something was left out.
void montrer_option(QPushButton& bouton, const QString& libelle, const Scale& s)
{
    // The font size comes from the style sheet, which Qt applies only when the widget is polished;
    // without this call the text would be measured in the default font.
    bouton.ensurePolished();
    // The 10 must match the horizontal padding in the style sheet of Puces, and the last 2 is its
    // two 1 px borders. With a scale that changes nothing, 240 - 20 - 2 leaves 218 pixels for the
    // text.
    const int place = s(LARGEUR_PUCE_MAX) - 2 * s(10) - 2;
    const QString montre
        = QFontMetrics(bouton.font()).elidedText(ui::card_value(libelle), Qt::ElideRight, std::max(place, 1));
    bouton.setText(montre);
    // Comparing with the original label catches both ways of shortening, the cut by card_value and
    // the elision by width.
    bouton.setToolTip(montre == libelle ? QString() : ui::plain_tooltip(libelle));
}

} // namespace

namespace detail {

QString _style_label(int px, const QString& couleur, bool gras)
{
    return QStringLiteral("color:%1;font-size:%2px;background:transparent;border:none;font-weight:%3;")
        .arg(couleur)
        .arg(px)
        .arg(gras ? 700 : 400);
}

QLabel* _label(const QString& texte, int px, const QString& couleur, bool gras)
{
    auto* label = new QLabel(texte);
    label->setWordWrap(true);
    // Without this, Qt guesses the format and would render a text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(_style_label(px, couleur, gras));
    return label;
}

QLabel* _valeur(const QString& texte, std::size_t max_bytes, int px, const QString& couleur, bool gras, int lignes)
{
    auto* label = new ui::CardValueLabel(texte, max_bytes, nullptr, lignes);
    label->setWordWrap(true);
    label->setStyleSheet(_style_label(px, couleur, gras));
    // A layout uses an explicit minimum in place of the label's own minimum size hint; 0 would
    // count as unset, hence 1.
    label->setMinimumWidth(1);
    return label;
}

} // namespace detail

// ---- FlowLayout -------------------------------------------------------------------------------------------

FlowLayout::FlowLayout(QWidget* parent, int espace) : QLayout(parent), _espace(espace)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() = default;

void FlowLayout::addItem(QLayoutItem* item)
{
    // The layout owns the item from here on, until takeAt gives it up or the layout is destroyed.
    _items.emplace_back(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    return _items[static_cast<std::size_t>(index)].get();
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    const auto position = _items.begin() + index;
    // Ownership goes to the caller before the erase, which then destroys only an empty pointer and
    // not the item.
    QLayoutItem* item = position->release();
    _items.erase(position);
    return item;
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int largeur) const
{
    // The zero height does no harm, since _placer reads only the position and the width of the
    // rectangle.
    return _placer(QRect(0, 0, largeur, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _placer(rect, false);
}

QSize FlowLayout::minimumSize() const
{
    QSize taille;
    for (const auto& item : _items) {
        // The widest item sets the minimum width, so the layout can shrink until each line holds a
        // single item; the height needed at that width comes from heightForWidth.
        taille = taille.expandedTo(item->minimumSize());
    }
    return taille;
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

// Measuring and placing share this one loop, so the height promised by heightForWidth agrees with
// what setGeometry does for the same width.
int FlowLayout::_placer(const QRect& rect, bool simuler) const
{
    int x = rect.x();
    int y = rect.y();
    int hauteur_ligne = 0;
    for (const auto& item : _items) {
        const QSize indice = item->sizeHint();
        // QRect::right() is x + width - 1, so the + 1 lets an item that fits exactly stay on the
        // line. With width 100, spacing 5 and three items 40 wide, x runs 0, 45, 90; 90 + 40
        // exceeds 100 and the third item wraps. The height test keeps an item wider than the whole
        // line from leaving an empty line above it.
        if (x + indice.width() > rect.right() + 1 && hauteur_ligne > 0) {
            x = rect.x();
            y += hauteur_ligne + _espace;
            hauteur_ligne = 0;
        }
        if (!simuler) {
            item->setGeometry(QRect(QPoint(x, y), indice));
        }
        x += indice.width() + _espace;
        hauteur_ligne = std::max(hauteur_ligne, indice.height());
    }
    // The last line has no spacing after it. Subtracting the top makes the result a height
    // whatever the rectangle's position, and 0 without items.
    return y + hauteur_ligne - rect.y();
}

// ---- Puces ------------------------------------------------------------------------------------------------

Puces::Puces(const nlohmann::ordered_json& options, const Palette& pal, const Scale& s, bool multi, bool alerte,
             const nlohmann::ordered_json& valeur)
    : _multi(multi)
{
    auto* flux = new FlowLayout(this, s(5));
    const QString bord = alerte ? QString::fromLatin1(ROUGE_BORD) : QStringLiteral("#d3dbdf");
    const QString coche = alerte ? QString::fromLatin1(ROUGE) : pal.accent;
    const QString style = QStringLiteral("QPushButton{background:white;color:") + pal.text
                          + QStringLiteral(";border:1px solid ") + bord + QStringLiteral(";border-radius:")
                          + QString::number(s(12)) + QStringLiteral("px;padding:") + QString::number(s(4))
                          + QStringLiteral("px ") + QString::number(s(10)) + QStringLiteral("px;font-size:")
                          + QString::number(s(12)) + QStringLiteral("px;}QPushButton:hover{border-color:") + coche
                          + QStringLiteral(";}QPushButton:checked{background:") + coche
                          + QStringLiteral(";color:white;border-color:") + coche + QStringLiteral(";}");
    if (options.is_array()) {
        for (const nlohmann::ordered_json& option : options) {
            const nlohmann::ordered_json ident = core::member_or_null(option, "id");
            auto* bouton = new QPushButton(this);
            bouton->setCheckable(true);
            bouton->setCursor(Qt::PointingHandCursor);
            bouton->setFocusPolicy(Qt::NoFocus);
            bouton->setStyleSheet(style);
            bouton->setMaximumWidth(s(LARGEUR_PUCE_MAX));
            montrer_option(*bouton, texte_option(core::member_or_null(option, "libelle")), s);
            // The id is captured by value because the loop's copy is gone when the click comes.
            // The signal is clicked and not toggled, so setChecked in set_valeur and _clic does
            // not come back here.
            connect(bouton, &QPushButton::clicked, this, [this, ident] { _clic(ident); });
            flux->addWidget(bouton);
            _boutons.emplace_back(ident, bouton);
        }
    }
    // Runs after the loop, since it can only check chips already in _boutons.
    set_valeur(valeur);
}

nlohmann::ordered_json Puces::valeur() const
{
    nlohmann::ordered_json coches = nlohmann::ordered_json::array();
    for (const auto& [ident, bouton] : _boutons) {
        if (bouton->isChecked()) {
            coches.push_back(ident);
        }
    }
    if (_multi) {
        return coches;
    }
    return coches.empty() ? nlohmann::ordered_json(nullptr) : coches.front();
}

void Puces::set_valeur(const nlohmann::ordered_json& valeur)
{
    nlohmann::ordered_json choisis = nlohmann::ordered_json::array();
    if (!_multi) {
        // Wrapping the single value in an array lets one search below serve both modes. In
        // multiple choice, a value that is not an array leaves the list empty and unchecks every
        // chip.
        choisis.push_back(valeur);
    } else if (valeur.is_array()) {
        choisis = valeur;
    }
    for (const auto& [ident, bouton] : _boutons) {
        bouton->setChecked(std::find(choisis.begin(), choisis.end(), ident) != choisis.end());
    }
}

void Puces::_clic(const nlohmann::ordered_json& ident)
{
    if (!_multi) {
        for (const auto& [autre, bouton] : _boutons) {
            // Qt has already toggled the clicked chip when this runs. Clicking B while A is
            // checked clears A and keeps B; clicking B again finds it unchecked, so nothing stays
            // checked and valeur() gives null.
            bouton->setChecked(autre == ident && bouton->isChecked());
        }
    }
    Q_EMIT changed(valeur());
}

// ---- Ligne ------------------------------------------------------------------------------------------------

Ligne::Ligne(const QString& libelle, QWidget* champ, const Palette& /*pal*/, const Scale& s, bool dessus)
{
    QLabel* label = detail::_valeur(libelle, ui::CARD_SENTENCE_MAX_BYTES, s(12), QString::fromLatin1(GRIS), true);
    if (dessus) {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, s(3), 0, s(3));
        lay->setSpacing(s(4));
        lay->addWidget(label);
        lay->addWidget(champ);
        return;
    }
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, s(3), 0, s(3));
    lay->setSpacing(s(8));
    label->setFixedWidth(s(LARGEUR_LIBELLE));
    // Keeps the label level with the top of a field that is taller than it.
    lay->addWidget(label, 0, Qt::AlignTop);
    lay->addWidget(champ, 1);
}

// ---- Carte ------------------------------------------------------------------------------------------------

Carte::Carte(const Palette& pal, const Scale& s, const std::optional<QString>& titre, bool alerte)
    : lay(new QVBoxLayout(this))
{
    // The style sheet selects on this name. QLabel derives from QFrame, so a bare QFrame selector
    // would also draw the background and border around each label in the card.
    setObjectName(QStringLiteral("Carte"));
    const QString fond = alerte ? QString::fromLatin1(ROUGE_FOND) : QStringLiteral("white");
    const QString bord = alerte ? QString::fromLatin1(ROUGE_BORD) : pal.border;
    setStyleSheet(QStringLiteral("QFrame#Carte{background:") + fond + QStringLiteral(";border:1px solid ") + bord
                  + QStringLiteral(";border-radius:") + QString::number(s(10)) + QStringLiteral("px;}"));
    lay->setContentsMargins(s(10), s(7), s(10), s(8));
    lay->setSpacing(s(2));
    if (titre && !titre->isEmpty()) {
        lay->addWidget(detail::_valeur(*titre, ui::CARD_SENTENCE_MAX_BYTES, s(12),
                                       alerte ? QString::fromLatin1(ROUGE) : pal.accent2, true));
    }
}

// ---- Repliable --------------------------------------------------------------------------------------------

Repliable::Repliable(const QString& titre, QWidget* contenu, const Palette& pal, const Scale& s, bool ouvert)
    : _titre(titre), _bouton(new QPushButton(this)), _contenu(contenu)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(s(3));
    _bouton->setCursor(Qt::PointingHandCursor);
    _bouton->setFocusPolicy(Qt::NoFocus);
    _bouton->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;border:none;text-align:left;color:") + pal.accent2
        + QStringLiteral(";font-size:") + QString::number(s(12)) + QStringLiteral("px;font-weight:600;padding:0;}"));
    // The lambda drops the checked flag that clicked carries; passed on, it would be taken as an
    // order to fold instead of a request to toggle.
    connect(_bouton, &QPushButton::clicked, this, [this] { basculer(); });
    lay->addWidget(_bouton);
    lay->addWidget(_contenu);
    basculer(ouvert);
}

void Repliable::basculer(std::optional<bool> ouvert)
{
    // isHidden tells whether the content itself was hidden, whereas isVisible is also false while
    // a parent is not shown and would make the toggle open a block that is already open.
    const bool ouvrir = ouvert.value_or(_contenu->isHidden());
    _contenu->setVisible(ouvrir);
    _bouton->setText((ouvrir ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + _titre);
}

} // namespace velmora::otc
