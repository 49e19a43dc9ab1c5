#include "chat/ui/ovela_chat_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "chat/ai_mentions.h"
#include "chat/ui/ovela_icons.h"
#include "chat/ui/ovela_palette.h"
#include "ui/shell/card_frame.h"
#include "ui/shell/draggable_header.h"

namespace velmora::ui {

namespace ovela_chat_panel_detail {

QString colour(const char* key)
{
    return couleur(OVELA_PALETTE, key);
}

} // namespace ovela_chat_panel_detail

const std::array<QString, 3> OvelaChatPanel::THINK_STEPS{
    QStringLiteral("Ovela r\u00e9fl\u00e9chit"), QStringLiteral("Ovela consulte les sources"),
    QStringLiteral("Ovela r\u00e9dige la r\u00e9ponse")};

OvelaChatPanel::OvelaChatPanel(OvelaPanelServices services, QWidget* parent)
    : ChatPanelBase(ChatWaiting{.timers = services.timers,
                                .steps = {THINK_STEPS.begin(), THINK_STEPS.end()},
                                .dots_period_ms = OVELA_DOTS_PERIOD_MS,
                                .schedule = {OVELA_THINK_SCHEDULE.begin(), OVELA_THINK_SCHEDULE.end()},
                                .scroll_delay_ms = OVELA_SCROLL_DELAY_MS},
                    parent),
      _services(std::move(services))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setFixedSize(_px(W), _px(H));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ShadowFrame(QStringLiteral("Card"), this);
    card->setStyleSheet(QStringLiteral("QFrame#Card{background:white;border:none;border-radius:") + _px_text(14)
                        + QStringLiteral(";}"));
    outer->addWidget(card);
    auto* root = new QVBoxLayout(card);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    _build_header(root);
    _build_messages(root);
    _add_welcome();
    _build_input_bar(root);
}

OvelaChatPanel::~OvelaChatPanel() = default;

int OvelaChatPanel::_px(double size) const
{
    return _services.scale ? _services.scale(size) : taille_brute(size);
}

QString OvelaChatPanel::_px_text(double size) const
{
    return QString::number(_px(size)) + QStringLiteral("px");
}

QToolButton* OvelaChatPanel::_header_button(const QIcon& icon, int icon_size, const char* tooltip)
{
    const QString icon_css = QStringLiteral("QToolButton{background:transparent;border:none;border-radius:%1px;"
                                            "padding:0;}QToolButton:hover{background:rgba(255,255,255,0.22);}"
                                            "QToolButton::menu-indicator{image:none;width:0;}")
                                 .arg(_px(17));
    auto* button = new QToolButton();
    button->setIcon(icon);
    button->setIconSize(QSize(icon_size, icon_size));
    button->setToolTip(QString::fromUtf8(tooltip));
    button->setFixedSize(_px(34), _px(34));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(icon_css);
    return button;
}

void OvelaChatPanel::_build_header(QVBoxLayout* root)
{
    using ovela_chat_panel_detail::colour;
    auto* header = new DraggableHeader();
    header->setFixedHeight(_px(78));
    header->setStyleSheet(QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 ") + colour("accent")
                          + QStringLiteral(",stop:1 ") + colour("accent2")
                          + QStringLiteral(");border-top-left-radius:") + _px_text(14)
                          + QStringLiteral(";border-top-right-radius:") + _px_text(14) + QStringLiteral(";"));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(_px(16), _px(8), _px(12), _px(7));
    hl->setSpacing(_px(11));

    auto* avatar = new QLabel(QStringLiteral("O"));
    avatar->setFixedSize(_px(44), _px(44));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.22);color:white;border-radius:") + _px_text(22)
                          + QStringLiteral(";font-size:") + _px_text(20) + QStringLiteral(";font-weight:800;"));
    hl->addWidget(avatar, 0, Qt::AlignVCenter);

    auto* hdr_col = new QVBoxLayout();
    hdr_col->setSpacing(0);
    auto* hdr_row1 = new QHBoxLayout();
    hdr_row1->setSpacing(_px(7));
    auto* title = new QLabel();
    title->setTextFormat(Qt::RichText);
    title->setStyleSheet(QStringLiteral("background:transparent;"));
    title->setText(QStringLiteral("<span style=\"font-size:") + _px_text(18)
                   + QStringLiteral(";font-weight:800;color:white;\">Ovela</span>&nbsp;&nbsp;<span style=\"font-size:")
                   + _px_text(11)
                   + QStringLiteral(";color:rgba(255,255,255,0.85);\">Assistante pharmacienne IA</span>"));
    hdr_row1->addWidget(title);
    hdr_row1->addStretch(1);

    auto* hdr_row2 = new QHBoxLayout();
    hdr_row2->setSpacing(_px(7));

    _btn_qr = _header_button(_ovela_icon(QStringLiteral("qr"), _px(19)), _px(19), "Imprimer le QR bilan de pr\u00e9vention");
    connect(_btn_qr, &QToolButton::clicked, this, &OvelaChatPanel::printQrRequested);
    _btn_qr->setVisible(false);
    hdr_row2->addWidget(_btn_qr);

    auto* btn_reshow = _header_button(_ovela_icon(QStringLiteral("bell"), _px(19)), _px(19),
                                      "Revoir une notification r\u00e9cente");
    btn_reshow->setPopupMode(QToolButton::InstantPopup);
    auto* reshow_menu = new QMenu(btn_reshow);
    reshow_menu->setStyleSheet(
        QStringLiteral("QMenu{background:white;border:1px solid ") + colour("border") + QStringLiteral(";border-radius:")
        + _px_text(8) + QStringLiteral(";padding:") + _px_text(4) + QStringLiteral(";}QMenu::item{padding:")
        + _px_text(7) + QStringLiteral(" ") + _px_text(14) + QStringLiteral(";border-radius:") + _px_text(6)
        + QStringLiteral(";color:") + colour("text") + QStringLiteral(";font-size:") + _px_text(13)
        + QStringLiteral(";}QMenu::item:selected{background:") + colour("bg") + QStringLiteral(";color:")
        + colour("accent2") + QStringLiteral(";}"));
    for (const auto& [text, key] : OVELA_RESHOW_ENTRIES) {
        QAction* entry = reshow_menu->addAction(QString::fromUtf8(text));
        connect(entry, &QAction::triggered, this,
                [this, corner = QString::fromLatin1(key)] { Q_EMIT reshowRequested(corner); });
    }
    btn_reshow->setMenu(reshow_menu);
    hdr_row2->addWidget(btn_reshow);

    auto* btn_new = _header_button(_ovela_icon(QStringLiteral("refresh"), _px(20)), _px(20), "Nouvelle conversation");
    connect(btn_new, &QToolButton::clicked, this, &OvelaChatPanel::_on_new);
    hdr_row2->addWidget(btn_new);
    hdr_row2->addSpacing(_px(2));
    auto* hdr_sep = new QFrame();
    hdr_sep->setFixedSize(1, _px(18));
    hdr_sep->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.30);"));
    hdr_row2->addWidget(hdr_sep, 0, Qt::AlignVCenter);
    hdr_row2->addSpacing(_px(2));

    _btn_settings = _header_button(_ovela_icon(QStringLiteral("gear"), _px(19)), _px(19), OVELA_SETTINGS_TOOLTIP);
    connect(_btn_settings, &QToolButton::clicked, this, &OvelaChatPanel::settingsRequested);
    hdr_row2->addWidget(_btn_settings);

    _btn_site = _header_button(_velmora_logo_icon(_px(24), _services.bundle_dir), _px(24), "Ouvrir Velmora sur le web");
    connect(_btn_site, &QToolButton::clicked, this, &OvelaChatPanel::_on_open_site);
    hdr_row2->addWidget(_btn_site);
    hdr_row2->addStretch(1);

    auto* btn_close = _header_button(_ovela_icon(QStringLiteral("close"), _px(18)), _px(18), "Fermer");
    connect(btn_close, &QToolButton::clicked, this, &OvelaChatPanel::_on_close);
    hdr_row1->addWidget(btn_close);

    hdr_col->addLayout(hdr_row1);
    hdr_col->addLayout(hdr_row2);
    hl->addLayout(hdr_col, 1);
    root->addWidget(header);
}

void OvelaChatPanel::_build_messages(QVBoxLayout* root)
{
    _scroll = new QScrollArea();
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{border:none;background:#eaeef1;}"));
    _msg_container = new QWidget();
    _msg_container->setStyleSheet(QStringLiteral("background:#eaeef1;"));
    _msg_lay = new QVBoxLayout(_msg_container);
    _msg_lay->setContentsMargins(_px(12), _px(12), _px(12), _px(12));
    _msg_lay->setSpacing(_px(10));
    _msg_lay->addStretch(1);
    _scroll->setWidget(_msg_container);
    root->addWidget(_scroll, 1);
}

void OvelaChatPanel::_build_input_bar(QVBoxLayout* root)
{
    using ovela_chat_panel_detail::colour;
    // The bar's rule names the bar: unnamed, its top rule would also run over the field's pill and the notice.
    auto* inbar = new QFrame();
    inbar->setObjectName(QStringLiteral("BarreSaisie"));
    inbar->setStyleSheet(QStringLiteral("QFrame#BarreSaisie{background:white;border-top:1px solid #eceff1;"
                                        "border-bottom-left-radius:")
                         + _px_text(14) + QStringLiteral(";border-bottom-right-radius:") + _px_text(14)
                         + QStringLiteral(";}"));
    auto* iv = new QVBoxLayout(inbar);
    iv->setContentsMargins(_px(12), _px(10), _px(12), _px(8));
    iv->setSpacing(_px(6));

    auto* pill = new QFrame();
    pill->setStyleSheet(QStringLiteral("background:") + colour("bg") + QStringLiteral(";border-radius:") + _px_text(20)
                        + QStringLiteral(";"));
    auto* il = new QHBoxLayout(pill);
    il->setContentsMargins(_px(14), _px(4), _px(5), _px(4));
    il->setSpacing(_px(6));

    _input = new QLineEdit();
    _input->setPlaceholderText(QString::fromUtf8(OVELA_INPUT_PLACEHOLDER));
    _input->setMaxLength(OVELA_QUESTION_MAX_LENGTH);
    _input->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;font-size:") + _px_text(14)
                          + QStringLiteral(";color:") + colour("text") + QStringLiteral(";}"));
    connect(_input, &QLineEdit::returnPressed, this, &OvelaChatPanel::_on_send);
    il->addWidget(_input, 1);

    _btn_send = new QToolButton();
    _btn_send->setIcon(_ovela_icon(QStringLiteral("plane"), _px(19)));
    _btn_send->setIconSize(QSize(_px(19), _px(19)));
    _btn_send->setFixedSize(_px(38), _px(38));
    _btn_send->setFocusPolicy(Qt::NoFocus);
    _btn_send->setCursor(Qt::PointingHandCursor);
    _btn_send->setStyleSheet(QStringLiteral("QToolButton{background:") + colour("accent")
                             + QStringLiteral(";border:none;border-radius:") + _px_text(19)
                             + QStringLiteral(";padding:0;}QToolButton:hover{background:") + colour("accent2")
                             + QStringLiteral(";}QToolButton:disabled{background:#bcd6d1;}"));
    connect(_btn_send, &QToolButton::clicked, this, &OvelaChatPanel::_on_send);
    il->addWidget(_btn_send);
    iv->addWidget(pill);

    auto* disc = new QLabel(QString::fromUtf8(chat::MENTION_IA_PIED));
    disc->setTextFormat(Qt::PlainText);
    disc->setWordWrap(true);
    disc->setAlignment(Qt::AlignCenter);
    disc->setStyleSheet(QStringLiteral("color:") + colour("muted") + QStringLiteral(";font-size:") + _px_text(10)
                        + QStringLiteral(";background:transparent;"));
    iv->addWidget(disc);
    root->addWidget(inbar);
}

} // namespace velmora::ui
