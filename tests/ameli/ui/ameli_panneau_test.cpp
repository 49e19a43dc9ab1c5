#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "ameli/ui/ameli_panneau.h"
#include "ameli/ui/complements_block.h"
#include "ameli/ui/saisie_bornee.h"
#include "step_panel_fixture.h"
#include "support/shown_text.h"

namespace velmora::ameli::ui {
namespace ameli_panneau_test {

using fixtures::TestPanel;

StepItemRef question(const std::string& cle, std::vector<std::string> aide = {},
                     std::optional<std::string> aide_si = std::nullopt, bool ouvert = false)
{
    return std::make_shared<const StepItem>(StepItem{.cle = cle, .libelle = cle, .aide = std::move(aide),
                                                     .aide_si = std::move(aide_si), .ouvert = ouvert,
                                                     .exemple = ouvert ? "ex. " + cle : ""});
}

StepSpec step_of(std::vector<StepItems> groups)
{
    StepSpec step;
    step._ouinon = std::move(groups);
    return step;
}

// The widget at the head of the row that follows the question's label "Question <n>".
QWidget* head_of_row_with(TestPanel& panel, int n)
{
    for (int i = 0; i < panel.body->count(); ++i) {
        QLayout* row = panel.body->itemAt(i)->layout();
        if (row == nullptr || row->count() < 2) {
            continue;
        }
        auto* label = qobject_cast<QLabel*>(row->itemAt(1)->widget());
        if (label != nullptr && label->text() == QStringLiteral("Question %1").arg(n)) {
            return row->itemAt(0)->widget();
        }
    }
    return nullptr;
}

// The index in the body layout of the row that holds `widget`, or -1.
int row_index_of(TestPanel& panel, const QWidget* widget)
{
    for (int i = 0; i < panel.body->count(); ++i) {
        QLayout* row = panel.body->itemAt(i)->layout();
        if (row != nullptr && row->indexOf(widget) >= 0) {
            return i;
        }
    }
    return -1;
}

TEST(AmeliPanneau, QuestionsBecomeTogglesAndInputsPairedByPosition)
{
    TestPanel panel({4, 0, 2});
    convertir(panel, step_of({{question("a"), question("b"), question("o", {"jamais montré"}, {}, true),
                               question("c")},
                              {question("d", {"Dire ceci", "<b>et cela</b>"}), question("e")}}));
    ASSERT_TRUE(panel._ouinon && panel._ouverts);
    EXPECT_EQ(panel._ouinon->size(), 5u);
    EXPECT_EQ(panel._ouverts->size(), 1u);
    const std::vector<QCheckBox*> boxes{panel.groups[0][0], panel.groups[0][1], panel.groups[0][2],
                                        panel.groups[0][3], panel.groups[2][0], panel.groups[2][1]};
    for (QCheckBox* box : boxes) {
        EXPECT_TRUE(box->isHidden());
        EXPECT_EQ(box->parentWidget(), &panel);
    }
    auto* input = qobject_cast<QLineEdit*>(head_of_row_with(panel, 2));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input, panel._ouverts->at("o"));
    EXPECT_EQ(input->placeholderText(), "ex. o");
    EXPECT_EQ(head_of_row_with(panel, 4), panel._ouinon->at("d"));
    const char* keys[] = {"a", "b", nullptr, "c", "d", "e"};
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        if (keys[k] == nullptr) {
            continue;
        }
        OuiNon* toggle = panel._ouinon->at(keys[k]);
        QTest::mouseClick(toggle->btn_oui, Qt::LeftButton);
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            EXPECT_EQ(boxes[j]->isChecked(), j <= k && keys[j] != nullptr) << keys[k] << " / " << j;
        }
    }
    int help_boxes = 0;
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        if (label->styleSheet().contains("fef3c7")) {
            ++help_boxes;
            EXPECT_EQ(label->text(), "• Dire ceci<br>• &lt;b&gt;et cela&lt;/b&gt;"); // a line is text
            EXPECT_EQ(panel.body->indexOf(label), row_index_of(panel, head_of_row_with(panel, 4)) + 1);
        }
    }
    EXPECT_EQ(help_boxes, 1);
}

// The refusal note of a bounded input: the row under a question's input, or under a complement's input within
// its field of the complements' form.
const QLabel* note_of(TestPanel& panel, const QLineEdit& input)
{
    const int row = row_index_of(panel, &input);
    if (row >= 0) {
        return row + 1 < panel.body->count() ? qobject_cast<QLabel*>(panel.body->itemAt(row + 1)->widget()) : nullptr;
    }
    for (int i = 0; i < panel.body->count(); ++i) {
        auto* form = qobject_cast<QFormLayout*>(panel.body->itemAt(i)->layout());
        for (int r = 0; form != nullptr && r < form->rowCount(); ++r) {
            QLayoutItem* field = form->itemAt(r, QFormLayout::FieldRole);
            QLayout* column = field == nullptr ? nullptr : field->layout();
            if (column != nullptr && column->count() == 2 && column->itemAt(0)->layout() != nullptr
                && column->itemAt(0)->layout()->indexOf(&input) >= 0) {
                return qobject_cast<QLabel*>(column->itemAt(1)->widget());
            }
        }
    }
    return nullptr;
}

// The counters of the panel: the labels reading "<typed>/<most>".
std::vector<QLabel*> counters_of(TestPanel& panel)
{
    std::vector<QLabel*> out;
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        if (QRegularExpression(QStringLiteral("^\\d+/\\d+$")).match(label->text()).hasMatch()) {
            out.push_back(label);
        }
    }
    return out;
}

TEST(AmeliPanneau, ABoundedInputTakesNoMoreThanItsBoundAndCountsWhileTyping)
{
    TestPanel panel({2});
    StepItem bounded = *question("liste", {}, {}, true);
    bounded.longueur_max = 12;
    convertir(panel, step_of({{std::make_shared<const StepItem>(bounded), question("libre", {}, {}, true)}}));
    ASSERT_TRUE(panel._ouverts);
    QLineEdit* input = panel._ouverts->at("liste");
    const std::vector<QLabel*> counters = counters_of(panel);
    ASSERT_EQ(counters.size(), 1u); // the input without a bound counts nothing
    EXPECT_EQ(counters[0]->text(), "0/12");
    EXPECT_EQ(row_index_of(panel, counters[0]), row_index_of(panel, input));
    QTest::keyClicks(input, QStringLiteral("dentiste"));
    EXPECT_EQ(counters[0]->text(), "8/12");
    QTest::keyClicks(input, QStringLiteral(", infirmiere"));
    EXPECT_EQ(input->text(), "dentiste, in");
    EXPECT_EQ(counters[0]->text(), "12/12");
    EXPECT_TRUE(counters[0]->styleSheet().contains("#b45309"));
    const QLabel* note = note_of(panel, *input);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isHidden()) << "a key refused at the bound shows on the counter alone";
    EXPECT_EQ(panel.body->indexOf(note), row_index_of(panel, input) + 1);
    // A text set from elsewhere (a prefill) is never cut: kept whole, and flagged until shortened.
    input->setText(QStringLiteral("kinésithérapeute, pédicure"));
    EXPECT_EQ(input->text(), "kinésithérapeute, pédicure");
    EXPECT_EQ(counters[0]->text(), "26/12");
    EXPECT_TRUE(counters[0]->styleSheet().contains("#b91c1c"));
    EXPECT_EQ(note->text(), texte_trop_long(26, 12));
    EXPECT_FALSE(note->isHidden());
    input->setText(QStringLiteral("kiné"));
    EXPECT_TRUE(note->isHidden());
}

// The bounded inputs of a panel: a free input of a question and a typed complement, each bounded.
struct BoundedInputs {
    TestPanel panel {{1}};
    std::vector<std::pair<const char*, QLineEdit*>> inputs;

    explicit BoundedInputs(int most)
    {
        StepItem liste = *question("liste", {}, {}, true);
        liste.longueur_max = most;
        convertir(panel, step_of({{std::make_shared<const StepItem>(liste)}}));
        inserer_complements(panel,
                            {{.cle = "posologie", .libelle = "Posologie", .exemple = "1 cp", .longueur_max = most}});
        inputs = {{"free input", panel._ouverts->at("liste")}, {"complement", panel._complements->at("posologie")}};
    }
};

// A paste that does not fit whole is refused, never cut to its first characters (a dose would change on paper),
// and the note beside the field says so; one that fits goes in and clears the note.
TEST(AmeliPanneau, APasteThatDoesNotFitWholeIsRefusedAndSaysSo)
{
    BoundedInputs bounded(12);
    for (const auto& [kind, input] : bounded.inputs) {
        const QLabel* note = note_of(bounded.panel, *input);
        ASSERT_NE(note, nullptr) << kind;
        QApplication::clipboard()->setText(QStringLiteral("KARDEGIC 75 MG"));
        input->paste();
        EXPECT_EQ(input->text(), "") << kind;
        EXPECT_FALSE(note->isHidden()) << kind;
        EXPECT_EQ(note->text(), texte_refus(14, 12)) << kind;
        QApplication::clipboard()->setText(QStringLiteral("KARDEGIC 75"));
        input->paste();
        EXPECT_EQ(input->text(), "KARDEGIC 75") << kind;
        EXPECT_TRUE(note->isHidden()) << kind;
        QApplication::clipboard()->setText(QStringLiteral(" MG"));
        input->paste();
        EXPECT_EQ(input->text(), "KARDEGIC 75") << kind << ": what is already typed stays as it was";
        EXPECT_EQ(note->text(), texte_refus(14, 12)) << kind;
    }
    std::vector<QString> counted;
    for (const QLabel* counter : counters_of(bounded.panel)) {
        counted.push_back(counter->text());
    }
    EXPECT_EQ(counted, (std::vector<QString> {"11/12", "11/12"})) << "the complement counts as the free input does";
}

// The bounds count characters, not UTF-16 units: an emoji or a letter outside the Basic Multilingual Plane counts
// one and is never cut in half.
TEST(AmeliPanneau, BoundsCountCharactersSoNoLetterIsCutInHalf)
{
    BoundedInputs bounded(3);
    const QString two = QString::fromUtf8("\U0001F600\U0001D538");
    for (const auto& [kind, input] : bounded.inputs) {
        input->insert(two);
        EXPECT_EQ(input->text(), two) << kind;
        input->insert(QString::fromUtf8("\U0001F48A"));
        EXPECT_EQ(caracteres(input->text()), 3) << kind;
        input->insert(QString::fromUtf8("\U0001F600"));
        EXPECT_EQ(input->text(), two + QString::fromUtf8("\U0001F48A")) << kind;
    }
    for (const QLabel* counter : counters_of(bounded.panel)) {
        EXPECT_EQ(counter->text(), "3/3");
    }
}

TEST(AmeliPanneau, AMismatchedCountGraftsNothing)
{
    TestPanel panel({3});
    convertir(panel, step_of({{question("a"), question("b")}}));
    EXPECT_FALSE(panel._ouinon || panel._ouverts);
    EXPECT_FALSE(panel.groups[0][0]->isHidden());
    panel.groups[0][0]->setChecked(true);
    QTest::mouseClick(panel.reinitialiser, Qt::LeftButton);
    EXPECT_EQ(panel.own_resets, 1);
    EXPECT_FALSE(panel.groups[0][0]->isChecked());
}

TEST(AmeliPanneau, ACheckboxOutsideTheRowsKeepsItsQuestionUnconverted)
{
    TestPanel panel({2});
    QCheckBox* loose = panel.groups[0][0];
    for (int i = 0; i < panel.body->count(); ++i) {
        if (QLayout* row = panel.body->itemAt(i)->layout(); row != nullptr && row->indexOf(loose) >= 0) {
            row->removeWidget(loose);
            panel.body->addWidget(loose);
            break;
        }
    }
    convertir(panel, step_of({{question("a"), question("b")}}));
    EXPECT_FALSE(loose->isHidden());
    EXPECT_EQ(panel._ouinon->count("a"), 0u);
    EXPECT_EQ(panel._ouinon->count("b"), 1u);
    EXPECT_TRUE(panel.groups[0][1]->isHidden());
}

TEST(AmeliPanneau, HelpOpensOnTheAnswerRevealingAGap)
{
    const struct {
        std::optional<std::string> aide_si;
        std::vector<bool> on_non_then_oui_then_non;
    } cases[] = {{std::nullopt, {true, false, true}},
                 {"non", {true, false, true}},
                 {"oui", {false, true, false}},
                 {"", {false, true, false}},
                 {"NON", {false, true, false}}};
    for (const auto& c : cases) {
        TestPanel panel({1});
        convertir(panel, step_of({{question("a", {"aide"}, c.aide_si)}}));
        OuiNon* toggle = panel._ouinon->at("a");
        QLabel* help = nullptr;
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            help = label->styleSheet().contains("fef3c7") ? label : help;
        }
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isHidden());
        QPushButton* clicks[] = {toggle->btn_non, toggle->btn_oui, toggle->btn_non};
        for (std::size_t i = 0; i < 3; ++i) {
            QTest::mouseClick(clicks[i], Qt::LeftButton);
            EXPECT_EQ(!help->isHidden(), c.on_non_then_oui_then_non[i]) << c.aide_si.value_or("absent") << " " << i;
            EXPECT_FALSE(panel.groups[0][0]->isChecked() && toggle->value == false);
        }
    }
}

// The catalogue's help is advice text: a "<", ">" or "&" of it shows as written, every line whole.
TEST(AmeliPanneau, HelpShowsItsWholeText)
{
    const std::unique_ptr<QLabel> help(
        _encadre_aide({"INR < 2 : risque de caillot ; > 3 : saignement", "Marche & santé", "<b>tel quel</b>"},
                      [](double px) { return static_cast<int>(px); }));
    EXPECT_EQ(velmora::testing::shown_text(*help).toStdString(),
              "• INR < 2 : risque de caillot ; > 3 : saignement\n• Marche & santé\n• <b>tel quel</b>");
}

TEST(AmeliPanneau, TogglesAnswerOnEveryClickAndDrawTheirState)
{
    OuiNon toggle([](double px) { return static_cast<int>(px); }, QStringLiteral("#123456"));
    QSignalSpy changed(&toggle, &OuiNon::changed);
    EXPECT_EQ(toggle.value, std::nullopt);
    QTest::mouseClick(toggle.btn_oui, Qt::LeftButton);
    QTest::mouseClick(toggle.btn_oui, Qt::LeftButton);
    EXPECT_EQ(toggle.value, true);
    EXPECT_TRUE(toggle.btn_oui->isChecked());
    EXPECT_FALSE(toggle.btn_non->isChecked());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(toggle.btn_oui->styleSheet().contains("background:#123456;color:white;"));
    QTest::mouseClick(toggle.btn_non, Qt::LeftButton);
    EXPECT_EQ(toggle.value, false);
    EXPECT_FALSE(toggle.btn_oui->isChecked());
    EXPECT_TRUE(toggle.btn_non->styleSheet().contains("background:#b45309;color:white;"));
    toggle.set_value(std::nullopt, true);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_FALSE(toggle.btn_non->isChecked());
    EXPECT_TRUE(toggle.btn_non->styleSheet().contains("background:#e2e8f0;color:#475569;"));
}

TEST(AmeliPanneau, TheExtendedResetBringsEverythingBackSilently)
{
    TestPanel panel({3});
    convertir(panel, step_of({{question("a", {"aide"}), question("o", {}, {}, true), question("b")}}));
    inserer_complements(panel, {{.cle = "num_secu", .libelle = "N° de sécurité sociale", .exemple = "1 00"}});
    auto* stray = new QLabel(QStringLiteral("autre"), &panel);
    stray->setStyleSheet(QStringLiteral("background:#fef3c7;"));
    OuiNon* a = panel._ouinon->at("a");
    QTest::mouseClick(a->btn_non, Qt::LeftButton);
    QTest::mouseClick(panel._ouinon->at("b")->btn_oui, Qt::LeftButton);
    panel._ouverts->at("o")->setText(QStringLiteral("réponse"));
    panel._complements->at("num_secu")->setText(QStringLiteral("1 50 02"));
    QSignalSpy changed(a, &OuiNon::changed);

    QTest::mouseClick(panel.reinitialiser, Qt::LeftButton);
    EXPECT_EQ(panel.own_resets, 1);
    EXPECT_EQ(changed.count(), 0);
    for (const auto& [key, toggle] : *panel._ouinon) {
        EXPECT_EQ(toggle->value, std::nullopt) << key;
        EXPECT_FALSE(toggle->btn_oui->isChecked() || toggle->btn_non->isChecked());
    }
    for (QCheckBox* box : panel.groups[0]) {
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_TRUE(panel._ouverts->at("o")->text().isEmpty());
    EXPECT_TRUE(panel._complements->at("num_secu")->text().isEmpty());
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->styleSheet().contains("fef3c7") && !label->isHidden());
    }
    EXPECT_EQ(textes_ouverts(panel), (std::map<QuestionKey, std::string>{{"o", ""}}));
}

// "Prend d'autres traitements ? OUI/NON" then "Si oui, lesquels": the list typed shows its toggle as the forms
// will count it, without ever overriding an answer the pharmacist clicked.
TEST(AmeliPanneau, TypingAListSetsItsUntouchedToggleToOui)
{
    TestPanel panel({2});
    StepItem list {.cle = "liste", .libelle = "Si oui, lesquels", .ouvert = true, .detaille = "autres"};
    convertir(panel,
              step_of({{question("autres", {"Faire l'inventaire"}, "oui"),
                        std::make_shared<const StepItem>(std::move(list))}}));
    OuiNon* toggle = panel._ouinon->at("autres");
    QLineEdit* input = panel._ouverts->at("liste");
    QCheckBox* carrier = panel.groups[0][0];
    QLabel* help = nullptr;
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        help = label->styleSheet().contains("fef3c7") ? label : help;
    }
    ASSERT_NE(help, nullptr);

    QTest::keyClicks(input, QStringLiteral("amiodarone"));
    EXPECT_EQ(toggle->value, true);
    EXPECT_TRUE(toggle->btn_oui->isChecked());
    EXPECT_TRUE(carrier->isChecked()); // what the forms read
    EXPECT_FALSE(help->isHidden());
    input->setText(QStringLiteral("   "));
    EXPECT_EQ(toggle->value, std::nullopt);
    EXPECT_FALSE(carrier->isChecked());

    QTest::mouseClick(toggle->btn_non, Qt::LeftButton);
    input->setText(QStringLiteral("amiodarone"));
    EXPECT_EQ(toggle->value, false);
    EXPECT_FALSE(carrier->isChecked());
    QTest::mouseClick(toggle->btn_oui, Qt::LeftButton);
    input->clear();
    EXPECT_EQ(toggle->value, true);

    QTest::mouseClick(panel.reinitialiser, Qt::LeftButton);
    EXPECT_EQ(toggle->value, std::nullopt);
    QTest::keyClicks(input, QStringLiteral("x"));
    EXPECT_EQ(toggle->value, true) << "the reset forgets the answer clicked";
}

TEST(AmeliPanneau, ComplementsBlockSitsUnderThePatientInformation)
{
    const std::vector<ComplementNeed> two{{.cle = "num_secu", .libelle = "N° de sécurité sociale", .exemple = "1 00"},
                                          {.cle = "poids", .libelle = "Poids (kg)", .exemple = "72"}};
    TestPanel none({1});
    const int before = none.body->count();
    inserer_complements(none, {});
    EXPECT_EQ(none.body->count(), before);
    EXPECT_FALSE(none._complements);

    for (const auto& [items_before, form_index] : std::vector<std::pair<int, int>>{{0, 0}, {3, 3}}) {
        TestPanel panel({1}, items_before);
        QLayoutItem* following = panel.body->itemAt(form_index + 1);
        inserer_complements(panel, two);
        auto* title = qobject_cast<QLabel*>(panel.body->itemAt(form_index + 1)->widget());
        auto* note = qobject_cast<QLabel*>(panel.body->itemAt(form_index + 2)->widget());
        auto* form = qobject_cast<QFormLayout*>(panel.body->itemAt(form_index + 3)->layout());
        ASSERT_TRUE(title && note && form);
        EXPECT_EQ(title->text(), "Compléments pour la fiche officielle");
        EXPECT_EQ(title->styleSheet(), "color:#0f766e;font-weight:800;font-size:22px;");
        EXPECT_EQ(note->text(), "Non renseignés ailleurs — laissés vides, ils resteront blancs sur la fiche.");
        EXPECT_EQ(panel.body->itemAt(form_index + 4), following);
        ASSERT_EQ(form->rowCount(), 2);
        EXPECT_EQ(qobject_cast<QLabel*>(form->itemAt(1, QFormLayout::LabelRole)->widget())->text(), "Poids (kg)");
        EXPECT_EQ(form->itemAt(1, QFormLayout::FieldRole)->widget(), panel._complements->at("poids"));
        EXPECT_EQ(panel._complements->at("poids")->placeholderText(), "72");
        EXPECT_TRUE(panel._complements->at("poids")->text().isEmpty());
    }

    TestPanel no_form({1}, 1, false);
    inserer_complements(no_form, two);
    EXPECT_NE(qobject_cast<QFormLayout*>(no_form.body->itemAt(3)->layout()), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(no_form.body->itemAt(1)->widget())->text(), "Compléments pour la fiche officielle");
}

TEST(AmeliPanneau, AComplementTakesNoMoreThanItsBound)
{
    TestPanel panel({1});
    inserer_complements(panel,
                        {{.cle = "poids", .libelle = "Poids (kg)", .exemple = "72", .longueur_max = 6},
                         {.cle = "regime", .libelle = "Régime", .exemple = "01"}});
    QLineEdit* poids = panel._complements->at("poids");
    QTest::keyClicks(poids, QStringLiteral("72,5 kg environ"));
    EXPECT_EQ(poids->text(), "72,5 k");
    EXPECT_TRUE(poids->toolTip().contains("6 caractères au plus"));
    // A complement without a bound is not held.
    QLineEdit* regime = panel._complements->at("regime");
    QTest::keyClicks(regime, QStringLiteral("01 - regime general, caisse de Valence"));
    EXPECT_EQ(regime->text(), "01 - regime general, caisse de Valence");
}

TEST(AmeliPanneau, ComplementsAreEmptiedOnResetEvenWithoutToggles)
{
    TestPanel panel({1});
    inserer_complements(panel, {{.cle = "num_secu", .libelle = "N°", .exemple = "1 00"}});
    panel._complements->at("num_secu")->setText(QStringLiteral("1 50 02"));
    QTest::mouseClick(panel.reinitialiser, Qt::LeftButton);
    EXPECT_EQ(panel.own_resets, 1);
    EXPECT_TRUE(panel._complements->at("num_secu")->text().isEmpty());
}

} // namespace ameli_panneau_test
} // namespace velmora::ameli::ui
