// The printer dialog's layout, list and choice of back-end; the test cycle and the refresh are in
// imprimante_test_cycle.cpp.

#include "ui/printer/imprimante_dialog.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "ui/printer/ligne_imprimante.h"
#include "ui/shell/enter_key.h"
#include "ui/shell/wrap_label.h"

namespace velmora::ui::poste {

namespace sp = settings::poste;

namespace {

// Builds the whole window once and turns each choice of the user into shared state that the test
// and the activation read later. The constructor queries the printers a single time, classifies
// them and makes one row for each, with the raw name stored on the item, where nom_choisi() finds
// it again. The list, the link and the check box all act on `_backend`, then call _invalider(),
// which drops the judgement and redraws. The constructor finishes with _rafraichir(), so the
// state-dependent looks have a single source. The modal wrapper at the end hands back `choix`
// after an accepted close.
constexpr int HAUTEUR_LIGNE = 46;
constexpr int LIGNES_VISIBLES_MAX = 4;

// What the contract lists; nothing when it fails.
std::vector<std::string> noms_listes(const sp::ImprimantePoste& imp)
{
    std::vector<std::string> noms;
    if (!imp.lister) {
        return noms;
    }
    // A failing call ends as the same empty list as an unset one, so the constructor has a single
    // empty case to handle: the list hidden and the message shown.
    if (core::failure_text_of([&] { noms = imp.lister(); })) {
        noms.clear();
    }
    return noms;
}

// The width the test button needs for the longest of the texts it shows, in either of its two looks; the button is
// left with its first text and look.
int widest_test_button_width(QPushButton& button, const std::pair<QString, QString>& looks)
{
    const QString first_text = button.text();
    int widest = 0;
    for (const QString& look : {looks.first, looks.second}) {
        // The style sheet feeds into sizeHint(), so each look is really applied before its three
        // texts are measured, six measures in all.
        button.setStyleSheet(look);
        for (const char* text : {ImprimanteDialog::BOUTON_TEST, ImprimanteDialog::BOUTON_TEST_ENVOI,
                                 ImprimanteDialog::BOUTON_TEST_REPRISE}) {
            button.setText(QString::fromUtf8(text));
            widest = std::max(widest, button.sizeHint().width());
        }
    }
    button.setStyleSheet(looks.first);
    button.setText(first_text);
    return widest;
}

} // namespace

ImprimanteDialog::ImprimanteDialog(std::shared_ptr<sp::ImprimantePoste> imprimante, Echelle scale, QWidget* parent)
    : QDialog(parent)
    , StyleOvela(*this, std::move(scale))
    , _imp(std::move(imprimante))
{
    // An empty stored back-end counts as the standard one, so the later comparisons never meet an
    // empty value from here.
    _backend = _imp->backend.empty() ? std::string(sp::BACKEND_STANDARD) : _imp->backend;
    // While this is false, _reajuster() queues no resize, so the refresh that ends the constructor
    // leaves the size alone.
    _centre_fait = false;
    _largeur = _s(460);
    // The rows and the wrapping labels below take their widths from this value: before scaling,
    // 460 - 40 = 420.
    _contenu = _largeur - _s(40);

    QVBoxLayout* corps = _charpente(QStringLiteral("Imprimante ticket"), _largeur, _s(8));

    corps->addWidget(_titre(QStringLiteral("1 · Choisir l'imprimante")));

    const auto classees = sp::classer_imprimantes(noms_listes(*_imp));
    // The recommendation is the first ticket printer in classified order. Without one, `reco`
    // stays empty and no row is marked as recommended.
    const auto premiere_ticket = std::find_if(
        classees.begin(), classees.end(), [](const auto& paire) { return paire.second == sp::GENRE_TICKET; });
    const std::optional<std::string> reco
        = premiere_ticket == classees.end() ? std::nullopt : std::optional<std::string>(premiere_ticket->first);

    _liste = new QListWidget();
    // Without focus the list receives no arrow keys, so a stray key cannot change the row and
    // thereby discard a test.
    _liste->setFocusPolicy(Qt::NoFocus);
    _liste->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _liste->setStyleSheet(QStringLiteral("QListWidget{border:1px solid ") + qcouleur(OVELA.border)
        + QStringLiteral(";border-radius:") + _px(10) + QStringLiteral("px;background:white;outline:none;padding:")
        + _px(4) + QStringLiteral("px;}QListWidget::item{border-radius:") + _px(8) + QStringLiteral("px;margin:")
        + _px(1) + QStringLiteral("px 0px;}QListWidget::item:hover{background:#f3f7f8;}"
                                  "QListWidget::item:selected{background:#e3f4f1;border:1px solid ")
        + qcouleur(OVELA.accent) + QStringLiteral(";}QScrollBar:vertical{background:transparent;width:") + _px(8)
        + QStringLiteral("px;margin:") + _px(4) + QStringLiteral("px 0px;}QScrollBar::handle:vertical{background:"
                                                                 "#d5dde1;border-radius:")
        + _px(4) + QStringLiteral("px;min-height:") + _px(24)
        + QStringLiteral("px;}QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"
                         "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}"));
    for (const auto& [nom, genre] : classees) {
        auto* item = new QListWidgetItem();
        // The raw name goes into the item's data because the item has no text; the row widget does
        // the drawing. The preselection and nom_choisi() both compare or return this exact value.
        item->setData(Qt::UserRole, QString::fromStdString(nom));
        item->setSizeHint(QSize(0, _s(HAUTEUR_LIGNE)));
        _liste->addItem(item);
        // The item has to be in the list already, since a widget can only be set on an item the
        // view knows. The list then owns the row widget.
        _liste->setItemWidget(item, new LigneImprimante(nom, genre, reco && nom == *reco, _s, _contenu));
    }
    // The count is held between 1 and 4, and further rows scroll. Before scaling, six printers
    // give 4 × (46 + 2) + 10 = 202. The 2 matches the item margins above and below, and the 10
    // matches the padding and border of the list.
    const int visibles = std::max(1, std::min(static_cast<int>(classees.size()), LIGNES_VISIBLES_MAX));
    _liste->setFixedHeight(visibles * (_s(HAUTEUR_LIGNE) + _s(2)) + _s(10));
    // Placed before it is shown or hidden: a widget shown without a parent is a window of its own.
    corps->addWidget(_liste);
    _liste->setVisible(!classees.empty());

    _message_vide = new WrapLabel(QStringLiteral("Aucune imprimante installée dans Windows sur ce PC. Ajoutez-la "
                                                 "d'abord dans les paramètres Windows."),
        _contenu);
    _message_vide->setStyleSheet(QStringLiteral("color:") + qcouleur(OVELA.muted) + QStringLiteral(";font-size:")
        + _px(12) + QStringLiteral("px;background:transparent;"));
    corps->addWidget(_message_vide);
    _message_vide->setVisible(classees.empty());

    // The printer already active wins over the recommended one. If its name is no longer listed,
    // no row becomes current, not even the recommended one, and the test button stays disabled
    // until the user picks a printer.
    const std::optional<std::string> cible = _imp->actif ? std::optional<std::string>(_imp->nom) : reco;
    if (cible) {
        for (int i = 0; i < _liste->count(); ++i) {
            if (_liste->item(i)->data(Qt::UserRole).toString().toStdString() == *cible) {
                _liste->setCurrentRow(i);
                break;
            }
        }
    }
    // Connected only after the preselection. Earlier, setCurrentRow() would run the handler, which
    // would turn a stored Epson QR back-end into the standard one and refresh widgets that do not
    // exist yet.
    connect(_liste, &QListWidget::currentItemChanged, this,
        [this](QListWidgetItem* courant, QListWidgetItem* avant) { _sur_choix_liste(courant, avant); });

    corps->addSpacing(_s(6));
    corps->addWidget(_titre(QStringLiteral("2 · Imprimer un ticket test")));

    _compat_qr = new QCheckBox(QStringLiteral("QR compatibles anciennes Epson"));
    // Set before the signal is connected, for the same reason: toggled is also emitted for changes
    // made by code.
    _compat_qr->setChecked(_backend == sp::BACKEND_EPSON_QR);
    _compat_qr->setToolTip(QStringLiteral("Ce poste uniquement. À activer manuellement pour une Epson qui imprime le "
                                          "texte mais pas les QR. Le ticket reste en ESC/POS."));
    connect(_compat_qr, &QCheckBox::toggled, this, [this](bool active) { _choisir_compat_qr(active); });
    corps->addWidget(_compat_qr);

    auto* ligne_test = new QHBoxLayout();
    ligne_test->setSpacing(_s(10));
    _btn_test = _bouton(QString::fromUtf8(BOUTON_TEST), true);
    connect(_btn_test, &QPushButton::clicked, this, [this] { _lancer_test(); });
    // Keeps both looks so that _rafraichir() can swap them. It must be filled before the width is
    // measured, because the measuring applies each look and leaves the first one on.
    _css_test = {_btn_test->styleSheet(), _css_bouton(false, false)};
    // The button keeps the width of its widest text in either style, whatever it reads at the moment: the link beside
    // it never takes the width a shorter text ("Impression…") left, so neither is cut when the text grows back.
    _btn_test->setMinimumWidth(widest_test_button_width(*_btn_test, _css_test));
    ligne_test->addWidget(_btn_test);
    // The link wraps beside the button in the fixed width, so that neither is cut.
    _lien_mode = new WrapLabel(QString(), _contenu - _btn_test->minimumWidth() - _s(10));
    _lien_mode->setTextFormat(Qt::RichText);
    _lien_mode->setStyleSheet(QStringLiteral("color:") + qcouleur(OVELA.muted) + QStringLiteral(";font-size:")
        + _px(11) + QStringLiteral("px;background:transparent;"));
    // The link's target is a mere "#", so the handler ignores it and decides from `_backend`
    // alone.
    connect(_lien_mode, &QLabel::linkActivated, this, [this](const QString& lien) { _basculer_mode(lien); });
    ligne_test->addWidget(_lien_mode, 1);
    corps->addLayout(ligne_test);

    _question = new QFrame();
    _question->setObjectName(QStringLiteral("Question"));
    _question->setStyleSheet(QStringLiteral("QFrame#Question{background:") + qcouleur(OVELA.bg)
        + QStringLiteral(";border-radius:") + _px(10) + QStringLiteral("px;}"));
    auto* ligne_question = new QHBoxLayout(_question);
    ligne_question->setContentsMargins(_s(12), _s(10), _s(10), _s(10));
    ligne_question->setSpacing(_s(8));
    // The 170 left out makes room for the rest of the row. Before scaling, two buttons of at least
    // 64, two gaps of 8 and side margins of 12 and 10 add up to 166.
    _question_texte = new WrapLabel(
        QStringLiteral("<b>Le ticket est-il sorti correctement ?</b><br>Lisible, accents compris."),
        _contenu - _s(170));
    _question_texte->setTextFormat(Qt::RichText);
    _question_texte->setStyleSheet(QStringLiteral("color:") + qcouleur(OVELA.text) + QStringLiteral(";font-size:")
        + _px(12) + QStringLiteral("px;background:transparent;"));
    ligne_question->addWidget(_question_texte, 1);
    _btn_non = _bouton(QStringLiteral("Non"), false, true);
    _btn_non->setMinimumWidth(_s(64));
    connect(_btn_non, &QPushButton::clicked, this, [this] { _repondre(false); });
    ligne_question->addWidget(_btn_non);
    _btn_oui = _bouton(QStringLiteral("Oui"), true, true);
    _btn_oui->setMinimumWidth(_s(64));
    connect(_btn_oui, &QPushButton::clicked, this, [this] { _repondre(true); });
    ligne_question->addWidget(_btn_oui);
    corps->addWidget(_question);

    _cadre = new QFrame();
    _cadre->setObjectName(QStringLiteral("Banner"));
    auto* ligne_bandeau = new QHBoxLayout(_cadre);
    ligne_bandeau->setContentsMargins(_s(12), _s(9), _s(12), _s(9));
    // The 24 taken off is the left and right margin of 12 set just above, so the wrapped text fits
    // inside the frame.
    _banniere = new WrapLabel(QString(), _contenu - _s(24));
    _banniere->setTextFormat(Qt::RichText);
    ligne_bandeau->addWidget(_banniere);
    corps->addWidget(_cadre);

    corps->addSpacing(_s(6));
    auto* pied = new QHBoxLayout();
    pied->setSpacing(_s(10));
    pied->addStretch(1);
    auto* annuler = _bouton(QStringLiteral("Annuler"));
    // Cancelling leaves `choix` unset, and ouvrir_imprimante_dialog() then answers nothing.
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    pied->addWidget(annuler);
    _btn_activer = _bouton(QStringLiteral("Activer l'impression"), true);
    connect(_btn_activer, &QPushButton::clicked, this, [this] { _activer(); });
    pied->addWidget(_btn_activer);
    corps->addLayout(pied);

    // The connection handle is kept because a worker can outlive the exchange with the user;
    // closing cuts exactly this link and leaves the others alone.
    _connexion_test = connect(this, &ImprimanteDialog::_test_fini, this,
        [this](bool envoye, const QString& err) { _sur_test_fini(envoye, err); });
    // Once closed, a test still running reports to nobody.
    connect(this, &QDialog::finished, this, [this] { disconnect(_connexion_test); });

    declare_enter_default(*this);
    // Has to come last, since it writes to nearly every widget created above and would meet null
    // pointers any earlier.
    _rafraichir();
}

void ImprimanteDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _centrer_une_fois();
}

std::string ImprimanteDialog::nom_choisi() const
{
    const QListWidgetItem* item = _liste->currentItem();
    // The empty string is the sign for "no choice" elsewhere: the test does not start, its button
    // is disabled and the banner asks for a printer.
    return item == nullptr ? std::string() : item->data(Qt::UserRole).toString().toStdString();
}

void ImprimanteDialog::_sur_choix_liste(QListWidgetItem* /*courant*/, QListWidgetItem* /*avant*/)
{
    // The Epson QR setting was meant for the previous printer, so it does not follow to the next
    // one. Image mode does: changing the row in image mode keeps it, and only the test result is
    // lost.
    if (_backend == sp::BACKEND_EPSON_QR) {
        _backend = std::string(sp::BACKEND_STANDARD);
    }
    _invalider();
}

void ImprimanteDialog::_basculer_mode(const QString& /*lien*/)
{
    // Both special modes lead back to standard, and anything else leads to image. From Epson QR, a
    // first click therefore gives standard and a second gives image, not Epson QR again.
    _backend = (_backend == sp::BACKEND_IMAGE || _backend == sp::BACKEND_EPSON_QR) ? std::string(sp::BACKEND_STANDARD)
                                                                                  : std::string(sp::BACKEND_IMAGE);
    _invalider();
}

void ImprimanteDialog::_choisir_compat_qr(bool active)
{
    // Ticking replaces whatever mode was set, image included, and that mode is not remembered.
    // Unticking falls back to standard, and only if Epson QR is still the current mode.
    if (active) {
        _backend = std::string(sp::BACKEND_EPSON_QR);
    } else if (_backend == sp::BACKEND_EPSON_QR) {
        _backend = std::string(sp::BACKEND_STANDARD);
    }
    _invalider();
}

std::optional<std::pair<std::string, std::string>> ouvrir_imprimante_dialog(
    const std::shared_ptr<sp::ImprimantePoste>& imprimante, const Echelle& scale, QWidget* parent)
{
    ImprimanteDialog dialogue(imprimante, scale, parent);
    // exec() blocks until the dialog closes. _activer() fills `choix` before accepting, so it is
    // set by the time it is returned here.
    if (dialogue.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialogue.choix;
}

} // namespace velmora::ui::poste
