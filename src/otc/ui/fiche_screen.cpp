/*
 * Turns the JSON of an advice sheet into the sheet screen of the consultation page.
 * _afficher_fiche parses it, has _construire_fiche lay it out on a detached page, and only then
 * replaces the page's state and the displayed screen. _construire_fiche calls _carte_trod and
 * _carte_section for the cards, and the product blocks created on the way are gathered in a
 * FicheConstruite that becomes _blocs. Later, a change in a block leads back to _maj_ticket. The
 * free functions compose the French texts from the parsed values.
 */
#include "otc/ui/fiche_screen.h"

#include <memory>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "otc/conseil_ticket.h"
#include "otc/consultation_rules.h"
#include "otc/ui/consultation_page.h"
#include "otc/ui/consultation_widgets.h"
#include "otc/ui/page_blocks.h"
#include "ui/shell/plain_label.h"

namespace velmora::otc {

namespace {

QString q(const std::string& texte)
{
    // The bytes are read as UTF-8, which the accented texts need.
    return QString::fromStdString(texte);
}

QString puce(const std::string& texte)
{
    return QStringLiteral("• ") + q(texte);
}

// A label of a served sentence: plain, cut, the whole in its tooltip when cut.
QLabel* phrase(const QString& texte, int px, const QString& couleur)
{
    return detail::_valeur(texte, ui::CARD_SENTENCE_MAX_BYTES, px, couleur);
}

} // namespace

QString texte_bouton_ticket(std::size_t retenus)
{
    return retenus == 0 ? QStringLiteral("🖨 Ticket")
                        : QStringLiteral("🖨 Ticket (") + QString::number(retenus) + QStringLiteral(")");
}

QString texte_argumentaire(const std::vector<std::string>& lignes)
{
    QStringList numerotees;
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        numerotees.append(QString::number(i + 1) + QStringLiteral(". ") + q(lignes[i]));
    }
    // The line feeds also matter to the label in _construire_fiche, which cuts each line on its
    // own, up to CARD_MAX_LINES lines.
    return numerotees.join(QLatin1Char('\n'));
}

QString texte_mention(const std::string& texte)
{
    return QStringLiteral("Ticket : « ") + q(texte) + QStringLiteral(" »");
}

QString texte_ecartes(const std::vector<OtcExcluded>& ecartes)
{
    QStringList produits;
    for (const OtcExcluded& ecarte : ecartes) {
        produits.append(q(ecarte.type) + QStringLiteral(" (") + q(ecarte.raison) + QStringLiteral(")"));
    }
    // An empty list would leave the prefix standing alone, so _carte_section calls this only when
    // something was excluded.
    return QStringLiteral("Écarté : ") + produits.join(QStringLiteral(" ; "));
}

bool ConsultationOtcPage::_afficher_fiche(const nlohmann::ordered_json& res)
{
    std::string erreur;
    // A sheet that cannot be read stops here, before any member is touched; the caller learns of
    // it by the false result and the reason goes to the debug log, capped.
    const std::optional<OtcFiche> fiche = lire_fiche(res, &erreur);
    if (!fiche) {
        core::logger(LOGGER_CONSULTATION)->debug("[CONSULTATION] fiche mal formée : {}", core::capped_for_log(erreur));
        return false;
    }
    // Built whole on a page of its own: a failure half-way leaves the questions screen and the former sheet.
    auto page = std::make_unique<QWidget>();
    // Collects the new blocks and ticket button apart from the members, so that _blocs and
    // _btn_ticket still belong to the displayed sheet if the construction fails. The unique_ptr
    // then destroys the half-built page with its children.
    FicheConstruite construite;
    if (!executer_garde("fiche", [&] { _construire_fiche(*fiche, page.get(), construite); })) {
        return false;
    }
    // Nothing is committed before this point. The raw JSON is kept along with the widgets built
    // from it.
    _fiche = res;
    _blocs = std::move(construite.blocs);
    _btn_ticket = construite.btn_ticket;
    // release() ends the local ownership, so the new page must be handed over in this same call.
    _page_fiche = _remplacer_page(ECRAN_FICHE, _page_fiche, page.release());
    // Comes last so that the ticket is refreshed with the new blocks and button in place.
    _maj_ticket();
    return true;
}

// Adds the blocks in reading order, from referral to reference-data status. It may throw at any
// step, so it writes its results to `construite` and leaves the page's members alone.
void ConsultationOtcPage::_construire_fiche(const OtcFiche& fiche, QWidget* page, FicheConstruite& construite)
{
    auto* racine = new QVBoxLayout(page);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    // The back button only changes the index of the stack; the questions screen is shown again as
    // it was, not rebuilt.
    racine->addLayout(detail::_entete(_pal, _s, q(fiche.titre), q(fiche.profil),
                                      QStringLiteral("← Modifier"),
                                      [this] { _pile->setCurrentIndex(ECRAN_QUESTIONS); }));

    // The blocks go into `lay`, which scrolls, while the header and the footer are added to
    // `racine` and stay in view.
    QVBoxLayout* lay = detail::_corps_defilant(*racine, _s);

    // The test is on presence, not content: an empty list of reasons still shows the red card with
    // its closing line.
    if (fiche.orientation) {
        auto* carte = new Carte(_pal, _s, QStringLiteral("Orientation vers un médecin"), true);
        for (const std::string& motif : *fiche.orientation) {
            carte->lay->addWidget(phrase(puce(motif), _s(12), QString::fromLatin1(ROUGE)));
        }
        carte->lay->addWidget(detail::_label(QStringLiteral("Pas de proposition de traitement de conseil."), _s(11),
                                             QString::fromLatin1(GRIS)));
        lay->addWidget(carte);
    }
    for (const OtcTrod& trod : fiche.trod) {
        lay->addWidget(_carte_trod(trod));
    }
    for (const std::string& avertissement : fiche.avertissements) {
        lay->addWidget(detail::_bandeau(_s, QStringLiteral("⚠ ") + q(avertissement), QString::fromLatin1(AMBRE),
                                        QString::fromLatin1(AMBRE_FOND)));
    }
    // Gateways appear only without a test card. With one test and two gateways, the card is shown
    // and neither gateway is; with no test, both become banners.
    if (fiche.trod.empty()) {
        for (const std::string& passerelle : fiche.passerelles) {
            lay->addWidget(detail::_bandeau(_s, QStringLiteral("🧪 ") + q(passerelle), QString::fromLatin1(BLEU),
                                            QString::fromLatin1(BLEU_FOND)));
        }
    }
    for (const OtcSection& section : fiche.sections) {
        lay->addWidget(_carte_section(section, construite));
    }
    if (!fiche.argumentaire.empty()) {
        QLabel* argumentaire = detail::_valeur(texte_argumentaire(fiche.argumentaire), ui::CARD_SENTENCE_MAX_BYTES,
                                               _s(11), _pal.text, false, ui::CARD_MAX_LINES);
        lay->addWidget(new Repliable(QStringLiteral("Argumentaire : reformulation et 3 oui"), argumentaire, _pal, _s));
    }
    if (!fiche.mention.empty()) {
        lay->addWidget(phrase(texte_mention(fiche.mention), _s(10), _pal.muted));
    }
    lay->addWidget(phrase(q(fiche.statut_referentiel) + QStringLiteral(" — Ovela conseille, le pharmacien décide."),
                          _s(10), _pal.muted));
    // Takes up the spare height, so that a short sheet keeps its blocks together at the top.
    lay->addStretch(1);
    // Built after the sections, when `construite` already holds all the product blocks.
    racine->addWidget(_pied_fiche(fiche, construite));
}

QWidget* ConsultationOtcPage::_carte_trod(const OtcTrod& t)
{
    auto* carte = new Carte(_pal, _s);
    // Replaces the sheet set by the Carte constructor. The #Carte selector has to stay, or the
    // blue border would also go around the labels inside.
    carte->setStyleSheet(QStringLiteral("QFrame#Carte{background:") + QString::fromLatin1(BLEU_FOND)
                         + QStringLiteral(";border:1px solid ") + QString::fromLatin1(BLEU)
                         + QStringLiteral(";border-radius:") + QString::number(_s(10)) + QStringLiteral("px;}"));
    carte->lay->addWidget(detail::_valeur(QStringLiteral("🧪 ") + q(t.titre), ui::CARD_VALUE_MAX_BYTES, _s(13),
                                          QString::fromLatin1(BLEU), true));
    carte->lay->addWidget(
        detail::_valeur(q(t.texte), ui::CARD_SENTENCE_MAX_BYTES, _s(12), _pal.text, false, ui::CARD_MAX_LINES));
    for (const std::string& etape : t.etapes) {
        carte->lay->addWidget(phrase(puce(etape), _s(11), QString::fromLatin1(GRIS)));
    }
    // Without an opener at build time, or without a tool name, the card is for reading only and
    // gets no button.
    if (ouvrir_trod && !t.outil.empty()) {
        QLabel* etat = detail::_label(QString(), _s(10), QString::fromLatin1(AMBRE));
        etat->hide();
        // The opener is host code and may cause this card to be destroyed while it runs; the
        // QPointer turns null then, where a plain pointer would dangle.
        const QPointer<QLabel> etat_garde(etat);
        // The tool name is copied because `t` belongs to the parsed sheet, a local of
        // _afficher_fiche that is gone by the time of the click.
        auto ouvrir = [this, outil = t.outil, etat_garde] {
            bool ouvert = false;
            try {
                // The opener read now: the host may have replaced it since the card was built.
                ouvert = ouvrir_trod && ouvrir_trod(outil);
            } catch (...) {
                // The exception ends here and `ouvert` stays false, so an opener that throws shows
                // the same message as one that returns false.
                core::logger(LOGGER_CONSULTATION)
                    ->debug("[CONSULTATION] ouverture TROD {} : {}", outil,
                            core::capped_for_log(core::exception_text(std::current_exception())));
            }
            if (etat_garde == nullptr) {
                return;
            }
            // Success also clears the message left by an earlier failed click.
            etat_garde->setText(ouvert ? QString() : QString::fromUtf8(TEXTE_TROD_INDISPONIBLE));
            etat_garde->setVisible(!ouvert);
        };
        auto* rangee = new QHBoxLayout;
        rangee->setContentsMargins(0, _s(4), 0, 0);
        rangee->addWidget(detail::_bouton_plein(
            _pal, _s, QStringLiteral("Faire le ") + ui::card_value(q(nom_court_trod(t.titre)), ui::CARD_CHIP_MAX_BYTES),
            ouvrir, true));
        rangee->addStretch(1);
        carte->lay->addLayout(rangee);
        carte->lay->addWidget(etat);
    }
    return carte;
}

QWidget* ConsultationOtcPage::_carte_section(const OtcSection& sec, FicheConstruite& construite)
{
    auto* carte = new Carte(_pal, _s, (sec.entourage ? QStringLiteral("🏠 ") : QString()) + q(sec.libelle));
    // Advice lines are shown only for an `entourage` section; in the others, `conseils` is not
    // displayed.
    if (sec.entourage) {
        for (const std::string& conseil : sec.conseils) {
            carte->lay->addWidget(phrase(puce(conseil), _s(11), QString::fromLatin1(GRIS)));
        }
    }
    for (const OtcChoice& choix : sec.choix) {
        // The order of the tests sets the priority. A choice with both `deja_dans` and proposals
        // gives only the reference line and adds no second block to `construite.blocs`; one with
        // none of the three shows nothing.
        if (!choix.deja_dans.empty()) {
            carte->lay->addWidget(phrase(
                QStringLiteral("Même produit que « ") + q(choix.deja_dans) + QStringLiteral(" »"), _s(11), _pal.muted));
        } else if (!choix.propositions.empty()) {
            auto* bloc = new BlocProduit(choix.brut, _pal, _s, _style_cases);
            // The guard keeps a failure in the ticket update from escaping into Qt's signal
            // delivery, which does not support exceptions thrown by slots.
            connect(bloc, &BlocProduit::changed, this, [this] { executer_garde("ticket", [this] { _maj_ticket(); }); });
            // Blocks are recorded in display order, section after section.
            construite.blocs.emplace_back(bloc);
            carte->lay->addWidget(bloc);
        } else if (choix.a_commander) {
            carte->lay->addWidget(
                phrase(QStringLiteral("Aucun produit en stock — à commander : ") + q(*choix.a_commander), _s(11),
                       QString::fromLatin1(AMBRE)));
        }
    }
    if (!sec.aucun_traitement.empty()) {
        carte->lay->addWidget(phrase(q(sec.aucun_traitement), _s(11), _pal.muted));
    }
    if (!sec.ecartes.empty()) {
        carte->lay->addWidget(phrase(texte_ecartes(sec.ecartes), _s(10), _pal.muted));
    }
    return carte;
}

} // namespace velmora::otc
