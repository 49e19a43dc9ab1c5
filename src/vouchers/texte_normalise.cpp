#include "vouchers/texte_normalise.h"

#include "core/unicode_text.h"

namespace velmora::vouchers {

QString blancs_reduits(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool pending_blank = false;
    for (const QChar c : text) {
        if (core::is_python_space(c)) {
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

QString majuscules_reduites(const QString& text)
{
    return blancs_reduits(text.toUpper());
}

QString depuis_utf8(std::string_view text)
{
    return core::qstring(text);
}

} // namespace velmora::vouchers
