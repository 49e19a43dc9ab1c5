// Normalisation and full case folding on ICU: the same texts as Qt's for every form, in one pass over long texts.

#include "core/unicode_forms.h"

#include <QString>

#include <gtest/gtest.h>

namespace velmora::core {
namespace unicode_forms_test {

TEST(UnicodeForms, EveryFormGivesQtsTextForAccentsLigaturesHangulAndOrdering)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("ÉLÉONORE d'Artagnan"),
        QStringLiteral("E\u0301le\u0301onore"),   // decomposed accents
        QStringLiteral("ﬁancée Ⅻ ²"),              // compatibility characters
        QStringLiteral("한국어"),                   // Hangul syllables
        QStringLiteral("a\u0323\u0302 q\u0307\u0323"), // combining marks out of canonical order
        QStringLiteral("Straße \U0001F600"),        // outside the Basic Multilingual Plane
    };
    const QString::NormalizationForm forms[] = {QString::NormalizationForm_C, QString::NormalizationForm_D,
                                                QString::NormalizationForm_KC, QString::NormalizationForm_KD};
    for (const QString& text : texts) {
        for (const auto form : forms) {
            EXPECT_EQ(normalized(text, form), text.normalized(form)) << text.toStdString() << " form " << form;
        }
    }
}

TEST(UnicodeForms, ALongAccentedTextIsDecomposedWhole)
{
    // A megabyte of accented letters: Qt's own normalisation moves the tail of the text for each of them.
    const QString text = QStringLiteral("é").repeated(1 << 20);
    const QString decomposed = normalized(text, QString::NormalizationForm_D);
    ASSERT_EQ(decomposed.size(), 2 * text.size());
    EXPECT_EQ(decomposed.first(2), QStringLiteral("e\u0301"));
    EXPECT_EQ(decomposed.last(2), QStringLiteral("e\u0301"));
    EXPECT_EQ(normalized(decomposed, QString::NormalizationForm_C), text);
}

TEST(UnicodeForms, FullCaseFoldingExpandsWhatQtKeeps)
{
    EXPECT_EQ(full_case_fold(QStringLiteral("Straße ÉTÉ")), QStringLiteral("strasse été"));
    EXPECT_EQ(full_case_fold(QStringLiteral("ﬁ")), QStringLiteral("fi"));
    EXPECT_EQ(full_case_fold(QString()), QString());
}

} // namespace unicode_forms_test
} // namespace velmora::core
