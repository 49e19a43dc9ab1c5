#include "vouchers/bon_grippe_champs.h"
#include "vouchers/bon_grippe_pdf.h"
#include "vouchers/surimpression.h"
#include "vouchers/voucher_fixtures.h"

#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "support/log_capture.h"
#include "support/pdf_render.h"

namespace velmora::vouchers::bon_grippe_pdf_test {

namespace fs = std::filesystem;
using fixtures::last_page_stream;

VoucherData complet()
{
    return {.textes = {{"nir", "1 00 00 00 000 000"}, {"nom", "durand"}, {"prenom", "Léa"},
                       {"naissance", "12/03/1950"}, {"rang", "1"}, {"organisme", "013410000"},
                       {"vaccin", "VAXIGRIP TETRA"}, {"date_delivrance", "15/12/2026"},
                       {"date_injection", "16/12/2026"}, {"lot", "AB(1)\\"}},
            .injection = true};
}

int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

const QDateTime QUAND(QDate(2026, 12, 15), QTime(14, 25, 30));

TEST(BonGrippeValeurs, IdentityFieldsAndFramesFromTheRecord)
{
    VoucherData d = complet();
    EXPECT_EQ(valeurs_champs(d), (TextesOrdonnes{{"N° immat", "1 00 00 00 000 000 47"},
                                                 {"Bénéficiaire", "DURAND Léa"},
                                                 {"Date", "12/03/1950 - rang 1"},
                                                 {"Code organisme", "01 341 0000"}}));
    EXPECT_EQ(textes_cadres(d).size(), 4u);

    d.textes["nir"] = " 1 00 00 00 000 000 48 ";  // wrong key: as typed, trimmed, never grouped anew
    d.textes["naissance"] = "";
    d.injection = false;
    EXPECT_EQ(valeurs_champs(d), (TextesOrdonnes{{"N° immat", "1 00 00 00 000 000 48"},
                                                 {"Bénéficiaire", "DURAND Léa"},
                                                 {"Code organisme", "01 341 0000"}}));
    EXPECT_EQ(textes_cadres(d), (TextesOrdonnes{{"specialite", "VAXIGRIP TETRA"}, {"date_delivrance", "15/12/2026"}}));
    EXPECT_TRUE(valeurs_champs({}).empty());
    EXPECT_TRUE(textes_cadres({}).empty());
}

TEST(Surimpression, SizesWrappingAndEscapes)
{
    struct Case {
        const char* nom;
        Boite boite;
        std::string attendu;
    };
    const std::string large(60, 'W');
    const Case cases[] = {
        {"fits at the default size", {24, 367, 222, 408, "VAXIGRIP TETRA", false, {}},
         "/BonHelv 10.00 Tf\n1 0 0 1 24.00 398.00 Tm (VAXIGRIP TETRA) Tj"},
        {"single line on the label's line", {152, 700, 450, 714, "01 341 0000", true, {}},
         "/BonHelv 10.00 Tf\n1 0 0 1 152.00 701.60 Tm (01 341 0000) Tj"},
        {"too wide even at 6: written whole at 6", {0, 0, 50, 14, large, true, {}},
         "/BonHelv 6.00 Tf\n1 0 0 1 0.00 1.60 Tm (" + large + ") Tj"},
        {"own starting size", {0, 0, 300, 14, "x", true, 8.0}, "/BonHelv 8.00 Tf\n1 0 0 1 0.00 1.60 Tm (x) Tj"},
        {"escapes, typography, non-Latin-1 dropped", {0, 0, 400, 14, "a\\b (c) l\xE2\x80\x99" "\xC5\x93uf \xF0\x9F\x92\x89!", true, {}},
         "/BonHelv 10.00 Tf\n1 0 0 1 0.00 1.60 Tm (a\\\\b \\(c\\) l'oeuf !) Tj"},
        {"line feeds start lines", {150, 124, 256, 166, "A\nB", false, {}},
         "/BonHelv 10.00 Tf\n1 0 0 1 150.00 156.00 Tm (A) Tj\n1 0 0 1 150.00 144.40 Tm (B) Tj"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(operateurs({c.boite}), "q\nBT\n0 g\n" + c.attendu + "\nET\nQ") << c.nom;
    }
    EXPECT_EQ(operateurs({}), "q\nBT\n0 g\nET\nQ");

    // Too many lines even at 5.5: the lines whose baseline falls more than 1 pt under the bottom are dropped.
    const std::string crowded = operateurs({{150, 124, 256, 138, "1\n2\n3\n4", false, {}}});
    EXPECT_NE(crowded.find("/BonHelv 5.50 Tf"), std::string::npos);
    EXPECT_EQ(occurrences(crowded, " Tj"), 2);  // baselines 132.50 and 126.12; 119.74 is under 123
}

TEST(Surimpression, AppendsAfterTheTemplateContentAndNeedsAFontDictionary)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /Resources << /Font << >> >> >>"));
    _surimpression(pdf, page, {});
    ASSERT_TRUE(page.getKey("/Contents").isArray());
    EXPECT_EQ(page.getKey("/Contents").getArrayNItems(), 1);  // no content before: the overprint alone

    QPDFObjectHandle own = QPDFObjectHandle::newStream(&pdf, "0 g");
    page.replaceKey("/Contents", own);
    _surimpression(pdf, page, {});
    QPDFObjectHandle contents = page.getKey("/Contents");
    EXPECT_EQ(contents.getArrayNItems(), 2);
    EXPECT_EQ(contents.getArrayItem(0).getObjGen(), own.getObjGen());
    EXPECT_EQ(page.getKey("/Resources").getKey("/Font").getKey("/BonHelv").getKey("/BaseFont").getName(), "/Helvetica");

    QPDFObjectHandle bare = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /Resources << >> >>"));
    EXPECT_THROW(_surimpression(pdf, bare, {}), std::runtime_error);
}

class BonGrippePdf : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    fs::path out() const { return fs::path(dir_.path().toStdString()) / "Bons vaccination grippe"; }
    fs::path build(const VoucherData& d) const
    {
        fs::create_directories(out());
        return build_bon_grippe_pdf(d, out(), gabarit_bon_grippe(fixtures::shipped_ameli()), QUAND);
    }
};

TEST_F(BonGrippePdf, FlatVoucherOnTheStandIn)
{
    testing::LogCapture log("velmora.entretien");
    const fs::path pdf = build(complet());
    EXPECT_EQ(pdf, out() / "bon_grippe_20261215_142530.pdf");
    EXPECT_FALSE(fs::exists(fs::path(pdf.string() + ".tmp")));

    QPDF document;
    document.processFile(pdf.string().c_str());
    QPDFObjectHandle page = document.getAllPages().front();
    EXPECT_EQ(page.getKey("/Annots").getArrayNItems(), 0);
    EXPECT_FALSE(document.getRoot().hasKey("/AcroForm"));
    QPDFObjectHandle contents = page.getKey("/Contents");
    ASSERT_EQ(contents.getArrayNItems(), 2);  // the template's drawing first, the overprint last
    EXPECT_FALSE(contents.getArrayItem(1).getDict().hasKey("/Filter"));

    const std::string stream = last_page_stream(pdf);
    EXPECT_NE(stream.find("/BonHelv 10.00 Tf\n1 0 0 1 24.00 398.00 Tm (VAXIGRIP TETRA) Tj"), std::string::npos);
    // Each identity value on both volets, matched through a /Parent, a decomposed name and an odd spacing.
    EXPECT_EQ(occurrences(stream, "(1 00 00 00 000 000 47) Tj"), 2);
    EXPECT_EQ(occurrences(stream, "(DURAND L\xE9" "a) Tj"), 2);
    EXPECT_EQ(occurrences(stream, "(12/03/1950 - rang 1) Tj"), 2);
    EXPECT_EQ(occurrences(stream, "(01 341 0000) Tj"), 2);
    EXPECT_NE(stream.find("1 0 0 1 162.00 701.60 Tm (1 00 00 00 000 000 47) Tj"), std::string::npos);
    EXPECT_NE(stream.find("(AB\\(1\\)\\\\) Tj"), std::string::npos);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[ENTRETIEN] Bon vaccination grippe généré dans Bons vaccination grippe"});

    const auto pages = velmora::testing::render_pdf(pdf, out());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(fixtures::dark_pixels(pages[0], 26, 396, 220, 406), 30);   // the vaccine in its frame
    EXPECT_GT(fixtures::dark_pixels(pages[0], 162, 300, 300, 312), 30); // the NIR on volet 2
}

TEST_F(BonGrippePdf, EmptyRecordStillWritesAFlatFileAndATakenNameGetsASuffix)
{
    const fs::path first = build({});
    EXPECT_EQ(last_page_stream(first), "q\nBT\n0 g\nET\nQ");
    QPDF document;
    document.processFile(first.string().c_str());
    QPDFObjectHandle page = document.getAllPages().front();
    EXPECT_EQ(page.getKey("/Annots").getArrayNItems(), 0);
    EXPECT_FALSE(document.getRoot().hasKey("/AcroForm"));

    EXPECT_EQ(build({}), out() / "bon_grippe_20261215_142530_2.pdf");
}

TEST_F(BonGrippePdf, NoVoletTwoWithoutInjectionAndBrokenTemplatesThrow)
{
    VoucherData d = complet();
    d.injection = false;
    const std::string stream = last_page_stream(build(d));
    EXPECT_EQ(stream.find("16/12/2026"), std::string::npos);
    EXPECT_EQ(stream.find("AB\\(1"), std::string::npos);

    const fs::path broken = out() / "broken.pdf";
    std::ofstream(broken) << "not a pdf";
    EXPECT_ANY_THROW(build_bon_grippe_pdf(d, out(), broken, QUAND.addSecs(1)));
    EXPECT_ANY_THROW(build_bon_grippe_pdf(d, out(), out() / "missing.pdf", QUAND.addSecs(1)));
    EXPECT_FALSE(fs::exists(out() / "bon_grippe_20261215_142531.pdf"));
}

} // namespace velmora::vouchers::bon_grippe_pdf_test
