#include "ui/cards/substitution_forms.h"

#include <string>

#include <QString>

#include "core/values.h"
#include "ui/hub/hub_cards.h"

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
    const nlohmann::json render = detail::field(trigger, "render");
    return render.is_string() && form_value_text(render).trimmed().toLower() == QStringLiteral("amber");
}

bool substitution_is_cascade(const nlohmann::json& trigger)
{
    const nlohmann::json candidates = detail::field(trigger, "candidates");
    if (!candidates.is_array()) {
        return false;
    }
    for (const auto& candidate : candidates) {
        if (core::truthy(detail::field(candidate, "action"))) {
            return true;
        }
    }
    return false;
}

nlohmann::json amber_substitution_item(const nlohmann::json& trigger)
{
    const QString label = form_value_text(detail::field(trigger, "category_label")).trimmed();
    return {
        {"category", form_value_text(detail::field(trigger, "category")).toStdString()},
        {"label", label.isEmpty() ? std::string(AMBER_LABEL_DEFAULT) : label.toStdString()},
        {"rationale", form_value_text(detail::field(trigger, "info_text")).trimmed().toStdString()},
    };
}

} // namespace velmora::ui
