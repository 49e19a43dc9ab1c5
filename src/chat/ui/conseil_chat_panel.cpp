#include "chat/ui/conseil_chat_panel.h"

#include <algorithm>

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/integer_division.h"
#include "chat/ai_mentions.h"
#include "otc/ui/barre_modes.h"
#include "otc/ui/conseil_product_rows.h"
#include "chat/ui/feedback_thumbs_row.h"
#include "chat/ui/ovela_icons.h"
#include "ui/shell/card_frame.h"
#include "ui/shell/draggable_header.h"

namespace velmora::ui {

namespace conseil_chat_panel_detail {

int px(const ChatScale& scale, double size)
{
    return scale ? scale(size) : taille_brute(size);
}

QString icon_btn_css(int radius)
{
    return QStringLiteral("QToolButton { background: transparent; border: none; border-radius: %1px; padding: 0px; }"
                          " QToolButton:hover { background: rgba(255,255,255,0.22); }"
                          " QToolButton::menu-indicator { image: none; width: 0px; }")
        .arg(radius);
}

// The consultation's check boxes in the advice ticket dialog's style.
otc::StyleCases style_cases_adapter()
{
    return [](const otc::Palette& pal, const otc::Scale& s) {
        const nlohmann::json palette{{"accent", pal.accent.toStdString()}, {"accent2", pal.accent2.toStdString()},
                                     {"bg", pal.bg.toStdString()},         {"border", pal.border.toStdString()},
                                     {"text", pal.text.toStdString()},     {"muted", pal.muted.toStdString()}};
        const otc::ScaleFn scale = [s](double v) { return s ? s(static_cast<int>(v)) : static_cast<int>(v); };
        return otc::_style_cases(palette, scale);
    };
}

} // namespace conseil_chat_panel_detail

int largeur_bulle_utilisateur(int advance, const ChatScale& scale)
{
    const auto s = [&scale](double v) { return conseil_chat_panel_detail::px(scale, v); };
    return std::min(advance + 2 * s(13) + s(6), s(315));
}

QPoint position_panneau(const QRect& area, QSize panel, const QRect& handle, const ChatScale& scale)
{
    const auto s = [&scale](double v) { return conseil_chat_panel_detail::px(scale, v); };
    int x = area.right() - panel.width() - handle.width() - s(6);
    int y = handle.y() + core::floor_div(handle.height(), 2) - core::floor_div(panel.height(), 2);
    y = std::max(area.top() + s(8), std::min(area.bottom() - panel.height() - s(8), y));
    x = std::max(area.left() + s(8), x);
    return {x, y};
}

ConseilChatPanel::ConseilChatPanel(ConseilChatPanelOptions options, QWidget* parent)
    : ChatPanelBase(ChatWaiting{.timers = std::move(options.timers),
                                .steps = {THINK_STEPS.begin(), THINK_STEPS.end()},
                                .dots_period_ms = DOTS_INTERVAL_MS,
                                .schedule = {STEP_DELAYS.begin(), STEP_DELAYS.end()},
                                .scroll_delay_ms = SCROLL_DELAY_MS},
                    parent)
    , _s(options.scale)
{
    // 1. The window.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setFixedSize(_px(W), _px(H));

    const QString accent = couleur(CONSEIL, "accent");
    const QString accent2 = couleur(CONSEIL, "accent2");

    // 3. The card.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ShadowFrame(QStringLiteral("Card"), this);
    card->setStyleSheet(
        QStringLiteral("QFrame#Card { background: white; border: none; border-radius: %1px; }").arg(_px(14)));
    outer->addWidget(card);
    auto* root = new QVBoxLayout(card);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // 4. The header.
    auto* header = new DraggableHeader(card);
    header->setFixedHeight(_px(58));
    header->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);"
                                         " border-top-left-radius: %3px; border-top-right-radius: %3px;")
                              .arg(accent, accent2)
                              .arg(_px(14)));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(_px(14), _px(7), _px(11), _px(6));
    hl->setSpacing(_px(10));
    auto* avatar = new QLabel(QStringLiteral("C"), header);
    avatar->setFixedSize(_px(41), _px(41));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.22); color: white; border-radius: %1px; "
                                         "font-size: %2px; font-weight: 800;")
                              .arg(_px(20))
                              .arg(_px(19)));
    hl->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* title = new QLabel(header);
    title->setTextFormat(Qt::RichText);
    title->setText(QStringLiteral("<span style=\"font-size:%1px; font-weight:800; color:white;\">Conseil</span>"
                                  "&nbsp;&nbsp;<span style=\"font-size:%2px; color:rgba(255,255,255,0.85);\">"
                                  "Assistant parapharmacie</span>")
                       .arg(_px(16))
                       .arg(_px(10)));
    title->setStyleSheet(QStringLiteral("background: transparent;"));
    hl->addWidget(title, 1);
    const QString css = conseil_chat_panel_detail::icon_btn_css(_px(13));
    const auto tool = [&](const char* kind, int size, const char* tip) {
        auto* btn = new QToolButton(header);
        btn->setIcon(_ovela_icon(QString::fromLatin1(kind), _px(size), QStringLiteral("#ffffff")));
        btn->setIconSize(QSize(_px(size), _px(size)));
        btn->setToolTip(QString::fromUtf8(tip));
        btn->setFixedSize(_px(27), _px(27));
        btn->setFocusPolicy(Qt::NoFocus);
        btn->setCursor(Qt::PointingHandCursor);
        btn->setStyleSheet(css);
        hl->addWidget(btn);
        return btn;
    };
    _btn_new = tool("refresh", 17, "Nouvelle conversation");
    connect(_btn_new, &QToolButton::clicked, this, [this] { _on_new(); });
    _btn_close = tool("close", 15, "Fermer");
    connect(_btn_close, &QToolButton::clicked, this, [this] { _on_close(); });
    root->addWidget(header);

    // 5. The tab bar.
    _modes = new otc::BarreModes(CONSEIL, [s = _s](int v) { return conseil_chat_panel_detail::px(s, v); }, card);
    connect(_modes, &otc::BarreModes::modeChanged, this, [this](int mode) { _changer_mode(mode); });
    root->addWidget(_modes);

    // 6. The pages.
    _pile = new QStackedWidget(card);
    root->addWidget(_pile, 1);

    // 7. The chat page.
    auto* page_chat = new QWidget;
    auto* chat_lay = new QVBoxLayout(page_chat);
    chat_lay->setContentsMargins(0, 0, 0, 0);
    chat_lay->setSpacing(0);
    _scroll = new QScrollArea(page_chat);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { border: none; background: #eaeef1; }"));
    _msg_container = new QWidget;
    _msg_container->setStyleSheet(QStringLiteral("background: #eaeef1;"));
    _msg_lay = new QVBoxLayout(_msg_container);
    _msg_lay->setContentsMargins(_px(12), _px(12), _px(12), _px(12));
    _msg_lay->setSpacing(_px(10));
    _msg_lay->addStretch(1);
    _scroll->setWidget(_msg_container);
    chat_lay->addWidget(_scroll, 1);
    _add_welcome();

    // The bar's rule names the bar: unnamed, its top rule would also run over the field's pill and the notice.
    auto* inbar = new QFrame(page_chat);
    inbar->setObjectName(QStringLiteral("BarreSaisie"));
    inbar->setStyleSheet(QStringLiteral("QFrame#BarreSaisie { background: white; border-top: 1px solid #eceff1; "
                                        "border-bottom-left-radius: %1px; border-bottom-right-radius: %1px; }")
                             .arg(_px(14)));
    auto* iv = new QVBoxLayout(inbar);
    iv->setContentsMargins(_px(12), _px(10), _px(12), _px(8));
    iv->setSpacing(_px(6));
    auto* pill = new QFrame(inbar);
    pill->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;").arg(couleur(CONSEIL, "bg")).arg(_px(20)));
    auto* il = new QHBoxLayout(pill);
    il->setContentsMargins(_px(14), _px(4), _px(5), _px(4));
    il->setSpacing(_px(6));
    _input = new QLineEdit(pill);
    _input->setPlaceholderText(QStringLiteral("Posez votre question…"));
    _input->setMaxLength(2000);
    _input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; font-size: %1px; "
                                         "color: %2; }")
                              .arg(_px(14))
                              .arg(couleur(CONSEIL, "text")));
    connect(_input, &QLineEdit::returnPressed, this, [this] { _on_send(); });
    il->addWidget(_input, 1);
    _btn_send = new QToolButton(pill);
    _btn_send->setIcon(_ovela_icon(QStringLiteral("plane"), _px(19), QStringLiteral("#ffffff")));
    _btn_send->setIconSize(QSize(_px(19), _px(19)));
    _btn_send->setFixedSize(_px(38), _px(38));
    _btn_send->setFocusPolicy(Qt::NoFocus);
    _btn_send->setCursor(Qt::PointingHandCursor);
    _btn_send->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %3px; "
                                            "padding: 0px; } QToolButton:hover { background: %2; } "
                                            "QToolButton:disabled { background: #bcd6d1; }")
                                 .arg(accent, accent2)
                                 .arg(_px(19)));
    connect(_btn_send, &QToolButton::clicked, this, [this] { _on_send(); });
    il->addWidget(_btn_send);
    iv->addWidget(pill);
    auto* disc = new QLabel(QString::fromUtf8(chat::MENTION_IA_PIED), inbar);
    disc->setTextFormat(Qt::PlainText);
    disc->setWordWrap(true);
    disc->setAlignment(Qt::AlignCenter);
    disc->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                            .arg(couleur(CONSEIL, "muted"))
                            .arg(_px(10)));
    iv->addWidget(disc);
    chat_lay->addWidget(inbar);
    _pile->addWidget(page_chat);

    // 8. The consultation page.
    otc::ConsultationOtcOptions page_options;
    page_options.palette = CONSEIL;
    page_options.scale = [s = _s](int v) { return conseil_chat_panel_detail::px(s, v); };
    page_options.print_available = [this] { return print_available && print_available(); };
    page_options.fabrique_pouces = [s = _s]() -> QWidget* { return new FeedbackThumbsRow(CONSEIL, s); };
    page_options.lancer = std::move(options.lancer);
    page_options.style_cases = conseil_chat_panel_detail::style_cases_adapter();
    _consultation = new otc::ConsultationOtcPage(std::move(options.charger_catalogue),
                                                 std::move(options.demander_fiche), std::move(page_options));
    connect(_consultation, &otc::ConsultationOtcPage::printTicketRequested, this,
            &ConseilChatPanel::printTicketRequested);
    connect(_consultation, &otc::ConsultationOtcPage::feedbackRequested, this, &ConseilChatPanel::feedbackRequested);
    connect(_consultation, &otc::ConsultationOtcPage::versConseillere, this,
            [this](const QString& question) { _vers_conseillere(question); });
    _pile->addWidget(_consultation);
}

ConseilChatPanel::~ConseilChatPanel() = default;

int ConseilChatPanel::_px(double size) const
{
    return conseil_chat_panel_detail::px(_s, size);
}

void ConseilChatPanel::focus_input()
{
    if (_pile->currentIndex() == 1) {
        _consultation->activer();
    } else {
        _input->setFocus();
    }
}

void ConseilChatPanel::_changer_mode(int mode)
{
    _pile->setCurrentIndex(mode);
    focus_input();
}

void ConseilChatPanel::set_ouvrir_trod(otc::OuvrirTrod ouvrir)
{
    _consultation->ouvrir_trod = std::move(ouvrir);
}

void ConseilChatPanel::set_consultation_visible(bool visible)
{
    _modes->setVisible(visible);
    if (!visible && _pile->currentIndex() != 0) {
        _modes->set_mode(0);
        _pile->setCurrentIndex(0);
    }
}

void ConseilChatPanel::_vers_conseillere(const QString& question)
{
    _modes->set_mode(0);
    _changer_mode(0);
    _input->setText(question);
    _input->setCursorPosition(0);
}

void ConseilChatPanel::show_next_to(const QWidget& handle)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen == nullptr ? QRect(0, 0, 1920, 1080) : screen->availableGeometry();
    move(position_panneau(area, size(), QRect(handle.pos(), handle.size()), _s));
    show();
}

void ConseilChatPanel::_on_close()
{
    hide();
    Q_EMIT closed();
}

} // namespace velmora::ui
