#include "ui/cards/eligibility_bubble.h"

#include <algorithm>
#include <string>

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "counter/process/category_presentation.h"
#include "counter/model/eligibility_recall.h"
#include "ui/cards/bottom_right_stack.h"
#include "ui/shell/plain_label.h"

namespace velmora::ui {
namespace {

constexpr int DEFAULT_MARGIN_RIGHT = 24;
constexpr int DEFAULT_MARGIN_BOTTOM = 84;

// The field as text, the empty text when absent or null.
QString field_text(const nlohmann::json& item, const char* key)
{
    return QString::fromStdString(core::py_text_unless_none(item, key));
}

// An age counts when present, 0 included.
bool has_age(const nlohmann::json& item)
{
    return item.is_object() && item.contains("age") && !item.at("age").is_null();
}



QRect available_geometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

counter::EligibilityItems first_shown(const counter::EligibilityItems& items)
{
    const auto count = std::min(items.size(), counter::ELIG_DISPLAY_MAX);
    return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count)};
}

} // namespace

HeaderClickFilter::HeaderClickFilter(QObject* parent, std::function<void()> cb) : QObject(parent), _cb(std::move(cb)) {}

bool HeaderClickFilter::eventFilter(QObject* /*watched*/, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && _cb) {
        _cb();
    }
    return false;
}

EligibilityNotificationWidget::EligibilityNotificationWidget(const counter::DisplayScale& scale,
    const counter::EligibilityItems& eligibilities, EligibilityBubbleOptions options)
    : QWidget(options.parent),
      _scale(scale),
      _on_refuse(std::move(options.on_refuse)),
      _shown(first_shown(eligibilities)),
      _pal(ui::frame_palette(_shown))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);

    const auto [lay, close_button] =
        build_corner_card_shell(*this, _pal, QStringLiteral("Éligibilités détectées"), _scale);
    connect(close_button, &QPushButton::clicked, this, [this] { close_bubble(); });

    const bool compact = _shown.size() > 2;
    for (std::size_t i = 0; i < _shown.size(); ++i) {
        _add_card(lay, _shown[i], compact, static_cast<int>(i));
    }

    if (options.on_print) {
        auto* print_button = new QPushButton(QStringLiteral("Imprimer ces éligibilités"));
        print_button->setFixedHeight(s(40));
        print_button->setStyleSheet(
            QStringLiteral("QPushButton{background:%1;color:white;font-weight:800;font-size:%2px;border:none;"
                           "border-radius:%3px;}QPushButton:hover{background:%4;}")
                .arg(colour(_pal.accent))
                .arg(s(13))
                .arg(s(12))
                .arg(colour(_pal.dark)));
        connect(print_button, &QPushButton::clicked, this, [this, on_print = std::move(options.on_print)] {
            // When printing fails the bubble stays open: the pharmacist may try again until it times out.
            if (core::run_fail_open(core::logger(counter::APP_LOGGER_NAME), spdlog::level::debug, on_print,
                                    "[ELIG] on_print callback error: {}")) {
                close_bubble();
            }
        });
        lay->addWidget(print_button);
    }

    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { close_bubble(); });
    _timer.start(options.timeout_ms);
}

QString EligibilityNotificationWidget::_header_style(const QString& accent, int top_radius, int bottom_radius) const
{
    return QStringLiteral("QFrame#EligHeader{background:%1;border-top-left-radius:%2px;border-top-right-radius:%2px;"
                          "border-bottom-left-radius:%3px;border-bottom-right-radius:%3px;border:none;}"
                          "QLabel{background:transparent;border:none;}")
        .arg(accent)
        .arg(top_radius)
        .arg(bottom_radius);
}

QString EligibilityNotificationWidget::_refuse_style(const EligPalette& pal, bool refused) const
{
    const QString common = QStringLiteral("color:white;font-weight:800;font-size:%1px;padding:%2px %3px;border:none;"
                                          "border-radius:%4px;")
                               .arg(s(11))
                               .arg(s(2))
                               .arg(s(8))
                               .arg(s(6));
    if (refused) {
        return QStringLiteral("QPushButton{background:%1;%2}").arg(colour(pal.dark), common);
    }
    return QStringLiteral("QPushButton{background:rgba(255,255,255,0.22);%1}"
                          "QPushButton:hover{background:rgba(255,255,255,0.38);}")
        .arg(common);
}

void EligibilityNotificationWidget::_add_card(QVBoxLayout* lay, const nlohmann::json& e, bool compact, int idx)
{
    const EligPalette pal = palette_for(card_tone(e)).value_or(AMBER);
    const QString accent = colour(pal.accent);

    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("EligCard"));
    card->setStyleSheet(QStringLiteral("QFrame#EligCard{background:%1;border:1px solid %2;border-radius:%3px;}")
                            .arg(colour(pal.card_bg), colour(pal.border))
                            .arg(s(12)));
    auto* card_lay = new QVBoxLayout(card);
    card_lay->setContentsMargins(0, 0, 0, 0);
    card_lay->setSpacing(0);

    auto* header = new QFrame();
    header->setObjectName(QStringLiteral("EligHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(s(10), s(8), s(10), s(8));
    row->setSpacing(s(8));
    QLabel* header_age = _add_header_elements(row, e, pal, compact, idx);

    QLabel* arrow = nullptr;
    if (compact) {
        arrow = plain_label(QStringLiteral("▸"),
            QStringLiteral("color:white;font-size:%1px;font-weight:900;").arg(s(13)));
        arrow->setFixedWidth(s(12));
        arrow->setAlignment(Qt::AlignCenter);
        row->addWidget(arrow);
    }

    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("EligBody"));
    body->setStyleSheet(QStringLiteral("QWidget{background:transparent;} QLabel{background:transparent;border:none;}"));
    auto* body_lay = new QVBoxLayout(body);
    body_lay->setContentsMargins(s(10), s(8), s(10), s(8));
    body_lay->setSpacing(s(4));
    const QString member = field_text(e, "member_label");
    if (!member.isEmpty()) {
        const QString line = has_age(e) ? member + QStringLiteral(" • ") + field_text(e, "age") + QStringLiteral(" ans")
                                        : member;
        body_lay->addWidget(
            card_value_label(line, CARD_VALUE_MAX_BYTES,
                             QStringLiteral("font-size:%1px;color:%2;font-weight:700;").arg(s(12)).arg(accent)));
    }
    const QString rationale = field_text(e, "rationale");
    if (!rationale.isEmpty()) {
        body_lay->addWidget(
            card_value_label(rationale, CARD_SENTENCE_MAX_BYTES,
                             QStringLiteral("font-size:%1px;color:%2;").arg(s(12)).arg(colour(pal.text)), true));
    }
    const QString last = field_text(e, "last_dispensation");
    if (!last.isEmpty()) {
        body_lay->addWidget(
            card_value_label(QStringLiteral("Dern. dispensation : ") + last, CARD_VALUE_MAX_BYTES,
                             QStringLiteral("font-size:%1px;color:#6b7280;font-style:italic;").arg(s(11))));
    }

    // A card with nothing to say under its header ends with the header: the empty body takes no height and the
    // header keeps its four rounded corners, open or folded.
    const bool has_details = body_lay->count() > 0;
    if (!has_details) {
        body_lay->setContentsMargins(0, 0, 0, 0);
    }
    header->setStyleSheet(_header_style(accent, s(10), compact || !has_details ? s(10) : 0));

    card_lay->addWidget(header);
    card_lay->addWidget(body);
    lay->addWidget(card);

    if (compact) {
        body->hide();
        header->setCursor(Qt::PointingHandCursor);
        const FoldCard fold {.header = header,
                             .body = body,
                             .arrow = arrow,
                             .header_age = header_age,
                             .accent = accent,
                             .has_details = has_details};
        header->installEventFilter(new HeaderClickFilter(header, [this, fold] { _toggle(fold); }));
    }
}

QLabel* EligibilityNotificationWidget::_add_header_elements(QBoxLayout* row, const nlohmann::json& e,
    const EligPalette& pal, bool compact, int idx)
{
    const std::string category = field_text(e, "category").toStdString();

    const std::string icon = counter::elig_icon(category);
    if (!icon.empty()) {
        row->addWidget(plain_label(QString::fromStdString(icon),
                           QStringLiteral("font-family:'Segoe UI Emoji';font-size:%1px;").arg(s(16))),
            0, Qt::AlignVCenter);
    }
    const std::string chip = counter::elig_cat_label(category);
    if (!chip.empty()) {
        row->addWidget(plain_label(QString::fromStdString(chip),
            QStringLiteral("background:rgba(255,255,255,0.22);color:white;padding:%1px %2px;border-radius:%3px;"
                           "font-size:%4px;font-weight:800;")
                .arg(s(2))
                .arg(s(7))
                .arg(s(6))
                .arg(s(11))));
    }
    auto* label = card_value_label(field_text(e, "label"), CARD_VALUE_MAX_BYTES,
                                   QStringLiteral("color:white;font-size:%1px;font-weight:800;").arg(s(14)), true);
    label->setMinimumWidth(s(165));
    row->addWidget(label, 1);

    if (field_text(e, "priority") == QStringLiteral("high")) {
        auto* mark = plain_label(compact ? QStringLiteral("●") : QStringLiteral("● Prioritaire"),
            QStringLiteral("color:white;font-size:%1px;font-weight:700;opacity:0.9;").arg(s(11)));
        mark->setToolTip(QStringLiteral("Éligibilité prioritaire"));
        row->addWidget(mark);
    }
    QLabel* header_age = nullptr;
    if (compact && has_age(e)) {
        header_age = card_value_label(field_text(e, "age") + QStringLiteral(" ans"), CARD_CHIP_MAX_BYTES,
                                      QStringLiteral("color:white;font-size:%1px;font-weight:700;").arg(s(12)));
        row->addWidget(header_age);
    }
    if (_on_refuse && !category.empty()) {
        auto* button = new QPushButton(QStringLiteral("Refus"));
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(QStringLiteral("Le patient refuse : ne plus proposer pendant la durée configurée. "
                                          "Cliquer à nouveau pour annuler."));
        button->setProperty("_refused", false);
        button->setStyleSheet(_refuse_style(pal, false));
        connect(button, &QPushButton::clicked, this, [this, button, idx, pal] { _toggle_refuse(button, idx, pal); });
        row->addWidget(button);
    }
    return header_age;
}

void EligibilityNotificationWidget::_toggle_refuse(QPushButton* button, int idx, const EligPalette& pal)
{
    const bool refused = !button->property("_refused").toBool();
    button->setProperty("_refused", refused);
    if (refused) {
        _refused_idx.insert(idx);
    } else {
        _refused_idx.erase(idx);
    }
    button->setText(refused ? QStringLiteral("Refusé ✓") : QStringLiteral("Refus"));
    button->setStyleSheet(_refuse_style(pal, refused));
    _timer.start(ELIG_REFUSE_RESTART_MS);
    if (!_on_refuse) {
        return;
    }
    core::run_fail_open(
        core::logger(counter::APP_LOGGER_NAME), spdlog::level::debug,
        [&] { _on_refuse(_shown.at(static_cast<std::size_t>(idx)), refused); }, "[HDS] on_refuse callback error: {}");
}

void EligibilityNotificationWidget::_toggle(const FoldCard& card)
{
    const bool opening = card.body->isHidden();
    card.body->setVisible(opening);
    if (card.arrow != nullptr) {
        card.arrow->setText(opening ? QStringLiteral("▾") : QStringLiteral("▸"));
    }
    card.header->setStyleSheet(_header_style(card.accent, s(10), opening && card.has_details ? 0 : s(10)));
    if (card.header_age != nullptr) {
        card.header_age->setVisible(!opening);
    }
    _refit();
    _timer.start(ELIG_FOLD_RESTART_MS);
}

void EligibilityNotificationWidget::_refit()
{
    const int width_now = width();
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (QLayout* child_layout = child->layout()) {
            child_layout->invalidate();
            child_layout->activate();
        }
    }
    if (QLayout* own = layout()) {
        own->invalidate();
        own->activate();
        if (own->hasHeightForWidth()) {
            setFixedHeight(own->totalHeightForWidth(width_now));
        } else {
            adjustSize();
        }
    }
    const QRect geo = available_geometry();
    move(geo.right() - width() - s(DEFAULT_MARGIN_RIGHT), geo.bottom() - height() - s(DEFAULT_MARGIN_BOTTOM));
}

void EligibilityNotificationWidget::show_bottom_right(int margin_right, int margin_bottom, QWidget* stack_above)
{
    ui::show_bottom_right(*this, _scale, margin_right, margin_bottom, stack_above);
}

void EligibilityNotificationWidget::move_above(const QWidget& other, int gap)
{
    ui::move_above(*this, other, _scale, gap);
}

counter::EligibilityItems EligibilityNotificationWidget::printable() const
{
    counter::EligibilityItems items;
    for (std::size_t i = 0; i < _shown.size(); ++i) {
        if (!_refused_idx.contains(static_cast<int>(i))) {
            items.push_back(_shown[i]);
        }
    }
    return items;
}

void EligibilityNotificationWidget::close_bubble()
{
    if (_closed) {
        return;
    }
    _closed = true;
    _timer.stop();
    hide();
    deleteLater();
    Q_EMIT closed();
}

} // namespace velmora::ui
