#include "trevalix/ui/posologie_style.h"

#include <QRegularExpression>

namespace velmora::trevalix::ui {

const PosologiePalette& default_palette()
{
    static const PosologiePalette palette{
        {QStringLiteral("accent"), QStringLiteral("#3aa99a")}, {QStringLiteral("accent2"), QStringLiteral("#2f8c80")},
        {QStringLiteral("bg"), QStringLiteral("#eef2f4")},     {QStringLiteral("border"), QStringLiteral("#e6eaec")},
        {QStringLiteral("text"), QStringLiteral("#1f2933")},   {QStringLiteral("muted"), QStringLiteral("#9aa0a6")},
        {QStringLiteral("ok"), QStringLiteral("#16a34a")},     {QStringLiteral("warn"), QStringLiteral("#d97706")},
        {QStringLiteral("bad"), QStringLiteral("#be123c")},
    };
    return palette;
}

PosologiePalette palette_over(const PosologiePalette& injected)
{
    PosologiePalette palette = default_palette();
    for (const auto& [key, value] : injected) {
        palette[key] = value;
    }
    return palette;
}

QString colour(const PosologiePalette& palette, const QString& key)
{
    const auto found = palette.find(key);
    return found == palette.end() ? QString() : found->second;
}

QString style_sheet(const QString& pattern, const ScaleFunction& scale, const PosologiePalette& palette)
{
    static const QRegularExpression placeholder(QStringLiteral("\\[([0-9]+|[A-Za-z_][A-Za-z0-9_]*)\\]"));
    QString sheet;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& found : placeholder.globalMatch(pattern)) {
        sheet += pattern.mid(from, found.capturedStart() - from);
        const QString name = found.captured(1);
        bool number = false;
        const int pixels = name.toInt(&number);
        sheet += number ? QString::number(scale(pixels)) : colour(palette, name);
        from = found.capturedEnd();
    }
    return sheet + pattern.mid(from);
}

QStringList sources_ligne()
{
    return {SOURCE_ORDONNANCE, SOURCE_PANIER, SOURCE_MANUEL};
}

QString badge_text(const QString& source)
{
    if (source == SOURCE_MANUEL) {
        return QStringLiteral("saisi");
    }
    return source;
}

QString evenement_ouverture(const QStringList& sources)
{
    if (sources.contains(SOURCE_ORDONNANCE)) {
        return QStringLiteral("poso_onglet_ordo");
    }
    if (sources.contains(SOURCE_PANIER)) {
        return QStringLiteral("poso_onglet_panier");
    }
    return QStringLiteral("poso_onglet_vide");
}

} // namespace velmora::trevalix::ui
