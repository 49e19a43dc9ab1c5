#include "ameli/unicode_forms.h"

#include <QStringList>

#include "core/unicode_text.h"
#include "core/unicode_forms.h"

namespace velmora::ameli {

QString nfc(const QString& text)
{
    return core::normalized(text, QString::NormalizationForm_C);
}

QString nfd(const QString& text)
{
    return core::normalized(text, QString::NormalizationForm_D);
}

QString full_case_fold(const QString& text)
{
    return core::full_case_fold(text);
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
