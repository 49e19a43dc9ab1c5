#include "ui/cards/bilan_followup_card.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "counter/process/app_log.h"
#include "ui/cards/bottom_right_stack.h"
#include "ui/shell/plain_label.h"

namespace velmora::ui {
namespace {



QString subtitle_text(const QString& last_billed_label)
{
    const QString base = QStringLiteral("Plan personnalisé disponible");
    return last_billed_label.isEmpty() ? base : base + QStringLiteral(" — bilan du ") + last_billed_label;
}

} // namespace

BilanFollowupWidget::BilanFollowupWidget(const counter::DisplayScale& scale, BilanFollowupOptions options)
    : QWidget(options.parent), _scale(scale), _on_answer(std::move(options.on_answer))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);

    const auto [lay, close_button] =
        build_corner_card_shell(*this, PAL, QStringLiteral("Bilan de prévention"), _scale);

    lay->addWidget(plain_label(QStringLiteral("Avez-vous récupéré les résultats de votre bilan de prévention ?"),
        QStringLiteral("font-size:%1px;font-weight:700;color:%2;").arg(s(14)).arg(colour(PAL.text)), true));
    // The check-up's label is the server's: cut, whole in the tooltip.
    lay->addWidget(card_value_label(subtitle_text(options.last_billed_label), CARD_SENTENCE_MAX_BYTES,
                                    QStringLiteral("font-size:%1px;color:%2;").arg(s(12)).arg(colour(PAL.accent)),
                                    true));

    auto* answers = new QHBoxLayout();
    answers->setSpacing(s(10));
    auto* yes_button = new QPushButton(QStringLiteral("Oui"));
    yes_button->setFixedHeight(s(38));
    yes_button->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;font-size:%2px;font-weight:700;border:none;"
                       "border-radius:%3px;}QPushButton:hover{background:%4;}")
            .arg(colour(PAL.accent))
            .arg(s(13))
            .arg(s(12))
            .arg(colour(PAL.dark)));
    auto* no_button = new QPushButton(QStringLiteral("Non"));
    no_button->setFixedHeight(s(38));
    no_button->setStyleSheet(
        QStringLiteral("QPushButton{background:white;color:%1;font-size:%2px;font-weight:700;border:2px solid %3;"
                       "border-radius:%4px;}QPushButton:hover{background:%5;}")
            .arg(colour(PAL.dark))
            .arg(s(13))
            .arg(colour(PAL.border))
            .arg(s(12))
            .arg(colour(PAL.card_bg)));
    answers->addWidget(yes_button);
    answers->addWidget(no_button);
    lay->addLayout(answers);

    connect(close_button, &QPushButton::clicked, this, [this] { _close(); });
    connect(yes_button, &QPushButton::clicked, this, [this] { _answer(true); });
    connect(no_button, &QPushButton::clicked, this, [this] { _answer(false); });

    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, [this] { _close(); });
    _timer->start(options.timeout_ms);
}

void BilanFollowupWidget::show_bottom_right(int margin_right, int margin_bottom, QWidget* stack_above)
{
    ui::show_bottom_right(*this, _scale, margin_right, margin_bottom, stack_above);
}

void BilanFollowupWidget::move_above(const QWidget& other, int gap)
{
    ui::move_above(*this, other, _scale, gap);
}

void BilanFollowupWidget::_answer(bool yes)
{
    // Taken out in one step: a second click before the card is gone finds nothing to call.
    const auto callback = std::exchange(_on_answer, nullptr);
    if (callback) {
        core::run_fail_open(core::logger(counter::APP_LOGGER_NAME), spdlog::level::debug, [&] { callback(yes); },
                            "[BILAN] on_answer callback error: {}");
    }
    _close();
}

void BilanFollowupWidget::_close()
{
    if (_closed) {
        return;
    }
    _closed = true;
    _timer->stop();
    hide();
    deleteLater();
    Q_EMIT closed();
}

} // namespace velmora::ui
