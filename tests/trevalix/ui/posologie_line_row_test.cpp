#include "trevalix/ui/line_counter.h"
#include "trevalix/ui/posologie_line_row.h"

#include <stdexcept>

#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "support/shown_tooltip.h"

namespace velmora::trevalix::ui::posologie_line_row_test {

using nlohmann::json;

const ScaleFunction ROUND = scale_or_rounding({});


TEST(LineCounterTest, CounterTextColourAndAbbreviationFollowThePlanElseTheCapacity)
{
    struct Case {
        int n;
        json plan;
        int capacity;
        const char* text;
        const char* colour; // "" = style left as it was
        bool abreger;
    };
    const Case cases[] = {
        {0, nullptr, 120, "0 / ~120 caractères", "muted", false},
        {0, nullptr, 0, "", "", false},
        {45, nullptr, 0, "45 caractères", "", false},
        {130, nullptr, 120, "130 / ~120 caractères  — sera tronqué", "bad", false},
        {120, nullptr, 120, "120 / ~120 caractères", "muted", false},
        {80, {{"capacity", 120}, {"tier", 0}, {"pages", 1}}, 0, "80 / ~120 caractères", "muted", false},
        {140, {{"tier", 2}, {"pages", 1}, {"posologie", std::string(93, 'a') + "éé"}}, 0,
         "140 car. — sera abrégé (palier 2) : 95", "warn", true},
        {260, {{"tier", 3}, {"pages", 2}}, 0, "260 car. — trop long : 2 étiquettes", "bad", true},
        {260, {{"tier", 0}, {"pages", 2}}, 0, "260 car. — trop long : 2 étiquettes", "bad", true},
        {10, {{"tier", 0}, {"pages", 1}}, 99, "10 / ~0 caractères", "muted", false},
        {10, json::object(), 99, "10 / ~99 caractères", "muted", false},
    };
    for (const Case& c : cases) {
        const CounterDisplay display = counter_display(c.n, c.plan, c.capacity);
        EXPECT_EQ(display.text, QString::fromUtf8(c.text)) << c.plan.dump();
        EXPECT_EQ(display.colour_key.value_or(QString()), QString::fromUtf8(c.colour)) << c.plan.dump();
        EXPECT_EQ(display.abreger, c.abreger) << c.plan.dump();
    }
}

TEST(LineCounterTest, StyleSheetsCarryScaledSizesAndPaletteColours)
{
    const ScaleFunction doubled = [](double px) { return static_cast<int>(px * 2); };
    const PosologiePalette pal = palette_over({{"accent", "#000001"}});
    EXPECT_EQ(counter_style(doubled, pal, "warn"), "font-size:20px;color:#d97706;");
    EXPECT_EQ(print_button_style(true, doubled, pal),
              "QPushButton{background:#000001;color:white;border:none;border-radius:16px;padding:12px 24px;"
              "font-weight:700;font-size:24px;}QPushButton:hover{background:#2f8c80;}");
    EXPECT_EQ(print_button_style(false, doubled, pal),
              "QPushButton{background:transparent;color:#9aa0a6;border:1px dashed #e6eaec;border-radius:16px;"
              "padding:12px 24px;font-weight:600;font-size:24px;}");
}

TEST(PosologieLineRowTest, BuildsFromTheLineWithDefaultsAndShowsTheBadge)
{
    const PosologieLineRow bare(json::object(), ROUND, default_palette());
    EXPECT_EQ(bare.source(), "manuel");
    EXPECT_EQ(bare.badge()->text(), "saisi");
    EXPECT_EQ(bare.key(), "");
    EXPECT_FALSE(bare.printable());
    EXPECT_FALSE(bare.btn_print()->isEnabled());
    EXPECT_EQ(bare.btn_print()->toolTip(), "Saisissez le médicament et la posologie");
    EXPECT_TRUE(bare.btn_abbrev()->isHidden());

    const PosologieLineRow other({{"source", "autre"}, {"label", "DOLIPRANE"}, {"posologie", "   "}}, ROUND,
                                 default_palette());
    EXPECT_EQ(other.badge()->text(), "autre");
    EXPECT_FALSE(other.printable());

    const PosologieLineRow full({{"key", "ordo:1"}, {"source", "ordonnance"}, {"label", "DOLIPRANE"},
                                 {"posologie", "1 cp matin"}, {"garde", true}},
                                ROUND, default_palette(), 120);
    EXPECT_TRUE(full.printable());
    EXPECT_TRUE(full.btn_print()->isEnabled());
    EXPECT_EQ(full.btn_print()->toolTip(), "");
    EXPECT_TRUE(full.travaillee());
    EXPECT_EQ(full.counter()->text(), "10 / ~120 caractères");
}

TEST(PosologieLineRowTest, RefreshKeepsWhatThePharmacistTypedAndCountsFocusedWritesAsEdits)
{
    PosologieLineRow row({{"label", "A"}, {"posologie", "1 cp"}}, ROUND, default_palette());
    QSignalSpy changed(&row, &PosologieLineRow::changed);

    row.update_from({{"label", ""}, {"posologie", ""}});
    EXPECT_EQ(row.medicament(), "A");
    EXPECT_EQ(row.posologie(), "1 cp");
    EXPECT_EQ(changed.count(), 0);

    row.update_from({{"label", "B"}, {"posologie", "2 cp"}});
    EXPECT_EQ(row.medicament(), "B");
    EXPECT_EQ(row.posologie(), "2 cp");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(row.edited());

    row.med()->setFocus();
    row.med()->selectAll();
    row.med()->insert("typed"); // a user edit raises textEdited
    EXPECT_TRUE(row.edited());
    row.update_from({{"label", "C"}});
    EXPECT_EQ(row.medicament(), "typed");
}

TEST(PosologieLineRowTest, DoubtSignShowsTheServersDoubtUntilEditedOrConfirmed)
{
    PosologieLineRow row({{"source", "ordonnance"}, {"label", "A"}, {"posologie", "1 cp"},
                          {"a_verifier", "dose illisible (1 ou 2 ?) : à relire sur l'original"}},
                         ROUND, default_palette());
    EXPECT_TRUE(row.a_relire());
    EXPECT_FALSE(row.alerte()->isHidden());
    EXPECT_EQ(row.alerte()->text(), "⚠");
    EXPECT_EQ(velmora::testing::shown_tooltip(*row.alerte()),
              "Posologie à vérifier sur l'ordonnance — dose illisible (1 ou 2 ?)");

    row.update_from({{"label", "A"}}); // a box line: the doubt stays
    EXPECT_TRUE(row.a_relire());
    row.update_from({{"a_verifier", "sans dose"}});
    EXPECT_EQ(velmora::testing::shown_tooltip(*row.alerte()), "Posologie à vérifier sur l'ordonnance — sans dose");
    row.update_from({{"a_verifier", ""}});
    EXPECT_FALSE(row.a_relire());
    EXPECT_TRUE(row.alerte()->isHidden());

    row.update_from({{"a_verifier", "x"}});
    row.confirmer_lecture();
    row.update_from({{"a_verifier", "y"}});
    EXPECT_FALSE(row.a_relire());
    EXPECT_TRUE(row.alerte()->isHidden());
}

TEST(PosologieLineRowTest, PromotionTakesThePrescriptionsIdentityAndKeepsTheTypedPosology)
{
    PosologieLineRow row({{"key", "3400930000001"}, {"cip", "3400930000001"}, {"source", "panier"}, {"label", "BOX"}},
                         ROUND, default_palette());
    row.poso()->setPlainText("written without the focus");
    EXPECT_FALSE(row.edited_poso());
    row.show();
    row.activateWindow();
    QApplication::setActiveWindow(&row);
    row.poso()->setFocus();
    ASSERT_TRUE(row.poso()->hasFocus());
    row.poso()->setPlainText("typed by hand");
    ASSERT_TRUE(row.edited_poso());

    row.promouvoir({{"key", "ordo:7"}, {"label", "FROM ORDO"}, {"posologie", "server"}});
    EXPECT_EQ(row.key(), "ordo:7");
    EXPECT_EQ(row.source(), "ordonnance");
    EXPECT_EQ(row.badge()->text(), "ordonnance");
    EXPECT_EQ(row.cip(), "3400930000001");
    EXPECT_EQ(row.medicament(), "FROM ORDO");
    EXPECT_EQ(row.posologie(), "typed by hand");
}

TEST(PosologieLineRowTest, CapacityOfAFailingOrNegativeProviderIsZero)
{
    PosologieLineRow row({{"label", "A"}, {"posologie", "12345"}}, ROUND, default_palette());
    row.set_patient_getter([] { return QStringLiteral("DUPONT"); });
    QString seen;
    row.set_capacity(CapacityFunction([&seen](const QString& med, const QString& patient) {
        seen = med + "/" + patient;
        return 40;
    }));
    EXPECT_EQ(seen, "A/DUPONT");
    EXPECT_EQ(row.counter()->text(), "5 / ~40 caractères");

    row.set_capacity(CapacityFunction([](const QString&, const QString&) -> int { throw std::runtime_error("x"); }));
    EXPECT_EQ(row.capacity_now(), 0);
    EXPECT_EQ(row.counter()->text(), "5 caractères");
    row.set_capacity(-3);
    EXPECT_EQ(row.capacity_now(), 0);
}

TEST(PosologieLineRowTest, AbbreviationWritesThePlannedPosologyOnceAndAFailingPlanFallsBack)
{
    PosologieLineRow row({{"label", "A"}, {"posologie", "1 comprimé le matin"}, {"a_verifier", "doute"}}, ROUND,
                         default_palette(), 200);
    row.set_plan_provider([](const QString&, const QString&, const QString&) {
        return json{{"tier", 1}, {"pages", 1}, {"posologie", "1 cp matin"}, {"capacity", 12}};
    });
    EXPECT_FALSE(row.btn_abbrev()->isHidden());
    EXPECT_EQ(row.counter()->text(), "19 car. — sera abrégé (palier 1) : 10");

    QSignalSpy changed(&row, &PosologieLineRow::changed);
    row.apply_abbreviation();
    EXPECT_EQ(row.posologie(), "1 cp matin");
    EXPECT_TRUE(row.edited_poso());
    EXPECT_FALSE(row.a_relire());
    EXPECT_EQ(changed.count(), 2);
    row.apply_abbreviation(); // same text: nothing
    EXPECT_EQ(changed.count(), 2);

    row.set_plan_provider([](const QString&, const QString&, const QString&) -> json {
        throw std::runtime_error("layout");
    });
    EXPECT_TRUE(row.last_plan().is_null());
    EXPECT_EQ(row.counter()->text(), "10 / ~200 caractères");
    EXPECT_TRUE(row.btn_abbrev()->isHidden());
}

TEST(PosologieLineRowTest, PrintResultShowsOnTheButtonAndAFailureKeepsAnEarlierSuccess)
{
    PosologieLineRow row({{"label", "A"}, {"posologie", "1 cp"}}, ROUND, default_palette());
    QSignalSpy print(&row, &PosologieLineRow::printRequested);
    QSignalSpy remove(&row, &PosologieLineRow::removeRequested);
    row.btn_print()->click();
    row.btn_remove()->click();
    ASSERT_EQ(print.count(), 1);
    EXPECT_EQ(print.at(0).at(0).value<PosologieLineRow*>(), &row);
    EXPECT_EQ(remove.count(), 1);

    row.mark_printed(true);
    EXPECT_EQ(row.btn_print()->text(), "Imprimée ✓");
    row.mark_printed(false);
    EXPECT_EQ(row.btn_print()->text(), "Échec");
    EXPECT_TRUE(row.travaillee());
    row.restyle_print();
    EXPECT_EQ(row.btn_print()->text(), "Imprimer");
}

} // namespace velmora::trevalix::ui::posologie_line_row_test
