#include "trevalix/ui/label_printer_dialog.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <system_error>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "core/write_refusal.h"
#include "support/seen_whole.h"

namespace velmora::trevalix::ui::label_printer_dialog_test {

using nlohmann::json;

const std::string TD = "Brother TD-2130N";
const json DEFAULTS{{"printer_name", ""}, {"enabled", true}, {"width_mm", 44.0}, {"height_mm", 17.0},
                    {"pad_x_mm", 1.5},    {"margin_mm", 0.3}, {"font_pt", 8}};

QPushButton* button(const QDialog& dialog, const QString& text)
{
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    throw std::out_of_range(text.toStdString());
}

std::vector<QString> entries(const QComboBox& combo)
{
    std::vector<QString> texts;
    for (int index = 0; index < combo.count(); ++index) {
        texts.push_back(combo.itemText(index) + QStringLiteral(" | ") + combo.itemData(index).toString());
    }
    return texts;
}

TEST(LabelPrinterDialogTest, LabelPrintersComeFirstStarredAndTheSavedOneIsChosen)
{
    json settings = DEFAULTS;
    settings["printer_name"] = TD;
    const LabelPrinterDialog dialog({"EPSON TM-T20III", TD, "HP LaserJet"}, {TD, "Brother TD-2125N"}, settings);
    EXPECT_EQ(entries(*dialog.combo()),
              (std::vector<QString>{"★ Brother TD-2130N | Brother TD-2130N", "★ Brother TD-2125N | Brother TD-2125N",
                                    "EPSON TM-T20III | EPSON TM-T20III", "HP LaserJet | HP LaserJet"}));
    EXPECT_EQ(dialog.combo()->currentIndex(), 0);
    EXPECT_EQ(dialog.values().dump(), R"({"printer_name":"Brother TD-2130N","enabled":true,"width_mm":44.0,)"
                                      R"("height_mm":17.0,"pad_x_mm":1.5,"margin_mm":0.3,"font_pt":8})");
    EXPECT_EQ(dialog.windowTitle(), "Imprimante d'étiquettes");
    EXPECT_EQ(dialog.width(), 430);
    EXPECT_TRUE(dialog.isModal());
}

TEST(LabelPrinterDialogTest, NamesOutsideTheListStandInTheFieldAndComeBackCleaned)
{
    struct Case {
        std::vector<std::string> printers;
        std::vector<std::string> label_printers;
        json saved;
        std::string name;
    };
    const Case cases[] = {
        {{}, {}, "", ""},
        {{}, {}, "\\\\POSTE2\\Brother TD-2130N", "\\\\POSTE2\\Brother TD-2130N"},
        {{}, {}, "  Brother TD-2130N ", "Brother TD-2130N"},
        {{"EPSON"}, {TD}, "  Brother TD-2130N ", "Brother TD-2130N"},
        {{"EPSON"}, {TD}, "\\\\POSTE2\\Etiquettes", "\\\\POSTE2\\Etiquettes"},
        {{"EPSON"}, {TD}, nullptr, TD},
        {{"EPSON"}, {}, nullptr, "EPSON"},
    };
    for (const Case& c : cases) {
        json settings = DEFAULTS;
        settings["printer_name"] = c.saved;
        const LabelPrinterDialog dialog(c.printers, c.label_printers, settings);
        EXPECT_EQ(dialog.values()["printer_name"], c.name) << c.saved.dump();
    }

    LabelPrinterDialog typed({"EPSON"}, {TD}, DEFAULTS);
    typed.combo()->lineEdit()->setText(QStringLiteral("★ Brother TD-2135N "));
    EXPECT_EQ(typed.values()["printer_name"], "Brother TD-2135N");
    typed.combo()->setEditText(QStringLiteral(" ★ Brother TD-2120N"));
    Q_EMIT typed.combo()->lineEdit()->returnPressed();
    EXPECT_EQ(typed.combo()->count(), 3);
    EXPECT_EQ(typed.values()["printer_name"], "Brother TD-2120N");
}

TEST(LabelPrinterDialogTest, SettingsOutOfRangeAreBoundedAndTheMediaPassesThrough)
{
    const LabelPrinterDialog bounded({}, {}, {{"enabled", false}, {"pad_x_mm", 7.5}, {"font_pt", 20}});
    EXPECT_EQ(bounded.values().dump(), R"({"printer_name":"","enabled":false,"width_mm":null,"height_mm":null,)"
                                       R"("pad_x_mm":6.0,"margin_mm":0.3,"font_pt":14})");
    EXPECT_EQ(bounded.pad_x()->text(), "6.0 mm");

    const LabelPrinterDialog roll({}, {}, {{"enabled", nullptr}, {"width_mm", 62}, {"height_mm", nullptr}, {"font_pt", 9.7}});
    EXPECT_FALSE(roll.enabled_box()->isChecked());
    EXPECT_EQ(roll.values()["width_mm"], 62);
    EXPECT_TRUE(roll.values()["height_mm"].is_null());
    EXPECT_EQ(roll.values()["font_pt"], 9);
    EXPECT_EQ(roll.values()["pad_x_mm"], 1.5);
}

TEST(LabelPrinterDialogTest, TheCapacityLineCountsWithTheValuesBeingEdited)
{
    std::vector<json> asked;
    const LabelPrinterDialog dialog({}, {TD}, DEFAULTS, {}, {}, {}, nullptr, [&](const json& values) -> json {
        asked.push_back(values);
        return values["font_pt"] == 8 ? json(57.9) : json(40);
    });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["printer_name"], TD);
    EXPECT_EQ(dialog.capacity_line()->text(), "≈ 57 caractères de posologie sur une étiquette avec ces réglages. "
                                              "Au-delà, le texte est abrégé puis réparti sur plusieurs étiquettes.");
    dialog.font()->stepUp();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1]["font_pt"], 9);
    EXPECT_TRUE(dialog.capacity_line()->text().startsWith("≈ 40 caractères"));

    const auto answering = [](json answer) {
        return [answer](const json&) -> json {
            if (answer.is_null()) {
                throw std::runtime_error("pilote");
            }
            return answer;
        };
    };
    EXPECT_EQ(LabelPrinterDialog({}, {}, DEFAULTS, {}, {}, {}, nullptr, answering(nullptr)).capacity_line()->text(), "");
    EXPECT_EQ(LabelPrinterDialog({}, {}, DEFAULTS, {}, {}, {}, nullptr, answering("beaucoup")).capacity_line()->text(), "");
    const LabelPrinterDialog none({}, {}, DEFAULTS);
    none.pad_x()->stepUp();
    EXPECT_EQ(none.capacity_line()->text(), "");
}

TEST(LabelPrinterDialogTest, TestButtonNeedsAPrinterAndShowsTheOutcome)
{
    std::vector<json> tested;
    bool answer = false;
    LabelPrinterDialog dialog({"EPSON"}, {}, DEFAULTS, [&](const json& values) {
        tested.push_back(values);
        return answer ? std::pair<bool, std::string>{true, ""} : std::pair<bool, std::string>{false, "test indisponible"};
    });
    dialog.combo()->setEditText("");
    button(dialog, "Test d'impression")->click();
    EXPECT_EQ(dialog.message_line()->text(), "Choisissez d'abord une imprimante.");
    EXPECT_TRUE(tested.empty());

    dialog.combo()->setEditText("EPSON");
    dialog.enabled_box()->setChecked(false);
    button(dialog, "Test d'impression")->click();
    EXPECT_EQ(dialog.message_line()->text(), "Échec : test indisponible");
    answer = true;
    button(dialog, "Test d'impression")->click();
    EXPECT_EQ(dialog.message_line()->text(), "Étiquette de test envoyée.");
    ASSERT_EQ(tested.size(), 2u);
    EXPECT_EQ(tested[0]["printer_name"], "EPSON");
    EXPECT_EQ(tested[0]["enabled"], false);

    LabelPrinterDialog without({"EPSON"}, {}, DEFAULTS);
    button(without, "Test d'impression")->click();
    EXPECT_EQ(without.message_line()->text(), "");
}

TEST(LabelPrinterDialogTest, SaveEmitsTheStoredValuesARefusedSaveStaysOpenAndCancelEmitsNothing)
{
    LabelPrinterDialog saving({}, {}, DEFAULTS);
    std::vector<nlohmann::ordered_json> saved;
    QObject::connect(&saving, &LabelPrinterDialog::saved,
                     [&](const nlohmann::ordered_json& values) { saved.push_back(values); });
    saving.margin()->setValue(1.0);
    button(saving, "Enregistrer")->click();
    ASSERT_EQ(saved.size(), 1u);
    const nlohmann::ordered_json& values = saved[0];
    EXPECT_EQ(values["printer_name"], "");
    EXPECT_EQ(values["margin_mm"], 1.0);
    EXPECT_EQ(saving.result(), QDialog::Accepted);

    // A save function that stores nothing: the dialog says so and why in its red banner, as plain text, emits
    // nothing and stays open for another try.
    bool stores = false;
    std::vector<nlohmann::json> asked;
    LabelPrinterDialog refused({"EPSON"}, {}, DEFAULTS, {}, {}, {}, nullptr, {}, [&](const nlohmann::json& record) {
        asked.push_back(record);
        return stores ? LabelSaveOutcome {.saved = true}
                      : LabelSaveOutcome {.saved = false, .cause = "<b>disque plein</b>"};
    });
    int refused_emitted = 0;
    QObject::connect(&refused, &LabelPrinterDialog::saved, [&] { ++refused_emitted; });
    refused.show();
    EXPECT_FALSE(refused.refusal_banner()->isVisible());
    button(refused, "Enregistrer")->click();
    EXPECT_EQ(refused_emitted, 0);
    EXPECT_TRUE(refused.isVisible());
    EXPECT_TRUE(refused.refusal_banner()->isVisible());
    EXPECT_EQ(refused.refusal_banner()->textFormat(), Qt::PlainText);
    EXPECT_EQ(refused.refusal_banner()->text(),
              QStringLiteral("✕ Réglages d'étiquette non enregistrés : <b>disque plein</b> — rien n'est changé."));
    EXPECT_TRUE(refused.refusal_banner()->styleSheet().contains(QStringLiteral("#be123c")))
        << refused.refusal_banner()->styleSheet().toStdString();
    stores = true;
    button(refused, "Enregistrer")->click();
    EXPECT_EQ(refused_emitted, 1);
    EXPECT_EQ(refused.result(), QDialog::Accepted);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0]["printer_name"], "EPSON");

    LabelPrinterDialog cancelling({}, {}, DEFAULTS);
    int emitted = 0;
    QObject::connect(&cancelling, &LabelPrinterDialog::saved, [&] { ++emitted; });
    cancelling.font()->setValue(12);
    button(cancelling, "Annuler")->click();
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(cancelling.result(), QDialog::Rejected);
}

// The counter's scale: a design size times its font scale, rounded half to even, at least one pixel.
ScaleFunction counter_scale(double font_scale)
{
    return [font_scale](double px) { return std::max(1, static_cast<int>(std::nearbyint(px * font_scale))); };
}

// What a refused save says, as the save itself words it for a write the system or the program refused, or for a
// value it could not convert.
std::string refusal_cause(const std::function<std::error_code()>& refuse)
{
    return save_label_values([&](const json&) { return refuse(); }, json::object()).cause;
}

std::string conversion_failure_cause()
{
    return save_label_values([](const json&) -> std::error_code { throw std::invalid_argument("font_pt"); },
                             json::object())
        .cause;
}

// The widest run of a wrapped label's text that no line break may split.
int widest_word(const QLabel& label)
{
    int widest = 0;
    for (const QString& word : label.text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        widest = std::max(widest, label.fontMetrics().horizontalAdvance(word));
    }
    return widest;
}

// Every label, button and field the dialog shows is whole: at least as wide and as tall as it needs (a wrapped
// label its longest word's width and its text's height at the width it was given, any other its own minimum,
// which holds its whole text), and seen whole in the window, once the body is scrolled to it with its scroll bar
// where one is shown.
void expect_every_part_whole(const QDialog& dialog, const std::string& where)
{
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        const bool shown_part = qobject_cast<QLabel*>(widget) != nullptr
            || qobject_cast<QAbstractButton*>(widget) != nullptr || qobject_cast<QAbstractSpinBox*>(widget) != nullptr
            || qobject_cast<QComboBox*>(widget) != nullptr;
        if (!shown_part || !widget->isVisibleTo(&dialog)) {
            continue;
        }
        const auto* label = qobject_cast<const QLabel*>(widget);
        const auto* clickable = qobject_cast<const QAbstractButton*>(widget);
        const QString shown = label != nullptr ? label->text() : clickable != nullptr ? clickable->text() : QString();
        const std::string what = where + ": " + widget->metaObject()->className() + " \"" + shown.toStdString() + '"';
        const bool wrapped = label != nullptr && label->wordWrap();
        const int needed = wrapped ? label->heightForWidth(label->width()) : widget->minimumSizeHint().height();
        EXPECT_GE(widget->height(), needed) << what;
        if (wrapped) {
            EXPECT_GE(label->contentsRect().width(), widest_word(*label)) << what;
        } else {
            EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << what;
        }
        EXPECT_TRUE(velmora::testing::seen_whole_by_scrolling(dialog, *widget)) << what;
    }
}

TEST(LabelPrinterDialogTest, ARefusedSaveShowsItsWholeBannerAndEveryFieldWholeWithinTheScreen)
{
    const std::string causes[] = {
        refusal_cause([] { return std::make_error_code(std::errc::permission_denied); }),
        refusal_cause([] { return std::make_error_code(std::errc::too_many_symbolic_link_levels); }),
        refusal_cause([] { return make_error_code(core::WriteRefusal::too_many_levels); }),
        conversion_failure_cause(),
        // The system's words on a French Windows for a settings file another program holds.
        "fichier des réglages non écrit (Le processus ne peut pas accéder au fichier car ce fichier est utilisé "
        "par un autre processus.)",
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The least scale the counter accepts (the dialog 301 px wide), its default one (the played desk's, 387 px),
    // scale 1, the most it accepts, and a larger one.
    for (const double font_scale : {0.7, 0.9, 1.0, 1.2, 1.25}) {
        for (const std::string& cause : causes) {
            const std::string where = std::to_string(font_scale) + " " + cause;
            LabelPrinterDialog dialog(
                {"EPSON"}, {TD}, DEFAULTS, {}, counter_scale(font_scale), {}, nullptr,
                [](const json&) -> json { return 57; },
                [&](const json&) { return LabelSaveOutcome {.saved = false, .cause = cause}; });
            dialog.show();
            QApplication::processEvents();
            // Low on the screen, as over a panel at its bottom: the refusal must not push it past the edge.
            dialog.move(screen.left(), screen.bottom() + 1 - dialog.frameGeometry().height());
            button(dialog, "Enregistrer")->click();
            QApplication::processEvents();

            ASSERT_TRUE(dialog.refusal_banner()->isVisible()) << where;
            // Seen at once, scrolled into view where the body scrolls.
            EXPECT_TRUE(velmora::testing::seen_whole(dialog, *dialog.refusal_banner())) << where;
            const QLabel& banner = *dialog.refusal_banner();
            EXPECT_GE(banner.contentsRect().height(),
                      banner.fontMetrics()
                          .boundingRect(banner.contentsRect().adjusted(0, 0, 0, 10000), Qt::TextWordWrap, banner.text())
                          .height())
                << where;
            expect_every_part_whole(dialog, where);
            EXPECT_TRUE(screen.contains(dialog.frameGeometry())) << where;
            // The window grows first: its body scrolls only once it is as tall as the screen lets it be.
            if (const auto* body = dialog.findChild<QScrollArea*>();
                body != nullptr && body->verticalScrollBar()->isVisible()) {
                EXPECT_EQ(dialog.frameGeometry().height(), screen.height()) << where;
            }
        }
    }
}

TEST(LabelPrinterDialogTest, StyleFollowsThePaletteAndTheScale)
{
    const ScaleFunction doubled = [](double px) { return static_cast<int>(px * 2); };
    const LabelPrinterDialog dialog({}, {}, DEFAULTS, {}, doubled, {{"accent", "#000001"}});
    EXPECT_EQ(dialog.width(), 860);
    const QString sheet = dialog.styleSheet();
    EXPECT_TRUE(sheet.contains("QPushButton{background:#000001;color:white;border:none;border-radius:16px;"
                               "padding:16px 28px;font-weight:700;}"))
        << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("QPushButton#Secondary{background:#eef2f4;color:#1f2933;}"));
    EXPECT_TRUE(sheet.contains("QCheckBox::indicator:checked{background:#000001;border-color:#2f8c80;}"));
    EXPECT_EQ(button(dialog, "Annuler")->objectName(), "Secondary");
    EXPECT_EQ(button(dialog, "Enregistrer")->objectName(), "");
}

} // namespace velmora::trevalix::ui::label_printer_dialog_test
