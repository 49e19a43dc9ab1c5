#include "core/latin1_text.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include <QChar>

#include "core/unicode_forms.h"
#include "core/unicode_text.h"

namespace velmora::core {

namespace {

constexpr char32_t LATIN1_LAST = 0xFF;

// The letters without a canonical decomposition and their nearest Latin-1 spelling, by code point.
constexpr std::array<std::pair<char32_t, std::string_view>, 44> LETTERS_WITHOUT_DECOMPOSITION {{
    {U'\u0110', "D"},  {U'\u0111', "d"},  {U'\u0126', "H"},  {U'\u0127', "h"},  {U'\u0131', "i"},  {U'\u0132', "IJ"},
    {U'\u0133', "ij"}, {U'\u0138', "k"},  {U'\u013F', "L"},  {U'\u0140', "l"},  {U'\u0141', "L"},  {U'\u0142', "l"},
    {U'\u0149', "'n"}, {U'\u014A', "N"},  {U'\u014B', "n"},  {U'\u0152', "OE"}, {U'\u0153', "oe"}, {U'\u0166', "T"},
    {U'\u0167', "t"},  {U'\u017F', "s"},  {U'\u0180', "b"},  {U'\u0189', "D"},  {U'\u018F', "E"},  {U'\u0197', "I"},
    {U'\u019A', "l"},  {U'\u01C4', "DZ"}, {U'\u01C5', "Dz"}, {U'\u01C6', "dz"}, {U'\u01C7', "LJ"}, {U'\u01C8', "Lj"},
    {U'\u01C9', "lj"}, {U'\u01CA', "NJ"}, {U'\u01CB', "Nj"}, {U'\u01CC', "nj"}, {U'\u01E4', "G"},  {U'\u01E5', "g"},
    {U'\u0237', "j"},  {U'\u0256', "d"},  {U'\u0259', "e"},  {U'\u0268', "i"},  {U'\u02BC', "'"},  {U'\u1D6B', "ue"},
    {U'\u1E9E', "SS"}, {U'\uA78B', "'"},
}};

static_assert(std::is_sorted(LETTERS_WITHOUT_DECOMPOSITION.begin(), LETTERS_WITHOUT_DECOMPOSITION.end()));

// The Latin-1 spelling of one character beyond Latin-1; empty when it has none.
QString nearest_latin1(char32_t c)
{
    const auto* const found
        = std::lower_bound(LETTERS_WITHOUT_DECOMPOSITION.begin(), LETTERS_WITHOUT_DECOMPOSITION.end(), c,
                           [](const auto& entry, char32_t key) { return entry.first < key; });
    if (found != LETTERS_WITHOUT_DECOMPOSITION.end() && found->first == c) {
        return QString::fromLatin1(found->second.data(), static_cast<qsizetype>(found->second.size()));
    }
    const QString decomposed = normalized(QString::fromUcs4(&c, 1), QString::NormalizationForm_D);
    if (decomposed.isEmpty()) {
        return {};
    }
    const QChar base = decomposed.front();
    if (base.unicode() <= LATIN1_LAST && base.isLetter()) {
        return QString(base);
    }
    return {};
}

} // namespace

QString latin1_reduced(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : normalized(text, QString::NormalizationForm_C).toStdU32String()) {
        if (c <= LATIN1_LAST) {
            out.append(QChar(static_cast<char16_t>(c)));
        } else {
            out.append(nearest_latin1(c));
        }
    }
    return out;
}

std::string latin1_reduced_utf8(std::string_view utf8)
{
    return latin1_reduced(qstring(utf8)).toStdString();
}

std::string latin1_bytes(std::string_view utf8)
{
    return latin1_reduced(qstring(utf8)).toLatin1().toStdString();
}

} // namespace velmora::core
