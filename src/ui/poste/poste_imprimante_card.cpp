// The ticket printer card of the workstation settings dialog: whether this workstation prints tickets and on
// which printer, with one main button (configure, change, or confirm a removal), "Garder" while a removal waits
// for confirmation, and a discreet removal link. It acts at once through the contract and keeps the contract's
// fields in line with what was done.

#include <stdexcept>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "ui/poste/poste_settings_dialog.h"
#include "ui/printer/imprimante_dialog.h"
#include "ui/shell/plain_label.h"
#include "ui/shell/wrap_label.h"

namespace velmora::ui::poste {

namespace poste_imprimante_card_detail {

QString html(const std::string& texte)
{
    return QString::fromStdString(texte).toHtmlEscaped();
}

} // namespace poste_imprimante_card_detail

void PosteSettingsDialog::_construire_imprimante(QVBoxLayout* corps)
{
    corps->addSpacing(_s(4));
    corps->addWidget(_filet());
    corps->addWidget(_titre(QStringLiteral("Imprimante ticket")));

    _imp_cadre = new QFrame();
    _imp_cadre->setObjectName(QStringLiteral("ImpCard"));
    auto* ligne = new QHBoxLayout(_imp_cadre);
    ligne->setContentsMargins(_s(12), _s(10), _s(10), _s(10));
    ligne->setSpacing(_s(10));

    _imp_texte = new WrapLabel(QString(), _contenu - _s(130));
    _imp_texte->setTextFormat(Qt::RichText);
    ligne->addWidget(_imp_texte, 1);

    _imp_btn2 = _bouton(QStringLiteral("Garder"), false, true);
    _imp_btn2->setMinimumWidth(_s(78));
    connect(_imp_btn2, &QPushButton::clicked, this, [this] { _annuler_retrait(); });
    ligne->addWidget(_imp_btn2, 0, Qt::AlignVCenter);

    _imp_btn = _bouton(QString(), false, true);
    connect(_imp_btn, &QPushButton::clicked, this, [this] { _action_imprimante(); });
    ligne->addWidget(_imp_btn, 0, Qt::AlignVCenter);
    corps->addWidget(_imp_cadre);

    _imp_lien_retirer = new QLabel(QStringLiteral("<a href='#' style='color:") + qcouleur(OVELA.muted)
        + QStringLiteral(";'>Retirer l'imprimante de ce poste</a>"));
    _imp_lien_retirer->setTextFormat(Qt::RichText);
    _imp_lien_retirer->setStyleSheet(
        QStringLiteral("font-size:") + _px(11) + QStringLiteral("px;background:transparent;"));
    _imp_lien_retirer->setAlignment(Qt::AlignRight);
    connect(_imp_lien_retirer, &QLabel::linkActivated, this, [this](const QString& lien) { _demander_retrait(lien); });
    corps->addWidget(_imp_lien_retirer);

    _maj_imprimante();
}

void PosteSettingsDialog::_maj_imprimante()
{
    using poste_imprimante_card_detail::html;
    const bool confirmation = _imp_confirmer_retrait && _imp->actif;

    QString texte;
    const Couleurs* couleurs = &WARN;
    QString bouton;
    enum class Genre { Retrait, Primaire, Secondaire } genre = Genre::Primaire;

    if (confirmation) {
        texte = QStringLiteral("<b>Retirer l'imprimante ?</b><br>Plus aucun ticket ne sortira de ce poste.");
        couleurs = &ERR;
        bouton = QStringLiteral("Retirer");
        genre = Genre::Retrait;
    } else if (!_imp->actif) {
        texte = _imp_vient_d_etre_retiree
            ? QStringLiteral("<b>Imprimante retirée</b><br>Ce poste n'imprime plus. Vous pourrez en remettre une ici.")
            : QStringLiteral("<b>Aucune imprimante</b><br>Ce poste n'imprime ni les conseils ni les éligibilités.");
        bouton = QStringLiteral("Configurer");
    } else {
        // The system's names, of any length: cut, whole in the tooltip.
        const auto [nom_lisible, origine] = settings::poste::nom_affiche(_imp->nom);
        const std::string lisible = core::elided(nom_lisible, CARD_VALUE_MAX_BYTES);
        const QString detail = origine.empty()
            ? QStringLiteral("Branchée sur ce poste")
            : html(core::elided(settings::poste::detail::_majuscule(origine), CARD_VALUE_MAX_BYTES));
        if (_imp_vient_d_etre_activee) {
            texte = QStringLiteral("✓ <b>") + html(lisible) + QStringLiteral("</b><br>Impression activée. ") + detail
                + QStringLiteral(".");
            couleurs = &OK;
        } else {
            texte = QStringLiteral("<b>") + html(lisible) + QStringLiteral("</b><br>") + detail;
            couleurs = &NEUTRE;
        }
        bouton = QStringLiteral("Changer");
        genre = Genre::Secondaire;
    }

    _imp_texte->setText(texte);
    _imp_texte->setToolTip(plain_tooltip(QString::fromStdString(_imp->nom)));
    _cadre_couleurs(_imp_cadre, _imp_texte, *couleurs, _s(12));

    QString css;
    if (genre == Genre::Retrait) {
        css = QStringLiteral("QPushButton{background:") + qcouleur(ERR.texte)
            + QStringLiteral(";color:white;border:none;border-radius:") + _px(9) + QStringLiteral("px;font-size:")
            + _px(12) + QStringLiteral("px;font-weight:700;padding:0 ") + _px(14)
            + QStringLiteral("px;}QPushButton:hover{background:#9f1239;}");
    } else {
        css = _css_bouton(genre == Genre::Primaire, true);
    }
    _imp_btn->setText(bouton);
    _imp_btn->setStyleSheet(css);

    _imp_btn2->setVisible(confirmation);
    _imp_lien_retirer->setVisible(_imp->actif && static_cast<bool>(_imp->retirer) && !confirmation);
}

void PosteSettingsDialog::_action_imprimante()
{
    if (_imp_confirmer_retrait && _imp->actif) {
        _retirer_imprimante();
    } else {
        _configurer_imprimante();
    }
}

void PosteSettingsDialog::_demander_retrait(const QString& /*lien*/)
{
    _imp_confirmer_retrait = true;
    _maj_imprimante();
}

void PosteSettingsDialog::_annuler_retrait()
{
    _imp_confirmer_retrait = false;
    _maj_imprimante();
}

void PosteSettingsDialog::_retirer_imprimante()
{
    _imp_confirmer_retrait = false;
    const auto echec = core::failure_text_of([this] {
        if (!_imp->retirer) {
            throw std::logic_error("no removal offered");
        }
        _imp->retirer();
    });
    if (echec) {
        // The printer stays as it was: the card shows again the state before the question.
        _maj_imprimante();
        return;
    }
    _imp->actif = false;
    _imp_vient_d_etre_activee = false;
    _imp_vient_d_etre_retiree = true;
    _maj_imprimante();
}

void PosteSettingsDialog::_configurer_imprimante()
{
    const OuvrirImprimanteDialog ouvrir = _ouvrir_imprimante ? _ouvrir_imprimante : ouvrir_imprimante_dialog;
    const auto choix = ouvrir(_imp, _s, this);
    if (!choix) {
        return;
    }
    _imp->actif = true;
    _imp->nom = choix->first;
    _imp->backend = choix->second;
    _imp_vient_d_etre_activee = true;
    _imp_vient_d_etre_retiree = false;
    _maj_imprimante();
    adjustSize();
}

} // namespace velmora::ui::poste
