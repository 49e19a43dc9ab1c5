#pragma once

// The assistant chat's conductor: it owns the edge tab (made with it) and the chat panel (made at the first
// click on the tab, then only hidden and shown again), keeps the conversation on the workstation and sends it
// whole with each question, one question at a time. Network calls and the check-up QR print run on short-lived
// worker threads; their results come back to the GUI thread through the controller's private signals, emitted
// only while the controller exists. It also serves the panel's header tools: re-showing the last card of a
// screen corner, the check-up QR ticket, the workstation settings and the thumbs ratings.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "core/threads.h"
#include "counter/chat/ovela_calls.h"
#include "counter/chat/ovela_history.h"
#include "ui/chat/ovela_chat_panel.h"
#include "ui/chat/ovela_edge_handle.h"
#include "ui/hub/hub_controllers.h"

namespace velmora::ui {

inline constexpr const char* OVELA_QR_PRINTED_NOTICE
    = "\U0001F5A8\uFE0F Ticket **QR bilan de pr\u00e9vention** envoy\u00e9 \u00e0 l'impression.";
inline constexpr const char* OVELA_QR_FAILED_NOTICE = "\u26a0 Impression du QR impossible (r\u00e9glages ou imprimante).";

// The hub's re-show of the last card of each screen corner; all empty when the controller has no hub.
struct CornerReshow {
    std::function<void()> top_left{};
    std::function<void()> top_right{};
    std::function<void()> bottom_right{};
};

// What the controller uses of the program. Every callable reads the running state when it is called.
struct OvelaServices {
    // The question and the rating (their station values are read on the worker).
    counter::OvelaCalls calls{};
    // The check-up link; the QR button shows only when it is not empty and the station can print.
    std::function<std::string()> bilan_prevention_url{};
    // HAS_WIN32UI and TICKET_PRINTING_ENABLED, now.
    std::function<bool()> printing_possible{};
    // Prints the check-up QR ticket alone; called on a worker thread, so it must own what it touches.
    std::function<bool()> print_bilan_qr_ticket{};
    // The counter number now (none or 0: the workstation has none).
    std::function<std::optional<long long>()> num_comptoir{};
    // Opens the workstation settings dialog, modally, on the GUI thread.
    std::function<void()> open_poste_settings{};
    CornerReshow reshow{};
    EdgeHandleServices handle{};
    OvelaPanelServices panel{};
    // Empty: the application log.
    std::shared_ptr<spdlog::logger> log{};
    // Starts each worker thread, throwing when it cannot; empty: core::start_detached.
    core::DetachedStarter start_thread{};
};

class OvelaController final : public QObject, public EdgeHandleController {
    Q_OBJECT

public:
    explicit OvelaController(OvelaServices services, QObject* parent = nullptr);
    ~OvelaController() override;

    // Shows the tab on the right screen edge.
    void start() override;
    // Hides the panel (when made) and the tab, destroying neither; never throws.
    void hide() override;
    // Closes the panel and the tab at the end of the program; never throws.
    void stop();
    // Opens the panel beside the tab, or folds it away when it is shown.
    void toggle_panel();

    // The edge tab, read by the keep-alive and by the other tabs for their placement.
    OvelaEdgeHandle* handle() const { return _handle.get(); }
    // Null until the first opening.
    OvelaChatPanel* panel() const { return _panel.get(); }
    bool busy() const { return _busy; }
    nlohmann::ordered_json history() const { return _history.turns(); }

Q_SIGNALS:
    void _answerReady(const QString& answer, const nlohmann::ordered_json& sources,
                      const nlohmann::ordered_json& exchange_id);
    void _answerError(const QString& msg);
    void _qrPrinted(bool printed);

public Q_SLOTS:
    void _on_send(const QString& question);
    void _on_new_conversation();
    void _on_reshow(const QString& corner);
    void _on_print_qr();
    void _on_feedback(const nlohmann::ordered_json& exchange_id, int rating);
    void _on_answer_ready(const QString& answer, const nlohmann::ordered_json& sources,
                          const nlohmann::ordered_json& exchange_id);
    void _on_answer_error(const QString& msg);
    void _on_qr_printed(bool ok);

private:
    // Lets worker threads emit the controller's signals only while it exists.
    struct Guard {
        std::mutex mutex;
        OvelaController* controller = nullptr;
    };

    void _build_panel();
    std::shared_ptr<spdlog::logger> _log() const;
    // Starts a worker; a thread that cannot be started is one warning line and the answer false.
    bool _start(const char* name, std::function<void()> body) const;

    const OvelaServices _services;
    const std::shared_ptr<Guard> _guard;
    std::unique_ptr<OvelaEdgeHandle> _handle;
    std::unique_ptr<OvelaChatPanel> _panel;
    counter::OvelaHistory _history;
    bool _busy = false;
};

} // namespace velmora::ui
