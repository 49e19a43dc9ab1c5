#include "chat/ui/ovela_controller.h"

#include <utility>
#include <variant>

#include "core/exception_barrier.h"
#include "core/gui_handoff.h"
#include "core/log.h"
#include "core/threads.h"
#include "counter/process/app_log.h"
#include "platform/window_raise.h"

namespace velmora::ui {

namespace {

// The value of a callable of the program, or `fallback` when it is missing or throws.
template <class T>
T call_or(const std::function<T()>& fn, T fallback)
{
    if (!fn) {
        return fallback;
    }
    T value = fallback;
    if (core::failure_text_of([&] { value = fn(); })) {
        return fallback;
    }
    return value;
}

} // namespace

OvelaController::OvelaController(OvelaServices services, QObject* parent)
    : QObject(parent), _services(std::move(services)), _guard(std::make_shared<Guard>()),
      _handle(std::make_unique<OvelaEdgeHandle>(_services.handle))
{
    qRegisterMetaType<nlohmann::ordered_json>("nlohmann::ordered_json");
    _guard->controller = this;
    connect(_handle.get(), &OvelaEdgeHandle::clicked, this, &OvelaController::toggle_panel);
    connect(this, &OvelaController::_answerReady, this, &OvelaController::_on_answer_ready);
    connect(this, &OvelaController::_answerError, this, &OvelaController::_on_answer_error);
    connect(this, &OvelaController::_qrPrinted, this, &OvelaController::_on_qr_printed);
}

OvelaController::~OvelaController()
{
    {
        const std::lock_guard lock(_guard->mutex);
        _guard->controller = nullptr;
    }
    stop();
}

std::shared_ptr<spdlog::logger> OvelaController::_log() const
{
    return _services.log ? _services.log : core::logger(counter::APP_LOGGER_NAME);
}

bool OvelaController::_start(const char* name, std::function<void()> body) const
{
    return core::run_fail_open(
        _log(), spdlog::level::warn,
        [&] {
            if (_services.start_thread) {
                _services.start_thread(name, std::move(body));
            } else {
                core::start_detached(name, std::move(body), core::ThreadOptions{.logger = _log()});
            }
        },
        "[OVELA] t\u00e2che {} non lanc\u00e9e : {}", name);
}

void OvelaController::start()
{
    _handle->show_on_edge();
}

void OvelaController::hide()
{
    static_cast<void>(core::failure_text_of([this] {
        if (_panel) {
            _panel->hide();
        }
        _handle->hide();
    }));
}

void OvelaController::stop()
{
    static_cast<void>(core::failure_text_of([this] {
        if (_panel) {
            _panel->close();
        }
        _handle->close();
    }));
}

void OvelaController::_build_panel()
{
    _panel = std::make_unique<OvelaChatPanel>(_services.panel);
    OvelaChatPanel* panel = _panel.get();
    connect(panel, &OvelaChatPanel::sendRequested, this, &OvelaController::_on_send);
    connect(panel, &OvelaChatPanel::newConversation, this, &OvelaController::_on_new_conversation);
    connect(panel, &OvelaChatPanel::closed, this, [this] { _handle->set_badge(false); });
    connect(panel, &OvelaChatPanel::reshowRequested, this, &OvelaController::_on_reshow);
    connect(panel, &OvelaChatPanel::printQrRequested, this, &OvelaController::_on_print_qr);
    connect(panel, &OvelaChatPanel::feedbackRequested, this, &OvelaController::_on_feedback);
    connect(panel, &OvelaChatPanel::settingsRequested, this, [open = _services.open_poste_settings, log = _log()] {
        if (open) {
            core::run_fail_open(log, spdlog::level::warn, open, "[OVELA] r\u00e9glages du poste : {}");
        }
    });
}

void OvelaController::toggle_panel()
{
    if (_panel && _panel->isVisible()) {
        _panel->hide();
        return;
    }
    if (!_panel) {
        _build_panel();
    }
    const bool qr = !call_or<std::string>(_services.bilan_prevention_url, {}).empty()
                    && call_or<bool>(_services.printing_possible, false);
    _panel->set_qr_button_visible(qr);
    _panel->set_settings_dot(call_or<std::optional<long long>>(_services.num_comptoir, std::nullopt));
    _handle->set_badge(false);
    _panel->show_next_to(_handle.get());
    if (platform::can_raise_windows()) {
        _panel->raise();
    }
    _panel->activateWindow();
    _panel->focus_input();
}

void OvelaController::_on_send(const QString& question)
{
    if (_busy) {
        return;
    }
    _busy = true;
    const std::string text = question.toStdString();
    nlohmann::ordered_json before = _history.add_question(text);
    const bool started = _start(
        "ovela-ask",
        [calls = _services.calls, text, before = std::move(before), guard = _guard] {
            const chat::OvelaOutcome outcome = chat::ask_ovela(calls, text, before);
            const std::lock_guard lock(guard->mutex);
            OvelaController* const controller = guard->controller;
            if (controller == nullptr) {
                return;
            }
            core::post_to_gui(controller, [controller, outcome] {
                if (const auto* answer = std::get_if<chat::OvelaAnswer>(&outcome)) {
                    Q_EMIT controller->_answerReady(QString::fromStdString(answer->answer), answer->sources,
                                                    answer->exchange_id);
                } else {
                    Q_EMIT controller->_answerError(
                        QString::fromStdString(std::get<chat::OvelaFailure>(outcome).message));
                }
            });
        });
    if (!started) {
        // No worker will answer: the question fails now, which frees the chat for the next one.
        _on_answer_error(QString::fromUtf8(chat::OVELA_UNAVAILABLE_MESSAGE));
    }
}

void OvelaController::_on_answer_ready(const QString& answer, const nlohmann::ordered_json& sources,
                                       const nlohmann::ordered_json& exchange_id)
{
    _busy = false;
    const std::string cut = chat::answer_without_sources(answer.toStdString());
    _history.add_answer(cut);
    if (_panel) {
        _panel->show_answer(QString::fromStdString(cut), sources, exchange_id);
        if (!_panel->isVisible()) {
            _handle->set_badge(true);
        }
    }
}

void OvelaController::_on_answer_error(const QString& msg)
{
    _busy = false;
    _history.drop_failed_question();
    if (_panel) {
        _panel->show_error(msg);
    }
}

void OvelaController::_on_new_conversation()
{
    _history.clear();
}

void OvelaController::_on_feedback(const nlohmann::ordered_json& exchange_id, int rating)
{
    _start("ovela-feedback",
           [calls = _services.calls, exchange_id, rating] { chat::send_ovela_feedback(calls, exchange_id, rating); });
}

void OvelaController::_on_reshow(const QString& corner)
{
    const CornerReshow& reshow = _services.reshow;
    const std::function<void()>* target = nullptr;
    if (corner == QStringLiteral("top_left")) {
        target = &reshow.top_left;
    } else if (corner == QStringLiteral("top_right")) {
        target = &reshow.top_right;
    } else if (corner == QStringLiteral("bottom_right")) {
        target = &reshow.bottom_right;
    }
    if (target != nullptr && *target) {
        core::run_fail_open(_log(), spdlog::level::warn, *target, "[OVELA] notification non r\u00e9affich\u00e9e : {}");
    }
}

void OvelaController::_on_print_qr()
{
    const bool started = _start(
        "ovela-qr-print",
        [print = _services.print_bilan_qr_ticket, guard = _guard, log = _log()] {
            bool printed = false;
            if (print) {
                core::run_fail_open(
                    log, spdlog::level::warn, [&] { printed = print(); }, "[OVELA] QR bilan non imprim\u00e9 : {}");
            }
            const std::lock_guard lock(guard->mutex);
            if (OvelaController* const controller = guard->controller; controller != nullptr) {
                core::post_to_gui(controller, [controller, printed] { Q_EMIT controller->_qrPrinted(printed); });
            }
        });
    if (!started) {
        _on_qr_printed(false);
    }
}

void OvelaController::_on_qr_printed(bool ok)
{
    if (_panel) {
        _panel->show_notice(QString::fromUtf8(ok ? OVELA_QR_PRINTED_NOTICE : OVELA_QR_FAILED_NOTICE));
    }
}

} // namespace velmora::ui
