#include "trevalix/ui/posologie_panel.h"

#include <stdexcept>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "support/shown_tooltip.h"

namespace velmora::trevalix::ui::posologie_panel_test {

using nlohmann::json;

// Records what the panel emits, in order.
struct Emitted {
    explicit Emitted(PosologiePanel& panel)
    {
        QObject::connect(&panel, &PosologiePanel::evenement, &panel,
                         [this](const QString& name) { events << name; });
        QObject::connect(&panel, &PosologiePanel::printRequested, &panel,
                         [this](const nlohmann::ordered_json& spec) { one.push_back(spec); });
        QObject::connect(&panel, &PosologiePanel::printAllRequested, &panel,
                         [this](const std::vector<nlohmann::ordered_json>& specs) { all.push_back(specs); });
    }
    QStringList events;
    std::vector<nlohmann::ordered_json> one;
    std::vector<std::vector<nlohmann::ordered_json>> all;
};

json box_line(const std::string& code, const std::string& poso = "")
{
    return {{"key", code}, {"cip", code}, {"source", "panier"}, {"label", "BOITE " + code}, {"posologie", poso}};
}

json ordo_line(const std::string& key, const std::string& poso, json absorbe = json::array())
{
    return {{"key", key},       {"cip", key},         {"source", "ordonnance"},
            {"label", "MED " + key}, {"posologie", poso}, {"absorbe", std::move(absorbe)}};
}

QStringList keys(const PosologiePanel& panel)
{
    QStringList list;
    for (const PosologieLineRow* row : panel.rows()) {
        list << row->key();
    }
    return list;
}

// The pharmacist's typing: the posology written while its field has the focus in the shown panel.
void type_posology(PosologiePanel& panel, PosologieLineRow& row, const QString& text)
{
    panel.show();
    panel.activateWindow();
    row.poso()->setFocus();
    QApplication::processEvents();
    row.poso()->setPlainText(text);
    row.med()->setFocus();
    QApplication::processEvents();
}

TEST(PosologiePanelTest, BuildsItsWindowWithScaledSizesAndItsOwnPalette)
{
    const PosologiePanel plain;
    EXPECT_EQ(plain.size(), QSize(400, 500));
    EXPECT_EQ(plain.btn_gear()->size(), QSize(27, 27));
    EXPECT_EQ(plain.btn_add()->size(), QSize(30, 30));
    EXPECT_EQ(plain.palette(), default_palette());
    EXPECT_FALSE(plain.btn_all()->isEnabled());
    EXPECT_EQ(plain.btn_all()->text(), "Tout imprimer");
    EXPECT_TRUE(plain.bandeau()->isHidden());
    EXPECT_TRUE(plain.boites_frame()->isHidden());
    EXPECT_FALSE(plain.empty_label()->isHidden());
    EXPECT_TRUE(plain.title()->text().contains("étiquettes patient"));
    for (QWidget* button : std::initializer_list<QWidget*>{plain.btn_gear(), plain.btn_close(), plain.btn_add(),
                                                           plain.btn_all(), plain.btn_boites()}) {
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }

    const ScaleFunction doubled = [](double px) { return static_cast<int>(px * 2); };
    const PosologiePanel big(doubled, {{"accent", "#123456"}});
    EXPECT_EQ(big.size(), QSize(800, 1000));
    EXPECT_TRUE(big.nom()->styleSheet().contains("QLineEdit:focus{border:1px solid #123456;}"));
    EXPECT_TRUE(big.btn_all()->styleSheet().contains("border:1px solid #123456;border-radius:16px;"));
    EXPECT_EQ(colour(default_palette(), "accent"), "#3aa99a");

    PosologiePanel panel;
    QSignalSpy gear(&panel, &PosologiePanel::printerSettingsRequested);
    QSignalSpy closed(&panel, &PosologiePanel::closed);
    panel.btn_gear()->click();
    panel.show();
    panel.btn_close()->click();
    EXPECT_EQ(gear.count(), 1);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(panel.isVisible());
}

TEST(PosologiePanelTest, APrescriptionTakesOverTheBoxItAbsorbsKeepingWhatWasTyped)
{
    PosologiePanel panel;
    Emitted emitted(panel);
    panel.set_vue({{"mode", "panier"}, {"lignes", {box_line("3400930000001")}}});
    ASSERT_EQ(panel.row_count(), 1);
    PosologieLineRow* const box = panel.rows()[0];
    type_posology(panel, *box, "1 matin");
    ASSERT_TRUE(box->edited_poso());
    EXPECT_EQ(panel.bandeau()->text(), "Posologies à saisir. Scannez l'ordonnance pour les remplir automatiquement.");

    panel.set_vue({{"mode", "ordonnance"},
                   {"lignes", {ordo_line("3400931111111", "2 par jour", {"3400930000001"}), ordo_line("X", "")}}});
    ASSERT_EQ(panel.row_count(), 2);
    EXPECT_EQ(panel.rows()[0], box); // the same widget
    EXPECT_EQ(box->key(), "3400931111111");
    EXPECT_EQ(box->source(), "ordonnance");
    EXPECT_EQ(box->posologie(), "1 matin");
    EXPECT_EQ(emitted.events, (QStringList{"poso_fusion", "poso_bascule_ordo"}));
    EXPECT_EQ(panel.bandeau()->text(), "Ordonnance lue : 2 médicaments, 1 posologie à compléter");
    EXPECT_TRUE(panel.title()->text().contains(">2 médicaments<"));

    emitted.events.clear();
    panel.set_vue({{"mode", "ordonnance"},
                   {"lignes", {ordo_line("3400931111111", "3 par jour", {"3400930000001"}), ordo_line("X", "")}}});
    EXPECT_EQ(panel.row_count(), 2);
    EXPECT_TRUE(emitted.events.isEmpty());
    EXPECT_EQ(box->posologie(), "1 matin");
}

TEST(PosologiePanelTest, PrescriptionModeDropsUntouchedBoxesAndRemovedLinesStayRemoved)
{
    PosologiePanel panel;
    panel.set_vue({{"mode", "panier"}, {"lignes", {box_line("A"), box_line("B"), box_line("C")}}});
    type_posology(panel, *panel.rows()[1], "typed");
    ASSERT_TRUE(panel.rows()[1]->travaillee());
    panel.add_manual_line();
    Q_EMIT panel.rows()[2]->removeRequested(panel.rows()[2]); // the pharmacist removes C

    panel.set_vue({{"mode", "ordonnance"},
                   {"lignes", {ordo_line("O1", "1 cp"), box_line("C")}},
                   {"boites", {{{"key", "A"}, {"label", "BOITE A"}}, {{"key", "C"}}}}});
    EXPECT_EQ(keys(panel), (QStringList{"O1", "B", ""})); // A untouched: dropped; B typed: kept; C: removed
    EXPECT_FALSE(panel.sep_hors()->isHidden());
    EXPECT_EQ(panel.rows_lay()->indexOf(panel.sep_hors()), 2);
    EXPECT_EQ(panel.boites(), json::parse(R"([{"key":"A","label":"BOITE A"},{"key":"C"}])"));
    EXPECT_EQ(panel.sources(), (QStringList{"ordonnance", "panier", "manuel"}));
}

TEST(PosologiePanelTest, AMalformedViewChangesNothing)
{
    PosologiePanel panel;
    Emitted emitted(panel);
    panel.set_vue({{"mode", "panier"}, {"lignes", {box_line("A")}}});
    const json bad[] = {
        {{"mode", "ordonnance"}, {"lignes", {ordo_line("O1", "x", {"A"}), "pas un enregistrement"}}},
        {{"mode", "ordonnance"}, {"lignes", {ordo_line("O1", "x", {"A"})}}, {"boites", {1}}},
        {{"mode", "ordonnance"}, {"lignes", "texte"}},
        json::array(),
    };
    for (const json& vue : bad) {
        EXPECT_THROW(panel.set_vue(vue), std::invalid_argument) << vue.dump();
        EXPECT_EQ(keys(panel), QStringList{"A"});
        EXPECT_EQ(panel.rows()[0]->source(), "panier");
        EXPECT_EQ(panel.mode(), "panier");
    }
    EXPECT_TRUE(emitted.events.isEmpty());
}

TEST(PosologiePanelTest, BoxesListFoldsUnfoldsAndTakesABoxInAsAKeptLine)
{
    PosologiePanel panel;
    Emitted emitted(panel);
    json boites = json::array();
    for (int i = 0; i < 6; ++i) {
        boites.push_back({{"key", "K" + std::to_string(i)}, {"label", i == 0 ? "" : "Boîte " + std::to_string(i)}});
    }
    panel.set_vue({{"mode", "ordonnance"}, {"lignes", {ordo_line("O1", "1 cp")}}, {"boites", boites}});
    panel.add_manual_line();
    EXPECT_FALSE(panel.boites_frame()->isHidden());
    EXPECT_EQ(panel.btn_boites()->text(), "Boîtes du panier (6) ▸");
    EXPECT_TRUE(panel.boites_scroll()->isHidden());
    EXPECT_EQ(panel.boites_scroll()->height(), 104);

    panel.btn_boites()->click();
    EXPECT_EQ(panel.btn_boites()->text(), "Boîtes du panier (6) ▾");
    EXPECT_FALSE(panel.boites_scroll()->isHidden());
    ASSERT_EQ(panel.boites_lay()->count(), 6);

    panel.show();
    auto* const first_add = panel.boites_lay()->itemAt(0)->widget()->findChild<QToolButton*>();
    first_add->click(); // its own row is rebuilt while it is clicked
    QApplication::processEvents();
    EXPECT_EQ(keys(panel), (QStringList{"O1", "K0", ""}));
    PosologieLineRow* const added = panel.rows()[1];
    EXPECT_EQ(added->medicament(), "K0");
    EXPECT_TRUE(added->garde());
    EXPECT_EQ(QApplication::focusWidget(), added->poso());
    EXPECT_EQ(emitted.events, QStringList{"poso_boite_ajoutee"});
    EXPECT_EQ(panel.btn_boites()->text(), "Boîtes du panier (5) ▾");
    EXPECT_EQ(panel.ajouter_boite("absent"), nullptr);
    EXPECT_EQ(emitted.events.size(), 1);

    panel.set_vue({{"mode", "ordonnance"}, {"lignes", {ordo_line("O1", "1 cp")}}, {"boites", json::array()}});
    EXPECT_TRUE(panel.boites_frame()->isHidden());
    EXPECT_FALSE(panel.btn_boites()->isChecked());
    EXPECT_EQ(keys(panel), (QStringList{"O1", "K0", ""})); // kept although the view no longer offers it
}

TEST(PosologiePanelTest, IdentityPrefillTypedNamesAndTheNameWarning)
{
    PosologiePanel panel;
    const json patients = {{{"nom", "MARTIN"}, {"prenom", "Anne"}}};
    panel.set_vue({{"mode", "ordonnance"}, {"patients_ordonnance", patients}});
    EXPECT_EQ(panel.identity(), std::make_pair(QString("MARTIN"), QString("Anne")));
    EXPECT_FALSE(panel.identity_edited());
    EXPECT_TRUE(panel.alerte_nom()->isHidden());

    panel.nom()->setFocus();
    panel.nom()->selectAll();
    panel.nom()->insert("DURAND"); // typed: a mismatch with the prescription
    EXPECT_TRUE(panel.identity_edited());
    EXPECT_FALSE(panel.alerte_nom()->isHidden());
    EXPECT_EQ(velmora::testing::shown_tooltip(*panel.alerte_nom()),
              "Nom lu sur l'ordonnance : MARTIN Anne — vérifier le nom de l'étiquette");

    panel.set_identity("BERNARD", "Luc");
    EXPECT_EQ(panel.identity().first, "DURAND");
    panel.set_identity("BERNARD", "Luc", true);
    EXPECT_EQ(panel.identity(), std::make_pair(QString("BERNARD"), QString("Luc")));
    EXPECT_FALSE(panel.identity_edited());

    panel.clear();
    EXPECT_EQ(panel.identity(), std::make_pair(QString(), QString()));
    EXPECT_TRUE(panel.alerte_nom()->isHidden());
    EXPECT_EQ(panel.mode(), "vide");
}

TEST(PosologiePanelTest, NamesAndLabelsReadOffThePrescriptionAreShownAsTheyAre)
{
    const std::string image = "<img src=\"file:///C:/Windows/win.ini\">";
    PosologiePanel panel;
    panel.set_vue({{"mode", "ordonnance"},
                   {"patients_ordonnance", {{{"nom", "<b>x</b>"}, {"prenom", image}}}},
                   {"lignes", {ordo_line("O1", "1 cp")}},
                   {"boites", {{{"key", "K1"}, {"label", image}}, {{"key", "<b>K2</b>"}, {"label", "<b>x</b>"}}}}});
    panel.btn_boites()->click();
    ASSERT_EQ(panel.boites_lay()->count(), 2);
    const struct {
        QString row;
        QString tooltip;
    } expected[] = {{QString::fromStdString(image), QString::fromStdString(image)},
                    {QStringLiteral("<b>x</b>"), QStringLiteral("<b>x</b>")}};
    for (int i = 0; i < 2; ++i) {
        const auto* const name = panel.boites_lay()->itemAt(i)->widget()->findChild<QLabel*>();
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
        EXPECT_EQ(name->text(), expected[i].row);
        EXPECT_EQ(velmora::testing::shown_tooltip(*name), expected[i].tooltip);
    }

    panel.nom()->setFocus();
    panel.nom()->selectAll();
    panel.nom()->insert("DURAND");
    ASSERT_FALSE(panel.alerte_nom()->isHidden());
    EXPECT_EQ(velmora::testing::shown_tooltip(*panel.alerte_nom()),
              QStringLiteral("Nom lu sur l'ordonnance : <b>x</b> ") + QString::fromStdString(image)
                  + QStringLiteral(" — vérifier le nom de l'étiquette"));
}

TEST(PosologiePanelTest, PrintRequestsCarryTheLineAndCountDoubtsOncePerAction)
{
    PosologiePanel panel;
    Emitted emitted(panel);
    json doubtful = ordo_line("O1", "1 cp", json::array());
    doubtful["a_verifier"] = "dose illisible";
    panel.set_vue({{"mode", "ordonnance"},
                   {"lignes", {doubtful, ordo_line("O2", "   "), ordo_line("O3", "2 cp")}},
                   {"patients_ordonnance", {{{"nom", "MARTIN"}, {"prenom", "Anne"}}}}});
    EXPECT_EQ(panel.btn_all()->text(), "Tout imprimer (2)");
    EXPECT_FALSE(panel.rows()[1]->btn_print()->isEnabled());

    panel.rows()[1]->btn_print()->setEnabled(true);
    Q_EMIT panel.rows()[1]->printRequested(panel.rows()[1]); // blank posology: nothing at all
    EXPECT_TRUE(emitted.one.empty());
    EXPECT_TRUE(emitted.events.isEmpty());

    panel.nom()->setText("MARTIN ");
    panel.prenom()->clear();
    panel.btn_all()->click();
    ASSERT_EQ(emitted.all.size(), 1U);
    ASSERT_EQ(emitted.all[0].size(), 2U);
    EXPECT_EQ(emitted.all[0][0].dump(),
              R"({"key":"O1","cip":"O1","source":"ordonnance","medicament":"MED O1","posologie":"1 cp",)"
              R"("patient":"MARTIN","edited":false,"edited_poso":false})");
    EXPECT_EQ(emitted.all[0][1]["key"], "O3");
    EXPECT_EQ(emitted.events, QStringList{"poso_doute_imprime"});

    panel.nom()->setFocus();
    panel.nom()->selectAll();
    panel.nom()->insert("DURAND");
    emitted.events.clear();
    panel.rows()[2]->btn_print()->click();
    ASSERT_EQ(emitted.one.size(), 1U);
    EXPECT_EQ(emitted.one[0]["patient"], "DURAND");
    EXPECT_EQ(emitted.one[0]["edited"], true);
    EXPECT_EQ(emitted.events, QStringList{"poso_patient_discordant"});
}

TEST(PosologiePanelTest, PrinterStatusGatesEveryPrintButtonAndResultsLandOnTheFirstMatchingRow)
{
    PosologiePanel panel;
    panel.set_vue({{"mode", "panier"}, {"lignes", {box_line("A", "1 cp"), box_line("B", "1 cp")}}});
    PosologieLineRow* const hand1 = panel.add_manual_line();
    PosologieLineRow* const hand2 = panel.add_manual_line();

    panel.set_printer_status("Aucune imprimante", false);
    EXPECT_EQ(panel.status()->styleSheet(), "font-size:10px;color:#d97706;");
    EXPECT_FALSE(panel.btn_all()->isEnabled());
    EXPECT_EQ(panel.btn_all()->text(), "Tout imprimer (2)");
    EXPECT_FALSE(panel.rows()[0]->btn_print()->isEnabled());
    panel.set_printer_status("TD-2130N", true);
    EXPECT_EQ(panel.status()->styleSheet(), "font-size:10px;color:#9aa0a6;");
    EXPECT_TRUE(panel.btn_all()->isEnabled());
    EXPECT_TRUE(panel.rows()[0]->btn_print()->isEnabled());

    panel.mark_printed("", true);
    EXPECT_EQ(hand1->btn_print()->text(), "Imprimée ✓");
    EXPECT_EQ(hand2->btn_print()->text(), "Imprimer");
    panel.mark_printed("B", false);
    EXPECT_EQ(panel.rows()[1]->btn_print()->text(), "Échec");
    panel.mark_printed("absent", true);
    EXPECT_EQ(panel.rows()[0]->btn_print()->text(), "Imprimer");
}

TEST(PosologiePanelTest, TheFootersStatusShowsItsLastWordAtTheProgramsScale)
{
    const ScaleFunction program = [](double px) { return static_cast<int>(std::lround(px * 0.9)); };
    for (const ScaleFunction& scale : {ScaleFunction{}, program}) {
        PosologiePanel panel(scale);
        panel.set_printer_status(QStringLiteral("TD-2130N"), true);
        panel.set_vue({{"mode", "ordonnance"}, {"lignes", {ordo_line("A", "")}}});
        panel.show();
        QApplication::processEvents();
        panel.set_printer_status(
            QStringLiteral("Aucune imprimante d'étiquettes — cliquez sur l'engrenage pour en choisir une"), false);
        QApplication::processEvents();
        const QLabel* status = panel.status();
        EXPECT_GE(status->height(), status->heightForWidth(status->width())) << status->width();
        const QRect in_panel(status->mapTo(&panel, QPoint(0, 0)), status->size());
        EXPECT_TRUE(panel.rect().contains(in_panel));
    }
}

// A frame's rule (background, its separating border) stays on the frame: the captions, the status and a row's
// counter and "Retirer" lie on their frame's white, without a rule of their own under, over or behind them.
TEST(PosologiePanelTest, FrameRulesReachNoLabelInside)
{
    PosologiePanel panel;
    panel.set_vue({{"mode", "ordonnance"}, {"lignes", {ordo_line("A", "")}}});
    panel.set_printer_status(QStringLiteral("Aucune imprimante d'étiquettes"), false);
    panel.show();
    QApplication::processEvents();
    const QImage picture = panel.grab().toImage();
    const auto pixel = [&](const QWidget* widget, int x, int y) {
        return picture.pixelColor(widget->mapTo(&panel, QPoint(x, y))).name().toStdString();
    };
    const std::string white = "#ffffff";
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        if (label->text() == "NOM" || label->text() == "PRÉNOM") {
            EXPECT_EQ(pixel(label, label->width() - 2, label->height() - 1), white) << label->text().toStdString();
        }
    }
    EXPECT_EQ(pixel(panel.status(), panel.status()->width() - 2, 0), white);
    const PosologieLineRow* row = panel.rows().at(0);
    EXPECT_EQ(pixel(row->counter(), row->counter()->width() - 2, row->counter()->height() / 2), white);
    EXPECT_EQ(pixel(row->btn_remove(), 1, 1), white);
}

TEST(PosologiePanelTest, ProvidersReachEveryRowOldAndNew)
{
    PosologiePanel panel;
    panel.set_vue({{"mode", "panier"}, {"lignes", {box_line("A", "1 cp")}}});
    QStringList patients;
    panel.set_capacity(CapacityFunction([&patients](const QString&, const QString& patient) {
        patients << patient;
        return 12;
    }));
    panel.set_identity("MARTIN", "");
    EXPECT_EQ(panel.rows()[0]->capacity_now(), 12);
    EXPECT_EQ(patients.last(), "MARTIN");
    PosologieLineRow* const added = panel.add_manual_line();
    EXPECT_EQ(added->capacity_now(), 12);
    panel.set_plan_provider([](const QString&, const QString&, const QString&) {
        return json{{"tier", 0}, {"pages", 1}, {"capacity", 40}};
    });
    EXPECT_EQ(panel.rows()[0]->counter()->text(), "4 / ~40 caractères");
}

} // namespace velmora::trevalix::ui::posologie_panel_test
