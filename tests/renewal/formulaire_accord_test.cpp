// The consent form: what it prints from the panel's values, its file name, and the signature block kept whole
// on a second page when the first has no room left; pages rendered to PNG by pdftoppm.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <QTemporaryDir>

#include "core/document_write.h"
#include "renewal/formulaire_accord.h"
#include "support/pdf_render.h"

namespace formulaire_accord_test {

using namespace velmora;
using namespace velmora::renewal;

struct Textes : entretien::TextRecorder {
    std::vector<entretien::DrawnText> tous;
    void text_drawn(const entretien::DrawnText& t) override { tous.push_back(t); }
    std::optional<entretien::DrawnText> trouve(const QString& texte) const
    {
        for (const auto& t : tous) {
            if (t.text == texte) {
                return t;
            }
        }
        return std::nullopt;
    }
    int compte(const QString& texte) const
    {
        int n = 0;
        for (const auto& t : tous) {
            n += t.text == texte ? 1 : 0;
        }
        return n;
    }
};

const QDateTime QUAND(QDate(2026, 3, 10), QTime(10, 15, 0));

TEST(FormulaireAccord, EmptyFormLeavesLinesToFillAndIsNamedAnonyme)
{
    QTemporaryDir dir;
    Textes textes;
    const auto chemin = build_accord_pdf({.date = QUAND}, std::filesystem::path(dir.path().toStdString()),
                                         {.recorder = &textes});
    EXPECT_EQ(chemin.filename(), "Accord_Tavelle_anonyme_anonyme_20260310_101500.pdf");
    EXPECT_EQ(textes.compte(QString::fromUtf8(LIGNE_A_REMPLIR)), 4);
    const auto titre = textes.trouve(QStringLiteral("TAVELLE · ACCORD DU PATIENT"));
    ASSERT_TRUE(titre);
    EXPECT_LT(titre->y, 120); // no pharmacy line above it
    const auto signature = textes.trouve(QStringLiteral("Signature du patient"));
    const auto cachet = textes.trouve(QStringLiteral("Cachet de la pharmacie"));
    ASSERT_TRUE(signature && cachet);
    EXPECT_EQ(signature->x, 94);
    EXPECT_EQ(cachet->x, 649);
    EXPECT_EQ(signature->page, 0);
    EXPECT_TRUE(textes.trouve(QStringLiteral("Velmora · Tavelle · accord du patient")));
    const auto pages = velmora::testing::render_pdf(chemin, dir.path().toStdString());
    ASSERT_EQ(pages.size(), 1U);
    EXPECT_EQ(pages[0].size(), QSize(1240, 1754));
}

// A consent form that cannot be written (a folder stands where it goes) fails with a text that names neither the
// patient nor the file, and leaves no temporary file.
TEST(FormulaireAccord, AFormThatCannotBeWrittenKeepsThePatientOutOfItsError)
{
    QTemporaryDir dir;
    const std::filesystem::path dossier(dir.path().toStdString());
    const ConsentFormData data {.nom = "SENTINELNOM", .prenom = "Sentinelprenom", .date = QUAND};
    const std::filesystem::path cible = dossier / "Accord_Tavelle_SENTINELNOM_Sentinelprenom_20260310_101500.pdf";
    std::filesystem::create_directories(cible);
    try {
        build_accord_pdf(data, dossier);
        FAIL() << "no error";
    } catch (const core::DocumentError& error) {
        EXPECT_EQ(std::string(error.what()).find("SENTINEL"), std::string::npos) << error.what();
    }
    for (const auto& entry : std::filesystem::directory_iterator(dossier)) {
        EXPECT_EQ(entry.path(), cible) << "left behind";
    }
}

TEST(FormulaireAccord, ValuesAreTrimmedAndAFullFirstPageMovesTheSignaturesWhole)
{
    QTemporaryDir dir;
    Textes textes;
    QString adresse;
    for (int i = 0; i < 260; ++i) {
        adresse += QStringLiteral("12 rue du Moulin ");
    }
    const ConsentFormData data{.nom = "  D'Artagnan-Lefèvre ", .prenom = "Anne Marie", .naissance = "01/02/1950",
                               .telephone = "06 12 34 56 78", .pharmacie = "Pharmacie du Port",
                               .adresse_pharmacie = adresse.toStdString(), .telephone_pharmacie = "",
                               .date = QUAND};
    const auto chemin = build_accord_pdf(data, std::filesystem::path(dir.path().toStdString()), {.recorder = &textes});
    EXPECT_EQ(chemin.filename(), "Accord_Tavelle_D_Artagnan-Lefèvre_Anne_Marie_20260310_101500.pdf");
    EXPECT_TRUE(textes.trouve(QStringLiteral("D'Artagnan-Lefèvre")));
    EXPECT_EQ(textes.compte(QString::fromUtf8(LIGNE_A_REMPLIR)), 0);
    const auto signature = textes.trouve(QStringLiteral("Signature du patient"));
    const auto second = textes.trouve(QStringLiteral("ou de son représentant légal"));
    ASSERT_TRUE(signature && second);
    EXPECT_EQ(signature->page, 1);
    EXPECT_EQ(second->page, 1);
    EXPECT_EQ(signature->y, 90); // top of the new page's pen, plus 10
    const auto pages = velmora::testing::render_pdf(chemin, dir.path().toStdString());
    ASSERT_EQ(pages.size(), 2U);
    const QColor bande = pages[1].pixelColor(620, 3);
    EXPECT_LT(bande.red(), 40);
    EXPECT_GT(bande.blue(), 110);
}

TEST(FormulaireAccord, PharmacyLineJoinsWhatIsGiven)
{
    struct Cas {
        ConsentFormData data;
        std::string attendu;
    };
    const Cas cas[] = {
        {{}, ""},
        {{.pharmacie = " Pharmacie du Port "}, "Pharmacie du Port"},
        {{.adresse_pharmacie = "1 quai"}, "1 quai"},
        {{.pharmacie = "P", .adresse_pharmacie = "1 quai", .telephone_pharmacie = "01 02"}, "P — 1 quai · Tél. 01 02"},
        {{.telephone_pharmacie = "01 02"}, " · Tél. 01 02"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(ligne_pharmacie(c.data), c.attendu) << c.attendu;
    }
}

} // namespace formulaire_accord_test
