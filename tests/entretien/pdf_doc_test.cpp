#include "entretien/pdf_doc.h"

#include "sheet_support.h"

#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora::entretien {
namespace pdf_doc_test {

using sheet_support::near_colour;
using sheet_support::RecordedTexts;

struct PdfDocTest : ::testing::Test {
    RecordedTexts recorder;
    PdfDoc doc {QStringLiteral("Velmora · pied gauche"),
                QStringLiteral("un pied droit beaucoup plus long que la marge"), PdfDocOptions {.recorder = &recorder}};
    int body_lh = PdfDoc::line_h(doc.fonts.body);
};

TEST_F(PdfDocTest, NewDocumentHasOneDressedPage)
{
    ASSERT_EQ(doc.pages().size(), 1U);
    EXPECT_EQ(doc.y, 80);
    EXPECT_EQ(doc.img().size(), QSize(1240, 1754));
    EXPECT_EQ(doc.img().pixelColor(620, 4), PdfDoc::BLUE);
    EXPECT_EQ(doc.img().pixelColor(1239, 8), PdfDoc::BLUE);
    EXPECT_EQ(doc.img().pixelColor(620, 9), PdfDoc::WHITE);
    const auto left = recorder.find(QStringLiteral("Velmora · pied gauche"));
    const auto right = recorder.find(doc.footer_right);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(QPointF(left->x, left->y), QPointF(80, 1706));
    // The long right footer ends at the right margin.
    EXPECT_DOUBLE_EQ(right->x + PdfDoc::text_length(doc.footer_right, doc.fonts.small), 1160);
    EXPECT_EQ(right->y, 1706);
    EXPECT_EQ(left->color, PdfDoc::GREY);
    EXPECT_EQ(right->color, PdfDoc::GREY);
}

TEST_F(PdfDocTest, RightFooterStartsAt1090AndEndsInsideThePrintableMargin)
{
    // 5 mm at 150 dpi: the least margin a printer keeps.
    constexpr double printable_right = PdfDoc::W - 5 * 150 / 25.4;
    for (const char* footer : {"ameli", "HAS / SPILF", "ameli — ANSM", "ameli — POMI-5F"}) {
        const QString text = QString::fromUtf8(footer);
        const double x = PdfDoc::right_footer_x(text, doc.fonts.small);
        const double end = x + PdfDoc::text_length(text, doc.fonts.small);
        EXPECT_LE(x, 1090) << footer;
        EXPECT_LE(end, PdfDoc::W - PdfDoc::M) << footer;
        EXPECT_LT(end, printable_right) << footer;
    }
}

TEST_F(PdfDocTest, WrapFlowsWordsAndNeverCutsThem)
{
    const QFont& font = doc.fonts.body;
    const std::vector<QString> blank {QString()};
    EXPECT_EQ(doc.wrap(QString(), font, 500), blank);
    EXPECT_EQ(doc.wrap(QStringLiteral(" \n\t "), font, 500), blank);
    EXPECT_EQ(doc.wrap(QStringLiteral("un\ndeux   trois\tquatre"), font, 1000),
              std::vector<QString> {QStringLiteral("un deux trois quatre")});

    const QString exact = QStringLiteral("aa bb");
    const double width = PdfDoc::text_length(exact, font);
    EXPECT_EQ(doc.wrap(exact, font, width), std::vector<QString> {exact});
    EXPECT_EQ(doc.wrap(exact, font, width - 0.5), (std::vector<QString> {QStringLiteral("aa"), QStringLiteral("bb")}));

    const QString long_word = QStringLiteral("anticonstitutionnellement");
    EXPECT_EQ(doc.wrap(QStringLiteral("ab ") + long_word + QStringLiteral(" cd"), font, 60),
              (std::vector<QString> {QStringLiteral("ab"), long_word, QStringLiteral("cd")}));
    EXPECT_EQ(doc.text_h(QString(), font, 100), body_lh);
}

TEST_F(PdfDocTest, ControlAndBidirectionalCharactersAreDroppedBeforeATextIsMeasured)
{
    // A value typed or read from outside, with an override that would reorder the line, a NUL and runs of
    // controls that would be measured as glyphs and then not drawn: the sheet is the one of the clean text.
    const QString controls = QString(12, QChar(0x07)) + QChar(0x202E) + QChar(0);
    const QString clean = QStringLiteral("mot ").repeated(60) + QStringLiteral("fin");
    QString soiled;
    for (const QString& word : clean.split(QLatin1Char(' '))) {
        soiled += word + controls + QLatin1Char('\t');
    }
    const QFont& font = doc.fonts.body;
    EXPECT_EQ(PdfDoc::text_length(controls + QStringLiteral("mot"), font),
              PdfDoc::text_length(QStringLiteral("mot"), font));
    EXPECT_EQ(doc.wrap(soiled, font, 500), doc.wrap(clean, font, 500));

    RecordedTexts clean_recorder;
    PdfDoc clean_doc {doc.footer_left, doc.footer_right, PdfDocOptions {.recorder = &clean_recorder}};
    recorder.texts.clear();
    clean_recorder.texts.clear();
    doc.heading(controls + QStringLiteral("Titre") + controls);
    doc.paragraph(soiled);
    doc.bullet(soiled);
    clean_doc.heading(QStringLiteral("Titre"));
    clean_doc.paragraph(clean);
    clean_doc.bullet(clean);
    ASSERT_EQ(recorder.texts.size(), clean_recorder.texts.size());
    for (std::size_t i = 0; i < recorder.texts.size(); ++i) {
        EXPECT_EQ(recorder.texts[i].text, clean_recorder.texts[i].text) << i;
        EXPECT_FALSE(recorder.texts[i].text.contains(QChar(0x202E)));
    }
    EXPECT_TRUE(doc.img() == clean_doc.img()) << "the page differs from the one of the clean text";
}

TEST_F(PdfDocTest, EnsureOpensOnePageOnlyPastTheBottomLimit)
{
    doc.y = 1584;
    doc.ensure(100); // reaches 1684 exactly
    EXPECT_EQ(doc.pages().size(), 1U);
    doc.ensure(101);
    EXPECT_EQ(doc.pages().size(), 2U);
    EXPECT_EQ(doc.y, 80);
    // A block higher than the writing area opens one page per call, even on an empty page.
    doc.ensure(2000);
    EXPECT_EQ(doc.pages().size(), 3U);
    EXPECT_EQ(doc.pages()[2].pixelColor(620, 4), PdfDoc::BLUE);
}

TEST_F(PdfDocTest, HeadingBreaksBeyond1626AndUnderlines)
{
    doc.y = 1626;
    doc.heading(QStringLiteral("Titre"));
    EXPECT_EQ(doc.pages().size(), 1U);
    const int lh = PdfDoc::line_h(doc.fonts.h2);
    EXPECT_EQ(doc.y, 1626 + lh + 14);
    EXPECT_EQ(doc.img().pixelColor(PdfDoc::M + 2, 1626 + lh), PdfDoc::TEAL);
    doc.y = 1627;
    doc.heading(QStringLiteral("Suite"), PdfDoc::ROSE);
    EXPECT_EQ(doc.pages().size(), 2U);
    const auto drawn = recorder.find(QStringLiteral("Suite"));
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->page, 1);
    EXPECT_EQ(drawn->y, 80);
    EXPECT_EQ(drawn->color, PdfDoc::ROSE);
}

TEST_F(PdfDocTest, ParagraphAndBulletFlow)
{
    doc.paragraph(QString());
    EXPECT_EQ(doc.y, 80 + body_lh + 4);

    // A paragraph continues line by line on a new page.
    doc.y = 1684 - body_lh;
    const QString words = QStringLiteral("mot ").repeated(300);
    doc.paragraph(words, {.font = std::nullopt, .color = PdfDoc::RED, .indent = 20, .gap = 7});
    ASSERT_EQ(doc.pages().size(), 2U);
    EXPECT_EQ(recorder.texts.back().x, 100);
    EXPECT_EQ(recorder.texts.back().color, PdfDoc::RED);
    EXPECT_EQ(doc.y, recorder.texts.back().y + body_lh + 7);

    recorder.texts.clear();
    doc.y = 200;
    const int page = static_cast<int>(doc.pages().size()) - 1;
    QString three_lines;
    while (doc.wrap(three_lines, doc.fonts.body, PdfDoc::INNER - 28).size() < 3) {
        three_lines += QStringLiteral("puce ");
    }
    doc.bullet(three_lines);
    ASSERT_EQ(recorder.texts.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.texts[i].x, 106);
        EXPECT_EQ(recorder.texts[i].y, 200 + static_cast<int>(i) * body_lh);
        EXPECT_EQ(recorder.texts[i].page, page);
    }
    EXPECT_EQ(doc.y, 200 + 3 * body_lh);
    EXPECT_EQ(doc.img().pixelColor(PdfDoc::M + 7, 200 + body_lh / 2), PdfDoc::TEAL);
    EXPECT_EQ(doc.img().pixelColor(PdfDoc::M + 7, 200 + body_lh + body_lh / 2), PdfDoc::WHITE);
}

TEST(PdfDocFonts, ArialStandInsElseBuiltInFontAtTheSamePixelSize)
{
    const PdfFonts fonts = load_pdf_fonts(platform::default_font_folders());
    EXPECT_TRUE(fonts.body.family().contains(QStringLiteral("Liberation Sans"))) << fonts.body.family().toStdString();
    EXPECT_EQ(fonts.title.pixelSize(), 30);

    const PdfFonts fallback = load_pdf_fonts({});
    EXPECT_EQ(fallback.title.pixelSize(), 30);
    EXPECT_EQ(fallback.body.pixelSize(), 21);
    EXPECT_EQ(fallback.small.pixelSize(), 17);
    EXPECT_GT(PdfDoc::line_h(fallback.body), 21);
    PdfDoc doc(QStringLiteral("pied"), QStringLiteral("ameli"), PdfDocOptions {.font_folders = {}});
    doc.paragraph(QStringLiteral("Texte lisible sans police Arial"));
    EXPECT_GT(doc.y, 80);
}

TEST(PdfDocSave, WritesOneA4PagePerPageAndReplacesAtomically)
{
    QTemporaryDir dir;
    const std::filesystem::path root(dir.path().toStdString());
    const std::filesystem::path path = root / "fiche.pdf";
    std::ofstream(path) << "ancienne fiche";
    PdfDoc doc(QStringLiteral("pied"));
    doc.new_page();
    doc.new_page();
    doc.paragraph(QStringLiteral("dernière page"));
    doc.save(path);
    EXPECT_EQ(sheet_support::file_names(root), std::vector<std::string> {"fiche.pdf"});

    const std::vector<QImage> pages = sheet_support::render_pdf(path, root);
    ASSERT_EQ(pages.size(), 3U);
    for (const QImage& page : pages) {
        EXPECT_EQ(page.size(), QSize(1240, 1754));
        EXPECT_TRUE(near_colour(page.pixelColor(620, 4), PdfDoc::BLUE)) << page.pixelColor(620, 4).name().toStdString();
        EXPECT_TRUE(near_colour(page.pixelColor(620, 900), PdfDoc::WHITE));
    }
    // The document can still be drawn on after a save.
    doc.paragraph(QStringLiteral("encore"));
}

TEST(PdfDocSave, UnwritableTargetIsAnErrorThatNamesNoPath)
{
    QTemporaryDir dir;
    const std::filesystem::path blocker = std::filesystem::path(dir.path().toStdString()) / "Dupont_Jean";
    std::ofstream(blocker) << "a file, not a folder";
    PdfDoc doc(QStringLiteral("pied"));
    try {
        doc.save(blocker / "fiche.pdf");
        FAIL() << "no error";
    } catch (const SheetWriteError& error) {
        EXPECT_EQ(std::string(error.what()).find("Dupont"), std::string::npos) << error.what();
    }
}

} // namespace pdf_doc_test
} // namespace velmora::entretien
