// The advice flow on the GUI hub: from an analysed basket's payload to the advice card, then to the end-of-sale
// ticket window, then back to the basket session. Every slot runs on the GUI thread; only the picture prefetch
// runs on a short-lived worker, which works on its own copies and hands the card's values back through a
// queued call on the application object.
//
// A prefetch that fails in any way (download, decoding, an exception, even a worker that could not be started)
// still delivers the card, without a picture: its delivery is owned by a guard that delivers when it is
// dropped. The card's end then completes the flow as usual, so the basket session never waits for ever.

#include "ui/hub/ui_controller.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include "core/ascii.h"
#include "core/exception_barrier.h"
#include "core/gui_handoff.h"
#include "core/http.h"
#include "core/threads.h"
#include "core/values.h"
#include "core/text_cap.h"
#include "counter/basket/product_picture.h"
#include "counter/model/eligibility_recall.h"
#include "counter/basket/scan_session.h"
#include "counter/model/visit_marks.h"
#include "ui/hub/hub_cards.h"

namespace velmora::ui {
namespace {

using detail::hub_log;
using nlohmann::json;

json member(const json& map, const char* key)
{
    return detail::field(map, key);
}

// A value read as `x or fallback`.
json or_value(const json& value, json fallback)
{
    return core::truthy(value) ? value : std::move(fallback);
}

std::vector<json> list_of(const json& value)
{
    if (!value.is_array()) {
        return {};
    }
    return {value.begin(), value.end()};
}

// A whole number of seconds: 0, empty or unreadable counts as the default; 12.7 reads as 12.
int seconds_or_default(const json& value)
{
    if (!core::truthy(value)) {
        return ADVICE_FLOW_DEFAULT_SECONDS;
    }
    const long long seconds = core::to_int_or(value, ADVICE_FLOW_DEFAULT_SECONDS);
    return static_cast<int>(core::clamp_value<long long>(seconds, -86400, 86400));
}

std::size_t list_size(const std::optional<std::vector<json>>& items)
{
    return items ? items->size() : 0;
}

PictureDownloader default_downloader()
{
    return [http = std::make_shared<const core::HttpClient>()](const std::string& url) {
        const auto picture = counter::download_image_sync(*http, url);
        return picture ? counter::pil_to_qimage(*picture) : QImage();
    };
}

// Hands the card's values to the hub on the GUI thread, exactly once: when the prefetch delivers, or when the
// last copy of the prefetch is dropped without having delivered (a throw, a worker that never started).
class NotificationDelivery {
public:
    NotificationDelivery(QPointer<UiController> hub, AdviceNotification notification)
        : hub_(std::move(hub))
        , notification_(std::move(notification))
    {
    }
    NotificationDelivery(const NotificationDelivery&) = delete;
    NotificationDelivery& operator=(const NotificationDelivery&) = delete;
    ~NotificationDelivery() { deliver(); }

    void set_image(QImage image) { notification_.image = std::move(image); }

    void deliver() noexcept
    {
        if (delivered_) {
            return;
        }
        delivered_ = true;
        try {
            auto* app = QCoreApplication::instance();
            if (app == nullptr) {
                return;
            }
            core::post_to_gui(app, [hub = std::move(hub_), notification = std::move(notification_)] {
                if (hub != nullptr) {
                    Q_EMIT hub->readyNotification(notification);
                }
            });
        } catch (...) { // NOLINT(bugprone-empty-catch): nothing may leave a worker's last step
        }
    }

private:
    QPointer<UiController> hub_;
    AdviceNotification notification_;
    bool delivered_ = false;
};

} // namespace

// ---- decisions on the payload ----------------------------------------------------------------------------------

bool advice_has_recommendation(const json& recommendation)
{
    return recommendation.is_object() && !recommendation.empty();
}

std::string advice_badge(const std::vector<json>& all_payant)
{
    if (all_payant.empty()) {
        return {};
    }
    const json contexte = member(all_payant.front(), "contexte");
    if (!core::truthy(contexte)) {
        return {};
    }
    return std::string(core::ascii_trim(core::py_value_text(contexte)));
}

std::optional<std::string> advice_picture_address(const json& recommendation, const std::string& base_api_url)
{
    if (!advice_has_recommendation(recommendation) || !core::truthy(member(recommendation, "name"))) {
        return std::nullopt;
    }
    if (const json url = member(recommendation, "image_url"); core::truthy(url)) {
        return core::py_value_text(url);
    }
    return base_api_url + "/static/images_detourees/" + core::py_value_text(member(recommendation, "cip_code"))
           + ".png";
}

std::string advice_clipboard_code(const json& recommendation)
{
    json code = member(recommendation, "code13");
    if (!core::truthy(code)) {
        code = member(recommendation, "cip_code");
    }
    return core::py_text_if_truthy(code);
}

AdviceNotification read_advice_payload(const json& payload, bool printing_enabled)
{
    AdviceNotification n;
    n.ordonnance_id = member(payload, "ordonnance_id");
    n.conseil_gratuit = or_value(member(payload, "conseil_gratuit"), "");
    n.conseil_gratuit_context = or_value(member(payload, "conseil_gratuit_context"), "");
    const json recommendation = member(payload, "recommendation");
    n.recommendation = recommendation.is_object() ? recommendation : json();
    n.sales_phrase = or_value(member(payload, "sales_phrase"), "");
    n.all_gratuit = list_of(member(payload, "all_gratuit"));
    n.all_payant = list_of(member(payload, "all_payant"));
    n.badge = advice_badge(n.all_payant);
    n.timeout_ms = seconds_or_default(member(payload, "time_notif")) * 1000;
    const bool has_ssw = payload.is_object() && payload.contains("show_selection_window");
    const json ssw = member(payload, "show_selection_window");
    n.show_selection_window = !has_ssw || core::switch_value(ssw);
    const json force = member(payload, "force_print_enabled");
    n.force_print = core::switch_value(force) && printing_enabled;
    n.force_print_delay = seconds_or_default(member(payload, "force_print_delay_seconds"));
    n.eligibilities = list_of(member(payload, "eligibilities"));
    return n;
}

// ---- the flow --------------------------------------------------------------------------------------------------

void UiController::_on_show_flow(const nlohmann::ordered_json& payload)
{
    core::run_guarded("UiController._on_show_flow", [&] {
        const bool printing = _printing_enabled();
        AdviceNotification notification = read_advice_payload(json(payload), printing);

        // A card of an older basket goes without `closed`: its selection window (and forced print) must not run.
        if (_notif != nullptr) {
            try {
                _notif->dismiss_silently();
            } catch (...) { // NOLINT(bugprone-empty-catch): an optional screen step
            }
        }
        _notif = nullptr;

        const auto address = advice_picture_address(notification.recommendation, _advice.base_api_url);
        const PictureDownloader download = _advice.download_picture ? _advice.download_picture : default_downloader();
        auto delivery = std::make_shared<NotificationDelivery>(QPointer<UiController>(this), std::move(notification));
        auto prefetch = [delivery, download, address] {
            if (address) {
                core::run_guarded("prefetch_then_show", [&] { delivery->set_image(download(*address)); }, hub_log());
            }
            delivery->deliver();
        };
        try {
            if (_services.run_detached) {
                _services.run_detached("", std::move(prefetch));
            } else {
                core::run_detached("", std::move(prefetch), {.logger = hub_log()});
            }
        } catch (...) { // NOLINT(bugprone-empty-catch): the dropped delivery shows the card without a picture
        }
    }, hub_log());
}

void UiController::_show_notification(const AdviceNotification& n)
{
    const bool shown = core::run_guarded("UiController._show_notification", [&] {
        hub_log()->info("[UI] Notification ordonnance_id={} reco={} ssw={} force_print={} timeout_ms={} elig={}",
                        core::capped_for_log(core::py_value_text(n.ordonnance_id)),
                        core::py_bool(advice_has_recommendation(n.recommendation)),
                        core::py_bool(n.show_selection_window), core::py_bool(n.force_print), n.timeout_ms,
                        list_size(n.eligibilities));

        std::vector<json> eligibilities = n.eligibilities.value_or(std::vector<json>{});
        if (eligibilities.size() > counter::ELIG_DISPLAY_MAX) {
            eligibilities.resize(counter::ELIG_DISPLAY_MAX);
        }
        if (!eligibilities.empty() && _advice.elig_dans_fenetre && _advice.elig_dans_fenetre()
            && _elig_notif != nullptr) {
            try {
                _elig_notif->close_bubble();
            } catch (...) { // NOLINT(bugprone-empty-catch): an optional screen step
            }
        }

        const QPixmap pixmap = n.image.isNull() ? QPixmap() : QPixmap::fromImage(n.image);

        if (advice_has_recommendation(n.recommendation)) {
            try {
                if (const std::string code = advice_clipboard_code(n.recommendation); !code.empty()) {
                    const QString text = QString::fromStdString(code);
                    if (_advice.clipboard) {
                        _advice.clipboard(text);
                    } else if (auto* clipboard = QGuiApplication::clipboard(); clipboard != nullptr) {
                        clipboard->setText(text);
                    }
                }
            } catch (...) { // NOLINT(bugprone-empty-catch): an optional screen step
            }
        }

        auto* card = new NotificationWidget({.conseil_gratuit = n.conseil_gratuit,
                                             .conseil_gratuit_context = n.conseil_gratuit_context,
                                             .badge = n.badge,
                                             .recommendation = n.recommendation,
                                             .sales_phrase = n.sales_phrase,
                                             .ordonnance_id = n.ordonnance_id,
                                             .timeout_ms = n.timeout_ms,
                                             .font_scale = _display->font_scale(),
                                             .send_rating = _advice.send_rating});
        _notif = card;
        card->set_product_pixmap(pixmap);

        _last_topleft = LastTopLeft{.conseil_gratuit = n.conseil_gratuit,
                                    .conseil_gratuit_context = n.conseil_gratuit_context,
                                    .badge = n.badge,
                                    .recommendation = n.recommendation,
                                    .sales_phrase = n.sales_phrase,
                                    .ordonnance_id = n.ordonnance_id,
                                    .timeout_ms = n.timeout_ms,
                                    .pixmap = pixmap};

        const bool printing = _printing_enabled();
        if (n.show_selection_window && printing) {
            connect(card, &NotificationWidget::closed, this,
                    [this, id = n.ordonnance_id, gratuit = n.all_gratuit, payant = n.all_payant,
                     force = n.force_print, delay = n.force_print_delay, eligibilities] {
                        _open_selection(id, gratuit, payant, force, delay, eligibilities);
                    });
        } else {
            connect(card, &NotificationWidget::closed, this, &UiController::_on_ui_flow_complete);
        }
        card->show_top_left();
    }, hub_log());
    if (!shown) {
        // No card on screen means no end to wait for: the basket session is released now.
        _on_ui_flow_complete();
    }
}

void UiController::_open_selection(const json& ordonnance_id, const std::vector<json>& all_gratuit,
                                   const std::vector<json>& all_payant, bool force_print, int force_print_delay,
                                   const std::optional<std::vector<json>>& eligibilities)
{
    const bool opened = core::run_guarded("UiController._open_selection", [&] {
        if (all_gratuit.empty() && all_payant.empty() && list_size(eligibilities) == 0) {
            hub_log()->info("[UI] No selection content ordonnance_id={}", core::capped_for_log(core::py_value_text(ordonnance_id)));
            _on_ui_flow_complete();
            return;
        }
        if (_sel != nullptr) {
            try {
                _sel->close();
            } catch (...) { // NOLINT(bugprone-empty-catch): an optional screen step
            }
        }

        const QPointer<UiController> hub(this);
        SelectionDialogOptions options{.ordonnance_id = ordonnance_id,
                                       .conseils_gratuit = all_gratuit,
                                       .conseils_payant = all_payant,
                                       .on_close_callback = [hub] {
                                           if (hub != nullptr) {
                                               hub->_on_ui_flow_complete();
                                           }
                                       },
                                       .force_print = force_print,
                                       .force_print_delay = force_print_delay,
                                       .eligibilities = eligibilities,
                                       .font_scale = _display->font_scale()};
        SelectionDialog* dialog = _advice.make_selection
                                      ? _advice.make_selection(std::move(options))
                                      : new SelectionDialog(std::move(options), _selection_services());
        if (dialog == nullptr) {
            throw std::runtime_error("no selection window was built");
        }
        // Top-level and owned by nobody else: it goes once closed, whatever the way.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        _sel = dialog;

        hub_log()->info("[UI] Selection window ordonnance_id={} gratuits={} payants={} eligibilities={}",
                        core::capped_for_log(core::py_value_text(ordonnance_id)), all_gratuit.size(), all_payant.size(),
                        list_size(eligibilities));
        dialog->show();
    }, hub_log());
    if (!opened) {
        _on_ui_flow_complete();
    }
}

SelectionServices UiController::_selection_services() const
{
    SelectionServices services = _advice.selection;
    if (!services.printer_values && _services.ticket_printing_enabled) {
        services.printer_values = [enabled = _services.ticket_printing_enabled] {
            counter::PrinterValues values;
            values.ticket_printing_enabled = enabled();
            return values;
        };
    }
    return services;
}

void UiController::_show_eligibilities_only(const QString& ordonnance_id, const json& eligibilities,
                                           bool force_print, int force_print_delay)
{
    core::run_guarded("UiController._show_eligibilities_only", [&] {
        const json id = ordonnance_id.toStdString();
        const std::vector<json> items = list_of(eligibilities);
        if (_advice.elig_dans_fenetre && _advice.elig_dans_fenetre()) {
            // The window replaces the bubble; the bubble's re-show gives these items for this visit.
            _last_elig = counter::EligibilityItems(items.begin(), items.end());
            _last_elig_passage = _services.visit_marks != nullptr
                                     ? _services.visit_marks->window_passage_key(id)
                                     : std::nullopt;
            if (_elig_notif != nullptr) {
                try {
                    _elig_notif->close_bubble();
                } catch (...) { // NOLINT(bugprone-empty-catch): an optional screen step
                }
            }
        }
        const bool printing = _printing_enabled();
        const bool effective = force_print && printing;
        hub_log()->info("[UI] Eligibilities-only selection ordonnance_id={} eligibilities={} force_print={}",
                        ordonnance_id.toStdString(), items.size(), core::py_bool(effective));
        _open_selection(id, {}, {}, effective, force_print_delay, items);
    }, hub_log());
}

void UiController::_on_ui_flow_complete()
{
    core::run_guarded("UiController._on_ui_flow_complete", [&] {
        hub_log()->info("[UI] UI flow complete -- flushing pending codes");
        if (_session != nullptr) {
            _session->on_ui_flow_complete();
        }
    }, hub_log());
}

void UiController::reshow_last_top_left()
{
    core::run_guarded("UiController.reshow_last_top_left", [&] {
        if (!_last_topleft) {
            return;
        }
        if (_notif != nullptr && !_notif->is_closed()) {
            hub_log()->info("[UI] Reshow ignoré — notification encore affichée");
            return;
        }
        const LastTopLeft& last = *_last_topleft;
        auto* card = new NotificationWidget({.conseil_gratuit = last.conseil_gratuit,
                                             .conseil_gratuit_context = last.conseil_gratuit_context,
                                             .badge = last.badge,
                                             .recommendation = last.recommendation,
                                             .sales_phrase = last.sales_phrase,
                                             .ordonnance_id = last.ordonnance_id,
                                             .timeout_ms = last.timeout_ms,
                                             .font_scale = _display->font_scale(),
                                             .send_rating = _advice.send_rating});
        _notif = card;
        card->set_product_pixmap(last.pixmap);
        card->show_top_left();
        hub_log()->info("[UI] Reshow last top-left notification");
    }, hub_log());
}

} // namespace velmora::ui
