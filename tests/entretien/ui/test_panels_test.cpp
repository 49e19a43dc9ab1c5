/*
 * Exercises the segmented selector and the sore-throat, cystitis and colorectal kit panels through
 * their widgets, as a user would. The fixture's providers are read when called, so a test can
 * change the patient, the fingerprint or the failure switch under a live panel. Input goes from a
 * field or a chip to the verdict, then to a sheet and a report, which the fixture records. In the
 * first two panels a failed sheet holds the report back, while the kit keeps its report even when
 * the attestation fails. A reset starts a new filling, and so does reopening after 900 seconds in
 * the cystitis and kit panels.
 */
#include "panel_test_peer.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "entretien/documents_folders.h"
#include "entretien/trod_angine_rules.h"
#include "entretien/ui/panel_support.h"
#include "support/log_capture.h"
#include "support/pdf_render.h"
#include "support/shown_text.h"

namespace velmora::entretien {
namespace test_panels_test {

using Json = nlohmann::ordered_json;
using Peer = PanelTestPeer;

// What every test panel is built with: a context, a recording callback, a fingerprint provider, recorded
// boxes and sheet actions, a manual clock and recorded sheets.
class TestPanels : public ::testing::Test {
protected:
    TestServices test;
    Json context = Json::object();
    std::vector<Json> reports;
    // Answer of the fingerprint provider. When it is unset, the panel may fall back on the
    // context's own patient_ref, provided the names agree.
    std::optional<std::string> ref;
    // Numbers the pretend files across all three kinds of sheet. A failed write does not raise it,
    // because the throw comes first.
    int sheets = 0;
    bool sheet_fails = false;

    PanelArgs args(bool with_callback = true)
    {
        PanelArgs a{.context_provider = [this] { return context; },
                    .ref_provider = [this](const std::string&, const std::string&, const std::string&) { return ref; }};
        if (with_callback) {
            a.on_completed = [this](const Json& info) { reports.push_back(info); };
        }
        return a;
    }

    template <class Fiche>
    SheetWriter<Fiche> writer()
    {
        // No file is written: the returned path, such as /fiches/2.pdf for the second success, is
        // there to be compared with the messages.
        return [this](const Fiche&, const std::filesystem::path&) {
            if (sheet_fails) {
                throw std::runtime_error("disque plein");
            }
            return std::filesystem::path("/fiches/" + std::to_string(++sheets) + ".pdf");
        };
    }

    PanelServices services()
    {
        // Keeps the recorded boxes, opener and clock and replaces just the three writers. Tests
        // that need the real PDF code call test.services() directly.
        PanelServices s = test.services();
        s.mcisaac_pdf = writer<FicheMcIsaac>();
        s.cystite_pdf = writer<FicheCystite>();
        s.kit_ccr_pdf = writer<FicheKitCcr>();
        return s;
    }
};

// ---- segmented selector -----------------------------------------------------------------------------------

TEST(SegSelectTest, OneHighlightedButtonAndChangedOnlyForChoicesMade)
{
    SegSelect sel({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}}, {}, AMBER, 2);
    QSignalSpy changed(&sel, &SegSelect::changed);
    EXPECT_FALSE(sel.value());
    EXPECT_EQ(sel.label(), "");
    sel.buttons().at("c")->click();
    EXPECT_EQ(sel.value(), "c");
    EXPECT_EQ(sel.label(), "C");
    EXPECT_TRUE(sel.buttons().at("c")->isChecked());
    // A click on the button already chosen still emits, so the count reaches 2 although the value
    // has not moved.
    sel.buttons().at("c")->click();
    EXPECT_TRUE(sel.buttons().at("c")->isChecked()) << "no deselection by click";
    EXPECT_EQ(changed.size(), 2);
    // The second argument silences the signal: the count stays at 2 while the highlight leaves c.
    sel.set_value("b", true);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_FALSE(sel.buttons().at("c")->isChecked());
    // An unknown key still emits, yet it leaves an empty label and no highlighted button.
    sel.set_value("z");
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(sel.label(), "");
    for (const auto& [key, button] : sel.buttons()) {
        EXPECT_FALSE(button->isChecked()) << key;
    }
    // Two columns: a and b on the first row, c and d on the second.
    EXPECT_EQ(sel.buttons().at("b")->y(), sel.buttons().at("a")->y());
    // Showing the widget makes the layout place its rows, so that their heights on screen can be
    // compared.
    sel.resize(200, 100);
    sel.show();
    EXPECT_GT(sel.buttons().at("c")->y(), sel.buttons().at("a")->y());
}

// ---- sore-throat test ------------------------------------------------------------------------------------

TEST_F(TestPanels, TheAgeDrivesTheBandUntilOneIsClicked)
{
    McIsaacPanel p(args(), services());
    QLineEdit* age = Peer::field(p, "age");
    struct Case {
        const char* typed;
        const char* band;
    };
    // The cases run in turn on one panel, each edit moving the band again. 3, 15 and 45 open their
    // bands, and 14 still belongs to 3_14. The last two hold no digit and read 15_44, the band
    // already shown by the case before them.
    const Case cases[] = {
        {"2 ans", "lt3"}, {"3", "3_14"}, {"14", "3_14"}, {"15", "15_44"}, {"45", "ge45"},
        {"1234", "ge45"}, {"18 mois", "15_44"}, {"", "15_44"}, {"abc", "15_44"},
    };
    for (const Case& c : cases) {
        age->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(Peer::age(p)->value(), c.band) << c.typed;
    }
    Peer::age(p)->buttons().at("ge45")->click();
    age->setText("7");
    // Put in the context as well, because the reset empties the form and fills it again from
    // there: 7 comes back and brings the band 3_14 with it.
    context = {{"age", 7}};
    p.prefill();
    EXPECT_EQ(Peer::age(p)->value(), "ge45") << "a clicked band stays";
    Peer::reset(p);
    EXPECT_EQ(age->text(), "7");
    EXPECT_EQ(Peer::age(p)->value(), "3_14") << "after the reset the age drives it again";
}

TEST_F(TestPanels, TheScoreAndConductFollowTheCriteriaAndTheBand)
{
    McIsaacPanel p(args(), services());
    struct Case {
        const char* band;
        int criteria;
        const char* score;
        const char* colour;
        const char* banner;
    };
    // The band shifts the number of ticked criteria: 3_14 adds 1, ge45 takes 1 away, the others
    // leave it alone. So ge45 with 3 criteria scores 2, which calls for the test, and with none
    // scores -1, which does not. The 3_14 band calls for the test even at 1, and lt3 reads as
    // viral even at 4.
    const Case cases[] = {
        {nullptr, 2, "Score de McIsaac : 2", "#64748b", "Sélectionnez la tranche d'âge"},
        {"ge45", 0, "Score de McIsaac : -1", "#166534", "✅ <b>Ni TROD ni antibiotique"},
        {"3_14", 0, "Score de McIsaac : 1", "#d97706", "🧪 <b>Réaliser le TROD angine (enfant ≥ 3 ans)"},
        {"lt3", 4, "Score de McIsaac : 4", "#166534", "🦠 <b>Angine virale probable"},
        {"15_44", 2, "Score de McIsaac : 2", "#d97706", "🧪 <b>Réaliser le TROD angine</b>"},
        {"15_44", 1, "Score de McIsaac : 1", "#166534", "✅"},
        {"ge45", 3, "Score de McIsaac : 2", "#d97706", "🧪"},
    };
    for (const Case& c : cases) {
        // Without the silencing argument set_value emits, so the panel recomputes as it would
        // after a click; nullopt takes the choice away.
        Peer::age(p)->set_value(c.band ? std::optional<std::string>(c.band) : std::nullopt);
        for (int i = 0; i < 4; ++i) {
            Peer::criterion(p, static_cast<std::size_t>(i))->setChecked(i < c.criteria);
        }
        EXPECT_EQ(Peer::score(p)->text(), c.score) << c.band;
        EXPECT_TRUE(Peer::score(p)->styleSheet().contains(c.colour)) << c.band;
        EXPECT_TRUE(Peer::banner(p)->text().startsWith(QString::fromUtf8(c.banner))) << c.band;
        const QString before = Peer::banner(p)->text();
        Peer::result(p)->buttons().at("pos")->click();
        EXPECT_EQ(Peer::banner(p)->text(), before) << "the test result changes nothing";
        // Cleared silently, so that the next case starts without a test result.
        Peer::result(p)->set_value(std::nullopt, true);
    }
}

// Every conduct shows whole, the "Score < 2 : ..." of the adult below the threshold first of all.
TEST_F(TestPanels, TheSoreThroatBannerShowsItsWholeAdvice)
{
    McIsaacPanel p(args(), services());
    struct Case {
        const char* band;
        int criteria;
        const char* icon;
    };
    const Case cases[]
        = {{"15_44", 0, "✅"}, {"ge45", 1, "✅"}, {"15_44", 3, "🧪"}, {"3_14", 0, "🧪"}, {"lt3", 4, "🦠"}};
    for (const Case& c : cases) {
        Peer::age(p)->set_value(std::string(c.band));
        for (int i = 0; i < 4; ++i) {
            Peer::criterion(p, static_cast<std::size_t>(i))->setChecked(i < c.criteria);
        }
        std::vector<bool> ticks(4);
        for (int i = 0; i < 4; ++i) {
            ticks[static_cast<std::size_t>(i)] = i < c.criteria;
        }
        // Built by the rule functions from the same ticks and band, so a mismatch points to text
        // lost in the label, such as what follows a "<" taken for the start of a tag.
        const StatusBanner reco
            = mcisaac_recommendation(compute_mcisaac_score(ticks, std::string(c.band)), std::string(c.band));
        EXPECT_EQ(velmora::testing::shown_text(*Peer::banner(p)).toStdString(),
                  std::string(c.icon) + " " + reco.title + "\n" + reco.message)
            << c.band << " " << c.criteria;
    }
    // No criterion in the band 15_44 scores 0. This advice is spelled out because its "<" comes so
    // early that a cut there would drop nearly all of it.
    Peer::age(p)->set_value(std::string("15_44"));
    for (int i = 0; i < 4; ++i) {
        Peer::criterion(p, static_cast<std::size_t>(i))->setChecked(false);
    }
    EXPECT_TRUE(velmora::testing::shown_text(*Peer::banner(p))
                    .endsWith(QString::fromUtf8("Score < 2 : probabilité d'angine à streptocoque A faible. Traitement "
                                                "symptomatique (antalgique / antipyrétique), pas de TROD ni "
                                                "d'antibiotique.")))
        << Peer::banner(p)->text().toStdString();
}

TEST_F(TestPanels, ASoreThroatReportCarriesItsCriteriaBandScoreAndConductOnce)
{
    McIsaacPanel p(args(), services());
    // With no band chosen, generation stops at an information box before any sheet is written.
    Peer::generate(p);
    EXPECT_EQ(sheets, 0);
    ASSERT_EQ(test.messages->boxes.size(), 1U);
    EXPECT_EQ(test.messages->boxes[0].kind, "information");
    EXPECT_EQ(test.messages->boxes[0].text, "Sélectionnez d'abord la tranche d'âge du patient.");

    // Set after the panel was built, which is enough because the provider is asked at generation.
    ref = "ref-angine";
    Peer::age(p)->buttons().at("15_44")->click();
    Peer::generate(p);
    // The same filling can be written out twice, but it is reported once: two sheets, one report.
    Peer::generate(p);
    EXPECT_EQ(sheets, 2);
    ASSERT_EQ(reports.size(), 1U);
    // The conduct is stored as text laid out like a Python dict: single quotes, except around the
    // message, which holds an apostrophe itself.
    const std::string reco
        = "{'level': 'no_test', 'title': 'Ni TROD ni antibiotique', 'message': \"Score < 2 : probabilité d'angine à "
          "streptocoque A faible. Traitement symptomatique (antalgique / antipyrétique), pas de TROD ni "
          "d'antibiotique.\"}";
    // Dumps of ordered JSON are compared, so the order of the keys counts too. The score is a
    // number at the top and text under "ouverts", and "champs" is absent because no field was
    // filled.
    Json expected = {{"category", "ANGINA_MCISAAC_DONE"},
                     {"label", "TROD angine (McIsaac) réalisé"},
                     {"interview", "angine"},
                     {"score", 0},
                     {"answers",
                      {{"checklists", Json::array({{{"titre", "Criteres de McIsaac"},
                                                    {"items", {"Fièvre > 38 °C", "Absence de toux",
                                                               "Adénopathies cervicales antérieures douloureuses",
                                                               "Exsudat ou tuméfaction des amygdales"}},
                                                    {"coches", {false, false, false, false}}}})},
                       {"ouverts", {{"age_band", "15_44"}, {"score", "0"}, {"reco", reco}}}}},
                     {"patient_ref", "ref-angine"},
                     {"patient_nom", ""},
                     {"patient_prenom", ""},
                     {"patient_naissance", ""}};
    EXPECT_EQ(reports[0].dump(), expected.dump());
    EXPECT_EQ(test.messages->boxes.back().text, "Fiche TROD angine enregistrée :\n/fiches/2.pdf");

    Peer::result(p)->buttons().at("neg")->click();
    Peer::field(p, "pharmacien")->setText(" Dr B ");
    // The result goes out as its label, not its key, and the field below loses its outer spaces.
    EXPECT_EQ(p.answers()["ouverts"]["trod_result"], "Négatif");
    EXPECT_EQ(p.answers()["champs"].dump(), R"({"pharmacien":"Dr B"})");
    // After the reset the next sheet belongs to a new filling, so it is reported again.
    Peer::reset(p);
    Peer::age(p)->buttons().at("ge45")->click();
    Peer::generate(p);
    EXPECT_EQ(reports.size(), 2U);
}

// ---- cystitis test ---------------------------------------------------------------------------------------

TEST_F(TestPanels, TheTargetChipFollowsTheAgeUntilItIsClicked)
{
    CystitePanel p(args(), services());
    // 3 signs of severity and 9 exclusion criteria, the two checklists found in the answers.
    EXPECT_EQ(Peer::chips(p), 12U);
    QPushButton* cible = Peer::chip(p, "cible");
    QSignalSpy toggled(cible, &QPushButton::toggled);
    EXPECT_TRUE(Peer::verdict(p)->text().startsWith("🟢  Éligible"));
    EXPECT_TRUE(Peer::result(p)->isEnabled());

    // The leading zero does not matter to the rule, which sees 70, outside 16 to 65, while the
    // hint repeats the text as typed. The chip's signals being blocked, the verdict has to be
    // refreshed without help from toggled.
    Peer::field(p, "age")->setText("070");
    EXPECT_TRUE(cible->isChecked());
    EXPECT_EQ(toggled.size(), 0) << "ticked with its signals blocked";
    EXPECT_FALSE(Peer::hint(p)->isHidden());
    EXPECT_EQ(Peer::hint(p)->text(), "Âge lu : 070 ans — « hors 16-65 » coché d'office.");
    EXPECT_TRUE(Peer::verdict(p)->text().startsWith("🟠  Médecin au mieux sous 24 h"));
    EXPECT_FALSE(Peer::result(p)->isEnabled());
    Peer::field(p, "age")->setText("40");
    EXPECT_FALSE(cible->isChecked());
    EXPECT_TRUE(Peer::hint(p)->isHidden());

    // The chip is unticked at this point, so the click ticks it by hand; 30, which lies inside the
    // range, can then no longer untick it.
    cible->click();
    Peer::field(p, "age")->setText("30");
    EXPECT_TRUE(cible->isChecked()) << "a chip clicked by hand stays";
    // The same holds the other way round: unticked by hand at 80, the chip is not ticked again at
    // 81 and the hint stays hidden.
    Peer::field(p, "age")->setText("80");
    cible->click();
    Peer::field(p, "age")->setText("81");
    EXPECT_FALSE(cible->isChecked());
    EXPECT_TRUE(Peer::hint(p)->isHidden());
}

TEST_F(TestPanels, TheStripResultCountsOnlyForAnEligiblePatient)
{
    CystitePanel p(args(), services());
    EXPECT_TRUE(Peer::conduite(p)->isHidden());
    Peer::result(p)->buttons().at("pos")->click();
    EXPECT_FALSE(Peer::conduite(p)->isHidden());
    EXPECT_TRUE(Peer::conduite(p)->text().endsWith("<b>PEE 15 € + bon amelipro · DMP</b>"));
    EXPECT_EQ(p.answers()["ouverts"].dump(), R"({"verdict":"eligible","resultat":"pos","acte":"PEE 15 € + bon amelipro · DMP"})");

    QSignalSpy changed(Peer::result(p), &SegSelect::changed);
    // An exclusion is ticked first, then a sign of severity, and the graver verdict takes over.
    // The ticked keys come back in the panel's order, "fievre" before "doute", not in the order of
    // the clicks.
    Peer::chip(p, "doute")->click();
    Peer::chip(p, "fievre")->click();
    EXPECT_TRUE(Peer::verdict(p)->text().startsWith("🔴  Consultation médicale d'urgence"));
    // Losing eligibility wipes the result without emitting changed, so the panel hides the conduct
    // by itself, and the answers keep neither "resultat" nor "acte".
    EXPECT_FALSE(Peer::result(p)->value());
    EXPECT_EQ(changed.size(), 0);
    EXPECT_TRUE(Peer::conduite(p)->isHidden());
    EXPECT_EQ(Peer::checked(p), (std::vector<std::string>{"fievre", "doute"}));
    const Json answers = p.answers();
    EXPECT_EQ(answers["ouverts"].dump(), R"({"verdict":"urgence"})");
    EXPECT_EQ(answers["checklists"][0]["titre"], "Signes de gravite");
    EXPECT_EQ(answers["checklists"][1]["titre"], "Criteres d'exclusion");
    EXPECT_EQ(answers["checklists"][0]["items"][0], "Fièvre rapportée > 38 °C, hypothermie < 36 °C ou frissons");
    EXPECT_EQ(answers["checklists"][1]["coches"].dump(), "[false,false,false,false,false,false,false,false,true]");
    // An empty "champs" stays in this panel's answers, whereas "textes" is left out when there is
    // no note.
    EXPECT_EQ(answers["champs"].dump(), "{}");
    EXPECT_FALSE(answers.contains("textes"));

    Peer::chip(p, "doute")->click();
    Peer::chip(p, "fievre")->click();
    // Eligible again, the selector opens but the earlier "pos" does not return: the result has to
    // be chosen anew.
    EXPECT_TRUE(Peer::result(p)->isEnabled());
    EXPECT_FALSE(Peer::result(p)->value());
    Peer::result(p)->buttons().at("neg")->click();
    EXPECT_TRUE(Peer::conduite(p)->text().endsWith("<b>PEE 10 €</b>"));
}

// With the installed fonts the three signs of severity are wider than the 460 px card: the chips take as many
// rows as they need, whole, and the card shows no horizontal scroll bar.
TEST_F(TestPanels, TheCystitisChipsFitTheCardWhole)
{
    CystitePanel p(args(), services());
    p.show();
    auto* const scroll = p.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Lets the pending layout and resize events run before any width is read.
    QCoreApplication::processEvents();
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    for (const auto& [key, chip] : Peer::chip_list(p)) {
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << key << " is cut";
    }

    // The gaps count in the width: 3 x 128 + 2 x 6 = 396 fits in 400, but 3 x 140 + 12 = 432 does
    // not, so 140 drops to 2 columns. One column is the floor, for an item wider than the space as
    // well as when none is wanted.
    struct Case {
        int widest, available, spacing, wanted, columns;
    };
    for (const Case& c :
         {Case {128, 400, 6, 3, 3}, Case {140, 400, 6, 3, 2}, Case {500, 400, 6, 3, 1}, Case {10, 400, 6, 0, 1}}) {
        EXPECT_EQ(colonnes_qui_tiennent(c.widest, c.available, c.spacing, c.wanted), c.columns) << c.widest;
    }
}

TEST_F(TestPanels, AClosedCystitisPanelKeepsItsTicksFor899SecondsAndStartsAfreshAt900)
{
    CystitePanel p(args(), services());
    // The time runs from the latest close, so the second pass measures 900 from its own close and
    // not 899 + 900 from the first.
    for (const double seconds : {899.0, 900.0}) {
        Peer::chip(p, "grossesse")->click();
        Peer::field(p, "nom")->setText("Martin");
        Peer::notes(p)->setPlainText("note");
        p.show();
        p.close();
        test.clock->advance(seconds);
        p.reopen_check();
        const bool kept = seconds < 900;
        EXPECT_EQ(Peer::chip(p, "grossesse")->isChecked(), kept) << seconds;
        EXPECT_EQ(Peer::field(p, "nom")->text().isEmpty(), !kept) << seconds;
        EXPECT_EQ(Peer::notes(p)->toPlainText().isEmpty(), !kept) << seconds;
        // click() flips the chip, so a kept tick is taken off here; otherwise the next pass would
        // untick it where it means to tick it.
        if (kept) {
            Peer::chip(p, "grossesse")->click();
        }
    }
}

TEST_F(TestPanels, TheContextFingerprintStandsInOnlyForThePersonItCameWith)
{
    // The provider has no answer here, so the context's patient_ref serves for as long as the form
    // bears the context's names.
    context = {{"nom", "Martin"}, {"prenom", "Léa"}, {"patient_ref", "ref-contexte"}};
    CystitePanel p(args(), services());
    Peer::generate(p);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0]["patient_ref"], "ref-contexte");
    EXPECT_EQ(reports[0]["category"], "UTI_TROD_DONE");
    EXPECT_EQ(reports[0]["answers"]["champs"].dump(), R"({"nom":"Martin","prenom":"Léa"})");

    // The reset fills in Martin again from the context; it is the name typed over it that breaks
    // the link with the fingerprint.
    Peer::reset(p);
    Peer::field(p, "nom")->setText("Durand");
    Peer::generate(p);
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[1]["patient_ref"], "") << "another name: never filed under the context's patient";
    EXPECT_EQ(reports[1]["patient_nom"], "Durand");

    Peer::reset(p);
    ref = "ref-provider";
    // A failed sheet is neither reported nor counted as this filling's report, so the retry below
    // still reports. The provider's fingerprint then takes precedence over the context's.
    sheet_fails = true;
    Peer::generate(p);
    EXPECT_EQ(reports.size(), 2U);
    EXPECT_EQ(test.messages->boxes.back().text, "Échec de la génération du PDF :\ndisque plein");
    EXPECT_EQ(Peer::field(p, "nom")->text(), "Martin") << "the form keeps its answers";
    sheet_fails = false;
    Peer::generate(p);
    ASSERT_EQ(reports.size(), 3U);
    EXPECT_EQ(reports[2]["patient_ref"], "ref-provider");
}

// ---- colorectal kit ----------------------------------------------------------------------------------------

void attest_all(const KitColorectalPanel& p)
{
    // The buttons are clicked, not set, so this is to be called while none of the three is ticked.
    for (const char* question : {"symptomes", "antecedents", "examens"}) {
        Peer::aucun(p, question)->click();
    }
}

TEST_F(TestPanels, TheKitVerdictFollowsTheTicksAndTheAge)
{
    KitColorectalPanel p(args(), services());
    EXPECT_EQ(p.size(), QSize(480, 760));
    // No age has been typed, yet the count mentions the three questions alone.
    EXPECT_TRUE(Peer::verdict(p)->text().startsWith("… <b>Questionnaire à compléter</b><br>3 questions sans réponse."));
    EXPECT_FALSE(Peer::ok(p)->isEnabled());
    EXPECT_TRUE(Peer::non(p)->isHidden());
    EXPECT_TRUE(Peer::remise(p)->isHidden());

    // One ticked item is enough to refuse, even with the other two questions unanswered, and the
    // verdict quotes it.
    Peer::item(p, "symptomes", "sang")->click();
    Peer::item(p, "symptomes", "poids")->click();
    EXPECT_TRUE(Peer::verdict(p)->text().contains("<br>• Des selles recouvertes"));
    EXPECT_FALSE(Peer::non(p)->isHidden());
    // Within a question, "aucun" and the items exclude each other: ticking "aucun" clears both
    // items, and ticking an item clears "aucun".
    Peer::aucun(p, "symptomes")->click();
    EXPECT_FALSE(Peer::item(p, "symptomes", "sang")->isChecked());
    EXPECT_FALSE(Peer::item(p, "symptomes", "poids")->isChecked());
    Peer::item(p, "symptomes", "anemie")->click();
    EXPECT_FALSE(Peer::aucun(p, "symptomes")->isChecked());
    Peer::item(p, "symptomes", "anemie")->click();
    EXPECT_FALSE(Peer::aucun(p, "symptomes")->isChecked()) << "unticking the last item never attests";

    attest_all(p);
    struct Case {
        const char* age;
        bool eligible;
    };
    // The kit is for ages 50 to 74, both included. An age outside takes the handover away but does
    // not bring out the refusal button, which showed earlier for ticked items.
    for (const Case& c : {Case{"62", true}, Case{"49", false}, Case{"75", false}, Case{"50", true}, Case{"74", true},
                          Case{"60 ans", true}}) {
        Peer::field(p, "age")->setText(c.age);
        EXPECT_EQ(Peer::ok(p)->isEnabled(), c.eligible) << c.age;
        EXPECT_EQ(Peer::remise(p)->isHidden(), !c.eligible) << c.age;
        EXPECT_TRUE(Peer::non(p)->isHidden()) << c.age;
    }
    Peer::field(p, "naissance")->setText("01/01/1900");
    EXPECT_TRUE(Peer::ok(p)->isEnabled()) << "the birth date plays no part";
}

TEST_F(TestPanels, AKitHandedOutIsReportedWithItsBlockThenAttestedThenClearedAndClosed)
{
    QTemporaryDir dir;
    context = {{"nom", "Martin"}, {"prenom", "Paul"}, {"age", 62}, {"pharmacie", "Pharmacie du Centre"}};
    ref = "ref-kit";
    PanelArgs a = args();
    a.out_dir = std::filesystem::path(dir.path().toStdString());
    PanelServices s = test.services(); // the real attestation
    KitColorectalPanel p(a, s);
    p.show();
    QSignalSpy closed(&p, &InterviewPanel::closed);
    // The spaces are trimmed, in the report as in the name of the file.
    Peer::field(p, "prenom")->setText(" Paul ");
    attest_all(p);
    Peer::ok(p)->click();

    ASSERT_EQ(reports.size(), 1U);
    const Json& info = reports[0];
    EXPECT_EQ(info["category"], "KIT_COLORECTAL_REMIS");
    EXPECT_EQ(info["label"], "Kit dépistage colorectal remis");
    EXPECT_EQ(info["interview"], "depistage_colorectal");
    // The questionnaire leads to a verdict and not to a score, hence null rather than 0.
    EXPECT_TRUE(info["score"].is_null());
    EXPECT_EQ(info["patient_prenom"], "Paul");
    EXPECT_EQ(info["patient_ref"], "ref-kit");
    EXPECT_EQ(info["block"].dump(), R"({"key":"DEPISTAGE_KIT_COLORECTAL","days":730})");
    EXPECT_EQ(info["answers"]["ouverts"].dump(), R"({"verdict":"eligible","conduite":"Patient éligible : remettre le kit"})");
    EXPECT_EQ(info["answers"]["champs"].dump(), R"({"nom":"Martin","prenom":"Paul","age":"62"})");
    std::vector<std::string> keys;
    for (const auto& [key, value] : info["answers"].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"checklists", "champs", "ouverts"}));

    ASSERT_EQ(test.opened.size(), 1U);
    const std::filesystem::path pdf = test.opened[0];
    EXPECT_EQ(pdf.parent_path(), a.out_dir);
    // Named at the panel's clock's time, not the system's.
    EXPECT_EQ(pdf.filename().string(),
              "Kit_depistage_colorectal_Martin_Paul_"
                  + maintenant(*test.clock).toString("yyyyMMdd_HHmmss").toStdString() + ".pdf");
    EXPECT_EQ(velmora::testing::render_pdf(pdf, dir.path().toStdString()).size(), 1U);

    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(closed.size(), 1);
    // The context still names Martin, so the form has been emptied without being filled from it
    // again.
    EXPECT_EQ(Peer::field(p, "nom")->text(), "");
    EXPECT_FALSE(Peer::aucun(p, "examens")->isChecked());
}

TEST_F(TestPanels, ARefusalBlocksForItsVerdictsDaysAndAFailedAttestationKeepsTheRecord)
{
    KitColorectalPanel p(args(), services());
    struct Case {
        const char* question;
        const char* item;
        int days;
    };
    // No tick is taken off between the cases, yet each report names its own question. The block
    // depends on the verdict: 365 days for a symptom, 1825 (five times that) for an antecedent,
    // 730 for an examination.
    for (const Case& c : {Case{"symptomes", "transit", 365}, Case{"antecedents", "mici", 1825},
                          Case{"examens", "coloscopie_prevue", 730}}) {
        Peer::item(p, c.question, c.item)->click();
        Peer::non(p)->click();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back()["category"], "KIT_COLORECTAL_NON_ELIGIBLE") << c.question;
        EXPECT_EQ(reports.back()["block"]["days"], c.days) << c.question;
        EXPECT_EQ(reports.back()["answers"]["ouverts"]["verdict"], c.question);
    }
    EXPECT_EQ(reports.size(), 3U);
    EXPECT_EQ(test.opened.size(), 3U);

    // The button is disabled while questions are unanswered, and Qt ignores click() on a disabled
    // button.
    Peer::ok(p)->click();
    EXPECT_EQ(reports.size(), 3U) << "an incomplete questionnaire hands nothing out";

    // The act outweighs its paper: the report is kept, the box says what is missing, no file is
    // opened, and the panel still clears and closes. No age was typed either, which does not
    // prevent the handover.
    sheet_fails = true;
    p.show();
    attest_all(p);
    Peer::ok(p)->click();
    ASSERT_EQ(reports.size(), 4U);
    EXPECT_EQ(reports.back()["category"], "KIT_COLORECTAL_REMIS");
    EXPECT_EQ(test.opened.size(), 3U);
    EXPECT_EQ(test.messages->boxes.back().title, "Kit dépistage colorectal");
    EXPECT_EQ(test.messages->boxes.back().text,
              "L'acte est bien enregistré, mais l'attestation PDF n'a pas pu être générée :\ndisque plein");
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(Peer::aucun(p, "symptomes")->isChecked());
}

TEST_F(TestPanels, AClosedKitKeepsItsAnswersFor899SecondsAndStartsAfreshAt900)
{
    KitColorectalPanel p(args(), services());
    for (const double seconds : {899.0, 900.0}) {
        // setChecked sets the state instead of flipping it, so a tick kept from the first pass
        // needs no undoing.
        Peer::aucun(p, "examens")->setChecked(true);
        Peer::field(p, "nom")->setText("Martin");
        p.show();
        p.close();
        test.clock->advance(seconds);
        p.reopen_check();
        const bool kept = seconds < 900;
        EXPECT_EQ(Peer::aucun(p, "examens")->isChecked(), kept) << seconds;
        EXPECT_EQ(Peer::field(p, "nom")->text().isEmpty(), !kept) << seconds;
    }
    p.reopen_check();
    Peer::aucun(p, "examens")->setChecked(true);
    // Far beyond 900 seconds, but the last close was already dealt with by the check in the loop,
    // so there is no absence left to measure.
    test.clock->advance(5000);
    p.reopen_check();
    EXPECT_TRUE(Peer::aucun(p, "examens")->isChecked()) << "a panel not closed since is never cleared";
}

// A sheet that cannot be written (a folder stands where it goes) is logged by its failure and its folder, never by
// the file's name, which holds the patient's; no temporary file is left beside it.
TEST_F(TestPanels, ASheetThatCannotBeWrittenKeepsThePatientsNameOutOfTheLog)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "Fiches";
    // 60 lets all three sheets be attempted: it sets the band without which the sore-throat panel
    // refuses to generate, and it lies within the kit's 50 to 74.
    context = {{"nom", "Sentinelnom"}, {"prenom", "Sentinelprenom"}, {"age", 60}};
    PanelArgs a = args();
    a.out_dir = folder;
    for (const char* prefix : {"TROD_cystite", "TROD_angine", "Kit_depistage_colorectal"}) {
        // A folder bearing the exact name of the coming sheet makes the write fail. The names
        // agree because both are stamped by the same manual clock, which nothing advances in
        // between.
        std::filesystem::create_directories(
            folder / nom_fichier_fiche(prefix, "Sentinelnom", "Sentinelprenom", maintenant(*test.clock)));
    }
    const velmora::testing::LogCapture log("velmora.entretien");
    CystitePanel cystite(a, test.services());
    Peer::generate(cystite);
    McIsaacPanel angine(a, test.services());
    Peer::generate(angine);
    KitColorectalPanel kit(a, test.services());
    attest_all(kit);
    Peer::ok(kit)->click();

    const std::vector<std::string> errors = log.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 3U);
    for (const std::string& error : errors) {
        EXPECT_NE(error.find("écriture refusée : "), std::string::npos) << error;
        EXPECT_NE(error.find("(dossier Fiches)"), std::string::npos) << error;
    }
    // Lines of every captured level are searched, not the errors alone, since the name must not
    // appear in any of them.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("Sentinel"), std::string::npos) << line.text;
    }
    // The three blocking folders are expected here; a plain file would be the remains of an
    // interrupted write.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " left behind";
    }
    EXPECT_EQ(reports.size(), 1U) << "the kit handed out is reported all the same";
}

} // namespace test_panels_test
} // namespace velmora::entretien
