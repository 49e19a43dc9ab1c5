#include "trevalix/ui/alert_card.h"
#include "trevalix/ui/qr_notice.h"
#include "trevalix/ui/screen_widgets.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace velmora::trevalix::ui::alert_card_test {

using nlohmann::json;

TEST(OrdoAlertCardTest, ShowsTheVerdictsTitleTheScannedProductAndFourPrescribedAtMost)
{
    EXPECT_EQ(alert_title({{"verdict", "mauvais_dosage"}}), QStringLiteral("⚠ Dosage différent de l'ordonnance"));
    EXPECT_EQ(alert_title({{"verdict", "molecule_non_prevue"}}),
              QStringLiteral("⚠ Molécule non prévue sur l'ordonnance"));
    EXPECT_EQ(alert_title(json::object()), QStringLiteral("⚠ Alerte panier"));

    const OrdoAlertCard bare(json::object(), {}, 0);
    EXPECT_TRUE(bare.chip_texts().isEmpty());
    const OrdoAlertCard full({{"scanned_label", "<b>IBU</b>"}, {"expected", json::array({"A", "B", "C", "D", "E", "F"})}},
                             {}, 0);
    EXPECT_EQ(full.chip_texts(), (QStringList{"SCANNÉ <b>IBU</b>", "PRESCRIT A", "PRESCRIT B", "PRESCRIT C",
                                              "PRESCRIT D"}));
}

TEST(AlertStackTest, HoldsThreeCardsNewestOnTopAndAnswersOnce)
{
    std::vector<std::pair<std::string, json>> answers;
    AlertStack stack({}, [&](const std::string& verdict, const json& alert) { answers.emplace_back(verdict, alert); });
    OrdoAlertCard* first = stack.show_alert({{"code", "1"}});
    QSignalSpy first_closed(first, &OrdoAlertCard::closed);
    stack.show_alert({{"code", "2"}});
    OrdoAlertCard* third = stack.show_alert({{"code", "3"}});
    OrdoAlertCard* fourth = stack.show_alert({{"code", "4"}});
    EXPECT_EQ(stack.count(), 3);
    EXPECT_EQ(first_closed.count(), 0);  // dropped as the oldest, without a signal
    EXPECT_LT(fourth->y(), third->y());

    QSignalSpy closed(third, &OrdoAlertCard::closed);
    third->click_feedback("changement_dosage_volontaire");
    third->dismiss();
    EXPECT_EQ(closed.count(), 1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, "changement_dosage_volontaire");
    EXPECT_EQ(answers[0].second["code"], "3");
    EXPECT_EQ(stack.count(), 2);

    stack.close_all();
    EXPECT_EQ(stack.count(), 0);
    const AlertStack single({}, {}, 0, 0);
    EXPECT_EQ(single.count(), 0);
}

TEST(AlertStackTest, FailingFeedbackStillClosesTheCard)
{
    AlertStack stack({}, [](const std::string&, const json&) { throw std::runtime_error("boom"); }, 0, -2);
    OrdoAlertCard* card = stack.show_alert(json::object());
    card->click_feedback("alerte_justifiee");
    EXPECT_TRUE(card->gone());
    EXPECT_EQ(stack.count(), 0);
    stack.show_alert(json::object());
    stack.show_alert(json::object());
    EXPECT_EQ(stack.count(), 1);  // at least one card is held
}

TEST(QrNoticeWidgetTest, PlainTextTitleOptionalBodyAndOneCloseSignal)
{
    QrNoticeWidget bare({"", ""}, {}, 0);
    EXPECT_EQ(bare.title_text(), QStringLiteral("QR code à scanner"));
    EXPECT_EQ(bare.body_text(), std::nullopt);
    EXPECT_EQ(bare.width(), 416);

    auto* notice = new QrNoticeWidget({"<i>QR</i>", "texte"}, [](double px) { return static_cast<int>(px * 0.9); }, 0);
    EXPECT_EQ(notice->body_text(), QStringLiteral("texte"));
    EXPECT_EQ(notice->width(), 374);
    QSignalSpy clicked(notice, &QrNoticeWidget::closeClicked);
    QSignalSpy closed(notice, &QrNoticeWidget::closed);
    notice->fermer_clic();
    notice->fermer();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(closed.count(), 1);
}

TEST(QrNoticeWidgetTest, PlacementStaysOnTheScreen)
{
    QrNoticeWidget notice({"QR", "texte"}, {}, 0);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    notice.place(area.bottom() + 500);
    EXPECT_EQ(notice.y(), area.bottom() - notice.height());
    notice.place(area.top() - 500);
    EXPECT_EQ(notice.y(), area.top());
    notice.place();
    EXPECT_EQ(notice.y(), area.top() + MARGE);
    EXPECT_EQ(notice.x(), area.right() - notice.width() - MARGE);
}

TEST(ScreenWidgetsTest, QrNoticeTellsAClickFromAnyOtherClose)
{
    ScreenWidgets screen;
    std::vector<bool> closes;
    screen.open_qr({"QR", ""}, [&](bool clicked) { closes.push_back(clicked); });
    ASSERT_TRUE(screen.qr_open());
    screen.qr()->fermer_clic();
    screen.open_qr({"QR", ""}, [&](bool clicked) { closes.push_back(clicked); });
    screen.open_qr({"QR 2", ""}, [&](bool clicked) { closes.push_back(clicked); });  // closes the previous one
    screen.close_qr();
    EXPECT_FALSE(screen.qr_open());
    EXPECT_EQ(closes, (std::vector<bool>{true, false, false}));

    int card_closed = 0;
    screen.show_alert({{"verdict", "mauvais_dosage"}}, [&] { ++card_closed; });
    ASSERT_EQ(screen.alert_cards().size(), 1u);
    EXPECT_TRUE(screen.alert_cards()[0].visible);
    screen.stack().cards()[0]->dismiss();
    EXPECT_EQ(card_closed, 1);
    EXPECT_TRUE(screen.alert_cards().empty());
}

// What the pharmacist must know of scans not kept (one scan the spool refused, a capture that could not start) is
// said in a box of its own that waits for nobody: a second notice of the same kind while it is open says its own
// words in it, shown as plain text; once closed, the next one opens a new box.
TEST(ScreenWidgetsTest, ScansNotKeptAreSaidInOneBoxOfEachKindThatLeavesTheCounterFree)
{
    const struct {
        const char* kind;
        void (ScreenWidgets::*show)(const std::string&);
        QMessageBox* (ScreenWidgets::*box)() const;
        QString title;
    } kinds[] = {
        {"scan refused", &ScreenWidgets::show_scan_refused, &ScreenWidgets::scan_refused_box,
         QStringLiteral("Velmora — ordonnance scannée")},
        {"capture refused", &ScreenWidgets::show_capture_refused, &ScreenWidgets::capture_refused_box,
         QStringLiteral("Velmora — ordonnances scannées")},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        ScreenWidgets screen;
        (screen.*kind.show)("Ordonnance scannée non enregistrée : <b>disque plein</b>.");
        QMessageBox* box = (screen.*kind.box)();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(box->windowTitle(), kind.title);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), QStringLiteral("Ordonnance scannée non enregistrée : <b>disque plein</b>."));

        (screen.*kind.show)("Ordonnance scannée non enregistrée : spool plein.");
        EXPECT_EQ((screen.*kind.box)(), box);
        EXPECT_EQ(box->text(), QStringLiteral("Ordonnance scannée non enregistrée : spool plein."));

        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ((screen.*kind.box)(), nullptr);
        (screen.*kind.show)("Ordonnance scannée non enregistrée : encore.");
        ASSERT_NE((screen.*kind.box)(), nullptr);
        EXPECT_TRUE((screen.*kind.box)()->isVisible());
    }
}

} // namespace velmora::trevalix::ui::alert_card_test
