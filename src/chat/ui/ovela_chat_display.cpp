// The conversation side of the assistant's chat panel: rows, sending, the waiting state and its thinking line,
// a new conversation, closing, placement beside the tab, the web site, and the header's two indicators.

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "chat/ui/feedback_thumbs_row.h"
#include "chat/ui/ovela_bubble.h"
#include "chat/ui/ovela_chat_panel.h"
#include "chat/ui/ovela_icons.h"
#include "chat/ui/ovela_mention_label.h"
#include "chat/ui/ovela_palette.h"
#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "counter/process/app_log.h"
#include "platform/url_opener.h"

namespace velmora::ui {

namespace {

int scaled(const ChatScale& scale, double size)
{
    return scale ? scale(size) : taille_brute(size);
}

} // namespace

QPoint ovela_panel_position(const QRect& area, const QSize& panel, const QRect& handle, const ChatScale& scale)
{
    int x = area.right() - panel.width() - handle.width() - scaled(scale, 6);
    int y = handle.y() + handle.height() / 2 - panel.height() / 2;
    y = std::max(area.top() + scaled(scale, 8), std::min(area.bottom() - panel.height() - scaled(scale, 8), y));
    x = std::max(area.left() + scaled(scale, 8), x);
    return {x, y};
}

int question_bubble_width(const QString& text, const ChatScale& scale)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(scaled(scale, 14));
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    return std::min(scaled(scale, 315), advance + 2 * scaled(scale, 13) + scaled(scale, 6));
}

void OvelaChatPanel::focus_input()
{
    _input->setFocus();
}

void OvelaChatPanel::set_qr_button_visible(bool visible)
{
    _btn_qr->setVisible(visible);
}

void OvelaChatPanel::set_settings_dot(const std::optional<long long>& num_comptoir)
{
    const bool missing = !num_comptoir || *num_comptoir == 0;
    _btn_settings->setIcon(_ovela_icon(QStringLiteral("gear"), _px(19), QStringLiteral("#ffffff"),
                                       missing ? std::optional<QString>(QStringLiteral("todo")) : std::nullopt));
    _btn_settings->setToolTip(missing ? QString::fromUtf8(OVELA_SETTINGS_TOOLTIP_NO_NUMBER)
                                      : QStringLiteral("R\u00e9glages du poste (comptoir %1)").arg(*num_comptoir));
}

void OvelaChatPanel::show_notice(const QString& text)
{
    _add_bubble(text, false);
}

void OvelaChatPanel::show_next_to(const QWidget* handle)
{
    QRect area;
    if (_services.available_area) {
        area = _services.available_area();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        area = screen->availableGeometry();
    }
    const QRect tab = handle != nullptr ? handle->geometry() : QRect(area.right(), area.center().y(), 0, 0);
    move(ovela_panel_position(area, size(), tab, _services.scale));
    show();
}

void OvelaChatPanel::show_answer(const QString& answer, const nlohmann::ordered_json& sources,
                                 const nlohmann::ordered_json& exchange_id)
{
    _hide_thinking();
    _set_busy(false);
    _add_bubble(answer.isEmpty() ? QString::fromUtf8(OVELA_EMPTY_ANSWER) : answer, false, sources);
    _inserer_pouces(
        ColonneMessages{
            .msg_lay = _msg_lay,
            .scroll_to_bottom = [this] { _scroll_to_bottom(); },
            .feedback_requested = [this](const nlohmann::ordered_json& id,
                                         int rating) { Q_EMIT feedbackRequested(id, rating); },
        },
        OVELA_PALETTE, exchange_id, _services.scale);
}

void OvelaChatPanel::show_error(const QString& msg)
{
    _hide_thinking();
    _set_busy(false);
    _add_bubble(QString::fromUtf8(OVELA_ERROR_PREFIX) + msg, false);
}

void OvelaChatPanel::_add_welcome()
{
    _add_bubble(QString::fromUtf8(OVELA_WELCOME_TEXT), false);
    _msg_lay->insertWidget(_msg_lay->count() - 1, _mention_ia_label(OVELA_PALETTE, _services.scale));
}

QWidget* OvelaChatPanel::_add_bubble(const QString& text, bool is_user, const nlohmann::ordered_json& sources)
{
    auto* row = new QWidget();
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* bubble = new OvelaMessageBubble(text, is_user, sources,
                                          BubbleLook{.scale = _services.scale, .url_opener = _services.url_opener});
    if (is_user) {
        bubble->setFixedWidth(question_bubble_width(text, _services.scale));
        lay->addStretch(1);
        lay->addWidget(bubble);
    } else {
        bubble->setFixedWidth(_px(300));
        lay->addWidget(bubble);
        lay->addStretch(1);
    }
    _insert_row(row);
    _scroll_to_bottom();
    return row;
}

void OvelaChatPanel::_add_question(const QString& question)
{
    _add_bubble(question, true);
}

QString OvelaChatPanel::_thinking_style() const
{
    return QStringLiteral("color:#8a929a;font-size:") + _px_text(13)
           + QStringLiteral(";font-style:italic;background:transparent;padding-left:") + _px_text(6)
           + QStringLiteral(";");
}

void OvelaChatPanel::_on_new()
{
    while (_msg_lay->count() > 1) {
        const std::unique_ptr<QLayoutItem> item(_msg_lay->takeAt(0));
        if (QWidget* widget = item->widget(); widget != nullptr) {
            widget->deleteLater();
        }
    }
    // The timers of a pending answer run on until it arrives; the guarded label they update is gone with its row.
    _thinking_row = nullptr;
    _add_welcome();
    Q_EMIT newConversation();
}

void OvelaChatPanel::_on_close()
{
    hide();
    Q_EMIT closed();
}

void OvelaChatPanel::_on_open_site()
{
    const auto log = _services.log ? _services.log : core::logger(counter::APP_LOGGER_NAME);
    const std::optional<std::string> failure = core::failure_text_of([&] {
        if (!_services.url_opener) {
            throw std::runtime_error("aucun navigateur");
        }
        _services.url_opener->open_url(_services.site_url);
    });
    if (failure) {
        log->warn("[OVELA] ouverture du site impossible : {}", core::capped_for_log(*failure));
    }
}

} // namespace velmora::ui
