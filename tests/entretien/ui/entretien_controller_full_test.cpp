#include "entretien/ui/entretien_controller_full.h"

#include <stdexcept>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "ameli/ameli_util.h"
#include "ameli/fiches_catalogue.h"
#include "support/log_capture.h"

namespace velmora::entretien {
namespace entretien_controller_full_test {

using Json = nlohmann::ordered_json;

class RecordedBoxes : public PanelMessages {
public:
    void information(QWidget*, const QString& title, const QString& text) override { infos << title + "|" + text; }
    void warning(QWidget*, const QString&, const QString& text) override { warnings << text; }
    Choix fiche_enregistree(QWidget*, const QString&) override { return Choix::Fermer; }
    QStringList infos, warnings;
};

// An official step module of avk interview 2: one yes/no question.
class OfficialStep : public ameli::StepModule {
public:
    ameli::StepSpec construire_etape() const override
    {
        return ameli::util::construire(
            "Entretien 2 — officiel", {"avk/02_thematique"},
            {{"G", {std::make_shared<const ameli::StepItem>(ameli::StepItem{.cle = "q1", .libelle = "Q ?"})}}});
    }
    ameli::FormValues valeurs(const ameli::Answers&, const ameli::StepFormData&,
                              const std::vector<ameli::CatalogueField>&, const ameli::FormId&) const override
    {
        return ameli::FormValues::object();
    }
};

// The step menu's buttons, in order (one column, no section).
std::vector<QPushButton*> step_buttons(const EntretienChooser& menu)
{
    std::vector<QPushButton*> buttons;
    for (int i = 0; i < menu.buttons_layout()->count(); ++i) {
        buttons.push_back(qobject_cast<QPushButton*>(menu.buttons_layout()->itemAt(i)->widget()));
    }
    return buttons;
}

std::vector<std::string> labels_of(const EntretienChooser& menu)
{
    std::vector<std::string> labels;
    for (const QPushButton* button : step_buttons(menu)) {
        labels.push_back(button->findChild<QLabel*>()->text().toStdString());
    }
    return labels;
}

class EntretienControllerFullTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::map<std::string, bool> switches;
    Json host_context = Json{{"nom", "Dupont"}, {"prenom", "Anne"}, {"patient_ref", "ref-a"}};
    std::vector<std::function<void()>> lookups;
    std::shared_ptr<RecordedBoxes> boxes = std::make_shared<RecordedBoxes>();
    MoleculeFiches fiches{MoleculeFichesSource{}};
    std::unique_ptr<ameli::AmeliFiches> ameli;
    std::unique_ptr<EntretienControllerFull> controller;

    void make(bool official = false)
    {
        if (official) {
            ameli::StepModuleTable table;
            table.enregistrer(ameli::step_module_name("avk", 2), [] { return std::make_shared<OfficialStep>(); });
            ameli = std::make_unique<ameli::AmeliFiches>(std::filesystem::path(dir.path().toStdString()), table);
        }
        EntretienControllerOptions options{
            .context_provider = [this] { return host_context; },
            .interview_enabled_provider = [this](const std::string& key) {
                const auto it = switches.find(key);
                return it == switches.end() || it->second;
            },
            .bon_grippe_actif = [] { return false; },
            .pharmacien_chemin = std::filesystem::path(dir.path().toStdString()) / "pharmacien.json",
            .lancer_lgo = [this](std::function<void()> body) { lookups.push_back(std::move(body)); },
        };
        StepPanelServices steps;
        steps.fiches = &fiches;
        steps.ameli = ameli.get();
        steps.panel.messages = boxes;
        steps.open_url = [](const std::string&) {};
        controller = std::make_unique<EntretienControllerFull>(std::move(options), std::move(steps));
        controller->set_enabled(true);
    }

    StepPanel* step_panel(const std::string& key) const { return dynamic_cast<StepPanel*>(controller->panel(key)); }

    void TearDown() override
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(EntretienControllerFullTest, MenuOffersTheEnabledKindsAfterTheBaseEntriesAtEachOpening)
{
    make();
    switches["aod"] = false;
    const auto chronic_labels = [this] {
        std::vector<std::string> labels;
        for (const ChooserOption& option : controller->_chooser_options()) {
            if (option.section == "entretiens") {
                labels.push_back(option.label.toStdString());
            }
        }
        return labels;
    };
    std::vector<std::string> labels = chronic_labels();
    ASSERT_GE(labels.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(labels.end() - 3, labels.end()),
              (std::vector<std::string>{"🩸  AVK", "🫁  Asthme", "🎗️  Anticancéreux oraux"}));

    switches = {{"avk", false}, {"aod", false}, {"asthme", false}, {"anticancer", false}};
    EXPECT_TRUE(controller->_accompagnement_options().empty());
    switches["aod"] = true;
    labels = chronic_labels();
    EXPECT_EQ(labels.back(), "💊  AOD");
}

TEST_F(EntretienControllerFullTest, StepMenuMarksTheCycleAndStaysPlainWhenTheProviderFails)
{
    make();
    std::vector<std::string> asked;
    controller->set_cycle_provider([&asked](const std::string& key) {
        asked.push_back(key);
        if (key == "aod") {
            throw std::runtime_error("timeout");
        }
        return nlohmann::json{{"current_step", 1}, {"next_step", 2}};
    });
    controller->toggle_chooser();
    controller->_choose_step("avk");
    EXPECT_FALSE(controller->chooser()->isVisible());
    ASSERT_NE(controller->step_chooser(), nullptr);
    EXPECT_TRUE(controller->step_chooser()->isVisible());
    EXPECT_EQ(labels_of(*controller->step_chooser()),
              (std::vector<std::string>{"Entretien 1 — Évaluation  ✓ fait", "Entretien 2 — Thématique  ▶ à faire",
                                        "Entretien 3 — Thématique / bilan"}));

    const testing::LogCapture capture("velmora.entretien");
    controller->_choose_step("aod");
    EXPECT_EQ(labels_of(*controller->step_chooser()),
              (std::vector<std::string>{"Entretien 1 — Évaluation", "Entretien 2 — Thématique",
                                        "Entretien 3 — Thématique / bilan"}));
    EXPECT_EQ(capture.messages_starting(spdlog::level::debug, "[ENTRETIEN] cycle_provider error: timeout").size(), 1U);
    EXPECT_EQ(asked, (std::vector<std::string>{"avk", "aod"}));

    // A step button opens that step, here the cached fixed panel of the anticancer kind.
    controller->_choose_step("anticancer");
    step_buttons(*controller->step_chooser()).at(1)->click();
    EXPECT_FALSE(controller->step_chooser()->isVisible());
    StepPanel* const fixed = step_panel("anticancer#2");
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->isVisible());
    controller->_open_entretien("anticancer", 2);
    EXPECT_EQ(step_panel("anticancer#2"), fixed);
}

TEST_F(EntretienControllerFullTest, GapsOfTheOpenedEvaluationWithoutOrWithAFailingProvider)
{
    make();
    controller->_open_entretien("avk", 1);
    StepPanel* const evaluation = step_panel("avk#1");
    ASSERT_NE(evaluation, nullptr);
    const std::vector<QCheckBox*> ticks = evaluation->group_checkboxes().at(0);
    for (QCheckBox* box : ticks) {
        box->setChecked(true);
    }
    ticks.at(3)->setChecked(false); // the first observance item
    const EvaluationGaps expected{{"observance"}, {{"observance", "Connaît sa dose et la prend régulièrement."}}};
    EXPECT_EQ(controller->_eval_gaps("avk"), expected);

    const testing::LogCapture capture("velmora.entretien");
    controller->set_gaps_provider([](const std::string&) -> EvaluationGaps { throw std::runtime_error("down"); });
    EXPECT_EQ(controller->_eval_gaps("avk"), expected);
    EXPECT_EQ(capture.messages_starting(spdlog::level::debug, "[ENTRETIEN] gaps_provider error: down").size(), 1U);
    EXPECT_EQ(controller->_eval_gaps("aod"), EvaluationGaps{});

    // A provider's answer is taken as it is, even empty.
    controller->set_gaps_provider([](const std::string&) { return EvaluationGaps{}; });
    EXPECT_EQ(controller->_eval_gaps("avk"), EvaluationGaps{});
}

TEST_F(EntretienControllerFullTest, ThematicStepIsANewPanelEachOpeningWithItsRemindersAndCoveredThemes)
{
    make();
    controller->set_gaps_provider([](const std::string&) {
        return EvaluationGaps{{"surveillance"}, {{"surveillance", "Sait que le traitement nécessite une surveillance."}}};
    });
    controller->_open_thematic("avk", 2, {"observance", "surveillance"});
    QPointer<StepPanel> first = step_panel("avk#2#observance+surveillance");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    first->field("inr")->setText("2,5");

    controller->_open_thematic("avk", 2, {"observance", "surveillance"});
    StepPanel* const second = step_panel("avk#2#observance+surveillance");
    ASSERT_NE(second, first.data());
    EXPECT_EQ(second->field("inr")->text(), "");
    EXPECT_TRUE(second->isVisible());
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isVisible()); // closed at once, deleted once the event loop is back
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(controller->covered("avk", "ref-a"), (std::set<std::string>{"observance", "surveillance"}));
    EXPECT_TRUE(controller->covered("avk", "ref-b").empty());
    EXPECT_TRUE(controller->covered("aod", "ref-a").empty());

    // Interview 3 for the same patient: the picker marks the covered themes; for another patient, none.
    controller->_open_entretien("avk", 3);
    ASSERT_NE(controller->picker(), nullptr);
    EXPECT_EQ(controller->picker()->badge("observance"), QString::fromUtf8("déjà fait"));
    EXPECT_FALSE(controller->picker()->check("surveillance")->isChecked());
    host_context["patient_ref"] = "ref-b";
    controller->_open_entretien("avk", 3);
    EXPECT_EQ(controller->picker()->badge("observance"), "");
    EXPECT_TRUE(controller->picker()->check("surveillance")->isChecked());
    // Interview 2 never marks covered themes.
    host_context["patient_ref"] = "ref-a";
    controller->_open_entretien("avk", 2);
    EXPECT_EQ(controller->picker()->badge("observance"), "");
}

TEST_F(EntretienControllerFullTest, PickerConfirmationOpensTheThematicPanelAndStopClosesEverything)
{
    make();
    controller->set_gaps_provider([](const std::string&) {
        return EvaluationGaps{{"surveillance"}, {{"surveillance", "Rappel INR"}}};
    });
    controller->_open_entretien("avk", 2);
    ThemePicker* const picker = controller->picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(picker->check("surveillance")->isChecked());
    picker->check("observance")->setChecked(true);
    QTest::mouseClick(picker->open_button(), Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());
    StepPanel* const thematic = step_panel("avk#2#surveillance+observance");
    ASSERT_NE(thematic, nullptr);
    EXPECT_TRUE(thematic->isVisible());

    controller->_open_entretien("avk", 3);
    controller->_choose_step("avk");
    controller->set_enabled(false);
    EXPECT_FALSE(controller->picker()->isVisible());
    EXPECT_FALSE(controller->step_chooser()->isVisible());
    EXPECT_FALSE(thematic->isVisible());
}

TEST_F(EntretienControllerFullTest, OfficialThematicStepOpensOnTheSortedGapsWithoutPicker)
{
    make(true);
    controller->set_gaps_provider([](const std::string&) {
        return EvaluationGaps{{"surveillance", "observance"}, {{"surveillance", "Rappel INR"}}};
    });
    controller->_open_entretien("avk", 2);
    EXPECT_EQ(controller->picker(), nullptr);
    StepPanel* const official = step_panel("avk#2#observance+surveillance");
    ASSERT_NE(official, nullptr);
    EXPECT_TRUE(official->step().officielle.has_value());
    EXPECT_TRUE(official->isVisible());
    // Interview 3 has no official step here: the picker.
    controller->_open_entretien("avk", 3);
    EXPECT_NE(controller->picker(), nullptr);
}

} // namespace entretien_controller_full_test
} // namespace velmora::entretien
