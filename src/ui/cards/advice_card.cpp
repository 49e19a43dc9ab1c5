#include "ui/cards/advice_card.h"

#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "ui/cards/product_picture.h"
#include "ui/shell/card_frame.h"
#include "ui/shell/glyph_button.h"
#include "ui/shell/palette.h"
#include "ui/shell/plain_label.h"

namespace velmora::ui {
namespace {

// The pill holds its first NOTIF_PILL_MAX_CHARS characters whole: 4 bytes of UTF-8 each at most.
constexpr std::size_t PILL_MAX_BYTES = 4 * NOTIF_PILL_MAX_CHARS;

// What a label shows of a loosely typed value: a text as it is, anything else as Python's str() writes it.
QString qtext(const nlohmann::json& value) { return QString::fromStdString(core::py_value_text(value)); }


// Runs the body of a slot; nothing escapes into the event loop.
template <class Body>
void guarded_advice_slot(const char* what, Body&& body)
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        core::logger(counter::APP_LOGGER_NAME)
            ->warn("[UI] Carte conseil, {}: {}", what, core::capped_for_log(e.what()));
    } catch (...) {
        core::logger(counter::APP_LOGGER_NAME)->warn("[UI] Carte conseil, {}: erreur inconnue", what);
    }
}

} // namespace

std::string advice_pill_text(const nlohmann::json& context, const nlohmann::json& badge)
{
    const nlohmann::json* chosen = nullptr;
    if (core::truthy(context)) {
        chosen = &context;
    } else if (core::truthy(badge)) {
        chosen = &badge;
    }
    if (chosen == nullptr) {
        return {};
    }
    const QList<uint> code_points = qtext(*chosen).trimmed().toUcs4();
    const QList<uint> kept = code_points.mid(0, NOTIF_PILL_MAX_CHARS);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()).toStdString();
}

std::optional<std::string> advice_price_text(const nlohmann::json& selling_price)
{
    if (!core::truthy(selling_price)) {
        return std::nullopt;
    }
    std::optional<double> amount;
    if (selling_price.is_number()) {
        amount = core::to_float(selling_price);
    } else if (selling_price.is_string()) {
        QString text = QString::fromStdString(selling_price.get<std::string>());
        text.replace(u',', u'.');
        amount = core::to_float(nlohmann::json(text.toStdString()));
    }
    if (!amount) {
        return std::nullopt;
    }
    char buffer[64];
    const int written = std::snprintf(buffer, sizeof buffer, "%.2f", *amount);
    if (written <= 0 || written >= static_cast<int>(sizeof buffer)) {
        return std::nullopt;
    }
    return std::string(buffer) + " \u20ac";
}

bool advice_has_product(const nlohmann::json& recommendation)
{
    return core::truthy(core::member_or_null(recommendation, "name"));
}

bool advice_is_pinned(const nlohmann::json& recommendation)
{
    return advice_has_product(recommendation) && core::truthy(core::member_or_null(recommendation, "epingle"));
}

NotificationWidget::NotificationWidget(NotificationWidgetOptions options, QWidget* parent)
    : QWidget(parent),
      _font_scale(options.font_scale),
      _ordonnance_id(options.ordonnance_id),
      _send_rating(std::move(options.send_rating))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);

    const bool has_product = advice_has_product(options.recommendation);
    const bool pinned = has_product && advice_is_pinned(options.recommendation);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ShadowFrame(QStringLiteral("Card"), this);
    QString card_style = QStringLiteral("QFrame#Card { border-radius: %1px;").arg(_s(18));
    if (pinned) {
        card_style += QStringLiteral(" border: 2px solid #8b5cf6;");
    }
    card->setStyleSheet(card_style + QStringLiteral(" }"));
    outer->addWidget(card);

    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(_s(16), _s(14), _s(16), _s(12));
    rows->setSpacing(_s(10));

    _build_header(rows);
    if (core::truthy(options.conseil_gratuit)) {
        _build_advice_block(rows, advice_pill_text(options.conseil_gratuit_context, options.badge),
                            qtext(options.conseil_gratuit));
    }
    if (has_product) {
        _build_product_block(rows, pinned, options);
    }
    _build_buttons(rows, has_product);

    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _timer->setInterval(options.timeout_ms);
    connect(_timer, &QTimer::timeout, this, [this] { guarded_advice_slot("time-out", [this] { _close("timeout"); }); });
    _timer->start();
}

int NotificationWidget::_s(double size) const { return counter::scaled_size(size, _font_scale); }

void NotificationWidget::_build_header(QBoxLayout* card_layout)
{
    auto* header = new QHBoxLayout();
    auto* title = plain_label(QStringLiteral("Conseils Patient"), {}, false, this);
    title->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 800; color: #0f172a;").arg(_s(16)));
    header->addWidget(title);
    header->addStretch(1);

    auto* close_button = glyph_button(
        QStringLiteral("\u2715"), QSize(_s(32), _s(28)),
        QStringLiteral("background: transparent; color: #94a3b8; font-weight: 900; border-radius: %1px;").arg(_s(10)),
        QStringLiteral("background: #f1f5f9; color: #475569;"), this);
    connect(close_button, &QPushButton::clicked, this, [this] { guarded_advice_slot("fermeture", [this] { _close("x"); }); });
    header->addWidget(close_button);
    card_layout->addLayout(header);
}

void NotificationWidget::_build_advice_block(QBoxLayout* card_layout, const std::string& pill,
                                             const QString& advice_text)
{
    auto* block = new QFrame(this);
    block->setObjectName(QStringLiteral("GreenCard"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(_s(12), _s(10), _s(12), _s(10));
    column->setSpacing(_s(6));
    if (!pill.empty()) {
        auto* pill_row = new QHBoxLayout();
        auto* pill_label = card_value_label(QString::fromStdString(pill), PILL_MAX_BYTES, {}, false, block);
        pill_label->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: %3px %4px; "
                                                 "border-radius: %5px; font-weight: 800; font-size: %6px;")
                                      .arg(QLatin1String(C.green_border), QLatin1String(C.green_med))
                                      .arg(_s(4))
                                      .arg(_s(8))
                                      .arg(_s(10))
                                      .arg(_s(11)));
        pill_row->addWidget(pill_label);
        pill_row->addStretch(1);
        column->addLayout(pill_row);
    }
    auto* advice = card_value_label(advice_text, CARD_SENTENCE_MAX_BYTES, {}, true, block);
    advice->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 650; color: #0f172a;").arg(_s(15)));
    column->addWidget(advice);
    card_layout->addWidget(block);
}

void NotificationWidget::_build_product_block(QBoxLayout* card_layout, bool pinned,
                                              const NotificationWidgetOptions& options)
{
    const nlohmann::json& recommendation = options.recommendation;
    auto* block = new QFrame(this);
    QWidget* row_holder = block;
    if (pinned) {
        block->setObjectName(QStringLiteral("PharmacyChoiceProduct"));
        block->setStyleSheet(QStringLiteral("QFrame#PharmacyChoiceProduct { background: #ede9fe; "
                                            "border: 2px solid #6d28d9; border-radius: %1px; }")
                                 .arg(_s(14)));
        auto* stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);

        auto* banner = new QFrame(block);
        banner->setObjectName(QStringLiteral("PharmacyChoiceBanner"));
        banner->setStyleSheet(QStringLiteral("QFrame#PharmacyChoiceBanner { background: #6d28d9; border: none; "
                                             "border-top-left-radius: %1px; border-top-right-radius: %1px; }")
                                  .arg(_s(11)));
        auto* banner_row = new QHBoxLayout(banner);
        banner_row->setContentsMargins(_s(13), _s(12), _s(13), _s(12));
        banner_row->setSpacing(_s(9));
        auto* star = plain_label(QStringLiteral("\u2605"), {}, false, banner);
        star->setStyleSheet(
            QStringLiteral("color: #fde68a; background: transparent; font-size: %1px;").arg(_s(24)));
        banner_row->addWidget(star, 0, Qt::AlignVCenter);
        auto* banner_text = plain_label(QStringLiteral("Le choix de la Pharmacie"), {}, false, banner);
        banner_text->setWordWrap(true);
        banner_text->setStyleSheet(
            QStringLiteral("color: white; background: transparent; font-size: %1px; font-weight: 800;")
                .arg(_s(16)));
        banner_row->addWidget(banner_text, 1);
        stack->addWidget(banner);

        row_holder = new QWidget(block);
        stack->addWidget(row_holder);
    } else {
        block->setObjectName(QStringLiteral("BlueCard"));
    }

    auto* row = new QHBoxLayout(row_holder);
    row->setContentsMargins(_s(12), _s(10), _s(12), _s(10));
    row->setSpacing(_s(12));

    auto* picture_frame = new QFrame(row_holder);
    picture_frame->setStyleSheet(
        QStringLiteral(".QFrame { background: rgba(255,255,255,0.55); border-radius: %1px; border: 1px solid %2; }")
            .arg(_s(14))
            .arg(pinned ? QStringLiteral("#c4b5fd") : QStringLiteral("rgba(191,219,254,0.8)")));
    auto* picture_layout = new QVBoxLayout(picture_frame);
    picture_layout->setContentsMargins(_s(8), _s(8), _s(8), _s(8));
    _thumb_lbl = new QLabel(picture_frame);
    _thumb_lbl->setFixedSize(_s(NOTIF_IMG_MAX), _s(NOTIF_IMG_MAX));
    _thumb_lbl->setAlignment(Qt::AlignCenter);
    _thumb_lbl->setStyleSheet(
        QStringLiteral("border-radius: %1px; background: rgba(255,255,255,0.65);").arg(_s(10)));
    picture_layout->addWidget(_thumb_lbl);
    row->addWidget(picture_frame, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(_s(6));

    auto* name = card_value_label(qtext(core::member_or_null(recommendation, "name")), CARD_VALUE_MAX_BYTES, {}, true,
                                  row_holder);
    name->setStyleSheet(pinned ? QStringLiteral("font-size: %1px; font-weight: 850; color: #4c1d95;").arg(_s(18))
                               : QStringLiteral("font-size: %1px; font-weight: 850;").arg(_s(16)));
    texts->addWidget(name);

    const auto add_detail = [&](const QString& text, double font_size) {
        auto* label = card_value_label(text, CARD_SENTENCE_MAX_BYTES, {}, true, row_holder);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setStyleSheet(
            QStringLiteral("color: %1; font-size: %2px;").arg(QLatin1String(C.text_med)).arg(_s(font_size)));
        texts->addWidget(label);
    };
    if (core::truthy(options.sales_phrase)) {
        add_detail(qtext(options.sales_phrase), 12.5);
    }
    const nlohmann::json& posologie = core::member_or_null(recommendation, "posologie");
    if (core::truthy(posologie)) {
        add_detail(QStringLiteral("Posologie: ") + qtext(posologie), 11);
    }
    if (const auto price = advice_price_text(core::member_or_null(recommendation, "selling_price"))) {
        auto* price_label = plain_label(QString::fromStdString(*price), {}, false, row_holder);
        price_label->setStyleSheet(QStringLiteral("font-weight: 800; color: %1; font-size: %2px;")
                                       .arg(pinned ? QStringLiteral("#6d28d9") : QLatin1String(C.blue_med))
                                       .arg(_s(pinned ? 16 : 14)));
        texts->addWidget(price_label);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);

    card_layout->addWidget(block);
}

void NotificationWidget::_build_buttons(QBoxLayout* card_layout, bool has_product)
{
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(_s(10));
    const QString metrics =
        QStringLiteral("font-size: %1px; padding: %2px %3px;").arg(_s(12)).arg(_s(7)).arg(_s(10));
    if (has_product) {
        const auto add_rating = [&](const QString& text, const char* object_name, int rating) {
            auto* button = new QPushButton(text, this);
            button->setObjectName(QLatin1String(object_name));
            button->setFixedHeight(_s(38));
            button->setStyleSheet(metrics);
            connect(button, &QPushButton::clicked, this,
                    [this, rating] { guarded_advice_slot("note", [this, rating] { _rate_and_close(rating); }); });
            buttons->addWidget(button);
        };
        add_rating(QStringLiteral("J'aime"), "Like", 1);
        add_rating(QStringLiteral("Pas adapt\u00e9"), "Dislike", -1);
    } else {
        auto* button = new QPushButton(QStringLiteral("Fermer"), this);
        button->setFixedHeight(_s(38));
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; %2 border-radius: %3px; } "
                                             "QPushButton:hover { background: %4; }")
                                  .arg(QLatin1String(C.green_med), metrics)
                                  .arg(_s(12))
                                  .arg(QLatin1String(C.green_accent)));
        connect(button, &QPushButton::clicked, this,
                [this] { guarded_advice_slot("fermeture", [this] { _close("no_reco"); }); });
        buttons->addWidget(button);
    }
    card_layout->addLayout(buttons);
}

void NotificationWidget::set_product_pixmap(const QPixmap& pm)
{
    if (!_thumb_lbl) {
        return;
    }
    if (pm.isNull()) {
        _thumb_lbl->parentWidget()->hide();
        adjustSize();
        return;
    }
    _thumb_lbl->setPixmap(pixmap_thumbnail(pm, _s(NOTIF_IMG_MAX)));
}

void NotificationWidget::show_top_left(int margin_left, int margin_top)
{
    adjustSize();
    const int min_width = _s(NOTIF_MIN_WIDTH);
    if (width() < min_width) {
        resize(min_width, height());
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + _s(margin_left), area.top() + _s(margin_top));
    }
    show();
}

void NotificationWidget::_rate_and_close(int rating)
{
    if (_closed) {
        return;
    }
    if (_send_rating) {
        guarded_advice_slot("envoi de la note", [this, rating] { _send_rating(_ordonnance_id, rating); });
    }
    _close("rating_" + std::to_string(rating));
}

bool NotificationWidget::_remove()
{
    if (_closed) {
        return false;
    }
    _closed = true;
    _timer->stop();
    hide();
    deleteLater();
    return true;
}

void NotificationWidget::_close(const std::string& reason)
{
    if (!_remove()) {
        return;
    }
    core::logger(counter::APP_LOGGER_NAME)->debug("[UI] Carte conseil fermée ({})", reason);
    Q_EMIT closed();
}

void NotificationWidget::dismiss_silently() { _remove(); }

} // namespace velmora::ui
