#include "chat/ui/ovela_icons.h"

#include <fstream>
#include <functional>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/named_pipe.h"

namespace velmora::ui {
namespace ovela_icons_test {

bool fully_transparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() != 0) {
                return false;
            }
        }
    }
    return true;
}

TEST(OvelaIcon, ThePixmapIsPaintedAtThePhysicalSize)
{
    struct Case {
        int size;
        double dpr;
        int px;
    };
    for (const Case& c : {Case{19, 1.25, 24}, Case{18, 1.25, 22}, Case{19, 1.0, 19}, Case{0, 1.25, 1}}) {
        const QPixmap pixmap = ovela_icon_pixmap(QStringLiteral("bell"), c.size, c.dpr);
        EXPECT_EQ(pixmap.width(), c.px) << c.size << " at " << c.dpr;
        EXPECT_EQ(pixmap.height(), c.px);
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.dpr);
    }
}

TEST(OvelaIcon, UnknownKindsPaintNothingButTheirDot)
{
    EXPECT_TRUE(fully_transparent(ovela_icon_pixmap(QStringLiteral("Close"), 24, 1.0).toImage()));
    EXPECT_TRUE(fully_transparent(ovela_icon_pixmap(QString(), 24, 1.0, QStringLiteral("#ffffff"), QString()).toImage()));
    const QImage dot = ovela_icon_pixmap(QStringLiteral("Close"), 100, 1.0, QStringLiteral("#ffffff"),
                                         QStringLiteral("ok")).toImage();
    EXPECT_EQ(dot.pixelColor(77, 77), QColor(QStringLiteral("#22c55e")));
    EXPECT_EQ(dot.pixelColor(20, 20).alpha(), 0);
    for (const char* kind : {"close", "refresh", "plane", "bell", "qr", "gear", "printer"}) {
        EXPECT_FALSE(fully_transparent(ovela_icon_pixmap(QString::fromLatin1(kind), 24, 1.0).toImage())) << kind;
    }
}

TEST(OvelaIcon, TheGearHasAHoleFlatTeethAndItsAmberDot)
{
    const QImage gear = ovela_icon_pixmap(QStringLiteral("gear"), 100, 1.0, QStringLiteral("#000000")).toImage();
    EXPECT_EQ(gear.pixelColor(50, 50).alpha(), 0);
    EXPECT_EQ(gear.pixelColor(93, 50).alpha(), 255);  // tooth at 0°, ends near x 94.4
    EXPECT_EQ(gear.pixelColor(96, 50).alpha(), 0);
    EXPECT_EQ(gear.pixelColor(7, 50).alpha(), 255);   // tooth at 180°, ends near x 5.6
    const QImage todo = ovela_icon_pixmap(QStringLiteral("gear"), 100, 1.0, QStringLiteral("#ffffff"),
                                          QStringLiteral("todo")).toImage();
    EXPECT_EQ(todo.pixelColor(77, 77), QColor(QStringLiteral("#f59e0b")));
    EXPECT_EQ(ovela_icon_pixmap(QStringLiteral("gear"), 100, 1.0, QStringLiteral("#ffffff"), QStringLiteral("x"))
                  .toImage()
                  .pixelColor(77, 77),
              QColor(QStringLiteral("#f59e0b")));
}

struct LogoFolders {
    QTemporaryDir root;
    std::filesystem::path bundle() const { return std::filesystem::path(root.path().toStdString()) / "bundle"; }
    std::filesystem::path parent() const { return std::filesystem::path(root.path().toStdString()); }

    LogoFolders() { std::filesystem::create_directories(bundle()); }

    void red_logo(const std::filesystem::path& folder, int w, int h) const
    {
        QImage logo(w, h, QImage::Format_ARGB32);
        logo.fill(QColor(255, 0, 0));
        ASSERT_TRUE(logo.save(QString::fromStdString((folder / VELMORA_LOGO_FILE).string()), "PNG"));
    }
};

TEST(VelmoraLogo, TheLogoIsLookedForBesideTheProgramThenAboveAndACorruptOneGivesTheCross)
{
    LogoFolders folders;
    const QImage none = velmora_logo_pixmap(100, 1.0, folders.bundle()).toImage();
    EXPECT_EQ(none.pixelColor(50, 50), QColor(QStringLiteral("#2f8c80")));
    EXPECT_EQ(none.pixelColor(20, 20), QColor(QStringLiteral("#ffffff")));

    folders.red_logo(folders.parent(), 200, 100);
    const QImage above = velmora_logo_pixmap(100, 1.0, folders.bundle()).toImage();
    EXPECT_EQ(above.pixelColor(50, 50), QColor(255, 0, 0));
    EXPECT_EQ(above.pixelColor(50, 25), QColor(QStringLiteral("#ffffff"))); // 80 x 40, centred
    EXPECT_EQ(above.pixelColor(12, 50), QColor(255, 0, 0));

    std::ofstream(folders.bundle() / VELMORA_LOGO_FILE) << "not a png";
    EXPECT_EQ(velmora_logo_pixmap(100, 1.0, folders.bundle()).toImage().pixelColor(50, 50),
              QColor(QStringLiteral("#2f8c80")));
}

TEST(VelmoraLogo, ALogoPastItsBoundsOrThatIsNoFileGivesTheCrossAtOnce)
{
    const auto cross_for = [](const std::function<void(const std::filesystem::path&)>& plant) {
        LogoFolders folders;
        plant(folders.bundle() / VELMORA_LOGO_FILE);
        return velmora_logo_pixmap(100, 1.0, folders.bundle()).toImage().pixelColor(50, 50)
            == QColor(QStringLiteral("#2f8c80"));
    };
    // A picture too large a side (a few kilobytes of PNG that would decode to 64 MiB).
    EXPECT_TRUE(cross_for([](const std::filesystem::path& file) {
        QImage huge(4096, 4096, QImage::Format_Mono);
        huge.fill(0);
        ASSERT_TRUE(huge.save(QString::fromStdString(file.string()), "PNG"));
    }));
    // A file over the read cap: a valid small PNG followed by padding.
    EXPECT_TRUE(cross_for([](const std::filesystem::path& file) {
        QImage red(10, 10, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(QString::fromStdString(file.string()), "PNG"));
        std::ofstream(file, std::ios::app) << std::string(std::size_t {2} << 20U, '\0');
    }));
    // A pipe where the file was expected: refused without waiting for a writer (before, the open waited for good).
    EXPECT_TRUE(cross_for([](const std::filesystem::path& file) { ASSERT_TRUE(test::make_named_pipe(file)); }));
}

TEST(VelmoraLogo, TheCacheKeepsTheFirstIconOfASizeAndRatio)
{
    LogoFolders folders;
    LogoIconCache cache;
    const QIcon first = cache.icon(24, 1.25, folders.bundle());
    folders.red_logo(folders.bundle(), 50, 50);
    EXPECT_EQ(cache.icon(24, 1.249, folders.bundle()).cacheKey(), first.cacheKey());
    const QIcon other = cache.icon(24, 1.0, folders.bundle());
    EXPECT_NE(other.cacheKey(), first.cacheKey());
    EXPECT_EQ(other.pixmap(QSize(24, 24)).toImage().pixelColor(12, 12), QColor(255, 0, 0));
}

} // namespace ovela_icons_test
} // namespace velmora::ui
