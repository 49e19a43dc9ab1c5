#include "core/unicode_forms.h"

#include <string>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

namespace velmora::core {
namespace {

static_assert(sizeof(UChar) == sizeof(char16_t));

const icu::Normalizer2* normalizer_for(QString::NormalizationForm form, UErrorCode& status)
{
    switch (form) {
    case QString::NormalizationForm_C:
        return icu::Normalizer2::getNFCInstance(status);
    case QString::NormalizationForm_D:
        return icu::Normalizer2::getNFDInstance(status);
    case QString::NormalizationForm_KC:
        return icu::Normalizer2::getNFKCInstance(status);
    case QString::NormalizationForm_KD:
        return icu::Normalizer2::getNFKDInstance(status);
    }
    return nullptr;
}

} // namespace

QString normalized(const QString& text, QString::NormalizationForm form)
{
    if (text.isEmpty()) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* const normalizer = normalizer_for(form, status);
    if (normalizer == nullptr || U_FAILURE(status)) {
        return text.normalized(form);
    }
    // Read-only alias of the QString's own buffer: no copy on the way in.
    const icu::UnicodeString source(false, reinterpret_cast<const UChar*>(text.utf16()),
                                    static_cast<int32_t>(text.size()));
    const icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status)) {
        return text.normalized(form);
    }
    return QString(reinterpret_cast<const QChar*>(result.getBuffer()), result.length());
}

QString full_case_fold(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = u_strFoldCase(nullptr, 0, source, length, U_FOLD_CASE_DEFAULT, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return text.toCaseFolded();
    }
    std::u16string folded(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), needed, source, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
        return text.toCaseFolded();
    }
    return QString::fromStdU16String(folded);
}

} // namespace velmora::core
