#include "otc/ui/conseil_product_rows.h"

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "core/files.h"
#include "core/values.h"
#include "otc/ui/conseil_ticket_dialog.h"
#include "ticket_printer/gdi_render.h"

namespace velmora::otc {
namespace conseil_product_rows_test {

using nlohmann::json;

ScaleFn scaled_09()
{
    return [](double v) { return static_cast<int>(std::max(1LL, core::round_half_even_int(v * 0.9))); };
}

class TempRoot {
public:
    TempRoot()
        : path(std::filesystem::temp_directory_path()
               / ("velmora_rows_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempRoot() { std::filesystem::remove_all(path); }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path path;
};

TEST(LigneProduit, SecondLineJoinsLaboratoryAndPrice)
{
    const std::vector<std::pair<json, QString>> cases = {
        {{{"nom", "Sirop"}, {"laboratoire", "Labo A"}, {"prix_ttc", 12.5}}, QStringLiteral("Labo A \u00b7 12,50 \u20ac")},
        {{{"nom", "Sirop"}, {"laboratoire", "Labo A"}}, QStringLiteral("Labo A")},
        {{{"nom", "Sirop"}, {"laboratoire", ""}, {"prix_ttc", "7"}}, QStringLiteral("7,00 \u20ac")},
        {{{"nom", "Sirop"}, {"prix_ttc", 0}}, QString()},
        {{{"nom", "Sirop"}}, QString()},
    };
    for (const auto& [produit, expected] : cases) {
        const LigneProduit row(produit, palette_defaut(), unscaled());
        if (expected.isEmpty()) {
            EXPECT_EQ(row.detail_label(), nullptr) << produit.dump();
        } else {
            ASSERT_NE(row.detail_label(), nullptr) << produit.dump();
            EXPECT_EQ(row.detail_label()->text(), expected);
        }
    }
}

TEST(LigneProduit, NamelessRowStartsTickedAndSilentWithItsCode)
{
    const LigneProduit without_code(json{{"laboratoire", "Labo"}}, palette_defaut(), unscaled());
    EXPECT_TRUE(without_code.code().is_null());
    EXPECT_EQ(without_code.nom_label()->text(), QString());
    EXPECT_TRUE(without_code.case_()->isChecked());

    LigneProduit row(json{{"code", 3400930000001}, {"nom", "<b>Sirop</b>"}}, palette_defaut(), unscaled());
    EXPECT_EQ(row.code(), json(3400930000001));
    EXPECT_EQ(row.nom_label()->textFormat(), Qt::PlainText) << "server text is never read as markup";
    QSignalSpy spy(&row, &LigneProduit::toggled);
    row.case_()->setChecked(true);
    EXPECT_EQ(spy.count(), 0);
    row.case_()->setChecked(false);
    EXPECT_EQ(spy.count(), 1);
}

TEST(LigneProduit, AnyPressOnTheRowTogglesOnce)
{
    LigneProduit row(json{{"code", "A"}, {"nom", "Sirop"}, {"laboratoire", "Labo"}, {"prix_ttc", 3}}, palette_defaut(),
                     unscaled());
    row.resize(400, 80);
    row.show();
    QSignalSpy spy(&row, &LigneProduit::toggled);
    int expected = 0;
    for (QWidget* target : {static_cast<QWidget*>(row.nom_label()), static_cast<QWidget*>(row.detail_label()),
                            static_cast<QWidget*>(&row)}) {
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            const bool before = row.case_()->isChecked();
            QTest::mousePress(target, button, Qt::NoModifier, target == &row ? QPoint(2, 2) : QPoint(3, 3));
            EXPECT_NE(row.case_()->isChecked(), before);
            EXPECT_EQ(spy.count(), ++expected);
        }
    }
    QTest::mouseClick(row.case_(), Qt::LeftButton);
    EXPECT_EQ(spy.count(), ++expected) << "a click on the box toggles once";

    // A double click as the system delivers it: press, release, double-click, release.
    const bool before = row.case_()->isChecked();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const bool pressed = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, QPointF(3, 3), row.nom_label()->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                          pressed ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(row.nom_label(), &event);
    }
    EXPECT_EQ(row.case_()->isChecked(), before) << "a double click presses twice";
    EXPECT_EQ(spy.count(), expected + 2);
}

TEST(LigneProduit, LongNameLabelIsTallEnoughForItsWrappedText)
{
    const QString name = QStringLiteral("Spray nasal hypertonique à l'eau de mer enrichi en cuivre et manganèse, "
                                        "flacon pressurisé de cent millilitres pour adultes et enfants");
    LigneProduit row(json{{"nom", name.toStdString()}}, palette_defaut(), scaled_09());
    const QLabel* label = row.nom_label();
    EXPECT_EQ(label->width(), 220) << "s(244) at 0.9";
    const QRect wrapped = QFontMetrics(label->font()).boundingRect(QRect(0, 0, static_cast<int>(0.88 * 220), 10000),
                                                                   Qt::TextWordWrap, name);
    EXPECT_GE(label->minimumHeight(), wrapped.height() + 2);
    EXPECT_GT(wrapped.height(), QFontMetrics(label->font()).height()) << "the name wraps";
}

TEST(CheckMark, DrawnOnceInAPrivateFolderAndReusedAsItStands)
{
    const TempRoot root;
    const QString path = _image_coche(14, root.path.string());
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(QStringLiteral("/velmora_coche_14.png")));
    EXPECT_FALSE(path.contains(QLatin1Char('\\')));
    const std::filesystem::path folder = std::filesystem::path(path.toStdString()).parent_path();
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    const QImage mark(path);
    ASSERT_EQ(mark.size(), QSize(14, 14));
    EXPECT_EQ(mark.pixelColor(0, 0).alpha(), 0);
    int white = 0;
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 14; ++x) {
            const QColor c = mark.pixelColor(x, y);
            white += c.alpha() > 200 && c.red() > 240 && c.green() > 240 && c.blue() > 240 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 10) << "a white stroke";
    EXPECT_LT(white, 14 * 14 / 2) << "on a transparent ground";

    core::unheld::write_file_atomic(path.toStdString(), "autre image");
    EXPECT_EQ(_image_coche(14, root.path.string()), path);
    EXPECT_EQ(core::read_file_bytes(path.toStdString()), "autre image");
}

TEST(CheckMark, NeverWrittenThroughALinkedFolder)
{
    const TempRoot root;
    const TempRoot elsewhere_root;
    const std::filesystem::path elsewhere = elsewhere_root.path / "target";
    std::filesystem::create_directories(elsewhere);
    // Whatever name the private folder has, make it a link before the first use.
    const QString probe = _image_coche(12, root.path.string());
    const std::filesystem::path folder = std::filesystem::path(probe.toStdString()).parent_path();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory_symlink(elsewhere, folder);

    // The linked name is left alone: the mark is drawn in a fresh private folder beside it.
    const QString drawn = _image_coche(12, root.path.string());
    ASSERT_FALSE(drawn.isEmpty());
    const std::filesystem::path drawn_folder = std::filesystem::path(drawn.toStdString()).parent_path();
    EXPECT_NE(drawn_folder, folder);
    EXPECT_EQ(drawn_folder.parent_path(), folder.parent_path());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST(CheckBoxStyle, IndicatorAndMarkFollowTheScale)
{
    const QString sheet = _style_cases(palette_defaut(), scaled_09());
    EXPECT_TRUE(sheet.contains(QStringLiteral("QCheckBox::indicator{width:14px;height:14px;")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("/velmora_coche_14.png)")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("QCheckBox::indicator:checked{background:#3aa99a;border:1.5px solid "
                                              "#3aa99a;image:url(")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("QCheckBox:disabled{color:#9aa0a6;}")));
}

TEST(Preview, RenderedAtThePhysicalWidthNeverScaled)
{
    ticket_printer::Ticket ticket;
    ticket.conseils_gratuit = {json{{"texte", "Boire beaucoup d'eau."}}};
    ticket.mentions = {"Mention obligatoire"};
    const QDateTime now(QDate(2026, 3, 14), QTime(9, 30));
    struct Case {
        int largeur;
        double dpr;
        int physique;
    };
    for (const Case c : {Case{243, 1.0, 243}, Case{243, 1.25, 304}, Case{243, 1.5, 364}, Case{243, 2.0, 486},
                         Case{100, 1.0, 200}}) {
        const QPixmap pixmap = _image_apercu(ticket, c.largeur, c.dpr, now);
        const QImage expected = ticket_printer::gdi::render(ticket, c.physique, 1.0, now);
        EXPECT_EQ(pixmap.width(), c.physique) << c.largeur << " at " << c.dpr;
        EXPECT_EQ(pixmap.height(), expected.height());
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.dpr);
        EXPECT_NEAR(pixmap.deviceIndependentSize().width(), c.physique / c.dpr, 1e-9);
        EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_Grayscale8), expected)
            << c.largeur << " at " << c.dpr;
    }
}

} // namespace conseil_product_rows_test
} // namespace velmora::otc
