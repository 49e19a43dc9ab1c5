#pragma once

// The advice assistant "Conseil": owns the CONSEIL tab and its chat panel (created at the first click, then kept),
// keeps the conversation (the server keeps none: it goes whole with every question), sends each question on a
// short-lived worker thread, shows the answer or the error in the panel, lights the tab's badge when an answer
// arrives while the panel is folded, relays thumbs ratings, and prints customer tickets from the ticket dialog.
//
// The conversation and the busy flag live on the GUI thread. A worker reads only its own copies and comes back
// through a queued call guarded by a weak pointer, so a controller gone meanwhile receives nothing.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "core/threads.h"
#include "chat/conseil_calls.h"
#include "otc/ui/consultation_page.h"
#include "ticket_printer/model.h"
#include "chat/ui/conseil_chat_panel.h"
#include "chat/ui/conseil_edge_handle.h"
#include "ui/shell/hub_controllers.h"
// Declares the JSON values as Qt meta-types before the signals below use them.

class QWidget;

namespace velmora::otc {
class ConseilTicketDialog;
}

namespace velmora::ui {

// Starts one short-lived daemon thread named `name` running `body`, throwing when it cannot; the body owns
// copies of all it touches.
using ConseilLanceur = core::DetachedStarter;

struct ConseilControllerServices {
    // The program's size function; empty: unscaled.
    ChatScale scale{};
    // The server calls (HTTP client, addresses, station values read at each call).
    chat::ConseilCalls calls{};
    // The OTC consultation's server switch, read at each opening of the panel.
    std::function<bool()> consultation_otc_enabled{};
    // Whether a customer ticket may be offered (printer device context and ticket printing on), read at each
    // use; empty: never.
    std::function<bool()> impression_possible{};
    // The ticket branding as it stands when a dialog opens.
    std::function<nlohmann::json()> ticket_branding{};
    // Prints the customer ticket through the print service: true when printed. Runs on a worker; may throw.
    std::function<bool(const ticket_printer::Ticket& ticket)> print_ticket{};
    // The neighbouring tab (interview, else assistant) for the default height; may be empty or answer null.
    std::function<QWidget*()> neighbor_handle_getter{};
    // Opens a point-of-care test panel; handed untouched to the consultation page.
    otc::OuvrirTrod ouvrir_trod{};
    // The tab's saved height (its scale is `scale`).
    std::function<std::optional<long long>()> load_handle_y{};
    std::function<void(int y)> save_handle_y{};
    // Empty: Qt's timers.
    std::shared_ptr<ChatTimers> timers{};
    // Empty: core::start_detached. Also runs the consultation page's loads.
    ConseilLanceur lancer{};
    // The customer ticket dialog's option file; empty: the workstation's.
    std::filesystem::path ticket_options_path{};
    // Runs the customer ticket dialog to its end; empty: its modal exec().
    std::function<void(otc::ConseilTicketDialog& dialog)> executer_dialogue{};
    // The "[CONSEIL]" lines; empty: the "velmora" logger.
    std::shared_ptr<spdlog::logger> log{};
};

class ConseilController : public QObject, public EdgeHandleController {
    Q_OBJECT

public:
    explicit ConseilController(ConseilControllerServices services, QObject* parent = nullptr);
    ~ConseilController() override;

    // EdgeHandleController: shows the tab at its saved height, else above the neighbour, else centred; hides
    // the panel and the tab without destroying them.
    void start() override;
    void hide() override;
    // Closes the panel and the tab.
    void stop();
    // Opens the panel beside the tab, or hides it when it is shown.
    void toggle_panel();

    // The tab (the keep-on-top timer and the POSOLOGIE tab read it) and the panel (null until first opened).
    ConseilEdgeHandle* handle() const { return _handle.get(); }
    ConseilChatPanel* panel() const { return _panel.get(); }
    const nlohmann::ordered_json& history() const { return _history; }
    bool busy() const { return _busy; }
    std::optional<int> _default_y() const;

    // The panel's signals (public for the panel's connections and tests).
    void _on_send(const QString& question);
    void _on_new_conversation();
    void _on_feedback(const nlohmann::ordered_json& exchange_id, int rating);
    // Opens the customer ticket dialog for that block and returns when it has closed.
    void _on_print_ticket(const nlohmann::ordered_json& exchange_id, const nlohmann::ordered_json& ticket);
    // Prints on a worker, logs the outcome, and reports a true print of a known exchange.
    void _imprimer_ticket(const nlohmann::ordered_json& exchange_id, const ticket_printer::Ticket& ticket,
                          const nlohmann::ordered_json& resume);

Q_SIGNALS:
    void _answerReady(const QString& answer, const nlohmann::ordered_json& exchange_id,
                      const nlohmann::ordered_json& ticket);
    void _answerError(const QString& msg);

private:
    void _on_answer_ready(const QString& answer, const nlohmann::ordered_json& exchange_id,
                          const nlohmann::ordered_json& ticket);
    void _on_answer_error(const QString& msg);
    void _creer_panel();
    // Starts a worker; a thread that cannot be started is one warning line and the answer false.
    bool _lancer(const char* name, std::function<void()> body) const;
    int _px(double size) const;

    const ConseilControllerServices _services;
    const std::shared_ptr<spdlog::logger> _log;
    std::unique_ptr<ConseilEdgeHandle> _handle;
    std::unique_ptr<ConseilChatPanel> _panel;
    nlohmann::ordered_json _history = nlohmann::ordered_json::array();
    bool _busy = false;
};

// The number of ticked products of a print summary: its `produits` list's size, 0 when absent or not a list.
std::size_t nombre_produits(const nlohmann::ordered_json& resume);

} // namespace velmora::ui
