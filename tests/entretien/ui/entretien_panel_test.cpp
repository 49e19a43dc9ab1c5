#include "entretien/ui/entretien_panel.h"

#include "panel_test_peer.h"

#include <stdexcept>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "entretien/opioides_tables.h"
#include "support/shown_text.h"

namespace velmora::entretien {
namespace entretien_panel_test {

using Json = nlohmann::ordered_json;
using Peer = PanelTestPeer;

// An interview panel over a description whose sheets are recorded instead of written.
class InterviewPanelTest : public ::testing::Test {
protected:
    TestServices test;
    Json context = Json::object();
    bool context_fails = false;
    std::vector<Json> reports;
    bool report_fails = false;
    std::vector<FicheEntretien> sheets;
    bool sheet_fails = false;

    std::unique_ptr<EntretienPanel> panel(InterviewSpec spec, bool with_callback = true)
    {
        spec.pdf_builder = [this](const FicheEntretien& data, const std::filesystem::path&) {
            if (sheet_fails) {
                throw std::runtime_error("disque plein");
            }
            sheets.push_back(data);
            return std::filesystem::path("/fiches/fiche_" + std::to_string(sheets.size()) + ".pdf");
        };
        PanelArgs args{.context_provider = [this] {
                           if (context_fails) {
                               throw std::runtime_error("contexte illisible");
                           }
                           return context;
                       },
                       .ref_provider = [](const std::string& nom, const std::string&, const std::string&) {
                           return std::optional<std::string>(nom.empty() ? "" : "ref-" + nom);
                       }};
        if (with_callback) {
            args.on_completed = [this](const Json& info) {
                reports.push_back(info);
                if (report_fails) {
                    throw std::runtime_error("hôte en panne");
                }
            };
        }
        return std::make_unique<EntretienPanel>(std::move(spec), args, test.services());
    }
};

void answer(const EntretienPanel& p, std::size_t question, std::optional<bool> value)
{
    Toggle* toggle = Peer::toggles(p).at(question);
    if (value) {
        (*value ? toggle->btn_oui : toggle->btn_non)->click();
    } else {
        toggle->_set(std::nullopt);
    }
}

std::string alert_box(const EntretienPanel& p)
{
    return Peer::zone(p, "alertes")->toPlainText().toStdString();
}

TEST_F(InterviewPanelTest, AnEmptyOpioidPanelAnswersItsUnansweredQuestionnaireWhole)
{
    const auto p = panel(_opioid_spec());
    EXPECT_EQ(Peer::score(*p)->text(), "Score POMI : 0 / 5");
    EXPECT_TRUE(Peer::score(*p)->styleSheet().contains("#0d9488"));
    EXPECT_TRUE(Peer::alert(*p)->isHidden());
    EXPECT_EQ(Peer::banner(*p), nullptr);
    EXPECT_EQ(p->size(), QSize(460, 720));

    Json expected = Json::object();
    expected["girerd"] = Json::array({nullptr, nullptr, nullptr, nullptr, nullptr});
    expected["girerd_items"] = Json(std::vector<std::string>(POMI_QUESTIONS.begin(), POMI_QUESTIONS.end()));
    expected["checklists"] = Json::array({{{"titre", "Règles de bon usage abordées"},
                                           {"items", std::vector<std::string>(BON_USAGE_RULES.begin(), BON_USAGE_RULES.end())},
                                           {"coches", std::vector<bool>(9, false)}}});
    EXPECT_EQ(p->answers().dump(), expected.dump());
}

TEST_F(InterviewPanelTest, TheAutomaticAlertIsRewrittenOrWithdrawnOnlyWhileItIsThePanelsOwn)
{
    const auto p = panel(_opioid_spec());
    Peer::field(*p, "molecule")->setText(" Tramadol 50 mg ");
    const std::string alert2 = auto_alert_text(2, "Tramadol 50 mg");

    answer(*p, 0, true);
    EXPECT_EQ(Peer::score(*p)->text(), "Score POMI : 1 / 5");
    EXPECT_EQ(alert_box(*p), "");
    answer(*p, 1, true);
    EXPECT_EQ(Peer::score(*p)->text(), "Score POMI : 2 / 5");
    EXPECT_TRUE(Peer::score(*p)->styleSheet().contains("#dc2626"));
    EXPECT_FALSE(Peer::alert(*p)->isHidden());
    EXPECT_EQ(alert_box(*p), alert2);
    answer(*p, 2, true);
    EXPECT_EQ(alert_box(*p), auto_alert_text(3, "Tramadol 50 mg"));
    // Blank lines added around it leave it the panel's own.
    Peer::zone(*p, "alertes")->setPlainText(QString::fromStdString("\n" + auto_alert_text(3, "Tramadol 50 mg") + "\n\n"));
    answer(*p, 2, false);
    EXPECT_EQ(alert_box(*p), alert2);
    answer(*p, 1, std::nullopt);
    EXPECT_EQ(alert_box(*p), "");
    EXPECT_TRUE(Peer::alert(*p)->isHidden());

    // Edited by the pharmacist: never replaced nor cleared.
    answer(*p, 1, true);
    const std::string edited = alert2 + " Vu avec le Dr B.";
    Peer::zone(*p, "alertes")->setPlainText(QString::fromStdString(edited));
    answer(*p, 2, true);
    EXPECT_EQ(alert_box(*p), edited);
    answer(*p, 0, false);
    answer(*p, 2, false);
    EXPECT_EQ(alert_box(*p), edited);
    // Emptied by the pharmacist: filled again at the next score at the threshold.
    Peer::zone(*p, "alertes")->clear();
    Peer::field(*p, "molecule")->clear();
    answer(*p, 3, true);
    EXPECT_EQ(alert_box(*p), auto_alert_text(2));
}

TEST_F(InterviewPanelTest, PrefillFillsOnlyEmptyFieldsAndTheMoleculeOfThisInterview)
{
    context = {{"nom", "Martin"}, {"prenom", "Léa"}, {"age", 34}, {"pharmacien", ""},
               {"molecule_by_interview", {{"opioides", "Tramadol"}, {"femme_enceinte", "Autre"}}}};
    const auto p = panel(_opioid_spec());
    EXPECT_EQ(Peer::field(*p, "nom")->text(), "Martin");
    EXPECT_EQ(Peer::field(*p, "age")->text(), "34");
    EXPECT_EQ(Peer::field(*p, "molecule")->text(), "Tramadol");
    EXPECT_EQ(Peer::field(*p, "pharmacien")->text(), "");

    Peer::field(*p, "nom")->setText("Durand");
    Peer::field(*p, "prenom")->setText("   ");
    context = {{"nom", "Autre"}, {"prenom", "Paul"}, {"molecule", "Codéine"},
               {"molecule_by_interview", {{"opioides", "Tramadol"}}}};
    Peer::field(*p, "molecule")->clear();
    p->prefill();
    EXPECT_EQ(Peer::field(*p, "nom")->text(), "Durand");
    EXPECT_EQ(Peer::field(*p, "prenom")->text(), "Paul");
    EXPECT_EQ(Peer::field(*p, "molecule")->text(), "Codéine") << "the context's own molecule wins";

    context_fails = true;
    Peer::field(*p, "prenom")->clear();
    p->prefill();
    EXPECT_EQ(Peer::field(*p, "prenom")->text(), "");
}

TEST_F(InterviewPanelTest, TwoGenerationsWriteTwoSheetsAndReportOnceUntilTheReset)
{
    context = {{"nom", "Martin"}, {"prenom", "Léa"}, {"naissance", "01/02/1990"}};
    const auto p = panel(_opioid_spec());
    answer(*p, 0, true);
    Peer::box(*p, 0, 2)->setChecked(true);
    Peer::zone(*p, "conclusions")->setPlainText("  Revoir dans un mois  ");

    Peer::generate(*p);
    Peer::generate(*p);
    ASSERT_EQ(sheets.size(), 2U);
    ASSERT_EQ(reports.size(), 1U);
    const Json& info = reports[0];
    EXPECT_EQ(info["category"], "OPIOID_INTERVIEW_DONE");
    EXPECT_EQ(info["label"], "Entretien opioïdes réalisé");
    EXPECT_EQ(info["interview"], "opioides");
    EXPECT_EQ(info["score"], 1);
    EXPECT_EQ(info["patient_ref"], "ref-Martin");
    EXPECT_EQ(info["patient_naissance"], "01/02/1990");
    EXPECT_EQ(info["answers"]["champs"].dump(), R"({"nom":"Martin","prenom":"Léa","naissance":"01/02/1990"})");
    EXPECT_EQ(info["answers"]["textes"].dump(), R"({"conclusions":"Revoir dans un mois"})");
    EXPECT_EQ(info["answers"]["girerd"].dump(), "[true,null,null,null,null]");
    EXPECT_FALSE(info.contains("block"));
    // The sheet record keeps empty texts, the answers and the ticks.
    EXPECT_EQ(champ(sheets[0].champs, "medecin"), "");
    EXPECT_EQ(sheets[0].scored->at(0), true);
    EXPECT_TRUE(sheets[0].checklists[0].coches[2]);
    EXPECT_EQ(champ(sheets[0].textes, "conclusions"), "Revoir dans un mois");
    EXPECT_EQ(test.messages->boxes.back().text, "Fiche d'entretien enregistrée :\n/fiches/fiche_2.pdf");

    Peer::reset(*p);
    EXPECT_EQ(Peer::field(*p, "nom")->text(), "Martin") << "the reset prefills again";
    EXPECT_EQ(Peer::score(*p)->text(), "Score POMI : 0 / 5");
    EXPECT_FALSE(Peer::box(*p, 0, 2)->isChecked());
    Peer::generate(*p);
    EXPECT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[1]["score"], 0);
}

TEST_F(InterviewPanelTest, AFailedSheetReportsNothingAndAFailedReportIsNotRetried)
{
    const auto p = panel(_opioid_spec());
    sheet_fails = true;
    Peer::generate(*p);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(Peer::reported(*p));
    ASSERT_EQ(test.messages->boxes.size(), 1U);
    EXPECT_EQ(test.messages->boxes[0].kind, "warning");
    EXPECT_EQ(test.messages->boxes[0].title, "Entretien opioïdes");
    EXPECT_EQ(test.messages->boxes[0].text, "Échec de la génération du PDF :\ndisque plein");

    sheet_fails = false;
    report_fails = true;
    Peer::generate(*p);
    Peer::generate(*p);
    EXPECT_EQ(reports.size(), 1U);
    EXPECT_EQ(sheets.size(), 2U);
    EXPECT_EQ(test.messages->boxes.back().kind, "fiche") << "the sheet is offered all the same";
}

TEST_F(InterviewPanelTest, TheSheetClosesThePanelOnlyWhenAReaderOrThePrinterTookIt)
{
    const auto p = panel(_opioid_spec(), false);
    p->show();
    QSignalSpy closed(p.get(), &InterviewPanel::closed);
    struct Case {
        PanelMessages::Choix choix;
        bool taken;
        bool closes;
    };
    const Case cases[] = {
        {PanelMessages::Choix::Fermer, true, false},
        {PanelMessages::Choix::Ouvrir, false, false},
        {PanelMessages::Choix::Imprimer, false, false},
        {PanelMessages::Choix::Imprimer, true, true},
        {PanelMessages::Choix::Ouvrir, true, true},
    };
    for (const Case& c : cases) {
        p->show();
        closed.clear();
        test.messages->choix = c.choix;
        test.taken = c.taken;
        Peer::generate(*p);
        EXPECT_EQ(p->isVisible(), !c.closes) << static_cast<int>(c.choix) << c.taken;
        EXPECT_EQ(closed.size(), c.closes ? 1 : 0);
    }
    EXPECT_EQ(test.opened.size(), 2U);
    EXPECT_EQ(test.printed.size(), 2U);
    EXPECT_TRUE(reports.empty()) << "no callback: nothing reported";
    EXPECT_FALSE(Peer::reported(*p));
}

// A banner's title and message are text: a "<", ">" or "&" of the advice shows as written, and markup as such.
TEST_F(InterviewPanelTest, TheBannerShowsItsWholeTitleAndMessage)
{
    InterviewSpec spec = _femme_enceinte_spec();
    spec.dynamic_banner->compute = [](std::string_view) {
        return StatusBanner {.level = "now",
                             .title = "Marche & santé < 20 SA",
                             .message = "Score < 2 : rien ; > 3 : avis. <b>Gras</b> &amp; fin."};
    };
    const auto p = panel(std::move(spec));
    Peer::field(*p, "terme")->setText("24");
    ASSERT_FALSE(Peer::banner(*p)->isHidden());
    EXPECT_EQ(velmora::testing::shown_text(*Peer::banner(*p)).toStdString(),
              "💉 Marche & santé < 20 SA\nScore < 2 : rien ; > 3 : avis. <b>Gras</b> &amp; fin.");
}

TEST_F(InterviewPanelTest, ThePregnancyBannerFollowsTheTermAndTravelsWithTheSheet)
{
    const auto p = panel(_femme_enceinte_spec());
    QLabel* const banner = Peer::banner(*p);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isHidden());
    struct Case {
        const char* terme;
        const char* icon;
        const char* colour;
    };
    const Case cases[] = {
        {"24", "💉", "#166534"}, {"12 SA", "🗓️", "#b45309"}, {"38", "⚠️", "#334155"}, {"50", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Peer::field(*p, "terme")->setText(QString::fromUtf8(c.terme));
        EXPECT_EQ(banner->isHidden(), c.icon == nullptr) << c.terme;
        if (c.icon != nullptr) {
            EXPECT_TRUE(banner->text().startsWith(QString::fromUtf8(c.icon) + " <b>Vaccination coqueluche")) << c.terme;
            EXPECT_TRUE(banner->styleSheet().contains(c.colour)) << c.terme;
        }
    }
    Peer::field(*p, "terme")->setText("24");
    Peer::generate(*p);
    ASSERT_EQ(sheets.size(), 1U);
    ASSERT_TRUE(sheets[0].vaccine_status.has_value());
    EXPECT_EQ(sheets[0].vaccine_status->value().level, "now");
    EXPECT_FALSE(sheets[0].scored);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_TRUE(reports[0]["score"].is_null());
    EXPECT_FALSE(reports[0]["answers"].contains("girerd"));
    EXPECT_EQ(reports[0]["answers"]["checklists"].size(), 5U);
}

} // namespace entretien_panel_test
} // namespace velmora::entretien
