#include "chat/ui/conseil_controller.h"

#include <algorithm>
#include <variant>

#include <QCoreApplication>

#include "core/exception_barrier.h"
#include "core/gui_handoff.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "otc/ui/conseil_ticket_dialog.h"
#include "platform/window_raise.h"

namespace velmora::ui {

namespace {

nlohmann::ordered_json tour(const char* role, const QString& content)
{
    nlohmann::ordered_json turn = nlohmann::ordered_json::object();
    turn["role"] = role;
    turn["content"] = content.toStdString();
    return turn;
}

// Hands the question's outcome to the controller on the GUI thread, unless it is gone by then. Any thread.
void livrer(QPointer<ConseilController> cible, chat::ConseilOutcome outcome)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    core::post_to_gui(application, [cible = std::move(cible), outcome = std::move(outcome)] {
        if (cible == nullptr) {
            return;
        }
        core::run_guarded("ConseilController.answer", [&] {
            if (const auto* answer = std::get_if<chat::ConseilAnswer>(&outcome)) {
                Q_EMIT cible->_answerReady(QString::fromStdString(answer->answer), answer->exchange_id,
                                           answer->ticket);
            } else {
                Q_EMIT cible->_answerError(QString::fromStdString(std::get<chat::ConseilFailure>(outcome).message));
            }
        });
    });
}

nlohmann::json palette_json(const ChatPalette& palette)
{
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, colour] : palette) {
        out[key] = colour.toStdString();
    }
    return out;
}

} // namespace

std::size_t nombre_produits(const nlohmann::ordered_json& resume)
{
    if (!resume.is_object()) {
        return 0;
    }
    const auto found = resume.find("produits");
    return found != resume.end() && found->is_array() ? found->size() : 0;
}

ConseilController::ConseilController(ConseilControllerServices services, QObject* parent)
    : QObject(parent)
    , _services(std::move(services))
    , _log(_services.log ? _services.log : core::logger("velmora"))
{
    _handle = std::make_unique<ConseilEdgeHandle>(ConseilEdgeHandleOptions{
        .scale = _services.scale, .load_y = _services.load_handle_y, .save_y = _services.save_handle_y});
    connect(_handle.get(), &ConseilEdgeHandle::clicked, this, [this] { toggle_panel(); });
    connect(this, &ConseilController::_answerReady, this, &ConseilController::_on_answer_ready);
    connect(this, &ConseilController::_answerError, this, &ConseilController::_on_answer_error);
}

ConseilController::~ConseilController()
{
    // The panel goes first: its widgets may refer to the tab.
    _panel.reset();
    _handle.reset();
}

int ConseilController::_px(double size) const
{
    return _services.scale ? _services.scale(size) : taille_brute(size);
}

bool ConseilController::_lancer(const char* name, std::function<void()> body) const
{
    return core::run_fail_open(
        _log, spdlog::level::warn,
        [&] {
            if (_services.lancer) {
                _services.lancer(name, std::move(body));
            } else {
                core::start_detached(name, std::move(body), core::ThreadOptions{.logger = _log});
            }
        },
        "[CONSEIL] t\u00e2che {} non lanc\u00e9e : {}", name);
}

std::optional<int> ConseilController::_default_y() const
{
    try {
        QWidget* const neighbour = _services.neighbor_handle_getter ? _services.neighbor_handle_getter() : nullptr;
        if (neighbour == nullptr || !neighbour->isVisible()) {
            return std::nullopt;
        }
        return neighbour->y() - _handle->height() - _px(14);
    } catch (...) {
        return std::nullopt;
    }
}

void ConseilController::start()
{
    _handle->show_on_edge(_default_y());
}

void ConseilController::hide()
{
    try {
        if (_panel) {
            _panel->hide();
        }
        _handle->hide();
    } catch (...) {
        // A window already gone never blocks the rest of the program.
    }
}

void ConseilController::stop()
{
    try {
        if (_panel) {
            _panel->close();
        }
        _handle->close();
    } catch (...) {
        // As hide().
    }
}

void ConseilController::_creer_panel()
{
    ConseilChatPanelOptions options;
    options.scale = _services.scale;
    options.charger_catalogue = [calls = _services.calls] { return chat::consultation_otc_catalogue(calls); };
    options.demander_fiche = [calls = _services.calls](const otc::OtcFicheRequest& corps) {
        return chat::consultation_otc_fiche(calls, corps);
    };
    if (_services.lancer) {
        options.lancer = [lancer = _services.lancer](std::string name, std::function<void()> body) {
            lancer(std::move(name), std::move(body));
        };
    }
    options.timers = _services.timers;
    _panel = std::make_unique<ConseilChatPanel>(std::move(options));
    connect(_panel.get(), &ConseilChatPanel::sendRequested, this, [this](const QString& q) { _on_send(q); });
    connect(_panel.get(), &ConseilChatPanel::newConversation, this, [this] { _on_new_conversation(); });
    connect(_panel.get(), &ConseilChatPanel::closed, this, [this] { _handle->set_badge(false); });
    connect(_panel.get(), &ConseilChatPanel::feedbackRequested, this,
            [this](const nlohmann::ordered_json& id, int rating) { _on_feedback(id, rating); });
    connect(_panel.get(), &ConseilChatPanel::printTicketRequested, this,
            [this](const nlohmann::ordered_json& id, const nlohmann::ordered_json& ticket) {
                core::run_guarded("ConseilController._on_print_ticket", [&] { _on_print_ticket(id, ticket); });
            });
    _panel->print_available = [possible = _services.impression_possible] { return possible && possible(); };
    _panel->set_ouvrir_trod(_services.ouvrir_trod);
}

void ConseilController::toggle_panel()
{
    if (_panel && _panel->isVisible()) {
        _panel->hide();
        return;
    }
    if (!_panel) {
        _creer_panel();
    }
    _panel->set_consultation_visible(_services.consultation_otc_enabled && _services.consultation_otc_enabled());
    _handle->set_badge(false);
    _panel->show_next_to(*_handle);
    if (platform::can_raise_windows()) {
        _panel->raise();
    }
    _panel->activateWindow();
    _panel->focus_input();
}

void ConseilController::_on_send(const QString& question)
{
    if (_busy) {
        return;
    }
    _busy = true;
    const nlohmann::ordered_json snapshot = _history;
    _history.push_back(tour("user", question));
    const bool lance = _lancer("conseil-ask",
                               [calls = _services.calls, question = question.toStdString(), snapshot,
                                cible = QPointer<ConseilController>(this)]() mutable {
                                   livrer(std::move(cible), chat::ask_question(calls, question, snapshot));
                               });
    if (!lance) {
        // No worker will answer: the question fails now, which frees the chat for the next one.
        _on_answer_error(QString::fromUtf8(chat::CONSEIL_UNAVAILABLE_MESSAGE));
    }
}

void ConseilController::_on_answer_ready(const QString& answer, const nlohmann::ordered_json& exchange_id,
                                         const nlohmann::ordered_json& ticket)
{
    _busy = false;
    _history.push_back(tour("assistant", answer));
    if (_panel) {
        _panel->show_answer(answer, exchange_id, ticket);
        if (!_panel->isVisible()) {
            _handle->set_badge(true);
        }
    }
}

void ConseilController::_on_answer_error(const QString& msg)
{
    _busy = false;
    if (!_history.empty() && _history.back().value("role", "") == "user") {
        _history.erase(_history.end() - 1);
    }
    if (_panel) {
        _panel->show_error(msg);
    }
}

void ConseilController::_on_new_conversation()
{
    _history = nlohmann::ordered_json::array();
}

void ConseilController::_on_feedback(const nlohmann::ordered_json& exchange_id, int rating)
{
    _lancer("conseil-feedback", [calls = _services.calls, exchange_id, rating] {
        chat::send_feedback(calls, exchange_id, rating);
    });
}

void ConseilController::_on_print_ticket(const nlohmann::ordered_json& exchange_id,
                                         const nlohmann::ordered_json& ticket)
{
    const auto s = [this](double v) { return _px(v); };
    otc::ConseilTicketDialog dialog(otc::ConseilTicketDialogOptions{
        .ticket = nlohmann::json::parse(ticket.dump()),
        .branding = _services.ticket_branding ? _services.ticket_branding() : nlohmann::json(nullptr),
        .palette = palette_json(CONSEIL),
        .scale = s,
        .chemin_options = _services.ticket_options_path,
        .apercu = {},
    });
    connect(&dialog, &otc::ConseilTicketDialog::printRequested, this,
            [this, exchange_id](const ticket_printer::Ticket& printable, const nlohmann::ordered_json& resume) {
                _imprimer_ticket(exchange_id, printable, resume);
            });
    if (_panel) {
        dialog.adjustSize();
        const QRect frame = _panel->frameGeometry();
        dialog.move(std::max(_px(8), frame.left() - dialog.width() - _px(12)), frame.top());
    }
    if (_services.executer_dialogue) {
        _services.executer_dialogue(dialog);
    } else {
        dialog.exec();
    }
}

void ConseilController::_imprimer_ticket(const nlohmann::ordered_json& exchange_id,
                                         const ticket_printer::Ticket& ticket, const nlohmann::ordered_json& resume)
{
    _lancer("conseil-ticket", [print = _services.print_ticket, calls = _services.calls, log = _log, exchange_id,
                               ticket, resume] {
        bool ok = false;
        try {
            ok = print && print(ticket);
        } catch (...) {
            log->warn("[CONSEIL] impression ticket échouée : {}",
                      core::capped_for_log(core::exception_text(std::current_exception())));
            ok = false;
        }
        log->info("[CONSEIL] ticket client {} ({} produit(s))", ok ? "imprimé" : "non imprimé",
                  nombre_produits(resume));
        if (!ok || exchange_id.is_null()) {
            return;
        }
        chat::report_ticket_printed(calls, resume, exchange_id);
    });
}

} // namespace velmora::ui
