// The consultation's screens and the customer ticket window fed served values of any length (the catalogue's
// entries and refusal, the questions and their options, every text of an advice sheet, the ticket's products):
// each shown plain and cut, the whole in its tooltip, and the page keeping the advice panel's size.

#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "otc/ui/conseil_ticket_dialog.h"
#include "otc/ui/consultation_fakes.h"
#include "otc/ui/consultation_page.h"
#include "otc/ui/consultation_widgets.h"
#include "otc/ui/page_blocks.h"
#include "support/served_values.h"
#include "support/shown_tooltip.h"

namespace velmora::otc::served_values_test {

using Json = nlohmann::ordered_json;
using velmora::testing::long_served;

// The size at which the page is tested, converted from the pair to a QSize.
const QSize PANNEAU(TAILLE_PANNEAU.first, TAILLE_PANNEAU.second);

// Every option chip of `ecran` showing a served label: on one line, no wider than a chip grows, the whole label in
// its tooltip.
void expect_puces_coupees(const QWidget& ecran, int attendues)
{
    int puces = 0;
    for (const QPushButton* puce : ecran.findChildren<QPushButton*>()) {
        const QString bulle = velmora::testing::shown_tooltip(*puce);
        // A chip counts as served when its tooltip carries this markup; other buttons of the
        // screen are skipped.
        if (!bulle.contains(QStringLiteral("<img src='file:///etc/passwd'>"))) {
            continue;
        }
        ++puces;
        SCOPED_TRACE(puce->text().left(40).toStdString());
        EXPECT_FALSE(puce->text().contains(QLatin1Char('\n')));
        // U+202E is the right-to-left override, which would make the text after it display in
        // reverse order.
        EXPECT_FALSE(puce->text().contains(QChar(0x202E)));
        EXPECT_LE(puce->width(), LARGEUR_PUCE_MAX);
        EXPECT_EQ(bulle.size(), ui::TOOLTIP_MAX_CHARS + 1) << "the whole label, to the tooltip's bound";
    }
    // The exact count keeps the loop from passing simply because no chip matched.
    EXPECT_EQ(puces, attendues);
}

// One entry with two questions of one option each, hence two served chips on the questions screen.
// The first question is mandatory and is left unanswered. Json::array is spelled out because
// nested braces made only of string-led pairs would be read as an object.
Json entree_longue()
{
    return {{"id", "longue"},
            {"libelle", long_served("Toux")},
            {"type", "pathologie"},
            {"questions",
             Json::array({{{"id", "frequence"},
                           {"libelle", long_served("Depuis quand ?")},
                           {"obligatoire", true},
                           {"options", Json::array({{{"id", "j1"}, {"libelle", long_served("Un jour")}}})}},
                          {{"id", "alerte"},
                           {"libelle", long_served("Signes d'alerte")},
                           {"alerte", true},
                           {"type", "multi"},
                           {"options", Json::array({{{"id", "sang"}, {"libelle", long_served("Sang")}}})}}})}};
}

// A sheet that fills each kind of block once: the first section's three choices are a proposition,
// a product already given elsewhere and one to order. By the tally in the window test this makes 7
// texts before the sections, 11 in the first section, 1 for the people around and 3 at the end, 22
// in all. A new long text here changes that count.
Json fiche_longue()
{
    const Json produit
        = {{"code", "A"}, {"nom", long_served("SIROP")}, {"posologie", long_served("1 c.")}, {"prix_ttc", 5.9}};
    const Json proposition = {{"produit", produit},
                              {"type_court", long_served("sirop")},
                              {"type", long_served("Sirop")},
                              {"pourquoi", Json::array({long_served("efficace")})},
                              {"usage", long_served("3 fois")},
                              {"prudences", Json::array({long_served("pas avant 6 ans")})}};
    return {{"status", "success"},
            {"titre", long_served("Rhume")},
            {"profil", long_served("adulte")},
            {"orientation", {{"motifs", Json::array({long_served("fièvre")})}}},
            {"trod",
             Json::array({{{"titre", long_served("TROD")},
                           {"texte", long_served("A faire")},
                           {"etapes", Json::array({long_served("Prélever")})}}})},
            {"avertissements", Json::array({long_served("Attention")})},
            {"sections",
             Json::array(
                 {{{"libelle", long_served("Nez")},
                   {"choix",
                    Json::array({{{"propositions", Json::array({proposition})}},
                                 {{"deja_dans", long_served("Gorge")}},
                                 {{"a_commander", {{"type", long_served("Spray")}}}}})},
                   {"aucun_traitement", long_served("Rien")},
                   {"ecartes", Json::array({{{"type", long_served("AINS")}, {"raison", "fièvre"}}})}},
                  {{"libelle", "Entourage"}, {"entourage", true}, {"conseils", Json::array({long_served("Aérer")})}}})},
            {"argumentaire", Json::array({long_served("Reformuler")})},
            {"mention", {{"texte", long_served("Conseil")}}},
            {"statut_referentiel", long_served("v2")}};
}

// The consultation page shown at the advice panel's size, its catalogue and sheet sources answering at once; its
// background tasks run by `taches`, which outlives the page.
class PageServie {
public:
    PageServie(consultation_fakes::Taches& taches, Json catalogue, Json fiche) : _taches(taches)
    {
        ConsultationOtcOptions options;
        options.lancer = _taches.lanceur();
        // Both sources capture their JSON by value, so the page can still call them after it has
        // been moved out of this object.
        page = std::make_unique<ConsultationOtcPage>(
            [catalogue] { return catalogue; }, [fiche](const OtcFicheRequest&) { return fiche; }, std::move(options));
        page->resize(PANNEAU);
        page->show();
        page->activer();
        laisser_passer();
    }

    void laisser_passer()
    {
        // The order matters: the tasks run first and may replace widgets, then the replaced ones
        // are deleted, then the remaining events are handled. Deferred deletions are sent
        // explicitly because processEvents does not carry them out outside a running event loop,
        // and findChildren would still return the old widgets.
        _taches.executer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // Public so that a test can move the page out and hand it over; laisser_passer does not touch
    // it and needs only the tasks.
    std::unique_ptr<ConsultationOtcPage> page;

private:
    consultation_fakes::Taches& _taches;
};

// The first catalogue entry's chip, clicked.
void choisir_le_motif(PageServie& servie)
{
    const QList<QPushButton*> puces = servie.page->liste_motifs()->findChildren<QPushButton*>();
    // A failed ASSERT returns from this helper only, and the caller carries on. It also requires
    // the function to return void.
    ASSERT_FALSE(puces.isEmpty());
    puces.front()->click();
    servie.laisser_passer();
    ASSERT_EQ(servie.page->ecran(), ConsultationOtcPage::ECRAN_QUESTIONS);
}

TEST(ConsultationWindows, ServedValuesOfAnyLengthAreShownCutAndPlainAndThePageKeepsThePanelsSize)
{
    // Two entries, so two chips. The one with questions comes first because choisir_le_motif
    // clicks the first chip.
    const Json catalogue
        = {{"status", "success"},
           {"entrees",
            Json::array(
                {entree_longue(), {{"id", "symptome"}, {"libelle", long_served("Gorge")}, {"type", "symptome"}}})}};
    // A short entry without questions: the sheet can be requested straight away, and the long
    // texts counted on that screen come from the sheet alone.
    const Json rhume = {{"status", "success"},
                        {"entrees", Json::array({{{"id", "rhume"}, {"libelle", "Rhume"}, {"type", "pathologie"}}})}};
    QTemporaryDir dossier;
    // Declared before the windows are built, since their pages use it for as long as they live.
    consultation_fakes::Taches taches;
    velmora::testing::expect_served_windows({
        {"catalogue refused",
         [&taches] {
             PageServie servie(taches, {{"status", "error"}, {"message", long_served("Motifs")}}, nullptr);
             // The move is explicit because a member is not moved implicitly on return, and a
             // unique_ptr cannot be copied.
             return std::move(servie.page);
         },
         PANNEAU, 1, 1},
        {"motif chips",
         [&taches, &catalogue] {
             PageServie servie(taches, catalogue, nullptr);
             // The long labels of this screen sit on chips, so they are checked here, before the
             // page is handed over.
             expect_puces_coupees(*servie.page->liste_motifs(), 2);
             return std::move(servie.page);
         },
         PANNEAU, 0, 0},
        {"questions",
         [&taches, &catalogue] {
             PageServie servie(taches, catalogue, nullptr);
             choisir_le_motif(servie);
             expect_puces_coupees(*servie.page->page_questions(), 2);
             return std::move(servie.page);
         },
         PANNEAU,
         // The header, the question's row, the alert card's title and the footer's list of what is missing.
         4, 4},
        {"sheet",
         [&taches, &rhume] {
             PageServie servie(taches, rhume, fiche_longue());
             choisir_le_motif(servie);
             servie.page->btn_fiche()->click();
             // The click only queues the request; the sheet appears once the task has run.
             servie.laisser_passer();
             // EXPECT and not ASSERT, because this lambda returns a value and ASSERT expands to a
             // bare return.
             EXPECT_EQ(servie.page->ecran(), ConsultationOtcPage::ECRAN_FICHE);
             return std::move(servie.page);
         },
         PANNEAU,
         // Header (2), referral, test card (3), warning; the section's title, product block (6), same product,
         // to order, no treatment and excluded; the people-around card's advice; argument, mention and status.
         22, 22},
        {"customer ticket",
         [&dossier] {
             ConseilTicketDialogOptions options;
             options.ticket = {{"produits",
                                nlohmann::json::array({{{"code", "A"},
                                                        {"nom", long_served("SIROP")},
                                                        {"laboratoire", long_served("LABO")},
                                                        {"prix_ttc", 5.9}}})}};
             // The path lies in a temporary directory, so the test neither reads nor changes a
             // user's saved options.
             options.chemin_options = dossier.filePath(QStringLiteral("options.json")).toStdString();
             // A blank image of the requested width stands in for the drawn ticket. It is filled
             // because a new QPixmap has undefined content.
             options.apercu = [](const ticket_printer::Ticket&, int largeur, double) {
                 QPixmap apercu(largeur, 200);
                 apercu.fill(Qt::white);
                 return apercu;
             };
             auto dialog = std::make_unique<ConseilTicketDialog>(std::move(options));
             dialog->show();
             QApplication::processEvents();
             return std::unique_ptr<QWidget>(std::move(dialog));
         },
         {720, 560},
         2,
         2},
    });
}

} // namespace velmora::otc::served_values_test
