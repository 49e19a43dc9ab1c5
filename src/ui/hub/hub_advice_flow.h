#pragma once

// The advice flow on the GUI hub: an analysed basket's display payload becomes the advice card at the top left
// (its product picture fetched on a short-lived worker thread first), the recommended product's code goes to
// the clipboard, the card's end opens the end-of-sale ticket window or completes the flow, and the window's
// close completes it. This header holds what the hub is handed for it and the pure decisions on the payload;
// the slots live in hub_advice_flow.cpp.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QMetaType>
#include <QPixmap>
#include <QString>

#include <nlohmann/json.hpp>

#include "ui/cards/advice_card.h"
#include "ui/selection/selection_dialog.h"
#include "ui/selection/selection_services.h"

namespace velmora::ui {

// Default of the forced-print delay and of a card without a display time, in seconds.
inline constexpr int ADVICE_FLOW_DEFAULT_SECONDS = 30;

// Downloads and decodes a product picture; a null QImage when there is none. Called on the prefetch thread:
// it must own what it uses and never throw (a throw only costs the picture).
using PictureDownloader = std::function<QImage(const std::string& url)>;
// Builds the end-of-sale ticket window (hidden); the hub holds it, shows it and deletes it once closed.
using SelectionDialogFactory = std::function<SelectionDialog*(SelectionDialogOptions options)>;
// Puts a text on the system clipboard.
using ClipboardSetter = std::function<void(const QString& text)>;

struct AdviceFlowServices {
    // BASE_API_URL: the main server's base address (scheme and host, no trailing slash).
    std::string base_api_url{};
    // `_elig_dans_fenetre`: the eligibilities print on the advice ticket (single-ticket mode). Missing: false.
    std::function<bool()> elig_dans_fenetre{};
    // Empty: download_image_sync on a client of the flow's own, then pil_to_qimage.
    PictureDownloader download_picture{};
    // Empty: the application's clipboard, when it has one.
    ClipboardSetter clipboard{};
    // Where the card's rating goes; empty: not sent.
    AdviceRatingSender send_rating{};
    // What the ticket window calls on the rest of the program; used by the default factory.
    SelectionServices selection{};
    // Empty: a SelectionDialog built with `selection`.
    SelectionDialogFactory make_selection{};
};

// The fourteen values of one advice card, in the order the hub hands them on.
struct AdviceNotification {
    nlohmann::json ordonnance_id{};
    nlohmann::json conseil_gratuit = "";
    nlohmann::json conseil_gratuit_context = "";
    std::string badge{};
    // The recommended product: a map, or null.
    nlohmann::json recommendation{};
    nlohmann::json sales_phrase = "";
    // The product picture; null when there is none.
    QImage image{};
    std::vector<nlohmann::json> all_gratuit{};
    std::vector<nlohmann::json> all_payant{};
    int timeout_ms = ADVICE_FLOW_DEFAULT_SECONDS * 1000;
    bool show_selection_window = true;
    bool force_print = false;
    int force_print_delay = ADVICE_FLOW_DEFAULT_SECONDS;
    std::optional<std::vector<nlohmann::json>> eligibilities{};
};

// What the hub remembers of the last card it showed, for the assistant panel's re-show.
struct LastTopLeft {
    nlohmann::json conseil_gratuit{};
    nlohmann::json conseil_gratuit_context{};
    std::string badge{};
    nlohmann::json recommendation{};
    nlohmann::json sales_phrase{};
    nlohmann::json ordonnance_id{};
    int timeout_ms = 0;
    // Null when the card had no picture.
    QPixmap pixmap{};
};

// The card values of a display payload (no picture yet). `printing_enabled`: TICKET_PRINTING_ENABLED now;
// forced printing needs it as well as the payload's switch.
AdviceNotification read_advice_payload(const nlohmann::json& payload, bool printing_enabled);

// The card's badge: the trimmed "contexte" of the first paid advice, the empty text without one.
std::string advice_badge(const std::vector<nlohmann::json>& all_payant);

// The picture address of a recommendation: nothing without a map holding a non-empty "name"; its "image_url"
// when not empty; else `base_api_url` + "/static/images_detourees/" + "cip_code" as text + ".png".
std::optional<std::string> advice_picture_address(const nlohmann::json& recommendation,
                                                  const std::string& base_api_url);

// The code put on the clipboard: "code13", else "cip_code", as text; empty when neither is set.
std::string advice_clipboard_code(const nlohmann::json& recommendation);

// Whether a recommendation counts as present: a non-empty map.
bool advice_has_recommendation(const nlohmann::json& recommendation);

} // namespace velmora::ui

Q_DECLARE_METATYPE(velmora::ui::AdviceNotification)
