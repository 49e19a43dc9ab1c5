// The conversation on the advice panel's chat page: welcome, bubbles, the waiting line while the server works,
// the answer with its actions row, the error bubble and the new conversation. Every item goes just before the
// message list's trailing stretch, and each insertion of a bubble, waiting line or row scrolls to the end 30 ms
// later.

#include <memory>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "otc/conseil_ticket.h"
#include "chat/ui/conseil_chat_panel.h"
#include "chat/ui/feedback_thumbs_row.h"
#include "chat/ui/ovela_bubble.h"
#include "chat/ui/ovela_icons.h"
#include "chat/ui/ovela_mention_label.h"

namespace velmora::ui {

namespace {

constexpr const char* WELCOME = "Bonjour 👋 Je suis l'assistant **Conseil**. Posez-moi une question sur la "
                                "parapharmacie : un besoin client, un produit du rayon, une alternative en stock.";
constexpr const char* REPONSE_VIDE = "(réponse vide)";

nlohmann::json plain(const nlohmann::ordered_json& value)
{
    return nlohmann::json::parse(value.dump());
}

} // namespace

const std::array<QString, 4> ConseilChatPanel::THINK_STEPS{
    QStringLiteral("Je cherche dans le rayon"),
    QStringLiteral("Je vérifie le stock"),
    QStringLiteral("Je rédige le conseil"),
    QStringLiteral("Le serveur démarre — jusqu'à 2 min au premier appel"),
};

void ConseilChatPanel::_add_bubble(const QString& text, bool is_user)
{
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* bubble = new OvelaMessageBubble(text, is_user, nullptr, BubbleLook{.scale = _s, .url_opener = {}});
    if (is_user) {
        QFont font(QStringLiteral("Segoe UI"));
        font.setPixelSize(_px(14));
        bubble->setFixedWidth(largeur_bulle_utilisateur(QFontMetrics(font).horizontalAdvance(text), _s));
        lay->addStretch(1);
        lay->addWidget(bubble);
    } else {
        bubble->setFixedWidth(_px(300));
        lay->addWidget(bubble);
        lay->addStretch(1);
    }
    _insert_row(row);
    _scroll_to_bottom();
}

void ConseilChatPanel::_add_welcome()
{
    _add_bubble(QString::fromUtf8(WELCOME), false);
    _insert_row(_mention_ia_label(CONSEIL, _s));
}

void ConseilChatPanel::_add_question(const QString& question)
{
    _add_bubble(question, true);
}

QString ConseilChatPanel::_thinking_style() const
{
    return QStringLiteral("color: #8a929a; font-size: %1px; font-style: italic; "
                          "background: transparent; padding-left: %2px;")
        .arg(_px(13))
        .arg(_px(6));
}

void ConseilChatPanel::show_answer(const QString& answer, const nlohmann::ordered_json& exchange_id,
                                   const nlohmann::ordered_json& ticket)
{
    _hide_thinking();
    _set_busy(false);
    _add_bubble(answer.isEmpty() ? QString::fromUtf8(REPONSE_VIDE) : answer, false);
    _inserer_actions(exchange_id, ticket);
}

void ConseilChatPanel::_inserer_actions(const nlohmann::ordered_json& exchange_id, const nlohmann::ordered_json& ticket)
{
    const bool imprimer = otc::imprimable(plain(ticket)) && print_available
                          && print_available();
    if (exchange_id.is_null() && !imprimer) {
        return;
    }
    QWidget* row = nullptr;
    if (!exchange_id.is_null()) {
        auto* thumbs = new FeedbackThumbsRow(CONSEIL, _s);
        connect(thumbs, &FeedbackThumbsRow::ratingChanged, this,
                [this, exchange_id](int rating) { Q_EMIT feedbackRequested(exchange_id, rating); });
        row = thumbs;
    } else {
        row = new QWidget;
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(_px(6), 0, 0, 0);
        lay->addStretch(1);
    }
    if (imprimer) {
        auto* btn = new QToolButton(row);
        btn->setText(QStringLiteral(" Ticket"));
        btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        btn->setIcon(_ovela_icon(QStringLiteral("printer"), _px(14), couleur(CONSEIL, "accent2")));
        btn->setIconSize(QSize(_px(14), _px(14)));
        btn->setToolTip(QStringLiteral("Imprimer un ticket pour le client"));
        btn->setCursor(Qt::PointingHandCursor);
        btn->setFocusPolicy(Qt::NoFocus);
        btn->setObjectName(QStringLiteral("ConseilTicketButton"));
        btn->setStyleSheet(QStringLiteral("QToolButton { background: white; color: %1; border: 1px solid %2; "
                                          "border-radius: %3px; padding: %4px %5px; font-size: %6px; "
                                          "font-weight: 600; } QToolButton:hover { background: %7; "
                                          "border-color: %8; }")
                               .arg(couleur(CONSEIL, "accent2"), couleur(CONSEIL, "border"))
                               .arg(_px(11))
                               .arg(_px(2))
                               .arg(_px(9))
                               .arg(_px(12))
                               .arg(couleur(CONSEIL, "bg"), couleur(CONSEIL, "accent")));
        connect(btn, &QToolButton::clicked, this,
                [this, exchange_id, ticket] { Q_EMIT printTicketRequested(exchange_id, ticket); });
        auto* lay = qobject_cast<QHBoxLayout*>(row->layout());
        lay->addWidget(btn);
        lay->addSpacing(_px(64));
    }
    _insert_row(row);
    _scroll_to_bottom();
}

void ConseilChatPanel::show_error(const QString& msg)
{
    _hide_thinking();
    _set_busy(false);
    _add_bubble(QStringLiteral("⚠ ") + msg, false);
}

void ConseilChatPanel::_on_new()
{
    if (_pile->currentIndex() == 1) {
        _consultation->nouvelle_consultation();
        return;
    }
    while (_msg_lay->count() > 1) {
        const std::unique_ptr<QLayoutItem> item(_msg_lay->takeAt(0));
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
    }
    _thinking_row = nullptr;
    _add_welcome();
    Q_EMIT newConversation();
}

} // namespace velmora::ui
