#include "trevalix/qr_notification.h"

#include <stdexcept>

#include "core/values.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

std::optional<QrNotice> qr_notification(const nlohmann::json& payload)
{
    if (payload.is_null() || (payload.is_object() && payload.empty())) {
        return std::nullopt;
    }
    if (!payload.is_object()) {
        throw std::invalid_argument("résultat qui n'est pas un objet");
    }
    const auto& notifications = core::member_or_null(payload, "notifications");
    if (notifications.is_null() || notifications.is_string() || notifications.is_object()
        || (notifications.is_boolean() && !notifications.get<bool>())) {
        return std::nullopt;
    }
    if (!notifications.is_array()) {
        throw std::invalid_argument("notifications qui n'est pas une liste");
    }
    for (const auto& notification : notifications) {
        if (!notification.is_object() || core::member_or_null(notification, "type") != TYPE_QR) {
            continue;
        }
        std::string titre = core::py_text_if_truthy(notification, "titre");
        if (titre.empty()) {
            titre = QR_DEFAULT_TITLE;
        }
        return QrNotice{first_characters(titre, 80), first_characters(core::py_text_if_truthy(notification, "texte"), 300)};
    }
    return std::nullopt;
}

} // namespace velmora::trevalix
