#include "ui/cards/generic_cascade.h"

#include <algorithm>
#include <memory>

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/values.h"
#include "ui/cards/bottom_right_stack.h"
#include "ui/cards/generic_makers.h"
#include "ui/shell/card_frame.h"
#include "ui/shell/glyph_button.h"
#include "ui/shell/plain_label.h"
#include "ui/shell/violet_style.h"

namespace velmora::ui {
namespace {

constexpr double FONT_K_FLOOR = 0.75;

// The member when it is a text, else the empty text.
QString text_of(const nlohmann::json& object, const char* key)
{
    return QString::fromStdString(core::string_or_empty(object, key));
}

bool flag_of(const nlohmann::json& object, const char* key)
{
    if (!object.is_object()) {
        return false;
    }
    const auto it = object.find(key);
    return it != object.end() && core::as_bool(*it, false);
}



void qtimer_schedule(int delay_ms, QObject* context, std::function<void()> fire)
{
    QTimer::singleShot(delay_ms, context, std::move(fire));
}

} // namespace

GeneriqueCascadePopup::GeneriqueCascadePopup(const nlohmann::json& trigger, const nlohmann::json& candidate,
                                             const GeneriqueCascadePopupOptions& options, QWidget* parent)
    : QWidget(parent), _k(options.font_k), _font_scale(options.font_scale)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setFocusPolicy(Qt::NoFocus);

    _build(trigger, candidate, options);

    // The display time runs from construction, not from the appearance.
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &GeneriqueCascadePopup::_close);
    _timer->start(options.timeout_ms);
}

int GeneriqueCascadePopup::_ss(double px, double font_scale)
{
    return counter::scaled_size(px * SCALE, font_scale);
}

int GeneriqueCascadePopup::_fs(double px) const
{
    const long long sized = core::round_half_even_int(_ss(px, _font_scale) * _k);
    return static_cast<int>(std::max(1LL, sized));
}

void GeneriqueCascadePopup::_build(const nlohmann::json& trigger, const nlohmann::json& candidate,
                                   const GeneriqueCascadePopupOptions& options)
{
    const VioletPalette& violet = VIOLET;
    const QString bg = colour(violet.bg);
    const QString border = colour(violet.border);
    const QString accent = colour(violet.accent);
    const QString dark = colour(violet.dark);
    const QString text = colour(violet.text);
    const bool is_reminder = text_of(candidate, "action") == QLatin1StringView("order_reminder");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ShadowFrame(QStringLiteral("Card"));
    card->setStyleSheet(QStringLiteral("QFrame#Card{background:%1;border:2px solid %2;border-radius:%3px;}")
                            .arg(bg, border)
                            .arg(_fs(14)));
    outer->addWidget(card);

    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(_fs(10), _fs(5), _fs(10), _fs(6));
    lay->setSpacing(_fs(2));

    // Header: rank, category, maker, agreement chip, close button.
    auto* top = new QHBoxLayout();
    top->setSpacing(_fs(6));
    lay->addLayout(top);

    if (options.total >= 2 && options.rank >= 1) {
        const int d = _fs(24);
        auto* rank_pill = plain_label(QString::number(options.rank),
                                      QStringLiteral("background:%1;color:white;font-size:%2px;font-weight:900;"
                                                     "border-radius:%3px;")
                                          .arg(accent)
                                          .arg(_fs(14))
                                          .arg(d / 2));
        rank_pill->setObjectName(QStringLiteral("CascadeRankPill"));
        rank_pill->setFixedSize(d, d);
        rank_pill->setAlignment(Qt::AlignCenter);
        rank_pill->setToolTip(QStringLiteral("Labo n°%1 sur %2 de la cascade du contrat")
                                  .arg(options.rank)
                                  .arg(options.total));
        top->addWidget(rank_pill);
    }

    QString category = card_value(text_of(trigger, "category_label").trimmed());
    if (category.isEmpty()) {
        category = QStringLiteral("Générique");
    }
    top->addWidget(plain_label(QStringLiteral("💊 ") + category,
                               QStringLiteral("font-size:%1px;font-weight:800;color:%2;").arg(_fs(12)).arg(accent)));

    const QString served_labo = detail::_lab_display_name(candidate);
    const QString labo = card_value(served_labo, CARD_CHIP_MAX_BYTES);
    const PixelSizeFn fs = [this](double px) { return _fs(px); };
    std::unique_ptr<QFrame> lab_chip =
        options.logos != nullptr ? detail::_generiqueur_logo_chip(*options.logos, labo, fs) : nullptr;
    if (lab_chip) {
        top->addWidget(lab_chip.release()); // the layout's widget now
    } else {
        auto* lab_pill = plain_label(
            labo.toUpper(),
            QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 %1,stop:1 #a78bfa);color:white;"
                           "font-weight:900;letter-spacing:1px;padding:%2px %3px;border-radius:%4px;"
                           "font-size:%5px;")
                .arg(accent)
                .arg(_fs(1))
                .arg(_fs(10))
                .arg(_fs(9))
                .arg(_fs(12)));
        detail::_pin_chip_width(lab_pill, _fs(12), _fs(10), 1.0);
        if (labo != served_labo) {
            lab_pill->setToolTip(plain_tooltip(served_labo));
        }
        top->addWidget(lab_pill);
    }

    const QString badge = card_value(text_of(trigger, "badge"), CARD_CHIP_MAX_BYTES);
    if (!is_reminder && !badge.isEmpty()) {
        auto* ac = plain_label(badge, QStringLiteral("background:#d97706;color:white;padding:%1px %2px;"
                                                     "border-radius:%3px;font-size:%4px;font-weight:900;")
                                          .arg(_fs(1))
                                          .arg(_fs(7))
                                          .arg(_fs(7))
                                          .arg(_fs(11)));
        QString tooltip = text_of(trigger, "badge_tooltip").trimmed();
        if (tooltip.isEmpty()) {
            tooltip = QStringLiteral("Accords commerciaux — ce n'est pas la marque préférée de la pharmacie");
        }
        ac->setToolTip(plain_tooltip(tooltip));
        detail::_pin_chip_width(ac, _fs(11), _fs(7));
        top->addWidget(ac);
    }
    top->addStretch(1);

    auto* btn_close = glyph_button(QStringLiteral("✕"), QSize(_fs(24), _fs(22)),
                                   QStringLiteral("background:transparent;color:%1;font-weight:900;"
                                                  "border-radius:%2px;border:none;font-size:%3px;")
                                       .arg(accent)
                                       .arg(_fs(8))
                                       .arg(_fs(11)),
                                   QStringLiteral("background:rgba(124,58,237,0.12);"));
    btn_close->setFocusPolicy(Qt::NoFocus);
    connect(btn_close, &QPushButton::clicked, this, &GeneriqueCascadePopup::_close);
    top->addWidget(btn_close);

    // Second line: the maker's full name (brand, else registry name), with the scanned box on a popup to dispense.
    QString brand = text_of(candidate, "brand");
    if (brand.isEmpty()) {
        brand = text_of(candidate, "laboratoire");
    }
    // Served names are cut before they are escaped into the line; a cut line gives them whole in its tooltip.
    const QString scanned_brand = text_of(trigger, "scanned_brand");
    QString main_html;
    QString main_whole;
    if (is_reminder) {
        main_html = QStringLiteral("<b>") + card_value(brand).toHtmlEscaped() + QStringLiteral("</b>");
        main_whole = brand;
    } else {
        const QString mark = flag_of(candidate, "in_stock") ? QStringLiteral(" ✓") : QStringLiteral(" ⚠");
        main_html = QStringLiteral("<span style='color:%1;'>%2</span> <span style='color:%3;font-weight:900;'>→"
                                   "</span> <b>★ %4%5</b>")
                        .arg(text, card_value(scanned_brand).toHtmlEscaped(), accent, card_value(brand).toHtmlEscaped(),
                             mark);
        main_whole = scanned_brand + QStringLiteral(" → ★ ") + brand + mark;
    }
    auto* main = new QLabel(main_html);
    main->setObjectName(QStringLiteral("CascadeMainLine"));
    main->setTextFormat(Qt::RichText);
    if (card_value(brand) != brand || (!is_reminder && card_value(scanned_brand) != scanned_brand)) {
        main->setToolTip(plain_tooltip(main_whole));
    }
    main->setWordWrap(true);
    main->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;font-weight:700;").arg(_fs(14)).arg(dark));
    lay->addWidget(main);

    // Third line: molecule and dosage on one elided line, then the maker's state.
    auto* row3 = new QHBoxLayout();
    row3->setSpacing(_fs(6));
    const QString info_main = (text_of(trigger, "molecule") + u' ' + text_of(trigger, "dosage")).trimmed();
    if (!info_main.isEmpty()) {
        auto* mol = new ElidedLabel(info_main, _fs(11));
        mol->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;").arg(_fs(11)).arg(text));
        row3->addWidget(mol, 1);
    } else {
        row3->addStretch(1);
    }
    auto* state = plain_label(is_reminder ? QStringLiteral("⚠ à commander") : QStringLiteral("✓ à délivrer"),
                              QStringLiteral("font-size:%1px;font-weight:800;color:%2;")
                                  .arg(_fs(11))
                                  .arg(is_reminder ? QStringLiteral("#b45309") : QStringLiteral("#15803d")));
    state->setToolTip(is_reminder ? QStringLiteral("Labo du contrat en rupture de stock — penser à le commander")
                                  : QStringLiteral("Premier labo du contrat disponible en stock"));
    detail::_pin_chip_width(state, _fs(11), 0);
    row3->addWidget(state, 0);
    lay->addLayout(row3);

    if (!options.copied_cip.isEmpty()) {
        auto* clip = plain_label(QStringLiteral("📋 ") + options.copied_cip + QStringLiteral(" copié — Ctrl+V"),
                                 QStringLiteral("font-size:%1px;font-weight:800;color:%2;").arg(_fs(11)).arg(accent));
        clip->setToolTip(QStringLiteral("Code-barres du produit proposé : Ctrl+V l'ajoute au panier"));
        lay->addWidget(clip);
    }
}

void GeneriqueCascadePopup::_close()
{
    if (_closed) {
        return;
    }
    _closed = true;
    try {
        if (_timer != nullptr) {
            _timer->stop();
        }
    } catch (...) {
        // A failing stop does not keep the popup open.
    }
    hide();
    deleteLater();
    Q_EMIT closed();
}

double cascade_font_factor(int needed, int max_w)
{
    if (needed <= max_w) {
        return 1.0;
    }
    return std::max(FONT_K_FLOOR, static_cast<double>(max_w) / static_cast<double>(needed));
}

int cascade_column_width(int widest, double font_scale)
{
    return std::max(GeneriqueCascadePopup::_ss(310, font_scale),
                    std::min(GeneriqueCascadePopup::_ss(360, font_scale), widest));
}

namespace detail {

void _appear_with_fade(GeneriqueCascadePopup* w, int delay_ms, const CascadeScheduler& schedule)
{
    const CascadeScheduler& arm = schedule ? schedule : CascadeScheduler(qtimer_schedule);
    QPointer<GeneriqueCascadePopup> guarded(w);
    arm(delay_ms, w, [guarded]() {
        if (guarded.isNull() || guarded->is_closed()) {
            return;
        }
        guarded->setWindowOpacity(0.0);
        guarded->show();
        auto* fade = new QPropertyAnimation(guarded.data(), "windowOpacity", guarded.data());
        fade->setDuration(GENERIQUE_CASCADE_FADE_MS);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

std::vector<QPointer<GeneriqueCascadePopup>> _spawn_generique_cascade(const nlohmann::json& trigger,
                                                                      int timeout_ms, const QString& copied_cip,
                                                                      const CascadeEnvironment& env)
{
    std::vector<nlohmann::json> cands;
    if (trigger.is_object()) {
        const auto it = trigger.find("candidates");
        if (it != trigger.end() && it->is_array()) {
            cands.assign(it->begin(), it->end());
        }
    }
    if (cands.empty()) {
        return {};
    }

    const int total = static_cast<int>(cands.size());
    const int max_w = GeneriqueCascadePopup::_ss(360, env.font_scale);
    auto clip_for = [&](const nlohmann::json& c) {
        return !copied_cip.isEmpty() && text_of(c, "action") == QLatin1StringView("propose") ? copied_cip
                                                                                              : QString();
    };
    auto build = [&](double font_k) {
        std::vector<QPointer<GeneriqueCascadePopup>> popups;
        popups.reserve(cands.size());
        for (int i = 0; i < total; ++i) {
            // Top-level windows: each deletes itself (deleteLater) when it closes.
            popups.emplace_back(new GeneriqueCascadePopup(trigger, cands[static_cast<std::size_t>(i)],
                                                          {.timeout_ms = timeout_ms,
                                                           .font_k = font_k,
                                                           .rank = i + 1,
                                                           .total = total,
                                                           .copied_cip = clip_for(cands[static_cast<std::size_t>(i)]),
                                                           .font_scale = env.font_scale,
                                                           .logos = env.logos}));
        }
        return popups;
    };
    auto widest_need = [](const std::vector<QPointer<GeneriqueCascadePopup>>& popups) {
        int widest = 0;
        for (const auto& p : popups) {
            widest = std::max(widest, p->minimumSizeHint().width());
        }
        return widest;
    };

    // Measuring pass at factor 1.0: the probes are never shown.
    int needed = 0;
    {
        const auto probes = build(1.0);
        needed = widest_need(probes);
        for (const auto& probe : probes) {
            probe->_close();
        }
    }
    auto widgets = build(cascade_font_factor(needed, max_w));
    const int col_w = cascade_column_width(widest_need(widgets), env.font_scale);

    const QRect screen = env.available_geometry ? env.available_geometry() : primary_available_geometry();
    const auto s = [&](double px) { return counter::scaled_size(px, env.font_scale); };
    int y = screen.top() + s(24);
    const int gap = s(10);
    int delay = 0;
    for (const auto& w : widgets) {
        w->setFixedWidth(col_w);
        w->adjustSize();
        w->move(screen.right() - col_w - s(24), std::min(y, screen.bottom() - w->height()));
        y += w->height() + gap;
        _appear_with_fade(w.data(), delay, env.schedule);
        delay += GENERIQUE_CASCADE_STAGGER_MS;
    }
    return widgets;
}

} // namespace detail

} // namespace velmora::ui
