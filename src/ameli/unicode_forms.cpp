#include "ameli/unicode_forms.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <QStringList>

#include "core/unicode_text.h"

namespace velmora::ameli {

QString nfc(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

QString nfd(const QString& text)
{
    return text.normalized(QString::NormalizationForm_D);
}

QString full_case_fold(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    static_assert(sizeof(UChar) == sizeof(char16_t));
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    // Full folding grows a text by at most three units per unit.
    std::u16string folded(static_cast<std::size_t>(length) * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()),
                                          static_cast<int32_t>(folded.size()), source, length,
                                          U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
        return text.toCaseFolded();
    }
    folded.resize(static_cast<std::size_t>(written));
    return QString::fromStdU16String(folded);
}

std::vector<QString> split_on_space(const QString& text)
{
    std::vector<QString> pieces;
    QString current;
    for (const QChar c : text) {
        if (core::is_python_space(c)) {
            if (!current.isEmpty()) {
                pieces.push_back(current);
                current.clear();
            }
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) {
        pieces.push_back(current);
    }
    return pieces;
}

QString collapse_spaces(const QString& text)
{
    QStringList pieces;
    for (const QString& piece : split_on_space(text)) {
        pieces.append(piece);
    }
    return pieces.join(QLatin1Char(' '));
}

qsizetype code_points(const QString& text)
{
    return static_cast<qsizetype>(text.toUcs4().size());
}

} // namespace velmora::ameli
