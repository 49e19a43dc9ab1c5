#include "ui/cards/substitution_forms.h"

#include <string>

#include <QString>

#include "core/values.h"

namespace velmora::ui {
namespace {

// The text of a loose value: a text as it is, nothing as the empty text, anything else as its printed form.
QString form_value_text(const nlohmann::json& value)
{
    return QString::fromStdString(core::py_text_unless_none(value));
}

} // namespace

bool substitution_is_amber(const nlohmann::json& trigger)
{
    const nlohmann::json render = core::member_or_null(trigger, "render");
    return render.is_string() && form_value_text(render).trimmed().toLower() == QStringLiteral("amber");
}

bool substitution_is_cascade(const nlohmann::json& trigger)
{
    const nlohmann::json candidates = core::member_or_null(trigger, "candidates");
    if (!candidates.is_array()) {
        return false;
    }
    for (const auto& candidate : candidates) {
        if (core::truthy(core::member_or_null(candidate, "action"))) {
            return true;
        }
    }
    return false;
}

nlohmann::json amber_substitution_item(const nlohmann::json& trigger)
{
    const QString label = form_value_text(core::member_or_null(trigger, "category_label")).trimmed();
    return {
        {"category", form_value_text(core::member_or_null(trigger, "category")).toStdString()},
        {"label", label.isEmpty() ? std::string(AMBER_LABEL_DEFAULT) : label.toStdString()},
        {"rationale", form_value_text(core::member_or_null(trigger, "info_text")).trimmed().toStdString()},
    };
}

} // namespace velmora::ui
