#include "entretien/pdf_boxes.h"

#include "sheet_support.h"

#include <gtest/gtest.h>

namespace velmora::entretien {
namespace pdf_boxes_test {

using sheet_support::RecordedTexts;

struct PdfBoxesTest : ::testing::Test {
    RecordedTexts recorder;
    PdfDoc doc {QStringLiteral("pied"), QStringLiteral("ameli"), PdfDocOptions {.recorder = &recorder}};
    int lh = PdfDoc::line_h(doc.fonts.body);

    QColor at(int x, int y) const { return doc.img().pixelColor(x, y); }
};

TEST_F(PdfBoxesTest, CheckboxTickedGreenUntickedGreyLabelDark)
{
    const int top = doc.y;
    checkbox(doc, true, QStringLiteral("Coché"));
    EXPECT_EQ(at(PdfDoc::M, top + 14), PdfDoc::GREEN); // left border
    EXPECT_EQ(at(PdfDoc::M + 11, top + 20), PdfDoc::GREEN); // tick
    EXPECT_EQ(doc.y, top + lh + 4);

    const int top2 = doc.y;
    checkbox(doc, false, QStringLiteral("Non coché"), PdfDoc::RED);
    EXPECT_EQ(at(PdfDoc::M, top2 + 14), PdfDoc::GREY);
    EXPECT_EQ(at(PdfDoc::M + 11, top2 + 20), PdfDoc::WHITE);

    for (const char* label : {"Coché", "Non coché"}) {
        const auto text = recorder.find(QString::fromUtf8(label));
        ASSERT_TRUE(text) << label;
        EXPECT_EQ(text->color, PdfDoc::DARK);
        EXPECT_EQ(text->x, PdfDoc::M + 38);
    }

    const int top3 = doc.y;
    checkbox(doc, true, QString());
    EXPECT_EQ(doc.y, top3 + lh + 4);
}

TEST_F(PdfBoxesTest, CheckboxLabelWrapsUnderItselfAndContinuesOnANewPage)
{
    QString label;
    while (doc.wrap(label, doc.fonts.body, PdfDoc::INNER - 38).size() < 3) {
        label += QStringLiteral("règle ");
    }
    const int top = doc.y;
    checkbox(doc, true, label);
    ASSERT_EQ(recorder.texts.size(), 2U + 3U); // two footers, three lines
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.texts[2 + static_cast<std::size_t>(i)].y, top + i * lh);
        EXPECT_EQ(recorder.texts[2 + static_cast<std::size_t>(i)].x, PdfDoc::M + 38);
    }
    EXPECT_EQ(doc.y, top + 3 * lh + 4);

    // The box and the first line stay; the second line goes to the top of a new page.
    recorder.texts.clear();
    doc.y = PdfDoc::BOTTOM - std::max(lh, 30) - 5;
    checkbox(doc, false, label);
    ASSERT_EQ(doc.pages().size(), 2U);
    EXPECT_EQ(recorder.texts[0].page, 0);
    const auto second = std::find_if(recorder.texts.begin(), recorder.texts.end(),
                                     [](const DrawnText& t) { return t.page == 1 && t.x == PdfDoc::M + 38; });
    ASSERT_NE(second, recorder.texts.end());
    EXPECT_EQ(second->y, PdfDoc::M);
}

TEST_F(PdfBoxesTest, CheckboxAsksForThirtyPixelsEvenInASmallFont)
{
    const int small_lh = PdfDoc::line_h(doc.fonts.small);
    ASSERT_LT(small_lh, 30);
    doc.y = PdfDoc::BOTTOM - 29;
    checkbox(doc, false, QStringLiteral("petit"), std::nullopt, doc.fonts.small);
    EXPECT_EQ(doc.pages().size(), 2U);
    EXPECT_EQ(doc.y, PdfDoc::M + small_lh + 4);
}

TEST_F(PdfBoxesTest, TitleAndIdentityBoxes)
{
    const int box_h = PdfDoc::line_h(doc.fonts.title) + 30;
    title_box(doc, QString());
    EXPECT_EQ(doc.y, 80 + box_h + 10);
    EXPECT_EQ(at(PdfDoc::M + 1, 80 + box_h / 2), PdfDoc::BLUE);
    EXPECT_EQ(at(PdfDoc::M + 3, 80 + box_h / 2), PdfDoc::WHITE);

    // A title wider than the frame stays centred on the page.
    const QString wide = QStringLiteral("TRÈS LONG TITRE ").repeated(8);
    title_box(doc, wide, PdfDoc::ROSE);
    const auto drawn = recorder.find(wide);
    ASSERT_TRUE(drawn);
    EXPECT_LT(drawn->x, PdfDoc::M);
    EXPECT_NEAR(drawn->x + PdfDoc::text_length(wide, doc.fonts.title) / 2, PdfDoc::W / 2.0, 0.01);

    const int top = doc.y;
    identity_box(doc, {});
    EXPECT_EQ(doc.y, top + 42);
    EXPECT_EQ(at(620, top), PdfDoc::BLUE);
    EXPECT_EQ(at(620, top + 24), PdfDoc::BLUE);
    EXPECT_EQ(at(620, top + 12), PdfDoc::WHITE);

    const int rows_top = doc.y;
    identity_box(doc, {{QStringLiteral("Nom"), QStringLiteral("Durand")}, {QStringLiteral("Âge"), QString()}},
                 PdfDoc::VIOLET);
    const auto key = recorder.find(QStringLiteral("Nom : "));
    const auto value = recorder.find(QStringLiteral("Durand"));
    const auto dash = recorder.find(QStringLiteral("—"));
    ASSERT_TRUE(key && value && dash);
    EXPECT_EQ(key->color, PdfDoc::VIOLET);
    EXPECT_EQ(QPointF(key->x, key->y), QPointF(PdfDoc::M + 14, rows_top + 14));
    EXPECT_EQ(value->color, PdfDoc::DARK);
    EXPECT_DOUBLE_EQ(value->x, PdfDoc::M + 14 + PdfDoc::text_length(QStringLiteral("Nom : "), doc.fonts.label));
    EXPECT_EQ(dash->y, rows_top + 14 + lh);
    EXPECT_EQ(doc.y, rows_top + 14 + 2 * lh + 10 + 18);
}

TEST_F(PdfBoxesTest, IdentityRowsRunningOntoANewPageAreFramedThere)
{
    doc.y = PdfDoc::BOTTOM - 14 - lh - 5;
    identity_box(
        doc, {{QStringLiteral("Nom"), QStringLiteral("Durand")}, {QStringLiteral("Prénom"), QStringLiteral("Luc")}});
    ASSERT_EQ(doc.pages().size(), 2U);
    EXPECT_EQ(recorder.find(QStringLiteral("Durand"))->page, 0);
    const auto second = recorder.find(QStringLiteral("Luc"));
    ASSERT_TRUE(second);
    EXPECT_EQ(QPair(second->page, second->y), QPair(1, double(PdfDoc::M)));
    // The frame encloses the rows of the last page, its top above them and below the band.
    EXPECT_EQ(at(620, PdfDoc::M - 14), PdfDoc::BLUE);
    EXPECT_EQ(at(620, PdfDoc::M + lh + 10), PdfDoc::BLUE);
    EXPECT_EQ(doc.y, PdfDoc::M + lh + 10 + 18);
}

TEST_F(PdfBoxesTest, TitledBoxBodyLines)
{
    const int hdr_h = PdfDoc::line_h(doc.fonts.label) + 12;
    for (const QString& empty : {QString(), QStringLiteral("  \n ")}) {
        recorder.texts.clear();
        const int top = doc.y;
        titled_box(doc, QStringLiteral("Alertes"), empty);
        const auto dash = recorder.find(QStringLiteral("—"));
        ASSERT_TRUE(dash);
        EXPECT_EQ(dash->color, PdfDoc::GREY);
        EXPECT_EQ(recorder.find(QStringLiteral("Alertes"))->color, PdfDoc::WHITE);
        EXPECT_EQ(doc.y, top + hdr_h + lh + 18 + 14);
    }

    recorder.texts.clear();
    const int top = doc.y;
    titled_box(doc, QStringLiteral("Conclusions"), QStringLiteral("\n\nPremier point\n\nSecond point\n "));
    ASSERT_EQ(recorder.texts.size(), 4U);
    EXPECT_EQ(recorder.texts[1].text, QStringLiteral("Premier point"));
    EXPECT_EQ(recorder.texts[2].text, QString());
    EXPECT_EQ(recorder.texts[3].text, QStringLiteral("Second point"));
    EXPECT_EQ(recorder.texts[3].color, PdfDoc::DARK);
    EXPECT_EQ(recorder.texts[3].y, top + hdr_h + 9 + 2 * lh);
    EXPECT_EQ(doc.y, top + hdr_h + 3 * lh + 18 + 14);
}

TEST_F(PdfBoxesTest, NoticeBoxHeightAndAccentBar)
{
    const int title_h = PdfDoc::line_h(doc.fonts.label);
    const int top = doc.y;
    notice_box(doc, QStringLiteral("Avis"), QString(), PdfDoc::CORAL);
    const int box_h = title_h + lh + 24;
    EXPECT_EQ(doc.y, top + box_h + 14);
    EXPECT_EQ(at(PdfDoc::M + 6, top + box_h / 2), PdfDoc::CORAL);
    EXPECT_EQ(at(PdfDoc::M + 12, top + box_h / 2), PdfDoc::WHITE);
    const auto title = recorder.find(QStringLiteral("Avis"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->color, PdfDoc::CORAL);
    EXPECT_EQ(QPointF(title->x, title->y), QPointF(PdfDoc::M + 20, top + 10));
}

TEST_F(PdfBoxesTest, BoxesThatDoNotFitMoveWholeToTheNextPage)
{
    doc.y = PdfDoc::BOTTOM - 40;
    notice_box(doc, QStringLiteral("Notice"), QStringLiteral("message"), PdfDoc::RED);
    const auto notice = recorder.find(QStringLiteral("Notice"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->page, 1);
    EXPECT_EQ(notice->y, PdfDoc::M + 10);

    doc.y = PdfDoc::BOTTOM - 40;
    titled_box(doc, QStringLiteral("Boîte"), QStringLiteral("contenu"));
    EXPECT_EQ(recorder.find(QStringLiteral("Boîte"))->page, 2);
    EXPECT_EQ(recorder.find(QStringLiteral("contenu"))->page, 2);

    doc.y = PdfDoc::BOTTOM - 40;
    title_box(doc, QStringLiteral("Titre"));
    EXPECT_EQ(recorder.find(QStringLiteral("Titre"))->page, 3);
    EXPECT_EQ(recorder.find(QStringLiteral("Titre"))->y, PdfDoc::M + 15);
}

} // namespace pdf_boxes_test
} // namespace velmora::entretien
