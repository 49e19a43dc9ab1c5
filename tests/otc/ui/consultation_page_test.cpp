/*
 * Tests a page that leads through three screens: choosing a motif from a catalogue, answering
 * questions about it, and reading the advice sheet for those answers. The page gets two source
 * functions, one for the catalogue and one for the sheet, and runs each as a background task. Banc
 * supplies both and lets Taches hold the tasks, so a test can look at the page while a load is
 * pending and then let it finish. The helpers vers_questions and vers_fiche bring the page to the
 * second and third screens by pressing buttons found by their text. One test keeps the page's own
 * launcher, to see the load leave the GUI thread and its result come back.
 */
#include "otc/ui/consultation_page.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/json_text.h"
#include "otc/ui/bloc_produit.h"
#include "otc/ui/consultation_fakes.h"

namespace velmora::otc {
namespace consultation_page_test {

using Json = nlohmann::ordered_json;
using consultation_fakes::FakePouces;
using consultation_fakes::Taches;

// Three usable entries and one without an id. "rhume" has a default answer, a question that
// depends on "toux" being ticked, and a warning question. "cystite" fixes the sex to F.
// "mal_gorge" has "rhume" only as a keyword, so a search for that word finds two entries to rank.
Json catalogue()
{
    return Json::parse(R"({"status": "success", "entrees": [
        {"id": "rhume", "libelle": "Rhume", "type": "pathologie", "mots": ["nez"],
         "defauts": {"symptomes": ["nez"]},
         "questions": [
            {"id": "symptomes", "libelle": "Symptômes", "type": "multi", "obligatoire": true,
             "options": [{"id": "nez", "libelle": "Nez qui coule"}, {"id": "toux", "libelle": "Toux"}]},
            {"id": "toux_type", "libelle": "Type de toux", "si": {"symptomes": ["toux"]},
             "options": [{"id": "seche", "libelle": "Sèche"}, {"id": "grasse", "libelle": "Grasse"}]},
            {"id": "alerte", "libelle": "Signes d'alerte", "alerte": true, "type": "multi",
             "options": [{"id": "sang", "libelle": "Sang"}]}]},
        {"id": "cystite", "libelle": "Cystite", "type": "pathologie", "sexe": "F"},
        {"id": "mal_gorge", "libelle": "Mal de gorge", "type": "symptome", "mots": ["rhume"]},
        {"libelle": "Sans identifiant", "type": "symptome"}
    ]})");
}

// The first section offers two proposals for one choice and the second offers one, so three
// products make two choices. The exchange id is 0, which a plain truth test would mistake for a
// missing one. The sheet holds both a test and a gateway, so the tests can see which of them is
// shown.
Json fiche()
{
    // The J delimiter is needed because the text holds a closing bracket followed by a quote,
    // which would end a plain raw string.
    return Json::parse(R"J({"status": "success", "titre": "Rhume", "profil": "adulte",
        "trod": [{"titre": "Test angine (TROD)", "texte": "A faire", "outil": "angine"}],
        "passerelles": ["Vaccination"],
        "sections": [
            {"libelle": "Nez", "choix": [{"propositions": [
                {"produit": {"code": "A", "nom": "Spray A"}}, {"produit": {"code": "A2", "nom": "Spray A2"}}]}]},
            {"libelle": "Toux", "choix": [{"propositions": [{"produit": {"code": "B", "nom": "Sirop B"}}]}]}],
        "ticket": {"titre": "Conseils", "produits": [{"code": "A"}, {"code": "A2"}, {"code": "B"}]},
        "exchange_id": 0})J");
}

// A page with fake sources whose background tasks wait for the test.
struct Banc {
    Taches taches;
    int appels_catalogue = 0;
    // Looked up at each call, so a test can replace it after the page is built, or between two
    // loads.
    std::function<Json()> catalogue_source = [] { return catalogue(); };
    std::vector<Json> corps;
    std::function<Json()> fiche_source = [] { return fiche(); };
    bool impression = true;
    // Declared last and so destroyed first: the page's functions use the other members.
    std::unique_ptr<ConsultationOtcPage> page;

    // The functions given to the page keep the address of this Banc and of its taches, so it has
    // to stay where it was built.
    explicit Banc(ConsultationOtcOptions options = {})
    {
        options.lancer = taches.lanceur();
        if (!options.print_available) {
            // Reads the flag when the page asks, so a test can still change impression after
            // construction.
            options.print_available = [this] { return impression; };
        }
        page = std::make_unique<ConsultationOtcPage>(
            [this] {
                ++appels_catalogue;
                return catalogue_source();
            },
            [this](const Json& c) {
                // Stored before the source runs, so the request is kept even when the source
                // throws.
                corps.push_back(c);
                return fiche_source();
            },
            std::move(options));
    }

    void charger()
    {
        // Only queues the load; the catalogue is there once the held task has run and its answer
        // has been delivered.
        page->activer();
        taches.executer();
    }

    // Runs pending work and drops the screens replaced meanwhile.
    void laisser_passer()
    {
        taches.executer();
        // Running the event queue alone leaves objects marked by deleteLater alive, and
        // findChildren could then return a button of the old screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QPushButton* bouton(QWidget* dans, const QString& texte)
{
    // Takes the first button whose whole text matches, hidden ones included, so finding one does
    // not prove that it can be seen. Null means that there is none.
    for (auto* b : dans->findChildren<QPushButton*>()) {
        if (b->text() == texte) {
            return b;
        }
    }
    return nullptr;
}

std::vector<QString> textes_labels(QWidget* dans)
{
    std::vector<QString> textes;
    for (auto* label : dans->findChildren<QLabel*>()) {
        textes.push_back(label->text());
    }
    return textes;
}

bool contient(QWidget* dans, const QString& texte)
{
    for (const QString& t : textes_labels(dans)) {
        // Compares whole texts, not parts of them, and counts hidden labels too.
        if (t == texte) {
            return true;
        }
    }
    return false;
}

void cliquer(QWidget* dans, const QString& texte)
{
    QPushButton* b = bouton(dans, texte);
    // A missing button marks the test as failed but leaves only this helper; the caller carries
    // on.
    ASSERT_NE(b, nullptr) << texte.toStdString();
    // Works on a hidden button, unlike a real mouse press, and does nothing on a disabled one.
    b->click();
}

// Chooses "Rhume" and ticks "Toux" too.
void vers_questions(Banc& banc)
{
    // The page ends up on the questions of Rhume, where the default answer "nez" is already given.
    banc.charger();
    cliquer(banc.page->liste_motifs(), QStringLiteral("Rhume"));
    ASSERT_EQ(banc.page->ecran(), ConsultationOtcPage::ECRAN_QUESTIONS);
}

void vers_fiche(Banc& banc)
{
    vers_questions(banc);
    // The click only queues the request. The sheet appears once the task has run and the answer
    // has been handed to the page.
    banc.page->btn_fiche()->click();
    banc.laisser_passer();
    ASSERT_EQ(banc.page->ecran(), ConsultationOtcPage::ECRAN_FICHE);
}

TEST(ConsultationCatalogue, LoadsOnceForTwoActivationsAndNeverAfterASuccess)
{
    Banc banc;
    banc.page->activer();
    banc.page->activer();
    // The second activation finds a load under way and starts no other.
    EXPECT_EQ(banc.taches.en_attente.size(), 1U);
    EXPECT_EQ(banc.page->etat_motif()->text(), QStringLiteral("Chargement des motifs…"));
    banc.page->recherche()->setText(QStringLiteral("gorge")); // typed while loading: kept, filtered on arrival
    banc.taches.executer();
    EXPECT_EQ(banc.appels_catalogue, 1);
    EXPECT_FALSE(banc.page->chargement());
    EXPECT_EQ(banc.page->etat_motif()->text(), QString());
    EXPECT_NE(bouton(banc.page->liste_motifs(), QStringLiteral("Mal de gorge")), nullptr);
    EXPECT_EQ(bouton(banc.page->liste_motifs(), QStringLiteral("Cystite")), nullptr);
    // The malformed entry was left out.
    EXPECT_EQ(banc.page->catalogue().at("entrees").size(), 3U);

    // The catalogue is kept after a success, so coming back to the page asks for nothing.
    banc.page->activer();
    EXPECT_TRUE(banc.taches.en_attente.empty());
}

TEST(ConsultationCatalogue, AFailureIsShownAndTheNextActivationLoadsAgain)
{
    struct Cas {
        std::function<Json()> source;
        const char* attendu;
    };
    // An exception shows a fixed text and not its own message. An error answer shows its message
    // if it has one and a general text if not. An array in place of an object counts as an error
    // too, even though it holds the word "success".
    const Cas cas[] = {
        {[]() -> Json { throw std::runtime_error("réseau"); }, "⚠ Service indisponible."},
        {[] { return Json::parse(R"({"status": "error"})"); }, "⚠ Motifs indisponibles. Réessayez."},
        {[] { return Json::parse(R"J({"status": "error", "message": "Erreur serveur (502)"})J"); },
         "⚠ Erreur serveur (502)"},
        {[] { return Json::parse(R"(["success"])"); }, "⚠ Motifs indisponibles. Réessayez."},
    };
    for (const auto& c : cas) {
        Banc banc;
        banc.catalogue_source = c.source;
        banc.charger();
        EXPECT_EQ(banc.page->etat_motif()->text(), QString::fromUtf8(c.attendu)) << c.attendu;
        EXPECT_TRUE(banc.page->catalogue().is_null());
        EXPECT_FALSE(banc.page->chargement());

        // The same page is used again, so this shows that a failure leaves it ready to load. The
        // loading text replaces the error at once.
        banc.catalogue_source = [] { return catalogue(); };
        banc.page->activer();
        EXPECT_EQ(banc.page->etat_motif()->text(), QStringLiteral("Chargement des motifs…"));
        banc.taches.executer();
        EXPECT_EQ(banc.appels_catalogue, 2);
        EXPECT_FALSE(banc.page->catalogue().is_null());
    }
}

TEST(ConsultationCatalogue, AnAnswerForADestroyedPageGoesNowhere)
{
    Banc banc;
    banc.page->activer();
    // The task is still held by taches, so it runs after its page has gone, as a slow worker's
    // would. The source is called all the same, hence the count of 1.
    banc.page.reset();
    banc.taches.executer(); // the worker's answer finds no page and is dropped
    EXPECT_EQ(banc.appels_catalogue, 1);
}

TEST(ConsultationCatalogue, ByDefaultTheLoadRunsOnAWorkerAndComesBackOnTheGuiThread)
{
    std::thread::id fil_source;
    // No options are given, so the page starts its own worker.
    ConsultationOtcPage page(
        [&fil_source] {
            fil_source = std::this_thread::get_id();
            return catalogue();
        },
        [](const Json&) { return fiche(); });
    page.activer();
    ASSERT_TRUE(QTest::qWaitFor([&page] { return !page.chargement(); }, 10000));
    // The source has written its thread id by the time chargement() turns false, so it is read
    // here only after the load has ended.
    EXPECT_NE(fil_source, std::this_thread::get_id());
    EXPECT_NE(bouton(page.liste_motifs(), QStringLiteral("Rhume")), nullptr);
}

TEST(ConsultationCadre, StepBarPaletteAndScale)
{
    // The scale doubles the sizes: a font of 11 becomes 22, a border of 2 becomes 4 and a padding
    // of 3 becomes 6. The accent colours only the line under the current step; its text has a
    // colour of its own.
    Banc banc({.palette = {{"accent", QStringLiteral("#123456")}}, .scale = [](int n) { return n * 2; }});
    const auto& etapes = banc.page->etapes();
    ASSERT_EQ(etapes.size(), 3U);
    EXPECT_EQ(etapes[0]->text(), QStringLiteral("1 Motif"));
    EXPECT_EQ(etapes[0]->styleSheet(),
              QStringLiteral("QLabel{color:#2f8c80;font-size:22px;font-weight:700;background:transparent;"
                             "border-bottom:4px solid #123456;padding-bottom:6px;}"));
    EXPECT_EQ(etapes[1]->styleSheet(),
              QStringLiteral("QLabel{color:#9aa0a6;font-size:22px;font-weight:500;background:transparent;"
                             "border-bottom:4px solid #d3dbdf;padding-bottom:6px;}"));

    Banc sans_echelle;
    EXPECT_TRUE(sans_echelle.page->etapes()[0]->styleSheet().contains(QStringLiteral("font-size:11px")));
}

TEST(ConsultationMotif, EnterChoosesTheBestRankedEntryAndAPresetSexIsWritten)
{
    Banc banc;
    banc.charger();
    // "rhume" ranks the pathology first by its name, the symptom second by its keyword.
    banc.page->recherche()->setText(QStringLiteral("RHUME"));
    // Return picks the entry ranked first, without a click in the list.
    QTest::keyClick(banc.page->recherche(), Qt::Key_Return);
    EXPECT_EQ(banc.page->entree().at("id"), "rhume");
    // The entry's defaults are written as answers as soon as it is chosen.
    EXPECT_EQ(banc.page->reponses(), Json::parse(R"({"symptomes": ["nez"]})"));

    // A sex is chosen by hand first, so the F of "cystite" is seen to replace an earlier value and
    // not just fill an empty one.
    cliquer(banc.page->page_questions(), QStringLiteral("Homme"));
    cliquer(banc.page->page_questions(), QStringLiteral("← Motif"));
    EXPECT_EQ(banc.page->ecran(), ConsultationOtcPage::ECRAN_MOTIF);
    banc.page->recherche()->setText(QStringLiteral("cyst"));
    QTest::keyClick(banc.page->recherche(), Qt::Key_Return);
    EXPECT_EQ(banc.page->profil().at("sexe"), "F");
    EXPECT_EQ(bouton(banc.page->page_questions(), QStringLiteral("Homme")), nullptr); // no sex row
    EXPECT_FALSE(banc.page->ligne_grossesse()->isHidden());

    banc.page->recherche()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(banc.page->etat_motif()->text(),
              QStringLiteral("Aucun motif ne correspond : essayez un symptôme (gorge, toux, fièvre…)."));
    QTest::keyClick(banc.page->recherche(), Qt::Key_Return); // nothing to choose
    // No entry matches, so Return leaves the earlier choice as it was.
    EXPECT_EQ(banc.page->entree().at("id"), "cystite");
}

TEST(ConsultationQuestions, RowsFollowTheProfileAndTheAnswers)
{
    Banc banc;
    vers_questions(banc);
    QWidget* q = banc.page->page_questions();
    // With neither sex nor age given, both rows stay hidden. The weight row needs a child; the
    // pregnancy row needs a woman who is not one.
    EXPECT_TRUE(banc.page->ligne_poids()->isHidden());
    EXPECT_TRUE(banc.page->ligne_grossesse()->isHidden());
    EXPECT_TRUE(banc.page->btn_fiche()->isEnabled());
    EXPECT_EQ(banc.page->manque()->text(), QString());

    cliquer(q, QStringLiteral("Femme"));
    EXPECT_FALSE(banc.page->ligne_grossesse()->isHidden());
    cliquer(q, QStringLiteral("Enfant (– 15 ans)"));
    EXPECT_FALSE(banc.page->ligne_poids()->isHidden());
    EXPECT_TRUE(banc.page->ligne_grossesse()->isHidden());
    cliquer(q, QStringLiteral("Enfant (– 15 ans)")); // deselected: an unstated age is an adult
    EXPECT_TRUE(banc.page->ligne_poids()->isHidden());
    EXPECT_FALSE(banc.page->ligne_grossesse()->isHidden());
    // at() throws when a key is missing, so this also shows that the deselected answer stays in
    // the profile as null.
    EXPECT_TRUE(banc.page->profil().at("public").is_null());

    // Unticking the default symptom leaves the required question unanswered.
    cliquer(q, QStringLiteral("Nez qui coule"));
    // An answer with no option left is removed, not kept as an empty list, so the required
    // question counts as unanswered.
    EXPECT_FALSE(banc.page->reponses().contains("symptomes"));
    EXPECT_FALSE(banc.page->btn_fiche()->isEnabled());
    EXPECT_EQ(banc.page->manque()->text(), QStringLiteral("Manque : symptômes"));
    // The button is disabled, so the click starts no request.
    banc.page->btn_fiche()->click();
    EXPECT_TRUE(banc.taches.en_attente.empty());

    QPushButton* seche = bouton(q, QStringLiteral("Sèche"));
    ASSERT_NE(seche, nullptr);
    // The button exists before its question applies; what is hidden is the widget two levels up.
    // Its condition asks for "toux" among the symptoms, and only "nez" had been ticked.
    EXPECT_TRUE(seche->parentWidget()->parentWidget()->isHidden());
    cliquer(q, QStringLiteral("Toux"));
    EXPECT_FALSE(seche->parentWidget()->parentWidget()->isHidden());
    // "Toux" alone answers the required question. The type of cough that now appears is not
    // required, so it does not hold the button back.
    EXPECT_TRUE(banc.page->btn_fiche()->isEnabled());
}

TEST(ConsultationQuestions, SendsTheRequestAndShowsEachKindOfFailure)
{
    struct Cas {
        std::function<Json()> source;
        const char* attendu;
    };
    // The status decides: the third answer carries sections and still counts as a failure, shown
    // with its own message.
    const Cas cas[] = {
        {[]() -> Json { throw std::runtime_error("délai"); }, "⚠ Service indisponible. Vérifiez la connexion."},
        {[] { return Json::parse(R"({"status": "error"})"); }, "⚠ Fiche indisponible. Réessayez."},
        {[] { return Json::parse(R"({"status": "error", "message": "Hors service", "sections": []})"); },
         "⚠ Hors service"},
        {[] { return Json::parse(R"([1, 2])"); }, "⚠ Fiche indisponible. Réessayez."},
        // A sheet too broken to show never leaves a half-built screen.
        {[] { return Json::parse(R"({"status": "success", "sections": [{"choix": []}]})"); },
         "⚠ Fiche indisponible. Réessayez."},
    };
    for (const auto& c : cas) {
        Banc banc;
        vers_questions(banc);
        // Gives the profile one value that is not null, so the request below shows both kinds.
        cliquer(banc.page->page_questions(), QStringLiteral("Enfant (– 15 ans)"));
        banc.fiche_source = c.source;
        banc.page->btn_fiche()->click();
        // Checked before the task runs: while the request is pending the button shows progress and
        // takes no second click.
        EXPECT_EQ(banc.page->btn_fiche()->text(), QStringLiteral("Préparation…"));
        EXPECT_FALSE(banc.page->btn_fiche()->isEnabled());
        banc.laisser_passer();
        ASSERT_EQ(banc.corps.size(), 1U);
        // Comparing the text checks the key order as well. Values that are not known are sent as
        // null and not left out.
        EXPECT_EQ(core::dump_json(banc.corps[0], {.ensure_ascii = false}),
                  R"({"num_pharma": null, "num_comptoir": null, "entree": "rhume", )"
                  R"("profil": {"sexe": null, "public": "enfant", "traitement": null, "poids": null}, )"
                  R"("reponses": {"symptomes": ["nez"]}})");
        EXPECT_EQ(banc.page->manque()->text(), QString::fromUtf8(c.attendu)) << c.attendu;
        EXPECT_EQ(banc.page->ecran(), ConsultationOtcPage::ECRAN_QUESTIONS);
        EXPECT_EQ(banc.page->btn_fiche()->text(), QStringLiteral("Voir la fiche"));
        EXPECT_TRUE(banc.page->btn_fiche()->isEnabled());
        // No part of a failed answer is kept, and the button is back in its first state, so the
        // same request can be sent again.
        EXPECT_TRUE(banc.page->fiche().is_null());
    }
}

TEST(ConsultationQuestions, TheLiveStockCheckEmptiesAChoiceFoundOutOfStock)
{
    std::vector<Json> codes_vus;
    // Receives the codes of all proposals in the order of the sheet, including A2, which is only
    // the second proposal of its choice.
    Banc banc({.verifier_stock = [&codes_vus](const std::vector<Json>& codes) {
        codes_vus = codes;
        // B is at 0 and was the only proposal of its choice, so that block gives way to a message
        // and one block remains.
        return Json::parse(R"({"B": 0, "A": 3})");
    }});
    banc.fiche_source = [] {
        Json f = fiche();
        // The type supplies the word at the end of the message checked below.
        f["sections"][1]["choix"][0]["propositions"][0]["type"] = "sirop";
        return f;
    };
    vers_fiche(banc);
    EXPECT_EQ(codes_vus, (std::vector<Json>{"A", "A2", "B"}));
    EXPECT_EQ(banc.page->blocs().size(), 1U);
    EXPECT_TRUE(contient(banc.page->page_fiche(), QStringLiteral("Aucun produit en stock — à commander : sirop")));
}

TEST(ConsultationFiche, TicketButtonCountsRetainedProductsAndPrintsOnlyThem)
{
    Banc banc;
    vers_fiche(banc);
    QSignalSpy impressions(banc.page.get(), &ConsultationOtcPage::printTicketRequested);
    ASSERT_EQ(banc.page->blocs().size(), 2U);
    ASSERT_NE(banc.page->btn_ticket(), nullptr);
    // The count is by choice, not by product: the sheet's ticket lists three codes, but the two
    // blocks each retain one.
    EXPECT_EQ(banc.page->btn_ticket()->text(), QStringLiteral("🖨 Ticket (2)"));

    banc.page->blocs()[1]->case_retenu()->click();
    EXPECT_EQ(banc.page->btn_ticket()->text(), QStringLiteral("🖨 Ticket (1)"));
    banc.page->blocs()[0]->suivant(); // the second proposal of the first symptom goes on the ticket
    banc.page->btn_ticket()->click();
    ASSERT_EQ(impressions.size(), 1);
    // The exchange id goes with the ticket, and 0 is passed on as it is.
    EXPECT_EQ(impressions[0][0].value<Json>(), Json(0));
    // B was unticked and the first block moved from A to A2, so A2 is the only one of the three
    // products left. The title is unchanged.
    EXPECT_EQ(impressions[0][1].value<Json>(), Json::parse(R"({"titre": "Conseils", "produits": [{"code": "A2"}]})"));

    banc.page->blocs()[0]->case_retenu()->click();
    // At zero the number is dropped from the text. The button still prints, and the ticket then
    // carries an empty product list.
    EXPECT_EQ(banc.page->btn_ticket()->text(), QStringLiteral("🖨 Ticket"));
    banc.page->btn_ticket()->click();
    EXPECT_EQ(impressions[1][1].value<Json>(), Json::parse(R"({"titre": "Conseils", "produits": []})"));

    // Starting again clears the retained codes and the profile, and the first step is shown as the
    // current one.
    cliquer(banc.page->page_fiche(), QStringLiteral("Nouvelle"));
    EXPECT_EQ(banc.page->ecran(), ConsultationOtcPage::ECRAN_MOTIF);
    EXPECT_TRUE(banc.page->codes_retenus().empty());
    EXPECT_TRUE(banc.page->profil().empty());
    EXPECT_EQ(banc.page->etapes()[0]->styleSheet().contains(QStringLiteral("font-weight:700")), true);
}

TEST(ConsultationFiche, FooterThumbsHandOverAndTestCard)
{
    int ouvertures = 0;
    bool ouvre = false;
    // The factory returns a widget without a parent; it is found under the sheet below, so the
    // page has taken it in.
    Banc banc({.fabrique_pouces = [] { return new FakePouces; },
               .ouvrir_trod = [&](const std::string& outil) {
                   ++ouvertures;
                   EXPECT_EQ(outil, "angine");
                   return ouvre;
               }});
    vers_fiche(banc);
    QWidget* f = banc.page->page_fiche();
    QSignalSpy notes(banc.page.get(), &ConsultationOtcPage::feedbackRequested);
    QSignalSpy questions(banc.page.get(), &ConsultationOtcPage::versConseillere);

    auto pouces = f->findChildren<FakePouces*>();
    ASSERT_EQ(pouces.size(), 1); // exchange_id 0 is present
    // The note comes back out of the page joined to the exchange id of the sheet.
    pouces[0]->noter(-1);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0][0].value<Json>(), Json(0));
    EXPECT_EQ(notes[0][1].toInt(), -1);

    cliquer(f, QStringLiteral("Para →"));
    ASSERT_EQ(questions.size(), 1);
    // The adult comes from the sheet's profile, and the two symptoms are its section names in
    // lower case: "toux" was not ticked among the answers.
    EXPECT_EQ(questions[0][0].toString(),
              QStringLiteral("Patient adulte — nez, toux. Quels produits de parapharmacie conseiller en complément ?"));

    // The test hides the gateway; its button says what fails to open and clears once it opens.
    EXPECT_FALSE(contient(f, QStringLiteral("🧪 Vaccination")));
    // The opener returns false this time, so the card has to show its message.
    cliquer(f, QStringLiteral("Faire le Test angine"));
    QLabel* etat = nullptr;
    for (auto* label : f->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Onglet ENTRETIEN indisponible sur ce poste.")) {
            etat = label;
        }
    }
    ASSERT_NE(etat, nullptr);
    EXPECT_FALSE(etat->isHidden());
    ouvre = true;
    cliquer(f, QStringLiteral("Faire le Test angine"));
    // The label found earlier is hidden and not deleted, so the pointer is still good after the
    // second click.
    EXPECT_TRUE(etat->isHidden());
    EXPECT_EQ(ouvertures, 2);

    cliquer(f, QStringLiteral("← Modifier"));
    EXPECT_EQ(banc.page->ecran(), ConsultationOtcPage::ECRAN_QUESTIONS);
}

TEST(ConsultationFiche, ASheetWithoutTestsExchangeOrPrinterShowsGatewaysAndFewerButtons)
{
    Banc banc({.fabrique_pouces = [] { return new FakePouces; }});
    // Set after the page is built and before the sheet opens, which is when the answer matters.
    banc.impression = false;
    banc.fiche_source = [] {
        // With an empty list of tests the gateway is shown. There is no exchange id, so no thumbs
        // appear even though a factory was given. The angle brackets and the ampersands have to
        // reach the labels as they are, without being turned into markup.
        return Json::parse(R"({"status": "success", "trod": [], "passerelles": ["Vaccination"],
            "orientation": {"motifs": []}, "argumentaire": ["Reformuler <bien>"], "statut_referentiel": "v2 & co",
            "mention": {"texte": "A < B"}})");
    };
    vers_fiche(banc);
    QWidget* f = banc.page->page_fiche();
    EXPECT_TRUE(contient(f, QStringLiteral("🧪 Vaccination")));
    EXPECT_TRUE(contient(f, QStringLiteral("Orientation vers un médecin")));
    EXPECT_TRUE(contient(f, QStringLiteral("1. Reformuler <bien>")));
    EXPECT_TRUE(contient(f, QStringLiteral("Ticket : « A < B »")));
    EXPECT_TRUE(contient(f, QStringLiteral("v2 & co — Ovela conseille, le pharmacien décide.")));
    EXPECT_TRUE(f->findChildren<FakePouces*>().isEmpty());
    EXPECT_EQ(banc.page->btn_ticket(), nullptr);
    EXPECT_EQ(bouton(f, QStringLiteral("Para →")), nullptr);
    EXPECT_NE(bouton(f, QStringLiteral("Nouvelle")), nullptr);
}

TEST(ConsultationFiche, AnAnswerArrivingAfterANewConsultationStillOpensItsSheet)
{
    Banc banc;
    vers_questions(banc);
    banc.page->btn_fiche()->click();
    // Starting again does not cancel the request under way. Its answer takes the page from the
    // first screen straight to the sheet.
    banc.page->nouvelle_consultation();
    EXPECT_EQ(banc.page->ecran(), ConsultationOtcPage::ECRAN_MOTIF);
    banc.laisser_passer();
    EXPECT_EQ(banc.page->ecran(), ConsultationOtcPage::ECRAN_FICHE);
    EXPECT_EQ(banc.page->fiche().at("titre"), "Rhume");
}

} // namespace consultation_page_test
} // namespace velmora::otc
