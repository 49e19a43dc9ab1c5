#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "ameli/ameli_apparence.h"

namespace velmora::ameli::apparence {
namespace ameli_apparence_test {

struct Drawn {
    bool ok = false;
    std::string stream;
    std::string da;
};

// Draws `texte` on a new widget of w x h points; `parent` holds the inherited keys, when given.
Drawn draw(const std::string& texte, double w, double h, const std::string& keys = "",
           std::optional<double> marge = std::nullopt, const std::string& parent_keys = "")
{
    QPDF pdf;
    pdf.emptyPDF();
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Fields [] >>")));
    QPDFObjectHandle annot = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Subtype /Widget /Rect [10 " + std::to_string(h + 5) + " " + std::to_string(w + 10) + " 5] " + keys + " >>"));
    if (!parent_keys.empty()) {
        annot.replaceKey("/Parent", pdf.makeIndirectObject(QPDFObjectHandle::parse("<< " + parent_keys + " >>")));
    }
    const QPDFObjectHandle font = *police_winansi(pdf);
    Drawn out;
    out.ok = poser(pdf, annot, texte, font, marge);
    if (out.ok) {
        out.stream = annot.getKey("/AP").getKey("/N").getRawStreamData()->getSize() > 0
            ? std::string(reinterpret_cast<const char*>(annot.getKey("/AP").getKey("/N").getRawStreamData()->getBuffer()),
                          annot.getKey("/AP").getKey("/N").getRawStreamData()->getSize())
            : std::string();
        out.da = annot.getKey("/DA").getStringValue();
    }
    return out;
}

std::string positioned(const std::string& size, const std::string& tm, const std::string& shown)
{
    return "/Tx BMC\nq\nBT\n/VelmoraHelv " + size + " Tf\n0 g\n1 0 0 1 " + tm + " Tm\n(" + shown + ") Tj\nET\nQ\nEMC";
}

TEST(AmeliApparence, WorkedExamplesAreExact)
{
    const Drawn example = draw("Exemple (test)", 100, 20);
    ASSERT_TRUE(example.ok);
    EXPECT_EQ(example.stream,
              "/Tx BMC\nq\nBT\n/VelmoraHelv 10.00 Tf\n0 g\n1 0 0 1 2.00 6.40 Tm\n(Exemple \\(test\\)) Tj\nET\nQ\nEMC");
    EXPECT_EQ(example.da, "/VelmoraHelv 10.00 Tf 0 g");
    const struct {
        std::string keys;
        std::string parent;
        std::string tm;
    } alignments[] = {{"", "", "2.00 3.66"},        {"/Q 0", "", "2.00 3.66"}, {"/Q 3", "", "2.00 3.66"},
                      {"/Q 1", "", "29.05 3.66"},   {"/Q 2", "", "56.10 3.66"}, {"", "/Q 2", "56.10 3.66"}};
    for (const auto& a : alignments) {
        EXPECT_EQ(draw("Exemple (test)", 100, 12, a.keys, std::nullopt, a.parent).stream,
                  positioned("6.50", a.tm, "Exemple \\(test\\)"))
            << a.keys << a.parent;
    }
    EXPECT_EQ(draw("Exemple", 100, 20, "", 30.0).stream, positioned("10.00", "30.00 6.40", "Exemple"));
    EXPECT_EQ(draw("Exemple", 100, 20, "", 1.5).stream, draw("Exemple", 100, 20).stream);
    EXPECT_EQ(draw("", 100, 20).stream, positioned("10.00", "2.00 6.40", ""));
    EXPECT_EQ(draw("", 100, 14).stream, positioned("8.50", "2.00 3.94", ""));
    EXPECT_EQ(draw("a\\b", 100, 20).stream, positioned("10.00", "2.00 6.40", "a\\\\b"));
}

TEST(AmeliApparence, MultilineBlocksHangFromTheTopAndStopBelowTheFrame)
{
    EXPECT_EQ(draw("Une phrase assez longue pour tenir sur trois lignes", 60, 30, "/Ff 4096").stream,
              "/Tx BMC\nq\nBT\n/VelmoraHelv 6.50 Tf\n0 g\n1 0 0 1 2.00 21.50 Tm\n(Une phrase assez) Tj\n"
              "1 0 0 1 2.00 13.96 Tm\n(longue pour tenir) Tj\n1 0 0 1 2.00 6.42 Tm\n(sur trois lignes) Tj\nET\nQ\nEMC");
    EXPECT_EQ(draw("Une phrase assez longue pour tenir sur trois lignes", 60, 30, "", std::nullopt, "/Ff 4096").stream,
              draw("Une phrase assez longue pour tenir sur trois lignes", 60, 30, "/Ff 4096").stream);
    const std::string tight = draw("un deux trois quatre cinq six sept huit neuf dix onze douze", 60, 10, "/Ff 4096").stream;
    EXPECT_NE(tight.find("/VelmoraHelv 5.50 Tf"), std::string::npos);
    EXPECT_NE(tight.find(" 2.00 2.50 Tm"), std::string::npos);
    EXPECT_NE(tight.find(" 2.00 -3.88 Tm"), std::string::npos);
    EXPECT_EQ(tight.find("-10.26"), std::string::npos);
    // Two lines never fit a single-line field: the smallest size, the lines joined by a blank.
    EXPECT_EQ(draw("a\nb", 100, 20).stream, positioned("5.50", "2.00 8.02", "a b"));
}

TEST(AmeliApparence, SmallFramesAreLeftAlone)
{
    EXPECT_FALSE(draw("x", 3.9, 20).ok);
    EXPECT_FALSE(draw("x", 20, 3.9).ok);
    EXPECT_THROW(draw("x", 20, 20, "/Rect [0 0 1]"), std::runtime_error);
}

TEST(AmeliApparence, WidthsAndWrapping)
{
    EXPECT_DOUBLE_EQ(_largeur("abc", 10), 16.12);
    EXPECT_DOUBLE_EQ(_largeur("Exemple (test)", 10), 64.46);
    EXPECT_DOUBLE_EQ(_largeur("é", 10), _largeur("e", 10));
    EXPECT_DOUBLE_EQ(_largeur("\u00b0@|", 1000), 556 + 1015 + 260);
    using Lines = std::vector<std::string>;
    EXPECT_EQ(_decouper("ABCDEFGHIJKLMNOP", 40, 10), (Lines{"ABCDE", "FGHIJK", "LMNOP"}));
    EXPECT_EQ(_decouper("xx ABCDEFGHIJKLMNOP yy", 40, 10), (Lines{"xx", "ABCDE", "FGHIJK", "LMNOP", "yy"}));
    EXPECT_EQ(_decouper("  un   deux \n\n  trois ", 1000, 10), (Lines{"un deux", "trois"}));
    EXPECT_EQ(_decouper(" ", 1000, 10), (Lines{""}));
    EXPECT_EQ(_echapper("a\\(b)"), "a\\\\\\(b\\)");
    EXPECT_EQ(deux_decimales(-0.004), "0.00");
    EXPECT_EQ(deux_decimales(6.425), "6.42");
}

TEST(AmeliApparence, TheFormFontIsRegisteredOnce)
{
    QPDF pdf;
    pdf.emptyPDF();
    EXPECT_FALSE(police_winansi(pdf));
    pdf.getRoot().replaceKey("/AcroForm", QPDFObjectHandle::parse("<< >>"));
    QPDFObjectHandle first = *police_winansi(pdf);
    const QPDFObjectHandle second = *police_winansi(pdf);
    EXPECT_EQ(first.getObjGen(), second.getObjGen());
    EXPECT_EQ(first.getKey("/BaseFont").getName(), "/Helvetica");
    EXPECT_EQ(first.getKey("/Encoding").getName(), "/WinAnsiEncoding");
}

} // namespace ameli_apparence_test
} // namespace velmora::ameli::apparence
