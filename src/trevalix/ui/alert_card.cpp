#include "trevalix/ui/alert_card.h"

#include <algorithm>

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text_cap.h"
#include "core/values.h"
#include "trevalix/trevalix_log.h"
#include "ui/shell/plain_label.h"

namespace velmora::trevalix::ui {

namespace {

struct Palette {
    const char* bg = "#fff1f2";
    const char* card = "#ffffff";
    const char* border = "#fda4af";
    const char* accent = "#be123c";
    const char* dark = "#9f1239";
    const char* text = "#1f2933";
    const char* muted = "#6b7280";
    const char* chip_scan = "#fee2e2";
    const char* chip_rx = "#dcfce7";
    const char* chip_rx_fg = "#166534";
};
constexpr Palette PAL{};

QLabel* plain_label(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(style);
    return label;
}

} // namespace

QString alert_title(const nlohmann::json& alert)
{
    const auto& verdict = core::member_or_null(alert, "verdict");
    QString title = QStringLiteral("Alerte panier");
    if (verdict == "mauvais_dosage") {
        title = QStringLiteral("Dosage différent de l'ordonnance");
    } else if (verdict == "molecule_non_prevue") {
        title = QStringLiteral("Molécule non prévue sur l'ordonnance");
    }
    return QStringLiteral("⚠ ") + title;
}

OrdoAlertCard::OrdoAlertCard(nlohmann::json alert, ScaleFunction scale, int timeout_ms, QWidget* parent)
    : QWidget(parent)
    , alert_(alert.is_object() ? std::move(alert) : nlohmann::json::object())
    , s_(scale_or_rounding(std::move(scale)))
    , title_(alert_title(alert_))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(s_(CARD_WIDTH));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(s_(8), s_(8), s_(8), s_(8));
    auto* frame = new QFrame(this);
    frame->setObjectName("Card");
    frame->setStyleSheet(QStringLiteral("QFrame#Card{background:%1;border:1px solid %2;border-left:%3px solid %4;"
                                        "border-radius:%5px;}")
                             .arg(PAL.card, PAL.border)
                             .arg(s_(5))
                             .arg(PAL.accent)
                             .arg(s_(12)));
    auto* shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(24, 43, 63, 55));
    frame->setGraphicsEffect(shadow);
    outer->addWidget(frame);
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(s_(11), s_(6), s_(9), s_(7));
    rows->setSpacing(s_(3));

    auto* header = new QHBoxLayout();
    header->setSpacing(s_(6));
    auto* title = plain_label(title_, QStringLiteral("font-size:%1px;font-weight:800;color:%2;").arg(s_(13)).arg(PAL.dark),
                              frame);
    title->setWordWrap(true);
    header->addWidget(title, 1);
    auto* close = new QToolButton(frame);
    close->setText(QStringLiteral("✕"));
    close->setFocusPolicy(Qt::NoFocus);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton{border:0;color:%1;font-size:%2px;}QToolButton:hover{color:%3;}")
                             .arg(PAL.muted)
                             .arg(s_(13))
                             .arg(PAL.accent));
    connect(close, &QToolButton::clicked, this, &OrdoAlertCard::dismiss);
    header->addWidget(close, 0, Qt::AlignTop);
    rows->addLayout(header);

    const auto chip_row = [&](const QString& chip, const char* background, const char* colour, const QString& text) {
        auto* row = new QHBoxLayout();
        row->setSpacing(s_(7));
        row->addWidget(plain_label(chip,
                                   QStringLiteral("font-size:%1px;font-weight:700;letter-spacing:1px;color:%2;"
                                                  "background:%3;border-radius:%4px;padding:%5px %6px;")
                                       .arg(s_(9))
                                       .arg(colour, background)
                                       .arg(s_(7))
                                       .arg(s_(1))
                                       .arg(s_(6)),
                                   frame),
                       0, Qt::AlignTop);
        // A product's name as the basket and the prescription read it: plain, cut, whole in the tooltip.
        row->addWidget(velmora::ui::card_value_label(
                           text, velmora::ui::CARD_VALUE_MAX_BYTES,
                           QStringLiteral("font-size:%1px;color:%2;").arg(s_(12)).arg(PAL.text), true, frame),
                       1);
        rows->addLayout(row);
        chips_ << chip + QStringLiteral(" ") + text;
    };
    const std::string scanned = core::py_text_if_truthy(alert_, "scanned_label");
    if (!scanned.empty()) {
        chip_row(QStringLiteral("SCANNÉ"), PAL.chip_scan, PAL.accent, QString::fromStdString(scanned));
    }
    const auto& expected = core::member_or_null(alert_, "expected");
    if (expected.is_array()) {
        for (std::size_t i = 0; i < std::min<std::size_t>(4, expected.size()); ++i) {
            chip_row(QStringLiteral("PRESCRIT"), PAL.chip_rx, PAL.chip_rx_fg,
                     QString::fromStdString(core::py_value_text(expected[i])));
        }
    }

    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, s_(3), 0, 0);
    grid->setSpacing(s_(4));
    for (int n = 0; n < 4; ++n) {
        auto* button = new QPushButton(QString::fromUtf8(FEEDBACKS[n].label), frame);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:%4px;"
                                             "padding:%5px %6px;font-size:%7px;font-weight:600;}"
                                             "QPushButton:hover{background:%3;}")
                                  .arg(PAL.bg, PAL.dark, PAL.border)
                                  .arg(s_(8))
                                  .arg(s_(5))
                                  .arg(s_(8))
                                  .arg(s_(11)));
        const std::string key = FEEDBACKS[n].key;
        connect(button, &QPushButton::clicked, this, [this, key] { click_feedback(key); });
        grid->addWidget(button, n / 2, n % 2);
    }
    rows->addLayout(grid);
    adjustSize();
    if (timeout_ms > 0) {
        QTimer::singleShot(timeout_ms, this, &OrdoAlertCard::dismiss);
    }
}

QString OrdoAlertCard::title_text() const
{
    return title_;
}

QStringList OrdoAlertCard::chip_texts() const
{
    return chips_;
}

void OrdoAlertCard::click_feedback(const std::string& verdict)
{
    Q_EMIT feedback(QString::fromStdString(verdict), alert_);
    dismiss();
}

void OrdoAlertCard::dismiss()
{
    if (gone_) {
        return;
    }
    gone_ = true;
    hide();
    Q_EMIT closed(this);
}

AlertStack::AlertStack(ScaleFunction scale, Feedback on_feedback, int timeout_ms, int max_cards, QObject* parent)
    : QObject(parent)
    , s_(scale_or_rounding(std::move(scale)))
    , on_feedback_(std::move(on_feedback))
    , timeout_ms_(timeout_ms)
    , max_(std::max(1, max_cards))
{
}

AlertStack::~AlertStack()
{
    close_all();
}

OrdoAlertCard* AlertStack::show_alert(const nlohmann::json& alert)
{
    auto* card = new OrdoAlertCard(alert, s_, timeout_ms_);
    connect(card, &OrdoAlertCard::feedback, this, [this](const QString& verdict, const nlohmann::json& record) {
        try {
            if (on_feedback_) {
                on_feedback_(verdict.toStdString(), record);
            }
        } catch (const std::exception& error) {
            trevalix_log()->debug("[ALERTE] feedback non transmis : {}", core::capped_for_log(error.what()));
        }
    });
    connect(card, &OrdoAlertCard::closed, this, &AlertStack::on_closed);
    cards_.emplace_back(card);
    while (static_cast<int>(cards_.size()) > max_) {
        QPointer<OrdoAlertCard> oldest = cards_.front();
        cards_.erase(cards_.begin());
        if (oldest) {
            oldest->disconnect(this);
            oldest->hide();
            oldest->deleteLater();
        }
    }
    card->show();
    layout();
    trevalix_log()->info("[ALERTE] carte affichée verdict={} (cartes visibles={})",
                         core::capped_for_log(core::py_value_text(core::member_or_null(alert, "verdict"))),
                         cards_.size());
    return card;
}

void AlertStack::close_all()
{
    const auto held = std::exchange(cards_, {});
    for (const auto& card : held) {
        if (card) {
            card->disconnect(this);
            card->hide();
            card->deleteLater();
        }
    }
}

std::vector<OrdoAlertCard*> AlertStack::cards() const
{
    std::vector<OrdoAlertCard*> held;
    for (const auto& card : cards_) {
        if (card) {
            held.push_back(card.data());
        }
    }
    return held;
}

void AlertStack::on_closed(OrdoAlertCard* card)
{
    std::erase_if(cards_, [card](const QPointer<OrdoAlertCard>& held) { return held.data() == card; });
    card->deleteLater();
    layout();
}

void AlertStack::layout()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const int m = s_(MARGIN);
    int y = area.top() + m;
    for (auto it = cards_.rbegin(); it != cards_.rend(); ++it) {
        OrdoAlertCard* card = it->data();
        if (card == nullptr) {
            continue;
        }
        card->adjustSize();
        const int h = card->sizeHint().height();
        card->move(area.right() - card->width() - m, std::min(area.bottom() - h, y));
        y += h + s_(4);
    }
}

} // namespace velmora::trevalix::ui
