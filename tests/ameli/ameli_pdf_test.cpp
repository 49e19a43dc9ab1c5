#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "ameli/ameli_pdf.h"
#include "ameli/margins_file.h"
#include "ameli_fixtures.h"
#include "core/unicode_text.h"
#include "support/latin1_names.h"
#include "support/pdf_render.h"

namespace velmora::ameli {
namespace ameli_pdf_test {

using fixtures::shipped_ameli;

std::filesystem::path adhesion()
{
    return shipped_ameli() / "fiches" / "avk" / "00_adhesion.pdf";
}

// The written file, read back: each widget by its full name.
struct ReadBack {
    QPDF pdf;
    std::map<std::string, std::vector<QPDFObjectHandle>> widgets;
    explicit ReadBack(const std::filesystem::path& file)
    {
        pdf.processFile(file.string().c_str());
        for (QPDFObjectHandle w : _widgets(pdf)) {
            widgets[_nom_complet(w)].push_back(w);
        }
    }
    QPDFObjectHandle widget(const std::string& name, std::size_t i = 0) { return widgets.at(name).at(i); }
    std::string appearance(const std::string& name, std::size_t i = 0)
    {
        auto data = widget(name, i).getKey("/AP").getKey("/N").getRawStreamData();
        return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
    }
};

TEST(AmeliPdf, FillsTextAndButtonFieldsOfAStandIn)
{
    QTemporaryDir dir;
    const std::filesystem::path out = std::filesystem::path(dir.path().toStdString()) / "rempli.pdf";
    const FormValues valeurs{{"nom", "EXEMPLE"},       {" Prénom  ", "Zoé"},       {"Accord", "Oui"},
                             {"Commentaire", "Suivi œdème \u2014 ≥ 2"}, {"Médecin traitant", "Dr Exemple"},
                             {"Signature.Lieu", "Exempleville"},     {"Champ hors page", "x"}, {"Absent", "y"},
                             {"Nom", "EXEMPLE-FINAL"}};
    const RemplirResult result = remplir(adhesion(), out, valeurs, nlohmann::json{{"Prénom", 40}});
    EXPECT_EQ(result.ecrits, (std::vector<std::string>{"accord", "commentaire", "médecin traitant", "nom", "prénom",
                                                        "signature.lieu"}));
    EXPECT_EQ(result.ignores, (std::vector<std::string>{"Absent", "Champ hors page"}));
    EXPECT_FALSE(std::filesystem::exists(out.string() + ".tmp"));

    ReadBack back(out);
    QPDFObjectHandle acroform = back.pdf.getRoot().getKey("/AcroForm");
    EXPECT_TRUE(acroform.getKey("/NeedAppearances").isBool());
    EXPECT_FALSE(acroform.getKey("/NeedAppearances").getBoolValue());
    EXPECT_EQ(acroform.getKey("/DR").getKey("/Font").getKey("/VelmoraHelv").getKey("/BaseFont").getName(),
              "/Helvetica");

    EXPECT_EQ(back.widget("Nom").getKey("/V").getUTF8Value(), "EXEMPLE-FINAL");
    EXPECT_EQ(back.widget("Nom").getKey("/DA").getUTF8Value(), "/VelmoraHelv 10.00 Tf 0 g");
    EXPECT_NE(back.appearance("Nom").find("(EXEMPLE-FINAL) Tj"), std::string::npos);
    EXPECT_FALSE(back.widget("Nom").getKey("/AP").getKey("/N").getDict().hasKey("/Filter"));
    EXPECT_NE(back.appearance("Prénom").find("1 0 0 1 40.00 "), std::string::npos);
    EXPECT_NE(back.appearance("Prénom").find("(Zo\xe9) Tj"), std::string::npos);

    EXPECT_EQ(back.widget("Accord").getKey("/V").getName(), "/Oui");
    EXPECT_EQ(back.widget("Accord").getKey("/AS").getName(), "/Oui");

    QPDFObjectHandle comment = back.widget("Commentaire");
    EXPECT_FALSE(comment.hasKey("/V"));
    EXPECT_EQ(comment.getKey("/Parent").getKey("/V").getUTF8Value(), "Suivi oedème - >= 2");
    EXPECT_NE(back.appearance("Commentaire").find("/VelmoraHelv 10.00 Tf\n0 g\n1 0 0 1 "), std::string::npos);

    QPDFObjectHandle doctor = back.widget("Médecin traitant");
    EXPECT_TRUE(doctor.getKey("/V").isString()) << "a text field with an appearance is still text";
    EXPECT_NE(back.appearance("Médecin traitant").find("(Dr Exemple) Tj"), std::string::npos);

    QPDFObjectHandle place = back.widget("Signature.Lieu");
    EXPECT_EQ(place.getKey("/V").getUTF8Value(), "Exempleville");
    EXPECT_FALSE(place.getKey("/Parent").hasKey("/V")) << "the naming node keeps no value for its other kids";

    const std::vector<QImage> pages = testing::render_pdf(out, dir.path().toStdString());
    ASSERT_EQ(pages.size(), 1u);
    QPDFObjectHandle rect = back.widget("Nom").getKey("/Rect");
    const double scale = 150.0 / 72.0;
    const int x0 = static_cast<int>(rect.getArrayItem(0).getNumericValue() * scale);
    const int x1 = static_cast<int>(rect.getArrayItem(2).getNumericValue() * scale);
    const int y0 = pages[0].height() - static_cast<int>(rect.getArrayItem(3).getNumericValue() * scale);
    const int y1 = pages[0].height() - static_cast<int>(rect.getArrayItem(1).getNumericValue() * scale);
    int ink = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            ink += qGray(pages[0].pixel(x, y)) < 100 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 50) << "the drawn value shows in the widget";
}

// A name with letters Latin-1 lacks keeps every letter, in its nearest Latin-1 spelling, in the field's value and
// on the page a reader sees.
TEST(AmeliPdf, ANameKeepsEveryLetterInItsFieldAndOnThePage)
{
    QTemporaryDir dir;
    for (const testing::Latin1Name& name : testing::latin1_names()) {
        SCOPED_TRACE(name.name);
        const std::filesystem::path out = std::filesystem::path(dir.path().toStdString()) / "rempli.pdf";
        remplir(adhesion(), out, {{"Nom", name.name}});

        ReadBack back(out);
        QPDFObjectHandle field = back.widget("Nom");
        EXPECT_EQ((field.hasKey("/V") ? field : field.getKey("/Parent")).getKey("/V").getUTF8Value(), name.written);
        const std::optional<std::string> page = testing::pdf_text(out, dir.path().toStdString());
        ASSERT_TRUE(page) << "pdftotext could not read the form";
        EXPECT_NE(page->find(core::python_trimmed_utf8(name.written)), std::string::npos) << *page;
    }
}

TEST(AmeliPdf, RadioGroupsGetTheirValueOnTheGroupAndOneStatePerWidget)
{
    QTemporaryDir dir;
    const std::filesystem::path out = std::filesystem::path(dir.path().toStdString()) / "radio.pdf";
    const std::filesystem::path source = shipped_ameli() / "fiches" / "avk" / "02_surveillance.pdf";
    for (const auto& [state, shown] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"PA", {"/Off", "/PA", "/Off"}}, {"XX", {"/Off", "/Off", "/Off"}}}) {
        EXPECT_EQ(remplir(source, out, FormValues{{"INR", state}}, std::nullopt).ecrits,
                  (std::vector<std::string>{"inr"}));
        ReadBack back(out);
        ASSERT_EQ(back.widgets.at("INR").size(), 3u);
        EXPECT_EQ(back.widget("INR").getKey("/Parent").getKey("/V").getName(), "/" + state);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(back.widget("INR", i).getKey("/AS").getName(), shown[i]);
        }
    }
}

TEST(AmeliPdf, EmptyValuesGiveTheFlaggedCopyWithItsFont)
{
    QTemporaryDir dir;
    const std::filesystem::path out = std::filesystem::path(dir.path().toStdString()) / "vide.pdf";
    const RemplirResult result = remplir(adhesion(), out, FormValues::object());
    EXPECT_TRUE(result.ecrits.empty() && result.ignores.empty());
    ReadBack back(out);
    EXPECT_FALSE(back.pdf.getRoot().getKey("/AcroForm").getKey("/NeedAppearances").getBoolValue());
    EXPECT_TRUE(back.pdf.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").hasKey("/VelmoraHelv"));
    EXPECT_THROW(remplir(shipped_ameli() / "absent.pdf", out, FormValues::object()), std::exception);
}

TEST(AmeliPdf, MarginsComeFromTheFileOnlyWhenNoneAreGiven)
{
    QTemporaryDir dir;
    const std::filesystem::path root(dir.path().toStdString());
    const MarginsFile margins(shipped_ameli() / "decalages.json");
    const std::filesystem::path liaison = shipped_ameli() / "fiches" / "anticancer" / "00_liaison.pdf";
    EXPECT_EQ(_decalages(liaison, margins), nlohmann::json({{"003 NIR ", 30}}));
    EXPECT_EQ(_decalages("00_liaison.pdf", margins), nlohmann::json::object());
    const FormValues nir{{"003 NIR", "1 50 02"}};
    remplir(liaison, root / "a.pdf", nir, std::nullopt, &margins);
    EXPECT_NE(ReadBack(root / "a.pdf").appearance("003 NIR ").find("1 0 0 1 30.00 "), std::string::npos);
    remplir(liaison, root / "b.pdf", nir, nlohmann::json::object(), &margins);
    EXPECT_NE(ReadBack(root / "b.pdf").appearance("003 NIR ").find("1 0 0 1 2.00 "), std::string::npos);
}

TEST(AmeliPdf, TextsKeysAndNames)
{
    EXPECT_EQ(texte_sur(std::string("œ Œ \u2019\u2018 \u201c\u201d \u2026 \u2265\u2264 \u2192 a\u00a0b\u202fc \u00d7 \u00b7 \u2022 \u2248")),
              "oe OE '' \"\" ... >=<= -> a b c x - - environ ");
    EXPECT_EQ(texte_sur(std::string("é à ç e\u0301 \u20ac\U0001F600")), "é à ç é ");
    EXPECT_EQ(texte_sur(nlohmann::ordered_json(false)), "False");
    EXPECT_EQ(texte_sur(std::string("Dr\0 \u202Eniatrap\u202C\r\n\x1B"
                                    "1",
                                    21)),
              "Dr niatrap\n1");
    EXPECT_EQ(_cle("  Straße \u00a0 Nom  "), "strasse nom");
    EXPECT_EQ(_cle("Pre\u0301nom"), _cle("PRÉNOM"));
    EXPECT_EQ(_cle(std::nullopt), "");

    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /T (A) /FT /Btn >>"));
    QPDFObjectHandle middle = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< >>"));
    middle.replaceKey("/Parent", root);
    QPDFObjectHandle widget = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /T (c) >>"));
    widget.replaceKey("/Parent", middle);
    EXPECT_EQ(_nom_complet(widget), "A.c");
    EXPECT_EQ(_type_champ(widget), "/Btn");
    EXPECT_TRUE(_etats(widget).empty());
    root.replaceKey("/Parent", widget);
    EXPECT_EQ(_nom_complet(widget), "A.c") << "a cycle up the parents ends the climb";
    EXPECT_EQ(_type_champ(widget), "/Btn");
}

} // namespace ameli_pdf_test
} // namespace velmora::ameli
