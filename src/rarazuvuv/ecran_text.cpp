#include "rarazuvuv/ecran_text.h"
#include "core/unicode_text.h"
#include "core/unicode_forms.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include <QChar>
#include <QList>
#include <QString>

namespace velmora::rarazuvuv {

namespace {

// Qt's toUpper moves the rest of the text for each letter whose capital is longer (a "ß" becomes "SS"): time in the
// square of the text's length. Upper-cased a piece at a time (a piece never ends inside a surrogate pair, and the
// capital of a letter does not depend on its neighbours), a text takes time in proportion to its length.
constexpr qsizetype UPPER_PIECE = 1024;

QString upper(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = std::min(UPPER_PIECE, text.size() - at);
        if (at + length < text.size() && text.at(at + length - 1).isHighSurrogate()) {
            ++length;
        }
        out += text.mid(at, length).toUpper();
        at += length;
    }
    return out;
}

} // namespace
std::string normaliser(std::optional<std::string_view> texte)
{
    if (!texte || texte->empty()) {
        return {};
    }
    const QString decomposed = core::normalized(upper(core::qstring(*texte)), QString::NormalizationForm_D);

    std::string key;
    bool pending_space = false;
    for (const char32_t c : decomposed.toUcs4()) {
        if (QChar::combiningClass(c) != 0) {
            continue; // an accent: the base letter stays joined to its word
        }
        if (c >= U'A' && c <= U'Z') {
            if (pending_space && !key.empty()) {
                key += ' ';
            }
            pending_space = false;
            key += static_cast<char>(c);
        } else {
            pending_space = true;
        }
    }
    return key;
}

int ecart(std::optional<std::string_view> a, std::optional<std::string_view> b)
{
    const std::string_view left = a.value_or(std::string_view());
    const std::string_view right = b.value_or(std::string_view());
    if (left == right) {
        return 0;
    }
    const auto s = core::qstring(left).toUcs4();
    const auto t = core::qstring(right).toUcs4();

    std::vector<int> previous(static_cast<std::size_t>(t.size()) + 1);
    std::iota(previous.begin(), previous.end(), 0);
    std::vector<int> row(previous.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        row[0] = static_cast<int>(i + 1);
        for (qsizetype j = 0; j < t.size(); ++j) {
            const auto col = static_cast<std::size_t>(j) + 1;
            const int change = previous[col - 1] + (s[i] == t[j] ? 0 : 1);
            row[col] = std::min({previous[col] + 1, row[col - 1] + 1, change});
        }
        std::swap(previous, row);
    }
    return previous.back();
}

} // namespace velmora::rarazuvuv
