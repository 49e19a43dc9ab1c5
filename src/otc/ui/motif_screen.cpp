/*
 * Runs the first screen of the consultation, where the user searches the catalogue and picks an
 * entry. _page_motif creates the widgets that the other methods rely on, so it must come first.
 * _sur_catalogue stores the usable entries and calls _filtrer, which rebuilds the chips at each
 * change of the search text. A chip or the Enter key leads to _choisir, which prepares the entry,
 * profile and answers and moves on to the questions screen.
 */
#include "otc/ui/motif_screen.h"

#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/values.h"
#include "otc/consultation_rules.h"
#include "otc/ui/consultation_page.h"
#include "otc/ui/consultation_widgets.h"
#include "otc/ui/page_blocks.h"
#include "ui/shell/plain_label.h"

namespace velmora::otc {

bool reponse_en_succes(const nlohmann::ordered_json& res)
{
    // The type test comes first, so a reply that is not an object counts as a failure without its
    // members being looked up.
    return res.is_object() && core::member_or_null(res, "status") == "success";
}

QString texte_echec_catalogue(const nlohmann::ordered_json& res)
{
    // A missing or empty message gives way to the default sentence, so the status line is not left
    // with the warning sign alone.
    const std::string message = core::py_text_if_truthy(core::member_or_null(res, "message"));
    return QStringLiteral("⚠ ")
        + (message.empty() ? QStringLiteral("Motifs indisponibles. Réessayez.") : QString::fromStdString(message));
}

QWidget* ConsultationOtcPage::_page_motif()
{
    auto* ecran = new QWidget;
    auto* lay = new QVBoxLayout(ecran);
    lay->setContentsMargins(_s(12), _s(8), _s(12), _s(8));
    lay->setSpacing(_s(6));

    _recherche = new QLineEdit;
    _recherche->setPlaceholderText(QString::fromUtf8(PLACEHOLDER_RECHERCHE));
    _recherche->setStyleSheet(QStringLiteral("QLineEdit{background:white;border:1px solid #d3dbdf;border-radius:")
                              + QString::number(_s(16)) + QStringLiteral("px;padding:") + QString::number(_s(6))
                              + QStringLiteral("px ") + QString::number(_s(13)) + QStringLiteral("px;font-size:")
                              + QString::number(_s(13)) + QStringLiteral("px;color:") + _pal.text
                              + QStringLiteral(";}QLineEdit:focus{border-color:") + _pal.accent
                              + QStringLiteral(";}"));
    // The guard stands between Qt's signal delivery and the search, so a failure there does not
    // propagate into the event loop.
    connect(_recherche, &QLineEdit::textChanged, this,
            [this](const QString& texte) { executer_garde("recherche", [this, &texte] { _filtrer(texte); }); });
    connect(_recherche, &QLineEdit::returnPressed, this,
            [this] { executer_garde("recherche", [this] { _premier_resultat(); }); });
    lay->addWidget(_recherche);

    _etat_motif = detail::_valeur(QString(), ui::CARD_SENTENCE_MAX_BYTES, _s(11), _pal.muted);
    lay->addWidget(_etat_motif);

    QScrollArea* zone = detail::_zone_defilante(_s);
    _liste_motifs = new QWidget;
    _liste_motifs->setObjectName(QStringLiteral("FondConsultation"));
    _liste_lay = new QVBoxLayout(_liste_motifs);
    _liste_lay->setContentsMargins(0, 0, _s(4), 0);
    _liste_lay->setSpacing(_s(5));
    // This stretch holds the chips at the top of the list. It has to remain the last item:
    // _filtrer inserts from position 0, ahead of it.
    _liste_lay->addStretch(1);
    zone->setWidget(_liste_motifs);
    lay->addWidget(zone, 1);
    return ecran;
}

void ConsultationOtcPage::_sur_catalogue(const nlohmann::ordered_json& res)
{
    // Cleared before the status is tested, so that a failed reply ends the loading state too.
    _chargement = false;
    if (!reponse_en_succes(res)) {
        // On failure, the former catalogue and its chips remain as they were.
        ui::show_card_value(*_etat_motif, texte_echec_catalogue(res), ui::CARD_SENTENCE_MAX_BYTES);
        return;
    }
    int rejetees = 0;
    _catalogue = catalogue_utilisable(res, &rejetees);
    if (rejetees > 0) {
        core::logger(LOGGER_CONSULTATION)->debug("[CONSULTATION] catalogue : {} motif(s) mal formé(s) écarté(s)",
                                                 rejetees);
    }
    ui::show_card_value(*_etat_motif, QString(), ui::CARD_SENTENCE_MAX_BYTES);
    // Uses the text already in the field, so what was typed while the catalogue was loading is
    // taken into account.
    _filtrer(_recherche->text());
}

void ConsultationOtcPage::_filtrer(const QString& texte)
{
    // Without a catalogue, the list and the status line are left alone, so typing does not erase a
    // loading failure message.
    if (!core::truthy(_catalogue)) {
        return;
    }
    _vider(_liste_lay);
    const std::vector<OtcEntry> trouves = rechercher(_catalogue, texte);
    // Kept for the Enter key: _premier_resultat takes the first of these, in the order of the
    // search.
    _resultats = trouves;

    int position = 0;
    const std::pair<const char*, const char*> genres[] = {{"pathologie", "Pathologies"}, {"symptome", "Symptômes"}};
    for (const auto& [genre, titre] : genres) {
        nlohmann::ordered_json options = nlohmann::ordered_json::array();
        for (const OtcEntry& entree : trouves) {
            if (core::member_or_null(entree, "type") == genre) {
                options.push_back({{"id", entree.at("id")}, {"libelle", entree.at("libelle")}});
            }
        }
        // A kind without results gets no title. Two pathologies and no symptom give one title and
        // one group of chips, and `position` ends at 2.
        if (options.empty()) {
            continue;
        }
        _liste_lay->insertWidget(position++, detail::_section(_pal, _s, QString::fromUtf8(titre)));
        auto* puces = new Puces(options, _pal, _s);
        connect(puces, &Puces::changed, this, [this](const nlohmann::ordered_json& valeur) {
            // Unchecking a chip emits null, which chooses nothing; only a string id goes on to
            // _choisir.
            if (valeur.is_string()) {
                executer_garde("choix", [this, &valeur] { _choisir(valeur.get<std::string>()); });
            }
        });
        _liste_lay->insertWidget(position++, puces);
    }
    ui::show_card_value(*_etat_motif, trouves.empty() ? QString::fromUtf8(TEXTE_AUCUN_MOTIF) : QString(),
                        ui::CARD_SENTENCE_MAX_BYTES);
}

void ConsultationOtcPage::_vider(QVBoxLayout* lay, bool garder_fin)
{
    // The item spared is the last one, since items are taken from the front.
    const int reste = garder_fin ? 1 : 0;
    while (lay->count() > reste) {
        QLayoutItem* item = lay->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Hidden at once but destroyed from the event loop, so a widget whose signal is still
            // being handled is not deleted under its own call.
            widget->hide();
            widget->deleteLater();
        } else if (auto* imbrique = qobject_cast<QVBoxLayout*>(item->layout())) {
            // Nested content is emptied completely, whatever was asked for the outer layout.
            _vider(imbrique, false);
            continue; // the nested layout itself stays alive, as its owner expects
        }
        // Deleting the item of a widget frees only the layout's wrapper; the widget itself goes by
        // deleteLater.
        delete item; // NOLINT(cppcoreguidelines-owning-memory): taken out of the layout, the item is ours
    }
}

void ConsultationOtcPage::_retour_motif()
{
    // Rebuilding the chips also clears the choice made before, as new chips start unchecked.
    _filtrer(_recherche->text());
    _pile->setCurrentIndex(ECRAN_MOTIF);
    _recherche->setFocus();
}

void ConsultationOtcPage::_premier_resultat()
{
    // `_resultats` is unset until a first search has run; Enter does nothing then, nor when the
    // search found nothing.
    if (_resultats && !_resultats->empty()) {
        _choisir(_resultats->front().at("id").get<std::string>());
    }
}

void ConsultationOtcPage::_choisir(const std::string& entree_id)
{
    if (!core::truthy(_catalogue)) {
        return;
    }
    const nlohmann::ordered_json& entrees = core::member_or_null(_catalogue, "entrees");
    if (!entrees.is_array()) {
        return;
    }
    for (const OtcEntry& entree : entrees) {
        if (core::member_or_null(entree, "id") != entree_id) {
            continue;
        }
        // Chosen only once its questions screen is built: a failure leaves the consultation as it was.
        const OtcEntry ancienne_entree = _entree;
        // The profile and the answers are saved along with the entry, because all three are
        // overwritten before the outcome is known.
        const OtcProfile ancien_profil = _profil;
        const OtcAnswers anciennes_reponses = _reponses;
        // Set before the screen is built, since _construire_questions takes no argument and has to
        // work from the members.
        _entree = entree;
        // An entry that names a sex imposes it on the profile; otherwise the value already in the
        // profile stays.
        if (core::truthy(core::member_or_null(entree, "sexe"))) {
            _profil["sexe"] = entree.at("sexe");
        }
        _reponses = reponses_initiales(entree);
        if (!executer_garde("questions", [this] { _construire_questions(); })) {
            // The three members go back together, so the entry, profile and answers keep matching
            // one another, and the user stays on this screen with a message.
            _entree = ancienne_entree;
            _profil = ancien_profil;
            _reponses = anciennes_reponses;
            ui::show_card_value(*_etat_motif, texte_echec_catalogue(nullptr), ui::CARD_SENTENCE_MAX_BYTES);
            return;
        }
        _pile->setCurrentIndex(ECRAN_QUESTIONS);
        return;
    }
}

} // namespace velmora::otc
