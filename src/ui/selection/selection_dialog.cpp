// The ticket window's construction (header, item sections, footer) and its sizing and placement. The timers and
// the close paths are in selection_timers.cpp, the print and ignore endings in selection_endings.cpp.

#include "ui/selection/selection_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/text_cap.h"
#include "otc/conseil_rating.h"
#include "ui/selection/advice_item_card.h"
#include "ui/selection/selection_window_log.h"
#include "ui/shell/card_frame.h"
#include "ui/shell/draggable_header.h"
#include "ui/shell/glyph_button.h"
#include "ui/shell/palette.h"
#include "ui/shell/plain_label.h"

namespace velmora::ui {

SelectionDialog::SelectionDialog(SelectionDialogOptions options, SelectionServices services, QWidget* parent)
    : QDialog(parent)
    , services_(std::move(services))
    , font_scale_(options.font_scale)
    , _ordonnance_id(std::move(options.ordonnance_id))
    , _cg(otc::limiter_conseils(options.conseils_gratuit))
    , _cp(otc::limiter_conseils(options.conseils_payant))
    , _eligibilities(options.eligibilities.value_or(std::vector<nlohmann::json>{}))
    , _on_close_callback(std::move(options.on_close_callback))
    , _force_print(options.force_print)
    , _fp_delay(std::max(FORCE_PRINT_MIN_DELAY_S, options.force_print_delay))
    , _fp_remaining(_fp_delay)
{
    setWindowTitle(QString());
    setModal(false);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ShadowFrame(QStringLiteral("Card"), this);
    outer->addWidget(card);
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(0, 0, 0, 0);
    card_layout->setSpacing(0);

    card_layout->addWidget(_build_header(), 0);
    _content = _build_content(_initial_ticks(options.selection_defaults));
    _scroll = new QScrollArea(card);
    _scroll->setWidgetResizable(true);
    _scroll->setWidget(_content);
    card_layout->addWidget(_scroll, 1);
    card_layout->addWidget(_build_footer(), 0);

    setFixedWidth(_s(SELECTION_WIDTH));

    for (const auto* cards : {&_cg_cards, &_cp_cards}) {
        for (FeedbackItemCard* item_card : *cards) {
            connect(item_card->cb(), &QCheckBox::toggled, this,
                    guarded_slot("interaction", [this] { _on_user_interaction(); }));
        }
    }

    if (_force_print) {
        _start_force_print_timers();
    } else {
        _start_auto_close_timer();
    }
    _center_on_screen();
}

int SelectionDialog::_s(double size) const
{
    return counter::scaled_size(size, font_scale_);
}

QWidget* SelectionDialog::_build_header()
{
    auto* header = new DraggableHeader();
    header->setObjectName(QStringLiteral("SelectionHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#SelectionHeader{background:%1;border-top-left-radius:%2px;"
                                         "border-top-right-radius:%2px;}")
                              .arg(colour(C.green_dark))
                              .arg(_s(18)));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(_s(16), _s(10), _s(16), _s(10));
    auto* title = new QLabel(QStringLiteral("Conseils \u00e0 imprimer"), header);
    title->setObjectName(QStringLiteral("HeaderTitle"));
    layout->addWidget(title);
    layout->addStretch(1);
    if (!_force_print) {
        close_pill_ = new QPushButton(QStringLiteral("\u2715"), header);
        close_pill_->setObjectName(QStringLiteral("ClosePill"));
        close_pill_->setFixedHeight(_s(28));
        connect(close_pill_, &QPushButton::clicked, this, guarded_slot("ignore", [this] { _on_ignore(); }));
        layout->addWidget(close_pill_);
    }
    return header;
}

void SelectionDialog::_add_section(QVBoxLayout* layout, const QString& title, const QString& title_colour)
{
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("SectionTitle"));
    label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;").arg(title_colour).arg(_s(11)));
    layout->addWidget(label);
}

FeedbackItemCard* SelectionDialog::_make_card(const CardText& text, bool is_blue, QWidget* parent)
{
    std::optional<QString> subtitle;
    if (text.subtitle) {
        subtitle = QString::fromStdString(*text.subtitle);
    }
    return new FeedbackItemCard(QString::fromStdString(text.title),
        FeedbackItemCardOptions{
            .checked = text.checked, .is_blue = is_blue, .subtitle = subtitle, .font_scale = font_scale_},
        parent);
}

SelectionDefaults SelectionDialog::_initial_ticks(const SelectionDefaults& fallback) const
{
    if (!services_.selection_defaults) {
        return fallback;
    }
    try {
        return services_.selection_defaults();
    } catch (const std::exception& error) {
        selection_log()->warn("[UI] selection_defaults illisibles, cases par défaut : {}",
                              core::capped_for_log(error.what()));
    } catch (...) {
        selection_log()->warn("[UI] selection_defaults illisibles, cases par défaut : erreur inconnue");
    }
    return fallback;
}

QWidget* SelectionDialog::_build_content(const SelectionDefaults& defaults)
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("SelectionContent"));
    content->setStyleSheet(QStringLiteral("QWidget#SelectionContent{background:%1;}").arg(colour(C.bg)));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(_s(12), _s(6), _s(12), _s(6));
    layout->setSpacing(_s(4));

    if (!_eligibilities.empty()) {
        _add_section(layout, QStringLiteral("VACCINATIONS & RENOUVELLEMENTS"), QStringLiteral("#d97706"));
        for (const nlohmann::json& item : _eligibilities) {
            const bool moovcare = services_.est_moovcare && services_.est_moovcare(item);
            FeedbackItemCard* card
                = _make_card(eligibility_card_text(item, moovcare, defaults.eligibilites), false, content);
            card->setStyleSheet(
                QStringLiteral("QFrame{background:#fffbeb;border:none;border-radius:%1px;}").arg(_s(10)));
            _elig_cards.push_back(card);
            layout->addWidget(card);
        }
    }
    if (!_cg.empty()) {
        _add_section(layout, QStringLiteral("CONSEILS D'UTILISATION"), colour(C.text_med));
        for (const nlohmann::json& item : _cg) {
            FeedbackItemCard* card = _make_card(free_advice_card_text(item, defaults.conseils_gratuits), false, content);
            _cg_cards.push_back(card);
            layout->addWidget(card);
        }
    }
    if (!_cp.empty()) {
        _add_section(layout, QStringLiteral("RECOMMANDATION CLINIQUE"), colour(C.blue_dark));
        for (const nlohmann::json& item : _cp) {
            FeedbackItemCard* card
                = _make_card(recommendation_card_text(item, defaults.conseils_payants), true, content);
            _cp_cards.push_back(card);
            layout->addWidget(card);
        }
    }
    if (services_.install_rating_rows) {
        services_.install_rating_rows(*this);
    }
    layout->addStretch(1);
    return content;
}

QWidget* SelectionDialog::_build_footer()
{
    auto* footer = new QFrame();
    footer->setObjectName(QStringLiteral("SelectionFooter"));
    footer->setStyleSheet(QStringLiteral("QFrame#SelectionFooter{background:#ffffff;border-bottom-left-radius:%1px;"
                                         "border-bottom-right-radius:%1px;}")
                              .arg(_s(18)));
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(_s(16), _s(10), _s(16), _s(12));
    layout->setSpacing(_s(4));

    _fp_label = new QLabel(footer);
    _set_countdown_text(_fp_delay);
    _fp_label->setStyleSheet(
        QStringLiteral("color:%1;font-size:%2px;font-style:italic;").arg(colour(C.text_light)).arg(_s(11)));
    _fp_label->setAlignment(Qt::AlignCenter);
    _fp_label->setVisible(_force_print);
    layout->addWidget(_fp_label);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(_s(8));
    const counter::PrinterValues values = services_.printer_values ? services_.printer_values() : counter::PrinterValues{};
    print_button_ = new QPushButton(
        values.ticket_printing_enabled ? QStringLiteral("Imprimer") : QStringLiteral("Valider"), footer);
    print_button_->setFixedHeight(_s(48));
    print_button_->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:#ffffff;border:1px solid rgba(0,0,0,0.10);border-radius:%2px;"
                       "font-weight:900;font-size:%3px;}"
                       "QPushButton:hover{background:%4;}QPushButton:pressed{background:%5;}")
            .arg(colour(C.green_med))
            .arg(_s(12))
            .arg(_s(14))
            .arg(colour(C.green_accent), colour(C.green_dark)));
    connect(print_button_, &QPushButton::clicked, this, guarded_slot("print", [this] { _on_print(false); }));
    buttons->addWidget(print_button_, 1);

    printer_gear_
        = glyph_button(QStringLiteral("\u2699"), QSize(_s(48), _s(48)),
                       QStringLiteral("background:#f1f5f9;border:1px solid %1;border-radius:%2px;font-size:%3px;")
                           .arg(colour(C.border))
                           .arg(_s(10))
                           .arg(_s(20)),
                       QStringLiteral("background:#e2e8f0;"), footer);
    printer_gear_->setToolTip(QStringLiteral("Changer l'imprimante"));
    connect(printer_gear_, &QPushButton::clicked, this,
            guarded_slot("change printer", [this] { _on_change_printer(); }));
    buttons->addWidget(printer_gear_);
    layout->addLayout(buttons);
    return footer;
}

SelectionSnapshot SelectionDialog::snapshot() const
{
    const auto choices = [](const std::vector<nlohmann::json>& items, const std::vector<FeedbackItemCard*>& cards) {
        std::vector<CardChoice> out;
        const std::size_t n = std::min(items.size(), cards.size());
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(CardChoice{.item = items[i],
                                     .selected = cards[i]->cb()->isChecked(),
                                     .comment = cards[i]->get_comment().toStdString()});
        }
        return out;
    };
    return SelectionSnapshot{
        .gratuit = choices(_cg, _cg_cards),
        .payant = choices(_cp, _cp_cards),
        .eligibilites = choices(_eligibilities, _elig_cards),
    };
}

// ---- placement -----------------------------------------------------------------------------------------------

ScreenAreas SelectionDialog::_screens() const
{
    return services_.screens ? services_.screens() : application_screens();
}

QPoint SelectionDialog::_clamp_to_visible(int x, int y) const
{
    return clamp_to_screens(QPoint(x, y), size(), _screens());
}

void SelectionDialog::_center_on_screen()
{
    adjustSize();
    const std::optional<ScreenArea> primary = primary_screen(_screens());
    if (!primary) {
        return;
    }
    const QRect& area = primary->available;
    const int fw = _scroll->frameWidth();
    const QMargins margins = _scroll->parentWidget()->contentsMargins();
    const int viewport_w = width() - margins.left() - margins.right() - 2 * fw;
    const int needed = _content->layout()->totalHeightForWidth(viewport_w);
    if (needed > 0) {
        const int chrome = sizeHint().height() - _scroll->sizeHint().height();
        resize(width(), chrome + needed + 2 * fw);
    }
    const int h = std::min(height(), selection_height_cap(area.height()));
    setFixedHeight(h);
    const int w = width();

    std::optional<settings::WindowPosition> remembered;
    try {
        remembered = services_.position.load ? services_.position.load() : std::nullopt;
    } catch (const std::exception& error) {
        // A stored coordinate that is not a number: placed as if nothing were remembered.
        selection_log()->debug("[UI] position fen\u00eatre s\u00e9lection illisible : {}",
                               core::capped_for_log(error.what()));
    }
    if (remembered) {
        move(_clamp_to_visible(static_cast<int>(remembered->x), static_cast<int>(remembered->y)));
    } else {
        move(centred_position(area, QSize(w, h)));
    }
}

void SelectionDialog::_save_pos()
{
    if (services_.position.save) {
        const QPoint top_left = pos();
        services_.position.save(top_left.x(), top_left.y());
    }
}

} // namespace velmora::ui
