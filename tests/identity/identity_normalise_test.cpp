#include "identity/identity_normalise.h"

#include <string>

#include <gtest/gtest.h>

namespace velmora::identity {
namespace identity_normalise_test {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

struct TextCase {
    const char* input;
    const char* expected;
};

constexpr int YEAR = 2025; // a fixed current year for the birth window

TEST(NormIdent, FoldsAccentsCaseAndSeparators)
{
    const TextCase cases[] = {
        {"MARTÍN", "martin"},
        {"Martin", "martin"},
        {"martin  ", "martin"},
        {"Jean-Pierre", "jean pierre"},
        {"  ÉLODIE  d'Arc\t", "elodie d arc"},
        {"Dupont 2", "dupont 2"},
        {"İlker", "ilker"},          // dotted capital I decomposes to I + mark
        {"Ångström", "angstrom"},
        {"Kelvin\u212A", "kelvink"}, // the Kelvin sign decomposes canonically to K
        {" -- ' . ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(norm_ident(u8(c.input)).toStdString(), c.expected);
    }
    EXPECT_EQ(norm_ident(QString()), QString());
}

TEST(NormIdent, LettersWithoutCanonicalDecompositionBecomeSeparators)
{
    const TextCase cases[] = {
        {"Großmann", "gro mann"}, // not "grossmann"
        {"Cœur", "c ur"},
        {"Ørsted", "rsted"},
        {"\uFB01lou", "lou"},     // the ligature fi has only a compatibility decomposition
        {"Yıldız", "y ld z"},     // dotless i
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(norm_ident(u8(c.input)).toStdString(), c.expected);
    }
}

TEST(NormNaissance, ReadsTheAcceptedForms)
{
    const TextCase cases[] = {
        {"12/03/1985", "1985-03-12"},
        {"12.03.1985", "1985-03-12"},
        {"12 03 1985", "1985-03-12"},
        {"  12/03/1985  ", "1985-03-12"},
        {"(12/03/1985)", "1985-03-12"},
        {"né le 12/03/1985", "1985-03-12"},
        {"1985-3-12", "1985-03-12"},
        {"1985-03-12", "1985-03-12"},
        {"1985-03-12 00:00:00", "1985-03-12"},
        {"1985-03-12T00:00:00.000Z", "1985-03-12"},
        {"12/03/1985 9:05", "1985-03-12"},
        {"12031985", "1985-03-12"},   // compact, day first
        {"19850312", "1985-03-12"},   // compact, year first
        {"3/12/1985", "1985-12-03"},  // day first when the first piece is not 4 digits
        {"12/03/001985", "1985-03-12"}, // pieces are read as whole numbers
        {"29/02/2000", "2000-02-29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(norm_naissance(u8(c.input), YEAR).toStdString(), c.expected);
    }
}

TEST(NormNaissance, RefusesWhatItCannotReadWithoutGuessing)
{
    const char* const cases[] = {
        "12/03/85",                  // two-digit years are never expanded
        "31/12/1899",
        "29/02/2001",
        "31/04/1985",
        "00/03/1985",
        "12/13/1985",
        "1203198",                   // 7 digits
        "120319850",                 // 9 digits
        "12 mars 1985",              // two digit pieces
        "12/03/1985/1",              // four pieces
        "1985-03-12T10:00:00+01:00", // a UTC offset keeps the time in place
        "001985-03-12",              // six-digit first piece: day first, year 12
        "pas de date",
        "",
        "   ",
    };
    for (const char* input : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(norm_naissance(u8(input), YEAR), QString());
    }
    EXPECT_EQ(norm_naissance(QString(), YEAR), QString());
}

TEST(NormNaissance, BirthWindowRunsFrom1900ToTheCurrentYearIncluded)
{
    EXPECT_EQ(norm_naissance(u8("01/01/1900"), YEAR), u8("1900-01-01"));
    EXPECT_EQ(norm_naissance(u8("31/12/2025"), YEAR), u8("2025-12-31"));
    EXPECT_EQ(norm_naissance(u8("01/01/2026"), YEAR), QString());

    // Without a year given, the window ends with the workstation's current year.
    const int current = QDate::currentDate().year();
    EXPECT_EQ(norm_naissance(QStringLiteral("31/12/%1").arg(current)), QStringLiteral("%1-12-31").arg(current));
    EXPECT_EQ(norm_naissance(QStringLiteral("01/01/%1").arg(current + 1)), QString());
}

TEST(NormNaissance, DateValuesReadAsTheirIsoText)
{
    EXPECT_EQ(norm_naissance(QDate(1985, 3, 12)), u8("1985-03-12"));
    EXPECT_EQ(norm_naissance(QDate(1850, 1, 1)), QString());
    EXPECT_EQ(norm_naissance(QDate()), QString());
    EXPECT_EQ(naissance_affichable(QDate(1985, 3, 2)), u8("02/03/1985"));
    EXPECT_EQ(naissance_affichable(QDate()), QString());
}

TEST(DatePlausible, ChecksCalendarAndWindow)
{
    EXPECT_EQ(detail::_date_plausible(1985, 3, 12, YEAR), QDate(1985, 3, 12));
    EXPECT_EQ(detail::_date_plausible(u"2025", u"12", u"31", YEAR), QDate(2025, 12, 31));
    EXPECT_EQ(detail::_date_plausible(u"2024", u"02", u"29", YEAR), QDate(2024, 2, 29));
    EXPECT_FALSE(detail::_date_plausible(2023, 2, 29, YEAR));
    EXPECT_FALSE(detail::_date_plausible(1899, 12, 31, YEAR));
    EXPECT_FALSE(detail::_date_plausible(2026, 1, 1, YEAR));
    EXPECT_FALSE(detail::_date_plausible(u"1985", u"0", u"12", YEAR));
    EXPECT_FALSE(detail::_date_plausible(u"1985", u"x3", u"12", YEAR));
    EXPECT_FALSE(detail::_date_plausible(u"1985", u"3", u"", YEAR));
    EXPECT_FALSE(detail::_date_plausible(u"1985", u"3", u"99999999999999999999999", YEAR));
}

TEST(NaissanceAffichable, ShowsJJMMAAAAOrTheTrimmedInput)
{
    const TextCase cases[] = {
        {"1985-03-12", "12/03/1985"},
        {"12/03/1985", "12/03/1985"},
        {"3/12/1985", "03/12/1985"},
        {"1985-03-12 00:00:00", "12/03/1985"},
        {"  12 / 03 / 85 ", "12 / 03 / 85"},
        {"inconnue", "inconnue"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(naissance_affichable(u8(c.input)).toStdString(), c.expected);
    }
    EXPECT_EQ(naissance_affichable(QString()), QString());
}

TEST(FormaterSaisieNaissance, MasksDigitsWhileTyping)
{
    const TextCase cases[] = {
        {"", ""},
        {"1", "1"},
        {"12", "12"},
        {"120", "12/0"},
        {"1203", "12/03"},
        {"12/03/", "12/03"},   // a trailing slash is dropped
        {"12/03/1", "12/03/1"},
        {"12/03/198", "12/03/198"},
        {"12031985", "12/03/1985"},
        {"123456789", "12/34/5678"}, // digits beyond the eighth dropped
        {"1985-03-12", "12/03/1985"}, // a complete date in another form is rewritten
        {"3/12/1985", "03/12/1985"},
        {"abc", ""},
        {"1a2b", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formater_saisie_naissance(u8(c.input)).toStdString(), c.expected);
    }
    EXPECT_EQ(MASQUE_NAISSANCE.size(), 10);
    EXPECT_EQ(MASQUE_NAISSANCE, u"JJ/MM/AAAA");
}

TEST(NormNir, KeepsThe13SignificantDigits)
{
    const TextCase cases[] = {
        {"1 85 03 75 123 456 78", "1850375123456"}, // with its key
        {"1850375123456", "1850375123456"},         // without
        {"  185037512345678  ", "1850375123456"},
        {"18503751234567899", "1850375123456"},     // further digits dropped
        {"2 85 05 2A 123 456 78", "2850519123456"}, // Corsica 2A -> 19
        {"2 85 05 2a 123 456", "2850519123456"},
        {"2 85 05 2B 123 456 78", "2850518123456"}, // Corsica 2B -> 18
        {"2-85-05-2A-123-456-78", "2850521234567"}, // letters beyond the 8th character are only dropped
        {"185037512345", ""},                        // 12 digits
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(norm_nir(u8(c.input)).toStdString(), c.expected);
    }
    EXPECT_EQ(norm_nir(QString()), QString());
}

} // namespace
} // namespace velmora::identity
