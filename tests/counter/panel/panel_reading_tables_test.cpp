#include "counter/panel/panel_reading_tables.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::counter {
namespace panel_reading_tables_test {

bool matches(const QRegularExpression& re, const char* utf8)
{
    return re.match(QString::fromUtf8(utf8)).hasMatch();
}

TEST(PanelReadingTables, NameLabelLine)
{
    const QRegularExpression& re = panel_patterns().ligne_nom;
    EXPECT_EQ(re.match(QStringLiteral("Nom : DURAND")).captured(1), QStringLiteral(" : DURAND"));
    EXPECT_EQ(re.match(QStringLiteral("-) Non")).captured(1), QString());
    EXPECT_TRUE(re.match(QStringLiteral("-) Non")).hasMatch());
    EXPECT_TRUE(re.match(QStringLiteral("n0M")).hasMatch());
    EXPECT_FALSE(matches(re, "|-)|Nom")); // four characters before the label
    EXPECT_FALSE(matches(re, "Nomination"));
    EXPECT_FALSE(matches(re, "éNom"));
    EXPECT_FALSE(matches(re, "Prénom"));
}

TEST(PanelReadingTables, FirstNameLabelLine)
{
    const QRegularExpression& re = panel_patterns().ligne_prenom;
    EXPECT_EQ(re.match(QStringLiteral("prenom=) REZADU")).captured(1), QStringLiteral("=) REZADU"));
    EXPECT_TRUE(matches(re, "PRENOM"));
    EXPECT_TRUE(matches(re, "Prénom: X"));
    EXPECT_TRUE(matches(re, "PRÉNOM"));
    EXPECT_TRUE(matches(re, "Pr.é.-nom"));
    EXPECT_FALSE(matches(re, "Pr.é.-=nom")); // five characters between "Pr" and "nom"
    EXPECT_FALSE(matches(re, "Prenoms"));
}

TEST(PanelReadingTables, BirthDateOfFourDigits)
{
    const QRegularExpression& re = panel_patterns().dob4;
    const auto found = re.match(QString::fromUtf8("ASSURÉ 27/03/2000 1 26 ans"));
    ASSERT_TRUE(found.hasMatch());
    EXPECT_EQ(found.capturedTexts(), (QStringList{"27/03/2000", "27", "03", "2000"}));
    EXPECT_FALSE(matches(re, "01/12/19"));
    EXPECT_FALSE(matches(re, "127/03/2000"));
    EXPECT_FALSE(matches(re, "27/03/20001"));
    EXPECT_FALSE(matches(re, "7/03/2000"));
}

TEST(PanelReadingTables, AffiliationLineAndLabels)
{
    const PanelPatterns& p = panel_patterns();
    for (const char* line : {"ASSURÉ 27/03/2000 1 26 ans", "LIEN", "lien", "Né(e)", "NÉ(E)", "N6", "assure",
                             "x 12/06/", "Bonnet"}) {
        EXPECT_TRUE(matches(p.affiliation_line, line)) << line;
    }
    for (const char* line : {"Droits 100 ans", "Contrat 12 ans", "12/6/2000", ""}) {
        EXPECT_FALSE(matches(p.affiliation_line, line)) << line;
    }
    for (const char* text : {"Patient", "Patiant", "x Nom", "Non", "Pr-nom", "Lien", "ASSUR", "Mutu", "Contrat",
                             "Droits"}) {
        EXPECT_TRUE(matches(p.panel_label, text)) << text;
    }
    for (const char* text : {"patient", "Nomination", "mutuelle", "CONTRAT", "droits", ""}) {
        EXPECT_FALSE(matches(p.panel_label, text)) << text;
    }
    EXPECT_TRUE(matches(p.valeur_encart, ": Éla"));
    EXPECT_FALSE(matches(p.valeur_encart, ": ab 12"));
}

TEST(PanelReadingTables, AgeInYears)
{
    const QRegularExpression& re = panel_patterns().age_ans;
    EXPECT_EQ(re.match(QStringLiteral("1 55 ans")).captured(1), QStringLiteral("55"));
    EXPECT_EQ(re.match(QStringLiteral("247ANS")).captured(1), QStringLiteral("247"));
    EXPECT_EQ(re.match(QStringLiteral("1234 ans")).captured(1), QString());
    EXPECT_FALSE(matches(re, "12 ansx"));
}

} // namespace
} // namespace velmora::counter
