#include "entretien/ui/champs_patient.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "entretien/interview_constants.h"

namespace velmora::entretien {
namespace champs_patient_test {

const QString RED = QStringLiteral("QLineEdit{border:1px solid #dc2626;background:#fef2f2;}");
const QString BASE = QStringLiteral("QLineEdit{border:1px solid #cbd5e1;border-radius:6px;padding:4px;}");

struct Field {
    QLineEdit champ{};
    Field()
    {
        champ.setStyleSheet(BASE);
        configurer_champ_naissance(&champ);
    }
    bool red() const { return champ.styleSheet() == BASE + RED; }
    void paste(const QString& text)
    {
        champ.selectAll();
        champ.insert(text); // a user edit, as a paste is
    }
    void finish() { QTest::keyClick(&champ, Qt::Key_Return); }
};

TEST(ChampsPatient, OnlyTheBirthDateKeyGetsTheMaskInItsLabel)
{
    EXPECT_EQ(libelle_champ("naissance", "Date de naissance"), QStringLiteral("Date de naissance (JJ/MM/AAAA)"));
    EXPECT_EQ(libelle_champ("nom", "Nom"), QStringLiteral("Nom"));
    EXPECT_EQ(libelle_champ("date_terme", "Date du terme"), QStringLiteral("Date du terme"));
}

TEST(ChampsPatient, CommentNoticeIsAGreyWrappedLabelOfTheScaledSize)
{
    const auto notice = mention_commentaire([](double v) { return static_cast<int>(std::lround(v * 0.9)); });
    EXPECT_EQ(notice->parent(), nullptr);
    EXPECT_EQ(notice->text().toStdString(), std::string(MENTION_COMMENTAIRE));
    EXPECT_EQ(notice->objectName(), QStringLiteral("MentionCommentaire"));
    EXPECT_TRUE(notice->wordWrap());
    EXPECT_EQ(notice->styleSheet(), QStringLiteral("font-size:9px;color:#64748b;"));
    EXPECT_EQ(mention_commentaire({})->styleSheet(), QStringLiteral("font-size:10px;color:#64748b;"));
}

TEST(ChampsPatient, TypingDigitsPutsTheSlashesInAndIsRedUntilTheDateIsWhole)
{
    Field f;
    EXPECT_EQ(f.champ.placeholderText(), QStringLiteral("JJ/MM/AAAA"));
    EXPECT_EQ(f.champ.maxLength(), 10);
    EXPECT_FALSE(f.red());

    struct Step {
        char key;
        const char* shows;
        bool red;
    };
    const Step steps[] = {
        {'0', "0", true},        {'4', "04", true},        {'/', "04", true},         {'0', "04/0", true},
        {'9', "04/09", true},    {'1', "04/09/1", true},   {'9', "04/09/19", true},   {'7', "04/09/197", true},
        {'1', "04/09/1971", false},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&f.champ, step.key);
        EXPECT_EQ(f.champ.text(), QString::fromLatin1(step.shows)) << step.key;
        EXPECT_EQ(f.red(), step.red) << step.shows;
        EXPECT_EQ(f.champ.cursorPosition(), f.champ.text().size());
    }
    QTest::keyClick(&f.champ, '5'); // full: refused
    EXPECT_EQ(f.champ.text(), QStringLiteral("04/09/1971"));

    // Deleting the digit after a slash takes the slash with it.
    f.champ.clear();
    QTest::keyClicks(&f.champ, QStringLiteral("040"));
    EXPECT_EQ(f.champ.text(), QStringLiteral("04/0"));
    QTest::keyClick(&f.champ, Qt::Key_Backspace);
    EXPECT_EQ(f.champ.text(), QStringLiteral("04"));
}

TEST(ChampsPatient, DoubtfulDatesStayRedAfterTheEditAndNothingIsGuessed)
{
    const int next_year = QDate::currentDate().year() + 1;
    struct Case {
        QString typed;
        QString shows;
        bool red;
    };
    const Case cases[] = {
        {QStringLiteral("040971"), QStringLiteral("04/09/71"), true},
        {QStringLiteral("31021990"), QStringLiteral("31/02/1990"), true},
        {QStringLiteral("01011899"), QStringLiteral("01/01/1899"), true},
        {QStringLiteral("0101%1").arg(next_year), QStringLiteral("01/01/%1").arg(next_year), true},
        {QStringLiteral("0101%1").arg(next_year - 1), QStringLiteral("01/01/%1").arg(next_year - 1), false},
    };
    for (const Case& c : cases) {
        Field f;
        QTest::keyClicks(&f.champ, c.typed);
        f.finish();
        EXPECT_EQ(f.champ.text(), c.shows);
        EXPECT_EQ(f.red(), c.red) << c.shows.toStdString();
    }
}

TEST(ChampsPatient, PastedDatesShowAsDayMonthYearAtOnce)
{
    struct Case {
        const char* pasted;
        const char* shows;
        bool red;
    };
    const Case cases[] = {
        {"1971-09-04", "04/09/1971", false},          {"4.9.1971", "04/09/1971", false},
        {"4/9/1971", "04/09/1971", false},            {"04091971", "04/09/1971", false},
        {"19710904", "04/09/1971", false},            {"1971-09-04 00:00:00", "04/09/1971", false},
        {"2099-01-01", "20/99/0101", true},
    };
    for (const Case& c : cases) {
        Field f;
        f.paste(QString::fromLatin1(c.pasted));
        EXPECT_EQ(f.champ.text(), QString::fromLatin1(c.shows)) << c.pasted;
        EXPECT_EQ(f.red(), c.red) << c.pasted;
    }
}

TEST(ChampsPatient, ProgramSetTextKeepsItsFormUntilAnEditEndsAndOnlyBlanksAreNotRed)
{
    Field f;
    f.champ.setText(QStringLiteral("1971-09-04"));
    EXPECT_EQ(f.champ.text(), QStringLiteral("1971-09-04"));
    EXPECT_FALSE(f.red());
    f.finish();
    EXPECT_EQ(f.champ.text(), QStringLiteral("04/09/1971"));

    f.champ.setText(QStringLiteral("n'importe"));
    EXPECT_TRUE(f.red());
    f.champ.setText(QStringLiteral("   "));
    EXPECT_FALSE(f.red());
    EXPECT_EQ(f.champ.styleSheet(), BASE);

    // A style set after the configuration is replaced at the next change: colouring starts from the base.
    f.champ.setStyleSheet(QStringLiteral("QLineEdit{color:blue;}"));
    f.champ.setText(QStringLiteral("12"));
    EXPECT_EQ(f.champ.styleSheet(), BASE + RED);

    // A field without a style of its own gets the red rule alone.
    QLineEdit plain;
    configurer_champ_naissance(&plain);
    plain.setText(QStringLiteral("31/02/1990"));
    EXPECT_EQ(plain.styleSheet(), RED);
}

} // namespace champs_patient_test
} // namespace velmora::entretien
