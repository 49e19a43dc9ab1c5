#include "entretien/ui/step_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ameli/ameli_fiches.h"
#include "ameli/ui/oui_non.h"
#include "core/clock.h"
#include "entretien/chronic_banners.h"
#include "support/shipped_data.h"
#include "support/shown_text.h"

namespace velmora::entretien {
namespace step_panel_test {

// Replaces the modal boxes, which would wait for a user, by lists of their texts. Warnings also
// keep their title, joined by a bar, so that one string checks both.
class RecordedBoxes : public PanelMessages {
public:
    void information(QWidget*, const QString&, const QString& text) override { infos << text; }
    void warning(QWidget*, const QString& title, const QString& text) override { warnings << title + "|" + text; }
    Choix fiche_enregistree(QWidget*, const QString& text) override
    {
        saved << text;
        return answer;
    }
    QStringList infos, warnings, saved;
    Choix answer = Choix::Fermer;
};

struct Harness {
    nlohmann::ordered_json context = {{"nom", "Dupont"}, {"prenom", "Anne"}, {"patient_ref", "ref-a"}};
    nlohmann::json dossier = {{"cycle_index", 1}, {"derniers_champs", {{"indication", "FA"}}}};
    int cycle_calls = 0;
    std::vector<nlohmann::ordered_json> results;
    std::shared_ptr<RecordedBoxes> boxes = std::make_shared<RecordedBoxes>();
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    MoleculeFiches fiches{MoleculeFichesSource{}};
    bool fail_pdf = false;
    // Paths announced as produced, though the harness creates no such file. The last one is also
    // the builder's return value.
    std::vector<std::filesystem::path> written{"/tmp/Entretien_AVK_E1.pdf"};
    std::vector<std::string> printed;
    bool printer_fails = false;
    // Copied into the services when panel() runs, so unlike the failure switches it has to be set
    // before the panel is built.
    const ameli::AmeliFiches* ameli = nullptr;

    std::unique_ptr<StepPanel> panel(const std::string& key, int num, StepSpec step)
    {
        StepPanelServices services;
        services.fiches = &fiches;
        services.ameli = ameli;
        services.panel.messages = boxes;
        services.panel.clock = clock;
        services.build_pdf = [this](const StepFormData&, const std::filesystem::path&, const std::string&, int,
                                    const StepSpec&, const std::vector<std::string>&,
                                    std::vector<std::filesystem::path>* produced) {
            if (fail_pdf) {
                throw std::runtime_error("disque plein");
            }
            produced->insert(produced->end(), written.begin(), written.end());
            return written.back();
        };
        // The path is recorded before the outcome is returned, so a print that fails is listed
        // too.
        services.panel.print = [this](const std::string& path, QWidget*) {
            printed.push_back(path);
            return !printer_fails;
        };
        StepPanelArgs args;
        args.context_provider = [this] { return context; };
        args.cycle_provider = [this](const std::string&) {
            ++cycle_calls;
            return dossier;
        };
        args.on_completed = [this](const nlohmann::ordered_json& info) { results.push_back(info); };
        return std::make_unique<StepPanel>(key, num, std::move(step), std::move(args), std::move(services));
    }
};

TEST(StepPanel, BillingBannerTextsAndOneRecordReadForManyKeystrokes)
{
    struct Case {
        const char* key;
        int num;
        int year;
        const char* first_line;
        bool adhesion;
    };
    // Year 1 bills ASI, while years 2 and 3 both read as "années suivantes" and bill ASS. TAC is
    // expected with interview 1 alone, in year 3 as in year 1. The last row asks for interview 3
    // of a cycle of 2, and the banner then says that no amount is set.
    const Case cases[] = {
        {"avk", 1, 1, "💶 <b>Facturer ASI — 15 €</b> (entretien 1/3, année 1)", true},
        {"aod", 2, 2, "💶 <b>Facturer ASS — 20 €</b> (entretien 2/2, années suivantes)", false},
        {"asthme", 1, 3, "💶 <b>Facturer ASS — 10 €</b> (entretien 1/2, années suivantes)", true},
        {"avk", 3, 2, "💶 <b>Facturer ASS — montant non prévu pour cette étape</b> (entretien 3/2, années suivantes)", false},
    };
    for (const Case& c : cases) {
        Harness h;
        // Text here, a number in the harness default: the panel has to accept the year in both
        // forms.
        h.dossier["cycle_index"] = std::to_string(c.year);
        const auto panel = h.panel(c.key, c.num, build_thematic_step(nullptr, c.key, {}, c.num));
        const QString text = panel->billing_label()->text();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.first_line))) << text.toStdString();
        EXPECT_EQ(text.contains(QString::fromUtf8("+ TAC (adhésion, 0,01 €)")), c.adhesion) << c.key;
    }
    Harness h;
    const auto panel = h.panel("anticancer", 1, build_fixed_step(nullptr, "anticancer", 1));
    EXPECT_TRUE(panel->billing_label()->text().contains(QString::fromUtf8("Facturation à déterminer")));
    // Ten keys are typed, yet the record has been read once since the panel was built: it is kept
    // rather than fetched at each refresh.
    QTest::keyClicks(panel->field("molecule"), "imatinib 4");
    EXPECT_EQ(h.cycle_calls, 1);
    EXPECT_TRUE(panel->banner_label()->text().contains(QString::fromUtf8("Inhibiteur de tyrosine kinase")));
    EXPECT_FALSE(panel->fiche_button()->isEnabled());
}

// The banners' advice holds "<" and ">" ("INR < 2 : ..."): the whole of it shows, never cut where Qt would see a tag.
TEST(StepPanel, TheBannersShowTheirWholeAdvice)
{
    Harness h;
    const auto avk = h.panel("avk", 1, build_eval_step(nullptr, "avk"));
    // The decimal comma goes to the rule as typed, and the title gives it back as 1.5. The values
    // follow one another on one panel, so each banner has to replace the one before it.
    for (const char* inr : {"1,5", "4,6", "3,2", "2,5"}) {
        avk->field("inr")->setText(QString::fromUtf8(inr));
        const StatusBanner expected = avk_inr_status(inr).value();
        EXPECT_EQ(velmora::testing::shown_text(*avk->banner_label()).toStdString(),
                  expected.title + "\n" + expected.message)
            << inr;
    }
    avk->field("inr")->setText(QStringLiteral("1,5"));
    EXPECT_EQ(velmora::testing::shown_text(*avk->banner_label()).toStdString(),
              "INR 1.5 bas — sous-dosage\nINR < 2 : anticoagulation insuffisante, risque de caillot. "
              "Vérifier l'observance, prévenir le médecin.");

    const auto aod = h.panel("aod", 1, build_eval_step(nullptr, "aod"));
    aod->field("molecule")->setText(QStringLiteral("Eliquis"));
    const StatusBanner oubli = aod_oubli_status("Eliquis").value();
    EXPECT_EQ(velmora::testing::shown_text(*aod->banner_label()).toStdString(), oubli.title + "\n" + oubli.message);
}

// The asthma control verdict says "score n/25 (< 20)" whole.
TEST(StepPanel, TheAsthmaControlVerdictShowsWhole)
{
    Harness h;
    const auto panel = h.panel("asthme", 1, build_eval_step(nullptr, "asthme"));
    ASSERT_FALSE(panel->act_selectors().empty());
    // Five answers of 2 make 10 out of 25, under the 20 quoted by the verdict.
    for (SegSelect* selector : panel->act_selectors()) {
        selector->buttons().at("2")->click();
    }
    EXPECT_EQ(velmora::testing::shown_text(*panel->act_label()).toStdString(),
              "⚠️ Asthme potentiellement non contrôlé — score 10/25 (< 20). Orienter vers le médecin.");
}

TEST(StepPanel, PrefillResetBySignatureAndScores)
{
    Harness h;
    const auto panel = h.panel("avk", 1, build_eval_step(nullptr, "avk"));
    EXPECT_EQ(panel->field("nom")->text(), "Dupont");
    EXPECT_EQ(panel->field("indication")->text(), "FA"); // from the previous interview
    QTest::keyClicks(panel->field("inr"), "4,6");
    EXPECT_TRUE(panel->banner_label()->text().contains("URGENT"));

    // Three "oui" and three unanswered questions add no point, hence 0 out of 6, in red and with
    // the alert visible.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(panel->toggles()[static_cast<std::size_t>(i)]->btn_oui, Qt::LeftButton);
    }
    EXPECT_TRUE(panel->score_label()->text().startsWith(QString::fromUtf8("Score de Girerd : 0 / 6")));
    EXPECT_TRUE(panel->score_label()->styleSheet().contains("#dc2626"));
    EXPECT_FALSE(panel->alert_label()->isHidden());

    // Shown for the same patient in other capitals: nothing is cleared.
    h.context["nom"] = " DUPONT ";
    // Spaces around the name do not count either, so the signature still matches and the typed INR
    // stays.
    panel->_reinitialiser_si_autre_patient();
    EXPECT_EQ(panel->field("inr")->text(), "4,6");
    // Another patient: everything is emptied, then filled for them, with a new record read.
    h.context = {{"nom", "Martin"}, {"prenom", "Paul"}, {"patient_ref", "ref-b"}};
    panel->_reinitialiser_si_autre_patient();
    EXPECT_EQ(panel->field("nom")->text(), "Martin");
    EXPECT_EQ(panel->field("inr")->text(), "");
    EXPECT_FALSE(panel->toggles()[0]->value);
    EXPECT_EQ(panel->patient_ref(), "ref-b");
    // One read when the panel was filled for Dupont and one for Martin; the check made for the
    // same patient in capitals cost none.
    EXPECT_EQ(h.cycle_calls, 2);
    // A momentarily empty identity never resets.
    QTest::keyClicks(panel->field("inr"), "2");
    // A context without a name is taken as nobody rather than as a third patient, otherwise a form
    // being filled in would be wiped.
    h.context = nlohmann::ordered_json::object();
    panel->_reinitialiser_si_autre_patient();
    EXPECT_EQ(panel->field("inr")->text(), "2");
}

TEST(StepPanel, GenerationReportsOncePerFillingWithItsDuration)
{
    Harness h;
    const auto panel = h.panel("avk", 1, build_eval_step(nullptr, "avk"));
    // A failed build must not use up the single report of this filling, which the successful try
    // further down relies on.
    h.fail_pdf = true;
    panel->_generate();
    ASSERT_EQ(h.boxes->warnings.size(), 1);
    EXPECT_EQ(h.boxes->warnings[0], QString::fromUtf8("Entretien AVK|Échec de la génération du PDF :\ndisque plein"));
    EXPECT_TRUE(h.results.empty());

    h.fail_pdf = false;
    // 150 seconds are two and a half minutes, reported as 2.
    h.clock->advance(150);
    EXPECT_EQ(panel->collect().duree_min, 2);
    // Both calls save and announce a sheet, but only the first reports: one result against two
    // boxes. The reset further down starts a new filling, whose first sheet is reported again.
    panel->_generate();
    panel->_generate();
    ASSERT_EQ(h.results.size(), 1U);
    const nlohmann::ordered_json& info = h.results[0];
    EXPECT_EQ(info.size(), 18U);
    EXPECT_EQ(info["category"], "AVK_INTERVIEW_DONE");
    // Every themed evaluation item unticked: its theme once per item.
    EXPECT_EQ(info["gaps"], nlohmann::ordered_json({"surveillance", "securite", "observance", "observance",
                                                    "vie_quotidienne"}));
    EXPECT_EQ(info["answers"]["girerd"], nlohmann::ordered_json(std::vector<std::nullptr_t>(6, nullptr)));
    EXPECT_EQ(info["billing_code"], "ASI");
    EXPECT_EQ(h.boxes->saved.size(), 2);
    EXPECT_EQ(h.boxes->saved[0], "Fiche enregistrée :\n/tmp/Entretien_AVK_E1.pdf");

    panel->_reset();
    panel->_generate();
    EXPECT_EQ(h.results.size(), 2U);
}

TEST(StepPanel, DocumentsBoxCountsEveryFileWrittenAndPrintsTheOfficialForms)
{
    Harness h;
    // Two official forms and the interview sheet. The box lists all three in this order, while
    // printing takes just the two AMELI_ files, in the same order.
    h.written = {"/tmp/docs/AMELI_avk_02.pdf", "/tmp/docs/AMELI_avk_00.pdf", "/tmp/docs/Entretien_AVK_E2.pdf"};
    h.boxes->answer = PanelMessages::Choix::Imprimer;
    h.printer_fails = true;
    const auto panel = h.panel("avk", 2, build_thematic_step(nullptr, "avk", {"observance"}, 2));
    panel->show();
    panel->_generate();
    ASSERT_EQ(h.boxes->saved.size(), 1);
    EXPECT_EQ(h.boxes->saved[0],
              QString::fromUtf8("3 fiches enregistrées :\nAMELI_avk_02.pdf\nAMELI_avk_00.pdf\n"
                                "Entretien_AVK_E2.pdf\n\nDossier : /tmp/docs\n\n"
                                "Ouvrir et Imprimer : les 2 formulaires officiels."));
    // The first failed print stops there and the panel stays open.
    EXPECT_EQ(h.printed, (std::vector<std::string>{"/tmp/docs/AMELI_avk_02.pdf"}));
    EXPECT_TRUE(panel->isVisible());

    h.printer_fails = false;
    h.printed.clear();
    // The second try starts again from the first form instead of resuming after the failure, and
    // the panel closes once both prints succeed.
    panel->_generate();
    EXPECT_EQ(h.printed, (std::vector<std::string>{"/tmp/docs/AMELI_avk_02.pdf", "/tmp/docs/AMELI_avk_00.pdf"}));
    EXPECT_FALSE(panel->isVisible());
}

TEST(StepPanel, AnticancerColumnTakesTheMeasuredDurationAndExactTogglesAndTheFormsGetTheCycle)
{
    Harness h;
    h.dossier["conclusions_cycle"] = nlohmann::json::array({{{"etape", "1"}, {"synthese", "Entretien initial."}}});
    // The engine gets an empty folder, so the step found below owes nothing to files on disk.
    const QTemporaryDir dir;
    const ameli::AmeliFiches engine(dir.path().toStdString(), ameli::compiled_step_modules());
    h.ameli = &engine;
    std::optional<StepSpec> step = _etape_ameli(&engine, "anticancer", 3);
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->fiche_interne);
    const auto panel = h.panel("anticancer", 3, std::move(*step));
    ASSERT_TRUE(panel->_ouinon);
    panel->_ouinon->at("conclusion.orientation")->btn_oui->click();
    // The duration runs from the building of the panel. 1500 seconds give 25, a number in the
    // engine's data but text in the answers.
    h.clock->advance(25 * 60);

    const StepFormData data = panel->collect();
    EXPECT_EQ(data.engine.duree_min, nlohmann::json(25));
    EXPECT_EQ(data.engine._conclusions_cycle, h.dossier["conclusions_cycle"]);
    const nlohmann::ordered_json conclusion = panel->answers().at("conclusion");
    EXPECT_EQ(conclusion.at("etape"), "3");
    EXPECT_EQ(conclusion.at("duree_min"), "25");
    EXPECT_EQ(conclusion.at("orientation"), "oui");
    EXPECT_FALSE(conclusion.contains("accompagnant")) << "an unanswered toggle is left out, never \"non\"";
}

// AVK 1 prints the conclusions and the points of vigilance together in one zone of 400 characters: the panel
// says, under the note that no longer fits, how much is too much, before anything is generated.
TEST(StepPanel, ANoteTheFormsWouldCutSaysSoUnderItBeforeGenerating)
{
    Harness h;
    // Inside velmora, the bare name testing finds velmora::testing before the namespace of gtest.
    const ameli::AmeliFiches engine(testing::shipped_data_dir() / "ameli", ameli::compiled_step_modules());
    h.ameli = &engine;
    std::optional<StepSpec> step = _etape_ameli(&engine, "avk", 1);
    ASSERT_TRUE(step);
    const auto panel = h.panel("avk", 1, std::move(*step));
    panel->prefill();
    QPlainTextEdit* conclusions = panel->free_text("conclusions");
    QPlainTextEdit* alertes = panel->free_text("alertes");
    QLabel* sous_conclusions = panel->cut_warning("conclusions");
    QLabel* sous_alertes = panel->cut_warning("alertes");
    ASSERT_TRUE(conclusions && alertes && sous_conclusions && sous_alertes);

    conclusions->setPlainText(QString(300, QLatin1Char('c')));
    // 300 + 1 + 17 = 318 characters share the zone, so neither note is over.
    alertes->setPlainText(QStringLiteral("Saignement de nez"));
    EXPECT_TRUE(sous_alertes->isHidden()) << "both print whole";
    EXPECT_TRUE(sous_conclusions->isHidden());

    // 300 + 1 + 110 = 411 characters in the zone of 400: the cut falls on the long note, which keeps 286
    // characters and "...", the points of vigilance printing whole.
    alertes->setPlainText(QString(110, QLatin1Char('a')));
    EXPECT_TRUE(sous_alertes->isHidden()) << "the short note still prints whole";
    EXPECT_FALSE(sous_conclusions->isHidden());
    const QString shown = sous_conclusions->text();
    // 14 and not the 11 above 400, because the dots take 3 places as well: the note has to lose
    // 300 - 286 characters.
    EXPECT_EQ(shown.toStdString(), "Trop long pour la fiche officielle : 14 caractères de trop, le texte sera coupé.");
    EXPECT_TRUE(h.results.empty()) << "said before generating";

    // 286 + 1 + 110 = 397, which fits without any dots.
    conclusions->setPlainText(QString(286, QLatin1Char('c')));
    EXPECT_TRUE(sous_conclusions->isHidden()) << "that much shorter, it prints whole";

    panel->reset();
    EXPECT_TRUE(sous_alertes->isHidden());
}

} // namespace step_panel_test
} // namespace velmora::entretien
