#include "counter/panel/panel_text_parser.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::counter {
namespace panel_text_parser_test {

using namespace std::chrono_literals;

constexpr CalendarDate TODAY{2025y / 6 / 15};

std::optional<std::string> none()
{
    return std::nullopt;
}

struct NameCase {
    std::string text;
    std::optional<std::string> nom;
    std::optional<std::string> prenom;
};

TEST(PanelTextParser, ReadsNameAndFirstNameThroughOcrArtefacts)
{
    const std::vector<NameCase> cases = {
        {"Nom : MARTIN-LEBLANC v", "MARTIN-LEBLANC", none()},
        {"Non = DURAND P", "DURAND", none()},
        {"N0m: BERNARD", "BERNARD", none()},
        {"Nom DE LA ROCHE A B", "DE LA ROCHE", none()},
        {"Nomination: X", none(), none()},
        {"Nom", none(), none()},
        {"Nom:", none(), none()},
        {"| Nom : D'ARTOIS", "D'ARTOIS", none()},
        {"@#$% Nom : DURAND", none(), none()}, // four characters of junk before the label
        {"prenom=) EP LOUISE", none(), "LOUISE"},
        {"Prénom: EQ", none(), "EQ"},
        {"Prénom: EP EQ CLAIRE", none(), "EQ CLAIRE"},
        {"PRENOM : HÉLÈNE", none(), "HÉLÈNE"},
        {"Pr6nom. JEAN  PIERRE", none(), "JEAN PIERRE"},
        {"Prénom: ep CLAIRE", none(), none()},
        {"Nom : DURAND\nPrénom : CLAIRE\nNom : MARTIN\nPrénom : LOUISE", "DURAND", "CLAIRE"},
        {"  Nom : DURAND  \r\n\fPrénom : ÉLODIE X\u2028Lien", "DURAND", "ÉLODIE"},
        {"Nom : martin\nPrénom : claire", none(), none()},
        {"", none(), none()},
        // A value the name set cuts down to one letter names nobody; a one-letter value on its own still does.
        {"Nom : CŒURDEROY\nPrénom : ANNE", none(), "ANNE"},
        {"Nom : C ŒUR", none(), none()},
        {"Nom : Dupont\nPrénom : Élodie", none(), none()},
        {"Nom : LE GOFF\nPrénom : Anne-Sophie", "LE GOFF", none()},
        {"Nom : Dupont\nNom : DUPONT", none(), none()},
        {"Nom : O\nPrénom : LI", "O", "LI"},
        {"Nom : DUPONT V\nPrénom : ÉLISE", "DUPONT", "ÉLISE"},
    };
    for (const NameCase& c : cases) {
        const auto [nom, prenom] = parse_nom_prenom(c.text);
        EXPECT_EQ(nom, c.nom) << c.text;
        EXPECT_EQ(prenom, c.prenom) << c.text;
    }
}

TEST(PanelTextParser, CleanersDropTrailingLettersAndOneLeadingBadge)
{
    EXPECT_EQ(clean_name("DE LA ROCHE A B"), "DE LA ROCHE");
    EXPECT_EQ(clean_name("X"), "X");
    EXPECT_EQ(clean_name("  DURAND \t  É "), "DURAND");
    EXPECT_EQ(clean_name(""), "");
    EXPECT_EQ(clean_prenom("EP LOUISE"), "LOUISE");
    EXPECT_EQ(clean_prenom("EQ"), "EQ");
    EXPECT_EQ(clean_prenom("EP EQ CLAIRE"), "EQ CLAIRE");
    EXPECT_EQ(clean_prenom("EP A"), "EP"); // the trailing letter goes first, then the badge stands alone
    EXPECT_EQ(clean_prenom("EPI CLAIRE"), "EPI CLAIRE");
}

struct StateCase {
    std::string text;
    PanelIdentity values;
    PanelState expected;
};

TEST(PanelTextParser, ClassifiesThePanel)
{
    const std::vector<StateCase> cases = {
        {"Nom\nPrénom\nLien/Né(e)", {}, PanelState::Vide},
        {"Patient\nNom", {}, PanelState::Masque},
        {"", {}, PanelState::Masque},
        {"Nom: martin\nPrénom: claire", {}, PanelState::Patient},
        {"Nom: xy\nPrénom: ab", {}, PanelState::Vide},
        {"Nom:\nPrénom: 12/04", {}, PanelState::Vide},
        {"", {.nom = "DURAND"}, PanelState::Patient},
        {"", {.prenom = "CLAIRE"}, PanelState::Patient},
        {"", {.nom = ""}, PanelState::Masque},
        {"", {.dob = CalendarDate{1985y / 6 / 14}}, PanelState::Patient},
        {"Contrat 12 ans", {.age = 12}, PanelState::Patient},
        {"Contrat 12 ans", {}, PanelState::Masque},
        {"Nom\nPrénom", {.age = 0}, PanelState::Patient},
        {"rien 12 ans", {.age = 12}, PanelState::Masque},
        // Only the first Nom line counts, and a Nom line is never taken as a Prénom line.
        {"Nom\nNom DURAND\nPrénom", {}, PanelState::Vide},
        {"Nom\nPrénom\nPrénom: LOUISE", {}, PanelState::Vide},
        {"@@ Non =) ???\nprenom: ...", {}, PanelState::Vide},
    };
    for (const StateCase& c : cases) {
        EXPECT_EQ(etat_encart(c.text, c.values.nom, c.values.prenom, c.values.age, c.values.dob), c.expected)
            << c.text << " -> " << panel_state_text(etat_encart(c.text, c.values.nom, c.values.prenom,
                                                                  c.values.age, c.values.dob));
    }
    EXPECT_EQ(panel_state_text(PanelState::Patient), "patient");
    EXPECT_EQ(panel_state_text(PanelState::Vide), "vide");
    EXPECT_EQ(panel_state_text(PanelState::Masque), "masque");
}

struct DateCase {
    std::string text;
    std::optional<CalendarDate> dob;
    std::optional<int> age;
};

TEST(PanelTextParser, ReadsBirthDateAndAgeFromTheAffiliationLine)
{
    const std::vector<DateCase> cases = {
        {"ASSURE 14/06/1985 1 39 ans", CalendarDate{1985y / 6 / 14}, 40},
        {"ASSURE 16/06/1985", CalendarDate{1985y / 6 / 16}, 39},
        {"CONJOINT 23/04/70 1 55 ans", std::nullopt, 55},
        {"Lien 23/04/70 247 ans", std::nullopt, 47},
        {"ENFANT 31/02/2015 2 10 ans", std::nullopt, 10},
        {"Né(e) 15/06/2025 0 ans", CalendarDate{2025y / 6 / 15}, 0},
        {"Né(e) 16/06/2025", std::nullopt, std::nullopt},
        {"x 15/06/1895 130 ans", std::nullopt, 30},
        {"x 16/06/1895", CalendarDate{1895y / 6 / 16}, 129},
        {"Droits 100 ans", std::nullopt, 100},
        {"truc 155 ans", std::nullopt, std::nullopt},
        {"Mutu 0 ans", std::nullopt, std::nullopt},
        {"ASSURE 14/06/85 1 39 ANS", std::nullopt, 39},
        {"ASSURÉ 27/03/2000 1 26 ans", CalendarDate{2000y / 3 / 27}, 25},
        {"lien 01/13/1990 105 ans", std::nullopt, 5},
        {"Lien 14/06/19851 40ans", std::nullopt, 40},
        // A date outside an affiliation line is never taken, and the written age is taken as it stands.
        {"Contrat 14/6/1985 32 ans", std::nullopt, 32},
        // Only the first date of a line is tried.
        {"ASSURE 31/02/1985 14/06/1985", std::nullopt, std::nullopt},
        // The first affiliation line with a value wins; later lines are not read.
        {"Lien 12/03/1960\nASSURE 14/06/1985 1 40 ans", CalendarDate{1960y / 3 / 12}, 65},
        {"Droits 12 ans\nASSURE 3 147 ans", std::nullopt, 47},
        {"Patient\nNom : DURAND\nPrénom : CLAIRE\r\nLien/Né(e) : ASSURE 14/06/1985 1 40 ans", CalendarDate{1985y / 6 / 14},
         40},
        // Digits of another script are decimal digits too.
        {"ASSURE \u0661\u0664/06/1985", CalendarDate{1985y / 6 / 14}, 40},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(parse_patient_dob(c.text, TODAY), c.dob) << c.text;
        EXPECT_EQ(parse_patient_age(c.text, TODAY), c.age) << c.text;
    }
}

TEST(PanelTextParser, LineStepsOfTheAgeAndDate)
{
    EXPECT_EQ(dob4_from_line("14/06/1985", TODAY), (CalendarDate{1985y / 6 / 14}));
    EXPECT_EQ(dob4_from_line("29/02/2024", TODAY), (CalendarDate{2024y / 2 / 29}));
    EXPECT_EQ(dob4_from_line("29/02/2023", TODAY), std::nullopt);
    EXPECT_EQ(dob4_from_line("00/06/1985", TODAY), std::nullopt);
    EXPECT_EQ(age_from_dob4("x 14/06/1985", TODAY), 40);
    EXPECT_EQ(age_from_ans("247 ans", true), 47);
    EXPECT_EQ(age_from_ans("247 ans", false), std::nullopt);
    EXPECT_EQ(age_from_ans("100 ans", true), std::nullopt); // 0 after the rank correction
    EXPECT_EQ(age_from_ans("42 answers", false), std::nullopt);
    EXPECT_EQ(age_from_ans("1234 ans", false), std::nullopt);
    EXPECT_EQ(age_from_ans("42\tAns.", false), 42);
    EXPECT_EQ(age_on(CalendarDate{2000y / 6 / 15}, TODAY), 25);
    EXPECT_EQ(age_on(CalendarDate{2000y / 6 / 16}, TODAY), 24);
}

TEST(PanelTextParser, ReadPanelIdentityRunsTheThreeParsers)
{
    const std::string text = "Nom : DURAND\nPrenom : CLAIRE\nLien/Ne(e) : ASSURE 14/06/1985 1 40 ans\n\f";
    const PanelIdentity identity = read_panel_identity(text, TODAY);
    EXPECT_EQ(identity, (PanelIdentity{"DURAND", "CLAIRE", 40, CalendarDate{1985y / 6 / 14}}));
}

TEST(PanelTextParser, AValueCutToOneLetterByAnyCharacterNamesNobody)
{
    // An O read as a zero, a stray sign or a letter outside the set: the value stops at it and one letter is left.
    const std::string born = "\nLien/Ne(e) : ASSURE 14/06/1985\n";
    const std::vector<NameCase> cases = {
        {"Nom : L0PEZ\nPrénom : J0SÉ", none(), none()},
        {"Nom : L.OPEZ\nPrénom : J|OSÉ", none(), none()},
        {"Nom : O\u2019NEIL\nPrénom : Y\tVES", none(), none()},
        {"Nom : LÓPEZ\nPrénom : JOSÉ", none(), "JOSÉ"},
        {"Nom : LOPEZ\nPrénom : J0SÉ", "LOPEZ", none()},
        {"Nom : L0\nPrénom : JOSÉ 0", none(), "JOSÉ"},
        {"Nom : O\nPrénom : LI", "O", "LI"},
    };
    for (const NameCase& c : cases) {
        const PanelIdentity identity = read_panel_identity(c.text + born, TODAY);
        EXPECT_EQ(identity.nom, c.nom) << c.text;
        EXPECT_EQ(identity.prenom, c.prenom) << c.text;
        EXPECT_EQ(identity.dob, (CalendarDate {1985y / 6 / 14})) << c.text;
    }
}

TEST(PanelTextParser, ReadsOnlyTheFirstBytesOfAnEndlessText)
{
    const std::string panel = "Nom : DURAND\nPrenom : CLAIRE\nLien/Ne(e) : ASSURE 14/06/1985 1 40 ans\n";
    const std::string junk(MAX_PANEL_TEXT_BYTES, '\v');
    // The panel read whole before a megabyte of OCR noise; nothing read from lines past the bound.
    EXPECT_EQ(read_panel_identity(panel + junk + junk, TODAY),
              (PanelIdentity{"DURAND", "CLAIRE", 40, CalendarDate{1985y / 6 / 14}}));
    EXPECT_EQ(read_panel_identity(junk + panel, TODAY), PanelIdentity{});
    EXPECT_EQ(etat_encart(junk + panel), PanelState::Masque);
}

TEST(PanelTextParser, SplitsLikeTheOcrTextNeeds)
{
    EXPECT_EQ(split_lines(QStringLiteral("a\r\nb\rc\nd\fe\u2028f\u0085g\x1ch\n")),
              (std::vector<QString>{"a", "b", "c", "d", "e", "f", "g", "h"}));
    EXPECT_EQ(split_lines(QStringLiteral("a\n\nb")), (std::vector<QString>{"a", "", "b"}));
    EXPECT_TRUE(split_lines(QString()).empty());
}

} // namespace
} // namespace velmora::counter
