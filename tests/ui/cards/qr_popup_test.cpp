#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "counter/process/display_scale.h"
#include "ui/cards/qr_popup.h"

namespace velmora::ui {
namespace qr_popup_test {

constexpr double FS = counter::FONT_SCALE_DEFAULT;

void run_deferred_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Fires a single-shot timer now, as its time-out would.
void fire(QTimer* timer)
{
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive());
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
}

QRect available_area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(QrCodePopup, ShowsTheCodeAndTheCaptionOnlyWhenGiven)
{
    QrCodePopup with_caption(QStringLiteral("https://a.fr/c"), QStringLiteral("Flashez pour le coupon"), FS);
    const auto* image = with_caption.findChild<QLabel*>(QStringLiteral("qr_image"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixmap().width(), 225); // 25 modules of 9 px within 234 px
    const auto* caption = with_caption.findChild<QLabel*>(QStringLiteral("qr_caption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "Flashez pour le coupon");
    EXPECT_FALSE(with_caption.isVisible()); // built hidden
    EXPECT_EQ(with_caption.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(with_caption.testAttribute(Qt::WA_ShowWithoutActivating));

    QrCodePopup without_caption(QStringLiteral("https://a.fr/c"), QString(), FS);
    EXPECT_EQ(without_caption.findChild<QLabel*>(QStringLiteral("qr_caption")), nullptr);
}

TEST(QrCodePopup, DataThatCannotBeEncodedIsShownAsWrappedText)
{
    const QString data(3000, QLatin1Char('x'));
    QrCodePopup popup(data, QString(), FS);
    const auto* image = popup.findChild<QLabel*>(QStringLiteral("qr_image"));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->pixmap().isNull());
    EXPECT_EQ(image->text(), data);
    EXPECT_TRUE(image->wordWrap());
}

TEST(QrCodePopup, OpensLeftOfTheWindowTopLevelWithAGapOrAtTheScreenEdge)
{
    const QRect area = available_area();
    struct Case {
        int anchor_x;
        bool at_edge;
    };
    for (const Case c : {Case{area.left() + 600, false}, Case{area.left() + 40, true}}) {
        QWidget anchor(nullptr, Qt::FramelessWindowHint);
        anchor.setGeometry(c.anchor_x, area.top() + 80, 120, 60);
        anchor.show();
        auto* popup = new QrCodePopup(QStringLiteral("https://a.fr/c"), QString(), FS);
        popup->show_left_of(anchor);
        EXPECT_TRUE(popup->isVisible());
        EXPECT_GE(popup->width(), counter::scaled_size(300, FS));
        EXPECT_EQ(popup->y(), anchor.frameGeometry().top());
        if (c.at_edge) {
            EXPECT_EQ(popup->x(), area.left());
        } else {
            EXPECT_EQ(popup->x(), anchor.frameGeometry().left() - popup->width() - counter::scaled_size(10, FS));
        }
        popup->close();
        run_deferred_deletes();
    }
}

enum class CloseBy { button, click_on_image, timeout };

class QrCodePopupClose : public ::testing::TestWithParam<CloseBy> {};

TEST_P(QrCodePopupClose, EmitsClosedOnceAndIsDestroyed)
{
    QPointer<QrCodePopup> popup = new QrCodePopup(QStringLiteral("https://a.fr/c"), QStringLiteral("c"), FS);
    QWidget anchor;
    anchor.setGeometry(available_area().left() + 500, 100, 100, 50);
    popup->show_left_of(anchor);
    QSignalSpy closed(popup.data(), &QrCodePopup::closed);

    auto* timer = popup->findChild<QTimer*>(QStringLiteral("qr_timeout"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), QrCodePopup::TIMEOUT_MS);
    EXPECT_TRUE(timer->isSingleShot());

    switch (GetParam()) {
    case CloseBy::button:
        QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("qr_close")), Qt::LeftButton);
        break;
    case CloseBy::click_on_image:
        QTest::mousePress(popup->findChild<QLabel*>(QStringLiteral("qr_image")), Qt::LeftButton);
        break;
    case CloseBy::timeout:
        fire(timer);
        break;
    }
    EXPECT_EQ(closed.count(), 1);
    ASSERT_FALSE(popup.isNull()); // destroyed by the event loop, not in the middle of the handler
    EXPECT_FALSE(popup->isVisible());
    run_deferred_deletes();
    EXPECT_TRUE(popup.isNull());
}

INSTANTIATE_TEST_SUITE_P(Ways, QrCodePopupClose,
                         ::testing::Values(CloseBy::button, CloseBy::click_on_image, CloseBy::timeout));

} // namespace
} // namespace velmora::ui
