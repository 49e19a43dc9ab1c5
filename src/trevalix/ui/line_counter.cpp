#include "trevalix/ui/line_counter.h"

namespace velmora::trevalix::ui {

namespace {

int plan_int(const nlohmann::json& plan, const char* key, int fallback)
{
    const auto found = plan.find(key);
    if (found == plan.end() || !found->is_number()) {
        return fallback;
    }
    const int value = found->is_number_integer() ? found->get<int>() : static_cast<int>(found->get<double>());
    return value == 0 ? fallback : value;
}

int code_points(const QString& text)
{
    return static_cast<int>(text.toUcs4().size());
}

} // namespace

CounterDisplay counter_display(int n, const nlohmann::json& plan, int capacity)
{
    if (plan.is_object() && !plan.empty()) {
        const int plan_capacity = plan_int(plan, "capacity", 0);
        const int tier = plan_int(plan, "tier", 0);
        const int pages = plan_int(plan, "pages", 1);
        if (tier == 0 && pages == 1) {
            return {QStringLiteral("%1 / ~%2 caractères").arg(n).arg(plan_capacity), QStringLiteral("muted"), false};
        }
        if (pages == 1) {
            const auto found = plan.find("posologie");
            const int m = found != plan.end() && found->is_string()
                              ? code_points(QString::fromStdString(found->get<std::string>()))
                              : 0;
            return {QStringLiteral("%1 car. — sera abrégé (palier %2) : %3").arg(n).arg(tier).arg(m),
                    QStringLiteral("warn"), true};
        }
        return {QStringLiteral("%1 car. — trop long : %2 étiquettes").arg(n).arg(pages), QStringLiteral("bad"), true};
    }
    if (capacity > 0) {
        const bool over = n > capacity;
        QString text = QStringLiteral("%1 / ~%2 caractères").arg(n).arg(capacity);
        if (over) {
            text += QStringLiteral("  — sera tronqué");
        }
        return {text, over ? QStringLiteral("bad") : QStringLiteral("muted"), false};
    }
    return {n > 0 ? QStringLiteral("%1 caractères").arg(n) : QString(), std::nullopt, false};
}

QString counter_style(const ScaleFunction& scale, const PosologiePalette& palette, const QString& colour_key)
{
    return QStringLiteral("font-size:%1px;color:%2;").arg(scale(10)).arg(colour(palette, colour_key));
}

QString print_button_style(bool printable, const ScaleFunction& scale, const PosologiePalette& palette)
{
    if (printable) {
        return QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;padding:%3px %4px;"
                              "font-weight:700;font-size:%5px;}QPushButton:hover{background:%6;}")
            .arg(colour(palette, "accent"))
            .arg(scale(8))
            .arg(scale(6))
            .arg(scale(12))
            .arg(scale(12))
            .arg(colour(palette, "accent2"));
    }
    return QStringLiteral("QPushButton{background:transparent;color:%1;border:1px dashed %2;border-radius:%3px;"
                          "padding:%4px %5px;font-weight:600;font-size:%6px;}")
        .arg(colour(palette, "muted"))
        .arg(colour(palette, "border"))
        .arg(scale(8))
        .arg(scale(6))
        .arg(scale(12))
        .arg(scale(12));
}

} // namespace velmora::trevalix::ui
