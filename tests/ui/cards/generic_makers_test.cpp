#include <QColor>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ui/cards/generic_makers.h"

namespace velmora::ui {
namespace generic_makers_test {

using detail::_generiqueur_logo_chip;
using detail::_generiqueur_logo_pixmap;
using detail::_lab_display_name;

// A bundle folder inside a temporary root: logos may lie in <root>/bundle/logos_generiqueurs or in
// <root>/logos_generiqueurs.
class LogoFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bundle/logos_generiqueurs")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("logos_generiqueurs")));
    }

    QString bundle_dir() const { return root.filePath(QStringLiteral("bundle")); }
    QString in_bundle(const QString& file) const
    {
        return root.filePath(QStringLiteral("bundle/logos_generiqueurs/") + file);
    }
    QString in_parent(const QString& file) const { return root.filePath(QStringLiteral("logos_generiqueurs/") + file); }

    static void write_image(const QString& path, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(0x99, 0x99, 0x99));
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    GeneriqueurLogoOptions options(double ratio = 1.0)
    {
        return {.bundle_dir = bundle_dir(),
                .kill_switch = [this] { return kill_switch; },
                .device_pixel_ratio = [ratio] { return ratio; }};
    }

    QTemporaryDir root;
    QString kill_switch;
};

const PixelSizeFn identity_fs = [](double px) { return static_cast<int>(px); };

TEST(GeneriqueurDisplayName, ShortNameFirstThenRegistryNameTrimmed)
{
    const struct {
        nlohmann::json candidate;
        const char* expected;
    } cases[] = {
        {{{"laboratoire_court", "  Biogaran "}, {"laboratoire", "BIOGARAN"}}, "Biogaran"},
        {{{"laboratoire_court", ""}, {"laboratoire", "ZENTIVA FRANCE"}}, "ZENTIVA FRANCE"},
        {{{"laboratoire_court", " \t"}, {"laboratoire", " ARROW GENERIQUES "}}, "ARROW GENERIQUES"},
        {{{"laboratoire_court", nullptr}, {"laboratoire", "TEVA SANTE"}}, "TEVA SANTE"},
        {{{"laboratoire", "SANDOZ"}}, "SANDOZ"},
        {{{"brand", "DOLIPRANE"}}, ""},
        {nlohmann::json::object(), ""},
        {nlohmann::json("not a record"), ""},
        {{{"laboratoire_court", 12}, {"laboratoire", "EG LABO"}}, "EG LABO"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_lab_display_name(c.candidate), QString::fromUtf8(c.expected)) << c.candidate.dump();
    }
}

TEST(GeneriqueurDisplayName, LogoTableMatchesTrimmedNamesInAnyCase)
{
    const struct {
        const char* labo;
        const char* file;
    } cases[] = {
        {"Teva", "teva.png"},       {"teva", "teva.png"},         {"TEVA ", "teva.png"},
        {"MYLAN", "viatris.png"},   {"Viatris", "viatris.png"},   {"EG", "eg.png"},
        {"eg labo", "eglabo.png"},  {"Fresenius Kabi", "fresenius_kabi.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(generiqueur_logo_file(QString::fromUtf8(c.labo)), QString::fromUtf8(c.file)) << c.labo;
    }
    for (const char* unknown : {"ZENTIVA FRANCE", "ARROW GENERIQUES", "", "EGLABO"}) {
        EXPECT_FALSE(generiqueur_logo_file(QString::fromUtf8(unknown)).has_value()) << unknown;
    }
    EXPECT_EQ(GENERIQUEUR_LOGO_FILES.size(), 35U);
}

TEST_F(LogoFolders, LogoFromBundleFolderFirstThenItsParent)
{
    write_image(in_bundle(QStringLiteral("teva.png")), 40, 20);
    write_image(in_parent(QStringLiteral("teva.png")), 90, 20); // hidden by the bundle's copy
    write_image(in_parent(QStringLiteral("sandoz.png")), 60, 20);
    GeneriqueurLogoCache cache(options());

    const auto teva = _generiqueur_logo_pixmap(cache, QStringLiteral(" teva"), 16);
    ASSERT_TRUE(teva.has_value());
    EXPECT_EQ(teva->size(), QSize(32, 16));
    EXPECT_DOUBLE_EQ(teva->devicePixelRatio(), 1.0);

    const auto sandoz = _generiqueur_logo_pixmap(cache, QStringLiteral("Sandoz"), 16);
    ASSERT_TRUE(sandoz.has_value());
    EXPECT_EQ(sandoz->size(), QSize(48, 16));
}

TEST_F(LogoFolders, NoLogoForUnknownMakerMissingFileOrUnreadableImage)
{
    QFile broken(in_bundle(QStringLiteral("arrow.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    GeneriqueurLogoCache cache(options());

    EXPECT_FALSE(_generiqueur_logo_pixmap(cache, QStringLiteral("ZENTIVA FRANCE"), 16).has_value());
    EXPECT_FALSE(_generiqueur_logo_pixmap(cache, QStringLiteral("BIOGARAN"), 16).has_value());
    EXPECT_FALSE(_generiqueur_logo_pixmap(cache, QStringLiteral("ARROW"), 16).has_value());
    EXPECT_FALSE(_generiqueur_logo_pixmap(cache, QString(), 16).has_value());
    EXPECT_EQ(_generiqueur_logo_chip(cache, QStringLiteral("BIOGARAN"), identity_fs), nullptr);
}

// The switch is read at every request and a refusal is not remembered.
TEST_F(LogoFolders, KillSwitchTurnsLogosOffWhileSetAndIsNeverCached)
{
    write_image(in_bundle(QStringLiteral("teva.png")), 40, 20);
    GeneriqueurLogoCache cache(options());

    kill_switch = QStringLiteral("1");
    EXPECT_FALSE(_generiqueur_logo_pixmap(cache, QStringLiteral("TEVA"), 16).has_value());
    EXPECT_EQ(_generiqueur_logo_chip(cache, QStringLiteral("TEVA"), identity_fs), nullptr);
    kill_switch = QStringLiteral("0"); // any non-empty value
    EXPECT_FALSE(_generiqueur_logo_pixmap(cache, QStringLiteral("TEVA"), 16).has_value());
    EXPECT_TRUE(cache._generiqueur_logo_cache.empty());

    kill_switch.clear(); // present but empty: logos show
    EXPECT_TRUE(_generiqueur_logo_pixmap(cache, QStringLiteral("TEVA"), 16).has_value());
}

TEST_F(LogoFolders, DefaultKillSwitchReadsTheEnvironmentAtEveryRequest)
{
    write_image(in_bundle(QStringLiteral("teva.png")), 40, 20);
    GeneriqueurLogoCache cache({.bundle_dir = bundle_dir(), .device_pixel_ratio = [] { return 1.0; }});
    const QByteArray previous = qgetenv(NO_LOGOS_ENV);

    qputenv(NO_LOGOS_ENV, "yes");
    EXPECT_FALSE(_generiqueur_logo_pixmap(cache, QStringLiteral("TEVA"), 16).has_value());
    qputenv(NO_LOGOS_ENV, "");
    EXPECT_TRUE(_generiqueur_logo_pixmap(cache, QStringLiteral("TEVA"), 16).has_value());

    qputenv(NO_LOGOS_ENV, previous);
}

// Files added or replaced after a lookup are not seen for that key; another size looks again.
TEST_F(LogoFolders, CacheAnswersRepeatsPerSizeAndRatioIncludingMisses)
{
    write_image(in_bundle(QStringLiteral("teva.png")), 40, 20);
    double ratio = 1.0;
    GeneriqueurLogoCache cache({.bundle_dir = bundle_dir(),
                                .kill_switch = [] { return QString(); },
                                .device_pixel_ratio = [&ratio] { return ratio; }});

    const auto first = _generiqueur_logo_pixmap(cache, QStringLiteral("TEVA"), 16);
    EXPECT_FALSE(_generiqueur_logo_pixmap(cache, QStringLiteral("SANDOZ"), 16).has_value());

    write_image(in_bundle(QStringLiteral("teva.png")), 80, 20);
    write_image(in_bundle(QStringLiteral("sandoz.png")), 40, 20);

    const auto again = _generiqueur_logo_pixmap(cache, QStringLiteral("teva "), 16);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(again->cacheKey(), first->cacheKey());
    EXPECT_FALSE(_generiqueur_logo_pixmap(cache, QStringLiteral("SANDOZ"), 16).has_value());

    const auto taller = _generiqueur_logo_pixmap(cache, QStringLiteral("TEVA"), 20);
    ASSERT_TRUE(taller.has_value());
    EXPECT_EQ(taller->size(), QSize(80, 20)); // the replaced file, read for the new key

    ratio = 2.0;
    const auto dense = _generiqueur_logo_pixmap(cache, QStringLiteral("TEVA"), 16);
    ASSERT_TRUE(dense.has_value());
    EXPECT_NE(dense->cacheKey(), first->cacheKey());
    EXPECT_EQ(cache._generiqueur_logo_cache.size(), 4U);
}

TEST_F(LogoFolders, DenseScreenGetsDevicePixelsAndChipKeepsLogicalSize)
{
    write_image(in_bundle(QStringLiteral("biogaran.png")), 40, 20);
    GeneriqueurLogoCache cache(options(2.0));

    const auto logo = _generiqueur_logo_pixmap(cache, QStringLiteral("BIOGARAN"), 16);
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->height(), 32);
    EXPECT_DOUBLE_EQ(logo->devicePixelRatio(), 2.0);

    const auto chip = _generiqueur_logo_chip(cache, QStringLiteral("BIOGARAN"), identity_fs);
    ASSERT_NE(chip, nullptr);
    const auto labels = chip->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.front()->size(), QSize(32, 16));
}

TEST_F(LogoFolders, ElongatedLogoIsBoundedByMaxWidthAndShowsWithoutName)
{
    write_image(in_bundle(QStringLiteral("arrow.png")), 112, 11);
    GeneriqueurLogoCache cache(options());

    const auto logo = _generiqueur_logo_pixmap(cache, QStringLiteral("ARROW"), 16, 84);
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->width(), 84);
    EXPECT_EQ(logo->height(), 8);

    const auto chip = _generiqueur_logo_chip(cache, QStringLiteral("ARROW"), identity_fs);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->findChildren<QLabel*>().size(), 1);
}

TEST_F(LogoFolders, ChipShowsNameUnlessTheLogoSpellsIt)
{
    write_image(in_bundle(QStringLiteral("biogaran.png")), 40, 20);
    write_image(in_bundle(QStringLiteral("teva.png")), 40, 20); // listed as a wordmark
    GeneriqueurLogoCache cache(options());

    const auto chip = _generiqueur_logo_chip(cache, QStringLiteral("Biogaran"), identity_fs);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->objectName(), "GeneriqueurLogoChip");
    EXPECT_EQ(chip->parentWidget(), nullptr);
    EXPECT_TRUE(chip->styleSheet().contains(QStringLiteral("border:1px solid #7c3aed;border-radius:9px;")));
    const auto labels = chip->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[1]->text(), "BIOGARAN");
    EXPECT_TRUE(labels[1]->styleSheet().contains(QStringLiteral("color:#5b21b6;")));
    EXPECT_GT(labels[1]->minimumWidth(), labels[1]->fontMetrics().horizontalAdvance(QStringLiteral("BIOGARAN")));
    EXPECT_EQ(chip->minimumWidth(), chip->sizeHint().width());

    const auto wordmark = _generiqueur_logo_chip(cache, QStringLiteral("teva"), identity_fs);
    ASSERT_NE(wordmark, nullptr);
    EXPECT_EQ(wordmark->findChildren<QLabel*>().size(), 1);
}

} // namespace
} // namespace velmora::ui
