#include "vouchers/texte_normalise.h"

namespace velmora::vouchers {

namespace {

bool is_white_space(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || (u >= 0x1C && u <= 0x1F);
}

} // namespace

QString blancs_reduits(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool pending_blank = false;
    for (const QChar c : text) {
        if (is_white_space(c)) {
            pending_blank = !out.isEmpty();
            continue;
        }
        if (pending_blank) {
            out.append(u' ');
            pending_blank = false;
        }
        out.append(c);
    }
    return out;
}

QString rogner(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && is_white_space(text[first])) {
        ++first;
    }
    while (last > first && is_white_space(text[last - 1])) {
        --last;
    }
    return text.mid(first, last - first);
}

QString majuscules_reduites(const QString& text)
{
    return blancs_reduits(text.toUpper());
}

QString depuis_utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace velmora::vouchers
