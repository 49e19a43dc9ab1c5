#pragma once

// The QR notice of a digital prescription: the first notification of type "qr_ordonnance_numerique" of an
// analysis result, its title (80 characters at most, "QR code à scanner" by default) and text (300 at most).

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora::trevalix {

inline constexpr const char* TYPE_QR = "qr_ordonnance_numerique";
inline constexpr const char* QR_DEFAULT_TITLE = "QR code à scanner";

struct QrNotice {
    std::string titre;
    std::string texte;
    bool operator==(const QrNotice&) const = default;
};

// Nothing when the result carries no such notification. Throws std::invalid_argument for a result that is not a
// map or a `notifications` of another kind than a list, a text or a map.
std::optional<QrNotice> qr_notification(const nlohmann::json& payload);

} // namespace velmora::trevalix
