/*
 * Builds the questions screen from the chosen entry, the profile and the answers, and carries the
 * sheet request from click to result. Each edit is written to `_profil` or `_reponses`, then one
 * refresh recomputes the visible rows, the missing items and the state of the button. The request
 * works on a body built beforehand and runs in a task that fetches the sheet, tries to add live
 * stock and hands the result to `_sur_fiche`. That method opens the sheet screen, or stays here
 * with a warning in the footer.
 */
#include "otc/ui/questions_screen.h"

#include <memory>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "otc/consultation_rules.h"
#include "otc/ui/consultation_page.h"
#include "otc/ui/consultation_widgets.h"
#include "otc/ui/motif_screen.h"
#include "otc/ui/page_blocks.h"
#include "ui/shell/plain_label.h"

namespace velmora::otc {

namespace questions_screen_detail {

using Json = nlohmann::ordered_json;

// Gives the fixed profile choices the form in which `Puces` also receives an entry's own options,
// in the order written.
Json options(std::initializer_list<std::pair<const char*, const char*>> paires)
{
    Json liste = Json::array();
    for (const auto& [id, libelle] : paires) {
        // nlohmann reads a braced list of pairs that each start with a string as an object, so
        // each element is a map with `id` and `libelle`.
        liste.push_back({{"id", id}, {"libelle", libelle}});
    }
    return liste;
}

// Shapes a local failure like a refused answer from the source, so that `_sur_fiche` has one path
// for both.
Json echec(const char* message)
{
    Json reponse = Json::object();
    reponse["status"] = "error";
    reponse["message"] = message;
    return reponse;
}

} // namespace questions_screen_detail

namespace qsd = questions_screen_detail;

bool libelle_au_dessus(const nlohmann::ordered_json& question)
{
    if (core::member_or_null(question, "type") == "multi") {
        return true;
    }
    // Counts code points, not UTF-16 units, so a character outside the basic plane counts once.
    // "Depuis quand ?" has 14 and stays beside its chips; "Depuis combien ?" has 16 and goes
    // above.
    return core::qstring(core::py_text_unless_none(core::member_or_null(question, "libelle"))).toUcs4().size() >= 15;
}

QString texte_manque(const std::vector<std::string>& manquants)
{
    // Without this return, a complete form would still show the bare prefix.
    if (manquants.empty()) {
        return {};
    }
    QStringList libelles;
    for (const std::string& libelle : manquants) {
        libelles.append(QString::fromStdString(libelle));
    }
    return QStringLiteral("Manque : ") + libelles.join(QStringLiteral(", "));
}

QString texte_echec_fiche(const nlohmann::ordered_json& res)
{
    // The map test comes first, so an answer of another type gets the default text without a
    // member lookup.
    const std::string message =
        res.is_object() ? core::py_text_if_truthy(core::member_or_null(res, "message")) : std::string();
    return QStringLiteral("⚠ ")
        + (message.empty() ? QString::fromUtf8(TEXTE_FICHE_INDISPONIBLE) : QString::fromStdString(message));
}

// Starts from the stored profile and answers, so a rebuilt screen shows earlier choices again. The
// page's members change only at the end: if a malformed entry throws midway, the previous screen
// and the pointers to its rows stay as they were.
void ConsultationOtcPage::_construire_questions()
{
    // Built whole on a page of its own, swapped in only once complete.
    auto page = std::make_unique<QWidget>();
    auto* racine = new QVBoxLayout(page.get());
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    racine->addLayout(detail::_entete(
        _pal, _s, QString::fromStdString(core::py_text_unless_none(core::member_or_null(_entree, "libelle"))),
        QString(), QStringLiteral("← Motif"), [this] { _retour_motif(); }));

    QVBoxLayout* lay = detail::_corps_defilant(*racine, _s);

    // The profile rows: a chip click or a typed weight is stored at once.
    auto puces_profil = [this](const char* cle, const qsd::Json& options) {
        // The two `false` arguments mean single choice and no alert style; the last one is the
        // stored value to show as selected.
        auto* puces = new Puces(options, _pal, _s, false, false, core::member_or_null(_profil, cle));
        // The connection keeps `cle` as a bare pointer, so callers must pass a string literal or
        // something else that outlives the chips.
        connect(puces, &Puces::changed, this, [this, cle](const qsd::Json& valeur) {
            executer_garde("profil", [this, cle, &valeur] { _profil_maj(cle, valeur); });
        });
        return puces;
    };
    auto* patient = new Carte(_pal, _s, QStringLiteral("Patient"));
    patient->lay->addWidget(new Ligne(QStringLiteral("Âge"),
                                      puces_profil("public", qsd::options({{"adulte", "Adulte"},
                                                                           {"enfant", "Enfant (– 15 ans)"}})),
                                      _pal, _s));

    auto* poids = new QWidget;
    auto* poids_lay = new QHBoxLayout(poids);
    poids_lay->setContentsMargins(0, 0, 0, 0);
    poids_lay->setSpacing(_s(6));
    QLineEdit* champ = detail::_champ_nombre(_pal, _s, core::member_or_null(_profil, "poids"), QStringLiteral("kg"));
    // Connected after the field got its stored text, so filling it doesn't count as an edit. Each
    // keystroke stores the raw text, unfinished forms such as "12," included, and clearing the
    // field stores "".
    connect(champ, &QLineEdit::textChanged, this, [this](const QString& texte) {
        executer_garde("profil", [this, &texte] { _profil_maj("poids", texte.toStdString()); });
    });
    poids_lay->addWidget(champ);
    poids_lay->addWidget(detail::_label(QStringLiteral("kg · facultatif, doses adaptées au poids"), _s(11), _pal.muted),
                         1);
    auto* ligne_poids = new Ligne(QStringLiteral("Poids"), poids, _pal, _s);
    patient->lay->addWidget(ligne_poids);

    // An entry with its own `sexe` gets no such row at all, unlike the weight and pregnancy rows,
    // which are built every time and then shown or hidden as the profile changes.
    if (!core::truthy(core::member_or_null(_entree, "sexe"))) {
        patient->lay->addWidget(new Ligne(QStringLiteral("Sexe"),
                                          puces_profil("sexe", qsd::options({{"F", "Femme"}, {"M", "Homme"}})), _pal,
                                          _s));
    }
    auto* ligne_grossesse = new Ligne(
        QStringLiteral("Grossesse"),
        puces_profil("grossesse", qsd::options({{"non", "Non"}, {"enceinte", "Enceinte"}, {"allaitement", "Allaite"}})),
        _pal, _s);
    patient->lay->addWidget(ligne_grossesse);
    patient->lay->addWidget(new Ligne(
        QStringLiteral("Autres médic."),
        puces_profil("traitement", qsd::options({{"oui", "Oui"}, {"non", "Non"}, {"nsp", "Ne sait pas"}})), _pal,
        _s));
    lay->addWidget(patient);

    // The entry's questions; each alert sign gets a red card of its own, after the questions card.
    auto* questions = new Carte(_pal, _s, QStringLiteral("Questions"));
    lay->addWidget(questions);
    // Each row is kept with a copy of its question, whose `si` condition is read again at every
    // refresh. The guarded pointer turns null if the row is destroyed with its page.
    std::vector<std::pair<OtcQuestion, QPointer<QWidget>>> lignes;
    const qsd::Json& liste = core::member_or_null(_entree, "questions");
    for (const OtcQuestion& question : liste.is_array() ? liste : qsd::Json::array()) {
        // `id` and `libelle` are mandatory strings: `at` and `get` throw otherwise, which abandons
        // the whole build rather than showing a question that can't be answered.
        const std::string qid = question.at("id").get<std::string>();
        const QString libelle = QString::fromStdString(question.at("libelle").get<std::string>());
        const bool alerte = core::truthy(core::member_or_null(question, "alerte"));
        // Options that are missing or not a list give a row without chips instead of an error.
        auto* puces = new Puces(core::member_or_null(question, "options").is_array() ? question.at("options")
                                                                                      : qsd::Json::array(),
                                _pal, _s, core::member_or_null(question, "type") == "multi", alerte,
                                core::member_or_null(_reponses, qid.c_str()));
        // `qid` is captured by value, since the loop variable is gone when a chip is clicked.
        connect(puces, &Puces::changed, this, [this, qid](const qsd::Json& valeur) {
            executer_garde("réponse", [this, &qid, &valeur] { _reponse_maj(qid, valeur); });
        });
        QWidget* ligne = nullptr;
        if (alerte) {
            auto* carte = new Carte(_pal, _s, libelle, true);
            carte->lay->addWidget(puces);
            ligne = carte;
        } else {
            ligne = new Ligne(libelle, puces, _pal, _s, libelle_au_dessus(question));
            questions->lay->addWidget(ligne);
        }
        // Alert cards are recorded too, so their conditions are applied like those of plain rows.
        lignes.emplace_back(question, ligne);
    }
    // Alert cards follow in the entry's order: with questions A, B (alert) and C, the screen shows
    // A and C in one card, then B.
    for (const auto& [question, ligne] : lignes) {
        if (core::truthy(core::member_or_null(question, "alerte"))) {
            lay->addWidget(ligne);
        }
    }
    // Takes up the spare height, so that a short form stays at the top.
    lay->addStretch(1);

    auto [pied, pied_lay] = detail::_pied(_s);
    QLabel* manque = detail::_valeur(QString(), ui::CARD_SENTENCE_MAX_BYTES, _s(11), _pal.muted);
    pied_lay->addWidget(manque, 1);
    QPushButton* bouton =
        detail::_bouton_plein(_pal, _s, QString::fromUtf8(TEXTE_VOIR_FICHE), [this] { _demander_fiche(); });
    pied_lay->addWidget(bouton);
    // Added to the outer layout, not to the scrolled column, so the hint and the button stay in
    // view while the questions scroll.
    racine->addWidget(pied);

    // The finished page is handed over here, and the members below are then pointed at its
    // widgets. They must all be set before the refresh, which works through them.
    _page_questions = _remplacer_page(ECRAN_QUESTIONS, _page_questions, page.release());
    _ligne_poids = ligne_poids;
    _ligne_grossesse = ligne_grossesse;
    _lignes_questions = std::move(lignes);
    _manque = manque;
    _btn_fiche = bouton;
    // Rows are built without regard to their conditions, so this first pass hides those that don't
    // apply and sets the hint and the button.
    _maj_visibilite();
}

void ConsultationOtcPage::_profil_maj(const char* cle, const nlohmann::ordered_json& valeur)
{
    // The value is stored as it comes, null or "" included, whereas an emptied answer is removed
    // from `_reponses`.
    _profil[cle] = valeur;
    _maj_visibilite();
}

void ConsultationOtcPage::_reponse_maj(const std::string& qid, const nlohmann::ordered_json& valeur)
{
    // Null, an empty list and "" all mean that nothing is chosen. Other values, such as false or
    // 0, are kept as answers.
    const bool vide = valeur.is_null() || (valeur.is_array() && valeur.empty())
        || (valeur.is_string() && valeur.get_ref<const std::string&>().empty());
    if (vide) {
        _reponses.erase(qid);
    } else {
        _reponses[qid] = valeur;
    }
    _maj_visibilite();
}

// Recomputes everything from the stored profile and answers, so it can run after any edit, in any
// order. It changes only widgets: hiding a row leaves its answer in `_reponses`.
void ConsultationOtcPage::_maj_visibilite()
{
    const OtcProfileContext ctx = contexte_profil(_profil);
    if (_ligne_poids != nullptr) {
        _ligne_poids->setVisible(ctx.demander_poids);
    }
    if (_ligne_grossesse != nullptr) {
        _ligne_grossesse->setVisible(ctx.demander_grossesse);
    }
    for (const auto& [question, ligne] : _lignes_questions) {
        if (ligne != nullptr) {
            ligne->setVisible(condition(core::member_or_null(question, "si"), _reponses));
        }
    }
    // The same test guards `_demander_fiche`, so the button and the request agree on what is
    // complete.
    const std::vector<std::string> manque = manquants(_entree, _profil, _reponses);
    if (_btn_fiche != nullptr) {
        _btn_fiche->setEnabled(manque.empty());
    }
    if (_manque != nullptr) {
        // This also replaces the warning of a failed request at the next edit.
        ui::show_card_value(*_manque, texte_manque(manque), ui::CARD_SENTENCE_MAX_BYTES);
    }
}

void ConsultationOtcPage::_demander_fiche()
{
    // Checked again here, so that no request leaves with something missing, whatever state the
    // button is in.
    if (!manquants(_entree, _profil, _reponses).empty()) {
        return;
    }
    // Built before the task starts: later edits don't alter a request under way, and the task
    // doesn't read the page's members.
    OtcFicheRequest corps = payload(nullptr, nullptr, _entree, _profil, _reponses);
    if (_btn_fiche != nullptr) {
        _btn_fiche->setEnabled(false);
        _btn_fiche->setText(QString::fromUtf8(TEXTE_PREPARATION));
    }
    // The page may be closed while the task runs. The task never uses this pointer itself, it only
    // passes it on to `_livrer`.
    QPointer<ConsultationOtcPage> page(this);
    const bool lance = executer_garde("fiche", [&] {
        // `source` and `verifier` are copies, and `this` is not captured, so the task doesn't
        // depend on the page staying alive.
        _lancer_tache("consultation-fiche",
                      [page = std::move(page), source = _demander, verifier = _verifier_stock,
                       corps = std::move(corps)]() mutable {
                          qsd::Json res;
                          try {
                              res = source(corps);
                              // Stock is looked up only for a successful sheet, and only when a
                              // checker was given.
                              if (verifier && reponse_en_succes(res)) {
                                  // The stock step has a barrier of its own: if it throws, `res`
                                  // has not been reassigned yet and the sheet goes out as
                                  // received.
                                  core::run_fail_open(
                                      core::logger(LOGGER_CONSULTATION), spdlog::level::debug,
                                      [&res, &verifier] {
                                          qsd::Json dispo = verifier(codes_proposes(res));
                                          // An empty or null reply becomes an empty map before the
                                          // merge.
                                          if (!core::truthy(dispo)) {
                                              dispo = qsd::Json::object();
                                          }
                                          res = appliquer_stock_live(res, dispo);
                                      },
                                      "[CONSULTATION] stock temps réel indisponible : {}");
                              }
                          } catch (...) {
                              // The error's text goes to the log, capped; the user sees only the
                              // general message set below.
                              core::logger(LOGGER_CONSULTATION)
                                  ->debug("[CONSULTATION] fiche : {}",
                                          core::capped_for_log(core::exception_text(std::current_exception())));
                              res = qsd::echec(TEXTE_SERVICE_INDISPONIBLE);
                          }
                          // Placed after the `try`, so success and failure are both delivered and
                          // the button gets its label back.
                          _livrer(std::move(page),
                                  [res = std::move(res)](ConsultationOtcPage& cible) { cible._sur_fiche(res); });
                      });
    });
    // False means the launch itself threw, so no result would arrive; the failure is handled at
    // once, or the button would stay on "Préparation…".
    if (!lance) {
        _sur_fiche(qsd::echec(TEXTE_SERVICE_INDISPONIBLE));
    }
}

void ConsultationOtcPage::_sur_fiche(const nlohmann::ordered_json& res)
{
    // Restored before the result is examined, so the user can ask again after a failure or on
    // coming back from the sheet.
    if (_btn_fiche != nullptr) {
        _btn_fiche->setText(QString::fromUtf8(TEXTE_VOIR_FICHE));
        _btn_fiche->setEnabled(true);
    }
    const bool accepte = reponse_en_succes(res);
    // `_afficher_fiche` runs only for an accepted answer. If it returns false, the general text is
    // shown, because the message of a successful answer would not explain the failure.
    if (!accepte || !_afficher_fiche(res)) {
        if (_manque != nullptr) {
            ui::show_card_value(*_manque,
                                accepte ? QStringLiteral("⚠ ") + QString::fromUtf8(TEXTE_FICHE_INDISPONIBLE)
                                        : texte_echec_fiche(res),
                                ui::CARD_SENTENCE_MAX_BYTES);
        }
        return;
    }
    // Reached only once the sheet has been displayed on its page, so a failure leaves the user on
    // the questions.
    _pile->setCurrentIndex(ECRAN_FICHE);
}

} // namespace velmora::otc
