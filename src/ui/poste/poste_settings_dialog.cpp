/*
 * Lets the user pick the workstation's number, checks it against the taken numbers at each change
 * and hands it over through `saved`. The constructor normalises the taken list, builds the widgets
 * from top to bottom, then runs _revalider once. After that, a change of the spin box, whether
 * typed, stepped or suggested, comes back to _revalider, which derives the list, banner, frame and
 * save button from the value and _pris. Construction order matters: _pris must be filled before
 * the number row is built, and the first _revalider must follow the widgets it writes to.
 */
#include "ui/poste/poste_settings_dialog.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/values.h"
#include "ui/shell/enter_key.h"
#include "ui/shell/wrap_label.h"

namespace velmora::ui::poste {

namespace sp = settings::poste;

// In these texts {v} marks the place of the number, filled in by avec_numero; MSG_ZERO has no such
// mark and is shown as it stands. The bold tags need a label set to rich text.
const QString PosteSettingsDialog::MSG_ZERO
    = QStringLiteral("⚠ Poste non numéroté — il est confondu avec les autres.");
const QString PosteSettingsDialog::MSG_CONFLIT
    = QStringLiteral("✕ Le numéro <b>{v}</b> est déjà pris — choisissez-en un autre.");
const QString PosteSettingsDialog::MSG_OK = QStringLiteral("✓ Ce poste devient le <b>comptoir {v}</b>.");
const QString PosteSettingsDialog::MSG_NON_ENREGISTRE
    = QStringLiteral("✕ Numéro <b>{v}</b> non enregistré — rien n'est changé.");

namespace {

// QString::replace edits in place, so the work is done on a copy and the shared constant stays
// reusable: MSG_OK with 7 gives "comptoir 7" while MSG_OK itself still holds {v}.
QString avec_numero(const QString& message, int v)
{
    return QString(message).replace(QStringLiteral("{v}"), QString::number(v));
}

} // namespace

PosteSettingsDialog::PosteSettingsDialog(
    const QString& num_pharma, const QString& hostname, const QString& version, PosteSettingsOptions options)
    : QDialog(options.parent)
    , StyleOvela(*this, std::move(options.scale))
    , _imp(std::move(options.imprimante))
    , _ouvrir_imprimante(std::move(options.ouvrir_imprimante))
{
    // The list is read alone: this workstation's own number stays in it, so a clash with it shows.
    _pris = sp::normaliser_pris(options.pris);
    _largeur = _s(430);
    _contenu = _largeur - _s(40);
    _centre_fait = false;

    QVBoxLayout* corps = _charpente(QStringLiteral("Réglages du poste"), _largeur, _s(10));

    _identite = new QLabel(QStringLiteral("Pharmacie ") + num_pharma + QStringLiteral("  ·  ") + hostname
        + QStringLiteral("  ·  Velmora ") + version);
    // Plain text, so a host name that contains markup characters is shown literally.
    _identite->setTextFormat(Qt::PlainText);
    _identite->setStyleSheet(QStringLiteral("color:") + qcouleur(OVELA.muted) + QStringLiteral(";font-size:")
        + _px(11) + QStringLiteral("px;background:transparent;"));
    corps->addWidget(_identite);
    corps->addWidget(_filet());
    corps->addWidget(_titre(QStringLiteral("Numéro de comptoir")));

    auto* aide = new WrapLabel(
        QStringLiteral("Un numéro par poste, jamais deux fois le même dans l'officine."), _contenu);
    aide->setStyleSheet(QStringLiteral("color:") + qcouleur(OVELA.muted) + QStringLiteral(";font-size:") + _px(12)
        + QStringLiteral("px;background:transparent;"));
    corps->addWidget(aide);

    _construire_numero(corps);
    // The clamp works in long long before the narrowing, so a number too large for an int ends at
    // the upper bound instead of being cut to some other value: 150 shows as 99, -4 as 0. The
    // value is set before the connect below, because _revalider would otherwise run while
    // _lbl_pris, _banniere and _save are still null.
    _spin->setValue(static_cast<int>(core::clamp_value<long long>(options.comptoir, sp::NUM_MIN, sp::NUM_MAX)));
    connect(_spin, &QSpinBox::valueChanged, this, [this](int) { _revalider(); });

    _lbl_pris = new WrapLabel(QString(), _contenu);
    _lbl_pris->setTextFormat(Qt::RichText);
    _lbl_pris->setStyleSheet(QStringLiteral("color:") + qcouleur(OVELA.muted) + QStringLiteral(";font-size:")
        + _px(12) + QStringLiteral("px;background:transparent;"));
    corps->addWidget(_lbl_pris);

    _cadre = new QFrame();
    _cadre->setObjectName(QStringLiteral("Banner"));
    auto* ligne_bandeau = new QHBoxLayout(_cadre);
    ligne_bandeau->setContentsMargins(_s(12), _s(9), _s(12), _s(9));
    _banniere = new WrapLabel(QString(), _contenu - _s(24));
    _banniere->setTextFormat(Qt::RichText);
    ligne_bandeau->addWidget(_banniere);
    corps->addWidget(_cadre);
    // Fixed at the tallest of the messages _revalider can show, so the dialog does not change
    // height as the number moves from one state to another.
    _banniere->setFixedHeight(_hauteur_max_bandeau());

    if (_imp) {
        _construire_imprimante(corps);
    }

    corps->addSpacing(_s(2));
    auto* boutons = new QHBoxLayout();
    boutons->setSpacing(_s(10));
    boutons->addStretch(1);
    // Leaving this way emits no `saved`, so the number in the field is simply dropped.
    auto* annuler = _bouton(QStringLiteral("Annuler"));
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    boutons->addWidget(annuler);
    _save = _bouton(QStringLiteral("Enregistrer"), true);
    connect(_save, &QPushButton::clicked, this, [this] { _enregistrer(); });
    boutons->addWidget(_save);
    corps->addLayout(boutons);

    // Enter in the number keeps the number: no button of the dialog is its default.
    declare_enter_default(*this);
    _revalider();
}

// Reads _pris for the suggested number, so the list must already be filled. It leaves _spin in
// range but not yet connected to _revalider; the constructor sets the starting value first, then
// connects.
void PosteSettingsDialog::_construire_numero(QVBoxLayout* corps)
{
    const auto bouton_pas = [this](const QString& texte, int pas) {
        auto* bouton = new QToolButton();
        bouton->setText(texte);
        bouton->setFixedSize(_s(38), _s(44));
        bouton->setCursor(Qt::PointingHandCursor);
        // A click on a step button leaves the keyboard focus where it was, so typing in the number
        // field can go on.
        bouton->setFocusPolicy(Qt::NoFocus);
        bouton->setStyleSheet(QStringLiteral("QToolButton{background:") + qcouleur(OVELA.bg)
            + QStringLiteral(";color:") + qcouleur(OVELA.accent2) + QStringLiteral(";border:none;border-radius:")
            + _px(9) + QStringLiteral("px;font-size:") + _px(20) + QStringLiteral("px;font-weight:800;padding-bottom:")
            + _px(3) + QStringLiteral("px;}QToolButton:hover{background:#dfe8eb;}"));
        // _spin is read when the click comes, not when the handler is made, which is why both
        // buttons can be built before the spin box exists.
        connect(bouton, &QToolButton::clicked, this, [this, pas] {
            _spin->setValue(std::max(sp::NUM_MIN, std::min(sp::NUM_MAX, _spin->value() + pas)));
        });
        return bouton;
    };
    _moins = bouton_pas(QStringLiteral("−"), -1);
    _plus = bouton_pas(QStringLiteral("+"), 1);

    _spin = new QSpinBox();
    _spin->setRange(sp::NUM_MIN, sp::NUM_MAX);
    _spin->setFixedSize(_s(72), _s(44));
    _spin->setAlignment(Qt::AlignCenter);
    _spin->setButtonSymbols(QAbstractSpinBox::NoButtons);

    // Worked out once and captured by the click handler, so the button sets exactly the number its
    // label shows.
    const int libre = sp::premier_libre(_pris);
    _sugg = new QPushButton(QStringLiteral("Utiliser ") + QString::number(libre));
    _sugg->setCursor(Qt::PointingHandCursor);
    _sugg->setFixedHeight(_s(36));
    _sugg->setStyleSheet(QStringLiteral("QPushButton{background:") + qcouleur(OVELA.bg) + QStringLiteral(";color:")
        + qcouleur(OVELA.accent2) + QStringLiteral(";border:none;border-radius:") + _px(8)
        + QStringLiteral("px;font-size:") + _px(12) + QStringLiteral("px;font-weight:700;padding:0 ") + _px(14)
        + QStringLiteral("px;}QPushButton:hover{background:#e2ebee;}"));
    connect(_sugg, &QPushButton::clicked, this, [this, libre] { _spin->setValue(libre); });

    auto* ligne = new QHBoxLayout();
    ligne->setSpacing(_s(10));
    ligne->addWidget(_moins);
    ligne->addWidget(_spin);
    ligne->addWidget(_plus);
    ligne->addSpacing(_s(6));
    ligne->addWidget(_sugg);
    ligne->addStretch(1);
    corps->addLayout(ligne);
}

// Tries each message in the real label and keeps the greatest height, then puts the former text
// back. The width used is a little narrower than the label's own, so the measure errs towards one
// line too many.
int PosteSettingsDialog::_hauteur_max_bandeau()
{
    const QString avant = _banniere->text();
    const int largeur = _contenu - _s(40);
    int hauteur = 0;
    // The highest number stands in for any other, being among those with the most digits.
    for (const QString& message : {MSG_ZERO, avec_numero(MSG_CONFLIT, sp::NUM_MAX),
             avec_numero(MSG_OK, sp::NUM_MAX)}) {
        _banniere->setText(message);
        hauteur = std::max(hauteur, _banniere->heightForWidth(largeur));
    }
    _banniere->setText(avant);
    // Two unscaled pixels more: a banner a little too tall beats one whose last line is cut.
    return hauteur + 2;
}

// The frame's style rule targets the object name Banner given in the constructor, which keeps the
// border off the label inside; change one name without the other and the frame loses its colours.
// The text is read as rich text, so whatever is inserted into it must be free of markup, as the
// integers are.
void PosteSettingsDialog::_poser_bandeau(const Couleurs& couleurs, const QString& html)
{
    _banniere->setText(html);
    _banniere->setStyleSheet(QStringLiteral("color:") + qcouleur(couleurs.texte) + QStringLiteral(";font-size:")
        + _px(12) + QStringLiteral("px;background:transparent;"));
    _cadre->setStyleSheet(QStringLiteral("QFrame#Banner{background:") + qcouleur(couleurs.fond)
        + QStringLiteral(";border:1px solid ") + qcouleur(couleurs.bord) + QStringLiteral(";border-radius:")
        + _px(8) + QStringLiteral("px;}"));
}

void PosteSettingsDialog::_cadre_spin(const char* couleur)
{
    _spin->setStyleSheet(QStringLiteral("QSpinBox{border:2px solid ") + qcouleur(couleur)
        + QStringLiteral(";border-radius:") + _px(9) + QStringLiteral("px;font-size:") + _px(20)
        + QStringLiteral("px;font-weight:800;color:") + qcouleur(OVELA.text) + QStringLiteral(";background:white;}"));
}

// Recomputes the whole display from the current value and keeps nothing from the previous state,
// so it can be called at any time once the widgets exist. This is also what wipes a "not saved"
// banner when the number changes.
void PosteSettingsDialog::_revalider()
{
    const int v = _spin->value();
    const std::string_view st = sp::etat(v, _pris);

    if (_pris.empty()) {
        _lbl_pris->hide();
    } else {
        QStringList numeros;
        // The number now in the field is coloured where it appears in the list: with 1 and 3 taken
        // and 3 chosen, only the 3 turns red.
        for (const int n : _pris) {
            numeros << (n == v ? QStringLiteral("<b style='color:") + qcouleur(ERR.texte) + QStringLiteral(";'>")
                               : QStringLiteral("<b>"))
                    + QString::number(n) + QStringLiteral("</b>");
        }
        _lbl_pris->setText(QStringLiteral("Déjà pris : ") + numeros.join(QStringLiteral("  ·  ")));
        _lbl_pris->show();
    }

    _sugg->setVisible(st != sp::ETAT_OK);

    if (st == sp::ETAT_ZERO) {
        _poser_bandeau(WARN, MSG_ZERO);
        _cadre_spin(WARN.bord);
        _save->setText(QStringLiteral("Enregistrer quand même"));
    } else if (st == sp::ETAT_CONFLIT) {
        _poser_bandeau(ERR, avec_numero(MSG_CONFLIT, v));
        _cadre_spin(ERR.bord);
        _save->setText(QStringLiteral("Enregistrer"));
    } else {
        _poser_bandeau(OK, avec_numero(MSG_OK, v));
        _cadre_spin(OK.bord);
        _save->setText(QStringLiteral("Enregistrer"));
    }
    // Whether saving is possible comes from the rule alone, not from the branch taken above, which
    // only picks colours and wording.
    _save->setEnabled(sp::peut_enregistrer(v, _pris));
}

// Relies on the slots of `saved` running during the emit, as direct connections do: a slot that
// fails calls signaler_non_enregistre, and the flag is read as soon as the emit returns. A queued
// slot would answer too late to keep the dialog open.
void PosteSettingsDialog::_enregistrer()
{
    const int v = _spin->value();
    // Cleared before the emit, so a failed attempt does not make the next one look failed too.
    _non_enregistre = false;
    Q_EMIT saved(v);
    if (_non_enregistre) {
        // The save button is left enabled, so the same number can be tried again at once.
        _poser_bandeau(ERR, avec_numero(MSG_NON_ENREGISTRE, v));
        _cadre_spin(ERR.bord);
        return;
    }
    accept();
}

void PosteSettingsDialog::showEvent(QShowEvent* event)
{
    // QDialog may place the window itself in its own handler, so the centring comes after it and
    // has the last word.
    QDialog::showEvent(event);
    _centrer_une_fois();
}

} // namespace velmora::ui::poste
