#include "trevalix/ui/qr_notice.h"

#include <algorithm>

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/shell/glyph_button.h"
#include "ui/shell/plain_label.h"

namespace velmora::trevalix::ui {

namespace {

struct Violet {
    const char* bg = "#e4d9ff";
    const char* border = "#7c3aed";
    const char* accent = "#7c3aed";
    const char* dark = "#5b21b6";
    const char* text = "#4c1d95";
};
constexpr Violet VIOLET{};

} // namespace

QrNoticeWidget::QrNoticeWidget(const QrNotice& notice, ScaleFunction scale, int timeout_ms, QWidget* parent)
    : QWidget(parent)
    , base_(scale_or_rounding(std::move(scale)))
{
    const auto s = [this](double px) { return base_(px * ECHELLE); };
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(s(6), s(4), s(6), s(8));
    auto* card = new QFrame(this);
    card->setObjectName("QrCard");
    card->setStyleSheet(QStringLiteral("QFrame#QrCard{background:%1;border:2px solid %2;border-radius:%3px;}")
                            .arg(VIOLET.bg, VIOLET.border)
                            .arg(s(14)));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(s(18));
    shadow->setOffset(0, s(3));
    shadow->setColor(QColor(76, 29, 149, 80));
    card->setGraphicsEffect(shadow);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(s(14), s(10), s(10), s(12));
    inner->setSpacing(s(4));
    auto* header = new QHBoxLayout();
    header->setSpacing(s(8));
    // The title and text are the server's: plain, cut, whole in the tooltip when cut.
    titre_
        = velmora::ui::card_value_label(QString::fromStdString(notice.titre.empty() ? QR_DEFAULT_TITLE : notice.titre),
                                        velmora::ui::CARD_VALUE_MAX_BYTES, {}, true, card);
    titre_->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:800;background:transparent;border:0;")
                              .arg(VIOLET.dark)
                              .arg(s(15)));
    header->addWidget(titre_, 1);
    auto* close = velmora::ui::glyph_button(QStringLiteral("×"), QSize(s(20), s(20)),
                                            QStringLiteral("border:0;border-radius:%1px;background:transparent;"
                                                           "color:%2;font-size:%3px;font-weight:700;")
                                                .arg(s(10))
                                                .arg(VIOLET.accent)
                                                .arg(s(16)),
                                            QStringLiteral("background:%1;color:#ffffff;").arg(VIOLET.border), card);
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &QrNoticeWidget::fermer_clic);
    header->addWidget(close, 0, Qt::AlignTop);
    inner->addLayout(header);
    if (!notice.texte.empty()) {
        texte_ = velmora::ui::card_value_label(QString::fromStdString(notice.texte),
                                               velmora::ui::CARD_SENTENCE_MAX_BYTES, {}, true, card);
        texte_->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;background:transparent;border:0;")
                                  .arg(VIOLET.text)
                                  .arg(s(12)));
        inner->addWidget(texte_);
    }
    outer->addWidget(card);
    setFixedWidth(s(LARGEUR));
    adjustSize();
    if (timeout_ms > 0) {
        QTimer::singleShot(timeout_ms, this, &QrNoticeWidget::fermer);
    }
}

QString QrNoticeWidget::title_text() const
{
    return titre_->text();
}

std::optional<QString> QrNoticeWidget::body_text() const
{
    return texte_ ? std::optional<QString>(texte_->text()) : std::nullopt;
}

void QrNoticeWidget::place(std::optional<int> y)
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const int haut = y ? *y : area.top() + base_(MARGE);
    const int x = area.right() - width() - base_(MARGE);
    move(x, std::max(area.top(), std::min(haut, area.bottom() - height())));
}

void QrNoticeWidget::fermer()
{
    if (closed_) {
        return;
    }
    closed_ = true;
    hide();
    deleteLater();
    Q_EMIT closed();
}

void QrNoticeWidget::fermer_clic()
{
    Q_EMIT closeClicked();
    fermer();
}

} // namespace velmora::trevalix::ui
