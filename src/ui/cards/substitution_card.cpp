#include "ui/cards/substitution_card.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "platform/url_opener.h"
#include "ui/cards/qr_image.h"
#include "ui/cards/qr_popup.h"
#include "ui/shell/card_frame.h"
#include "ui/shell/glyph_button.h"
#include "ui/shell/plain_label.h"

namespace velmora::ui {
namespace {

constexpr int MAX_CANDIDATES_SHOWN = 3;
// The category pill's texts by category key; any other key reads "Substitution".
constexpr std::array<std::pair<const char*, const char*>, 3> CAT_LABELS{{
    {"biosimilaire", "Biosimilaire"},
    {"hybride", "Hybride"},
    {"generique", "Générique"},
}};
const char* const BADGE_TOOLTIP_DEFAULT = "Accords commerciaux — ce n'est pas la marque préférée de la pharmacie";
const char* const BADGE_BACKGROUND = "#d97706";
const char* const QR_BUTTON_HOVER = "#f3edff";

// The text of a loosely typed value: a text as it is, null as nothing, anything else as its usual text form.
QString card_value_text(const nlohmann::json& value)
{
    return QString::fromStdString(core::py_text_unless_none(value));
}

QString trimmed_text(const nlohmann::json& map, const char* key) { return card_value_text(core::member_or_null(map, key)).trimmed(); }

// Escaped for a rich-text label, quotes included, so a served text never becomes markup.
QString html(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

// A link inside a quoted href: the label hands the attribute over without decoding entities, so the characters
// that could end the attribute or open a tag are percent-encoded instead, which leaves the same address.
QString href(const QString& link)
{
    QString out;
    for (const QChar ch : link) {
        switch (ch.unicode()) {
        case '\'': out += QStringLiteral("%27"); break;
        case '"': out += QStringLiteral("%22"); break;
        case '<': out += QStringLiteral("%3C"); break;
        case '>': out += QStringLiteral("%3E"); break;
        default: out += ch;
        }
    }
    return out;
}

std::vector<nlohmann::json> candidates_of(const nlohmann::json& trigger)
{
    const nlohmann::json& list = core::member_or_null(trigger, "candidates");
    if (!list.is_array()) {
        return {};
    }
    return {list.begin(), list.end()};
}

// A candidate's part of the main line, its brand whole (for the tooltip) or cut for the line (card_value).
enum class BrandShown { whole, cut };

QString candidate_part(const nlohmann::json& candidate, BrandShown shown)
{
    QString part;
    if (core::truthy(core::member_or_null(candidate, "preferred"))) {
        part += QStringLiteral("★ ");
    }
    const QString brand = card_value_text(core::member_or_null(candidate, "brand"));
    part += shown == BrandShown::cut ? card_value(brand) : brand;
    part += core::truthy(core::member_or_null(candidate, "in_stock")) ? QStringLiteral(" ✓") : QStringLiteral(" ⚠");
    return part;
}

// The first preferred candidate over the whole list, else the first one; null when there is none.
const nlohmann::json* featured_candidate(const std::vector<nlohmann::json>& candidates)
{
    const auto preferred = std::find_if(candidates.begin(), candidates.end(), [](const nlohmann::json& c) {
        return core::truthy(core::member_or_null(c, "preferred"));
    });
    if (preferred != candidates.end()) {
        return &*preferred;
    }
    return candidates.empty() ? nullptr : &candidates.front();
}

QLabel* plain_label(const QString& text, const char* object_name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(object_name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Runs the body of a slot; nothing escapes into the event loop.
template <class Body>
void guarded_substitution_slot(const char* what, Body&& body)
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        core::logger(counter::APP_LOGGER_NAME)
            ->warn("[SUBSTITUTION] Carte substitution, {}: {}", what, core::capped_for_log(e.what()));
    } catch (...) {
        core::logger(counter::APP_LOGGER_NAME)->warn("[SUBSTITUTION] Carte substitution, {}: erreur inconnue", what);
    }
}

} // namespace

QString substitution_category_label(const QString& category)
{
    for (const auto& [key, label] : CAT_LABELS) {
        if (category == QLatin1String(key)) {
            return QString::fromUtf8(label);
        }
    }
    return QStringLiteral("Substitution");
}

SubstitutionNotificationWidget::SubstitutionNotificationWidget(const nlohmann::json& trigger,
                                                               SubstitutionCardOptions options, QWidget* parent)
    : QWidget(parent), _font_scale(options.font_scale), _url_opener(std::move(options.url_opener))
{
    // First connection: whatever else listens, the QR window goes with the card.
    connect(this, &SubstitutionNotificationWidget::closed, this, &SubstitutionNotificationWidget::_close_qr_popup);

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ShadowFrame(QStringLiteral("Card"), this);
    card->setStyleSheet(QStringLiteral("QFrame#Card{background:%1;border:2px solid %2;border-radius:%3px;}")
                            .arg(QLatin1String(VIOLET.bg), QLatin1String(VIOLET.border))
                            .arg(_ss(14)));
    outer->addWidget(card);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(_ss(10), _ss(6), _ss(10), _ss(8));
    layout->setSpacing(_ss(2));

    _build_header(layout, trigger);
    _build_body(layout, trigger);

    const QString copied_cip = options.copied_cip;
    if (!copied_cip.isEmpty()) {
        auto* clip = plain_label(QStringLiteral("📋 ") + copied_cip + QStringLiteral(" copié — Ctrl+V"),
                                 "clipboard_line", card);
        clip->setToolTip(QStringLiteral("Code-barres du produit proposé : Ctrl+V l'ajoute au panier"));
        clip->setStyleSheet(
            QStringLiteral("font-size:%1px;font-weight:800;color:%2;").arg(_ss(11)).arg(QLatin1String(VIOLET.accent)));
        layout->addWidget(clip);
    }

    _build_link_row(layout, trigger);

    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, [this] { guarded_substitution_slot("délai", [this] { _close(); }); });
    _timer->start(options.timeout_ms);
}

void SubstitutionNotificationWidget::_build_header(QBoxLayout* layout, const nlohmann::json& trigger)
{
    QWidget* card = layout->parentWidget();
    auto* header = new QHBoxLayout();
    header->setSpacing(_ss(6));

    QString category_label = card_value(trimmed_text(trigger, "category_label"));
    if (category_label.isEmpty()) {
        category_label = substitution_category_label(card_value_text(core::member_or_null(trigger, "category")));
    }
    auto* pill = plain_label(QStringLiteral("💊 ") + category_label, "category_pill", card);
    pill->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:800;color:%2;").arg(_ss(12)).arg(QLatin1String(VIOLET.accent)));
    // The pill gives way to the agreement chip rather than widen the header past the card, so the lines below
    // are laid out for the card's own width.
    pill->setMinimumWidth(1);
    header->addWidget(pill);

    const nlohmann::json& badge = core::member_or_null(trigger, "badge");
    if (core::truthy(badge)) {
        auto* chip = plain_label(card_value(card_value_text(badge), CARD_CHIP_MAX_BYTES), "badge_chip", card);
        const QString tooltip = trimmed_text(trigger, "badge_tooltip");
        chip->setToolTip(plain_tooltip(tooltip.isEmpty() ? QString::fromUtf8(BADGE_TOOLTIP_DEFAULT) : tooltip));
        chip->setStyleSheet(QStringLiteral("QLabel{color:white;background:%1;padding:%2px %3px;border-radius:%4px;"
                                           "font-size:%5px;font-weight:900;}")
                                .arg(QLatin1String(BADGE_BACKGROUND))
                                .arg(_ss(1))
                                .arg(_ss(7))
                                .arg(_ss(7))
                                .arg(_ss(11)));
        detail::_pin_chip_width(chip, _ss(11), _ss(7));
        header->addWidget(chip);
    }

    header->addStretch(1);

    auto* close_button = glyph_button(QStringLiteral("✕"), QSize(_ss(24), _ss(22)),
                                      QStringLiteral("background:transparent;color:%1;font-weight:900;"
                                                     "border-radius:%2px;border:none;font-size:%3px;")
                                          .arg(QLatin1String(VIOLET.accent))
                                          .arg(_ss(8))
                                          .arg(_ss(11)),
                                      QStringLiteral("background:rgba(124,58,237,0.12);"), card);
    close_button->setObjectName(QStringLiteral("close_button"));
    close_button->setFocusPolicy(Qt::NoFocus);
    connect(close_button, &QPushButton::clicked, this, [this] { guarded_substitution_slot("fermeture", [this] { _close(); }); });
    header->addWidget(close_button);

    layout->addLayout(header);
}

void SubstitutionNotificationWidget::_build_body(QBoxLayout* layout, const nlohmann::json& trigger)
{
    QWidget* card = layout->parentWidget();
    const std::vector<nlohmann::json> candidates = candidates_of(trigger);
    const QString scanned_brand = card_value_text(core::member_or_null(trigger, "scanned_brand"));
    const QString info_text = trimmed_text(trigger, "info_text");

    if (!candidates.empty()) {
        // Served names are cut before they are escaped into the line; a cut line gives them whole in its tooltip.
        const QString shown_brand = card_value(scanned_brand);
        bool cut = shown_brand != scanned_brand;
        QStringList parts;
        QStringList whole_parts;
        const auto shown = std::min<std::size_t>(candidates.size(), MAX_CANDIDATES_SHOWN);
        for (std::size_t i = 0; i < shown; ++i) {
            const QString part = candidate_part(candidates[i], BrandShown::cut);
            whole_parts << candidate_part(candidates[i], BrandShown::whole);
            cut = cut || part != whole_parts.back();
            parts << html(part);
        }
        auto* main_line = new QLabel(card);
        main_line->setObjectName(QStringLiteral("main_line"));
        main_line->setTextFormat(Qt::RichText);
        main_line->setWordWrap(true);
        main_line->setText(QStringLiteral("<span style='color:%1;'>%2</span> <span style='color:%3;"
                                          "font-weight:900;'>→</span> <b>%4</b>")
                               .arg(QLatin1String(VIOLET.text), html(shown_brand), QLatin1String(VIOLET.accent),
                                    parts.join(QStringLiteral(" · "))));
        if (cut) {
            main_line->setToolTip(
                plain_tooltip(scanned_brand + QStringLiteral(" → ") + whole_parts.join(QStringLiteral(" · "))));
        }
        main_line->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;font-weight:700;")
                                     .arg(_ss(14))
                                     .arg(QLatin1String(VIOLET.dark)));
        layout->addWidget(main_line);

        QString context = info_text;
        if (context.isEmpty()) {
            context = (card_value_text(core::member_or_null(trigger, "molecule")) + QLatin1Char(' ') + card_value_text(core::member_or_null(trigger, "dosage")))
                          .trimmed();
        }
        if (!context.isEmpty()) {
            auto* context_line = new ElidedLabel(context, _ss(11), card);
            context_line->setObjectName(QStringLiteral("context_line"));
            context_line->setStyleSheet(QStringLiteral("color:%1;").arg(QLatin1String(VIOLET.text)));
            layout->addWidget(context_line);
        }
    } else {
        if (!info_text.isEmpty()) {
            auto* info = plain_label(card_value(info_text, CARD_SENTENCE_MAX_BYTES), "info_line", card);
            info->setWordWrap(true);
            info->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;font-weight:700;")
                                    .arg(_ss(14))
                                    .arg(QLatin1String(VIOLET.dark)));
            layout->addWidget(info);
        }
        if (!scanned_brand.isEmpty()) {
            auto* purchase = plain_label(QStringLiteral("Achat : ") + card_value(scanned_brand), "purchase_line", card);
            purchase->setWordWrap(true);
            purchase->setStyleSheet(
                QStringLiteral("font-size:%1px;color:%2;").arg(_ss(11)).arg(QLatin1String(VIOLET.text)));
            layout->addWidget(purchase);
        }
    }

    if (const nlohmann::json* featured = featured_candidate(candidates)) {
        const QString seller_text = trimmed_text(*featured, "seller_text");
        if (!seller_text.isEmpty()) {
            auto* seller = plain_label(card_value(seller_text, CARD_SENTENCE_MAX_BYTES), "seller_line", card);
            seller->setWordWrap(true);
            seller->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;font-style:italic;")
                                      .arg(_ss(11))
                                      .arg(QLatin1String(VIOLET.text)));
            layout->addWidget(seller);
        }
    }
}

void SubstitutionNotificationWidget::_build_link_row(QBoxLayout* layout, const nlohmann::json& trigger)
{
    QWidget* card = layout->parentWidget();
    const QString link = detail::_safe_https(core::member_or_null(trigger, "link_url"));
    _qr_data = detail::_safe_https(core::member_or_null(trigger, "qr_url"));
    _qr_caption = trimmed_text(trigger, "qr_caption");
    if (link.isEmpty() && _qr_data.isEmpty()) {
        return;
    }
    auto* row = new QHBoxLayout();
    row->setSpacing(_ss(6));

    if (!link.isEmpty()) {
        QString link_text = trimmed_text(trigger, "link_label");
        if (link_text.isEmpty()) {
            link_text = link;
        }
        auto* link_label = new QLabel(card);
        link_label->setObjectName(QStringLiteral("link_label"));
        link_label->setTextFormat(Qt::RichText);
        link_label->setOpenExternalLinks(false);
        link_label->setText(QStringLiteral("<a href='%1' style='color:%2;'>🔗 %3</a>")
                                .arg(href(link), QLatin1String(VIOLET.accent), html(card_value(link_text))));
        link_label->setToolTip(plain_tooltip(link));
        link_label->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:700;").arg(_ss(11)));
        connect(link_label, &QLabel::linkActivated, this, &SubstitutionNotificationWidget::_open_link);
        row->addWidget(link_label);
    }

    row->addStretch(1);

    if (!_qr_data.isEmpty()) {
        auto* qr_button = new QToolButton(card);
        qr_button->setObjectName(QStringLiteral("qr_button"));
        qr_button->setFocusPolicy(Qt::NoFocus);
        qr_button->setToolTip(QStringLiteral("Afficher le QR code (le patient le flashe à l'écran)"));
        if (const auto pixmap = detail::_qr_pixmap(_qr_data, _ss(22))) {
            qr_button->setIcon(QIcon(*pixmap));
            qr_button->setIconSize(QSize(_ss(22), _ss(22)));
        } else {
            qr_button->setText(QStringLiteral("QR"));
        }
        qr_button->setStyleSheet(QStringLiteral("QToolButton{background:white;border:1px solid %1;border-radius:%2px;"
                                                "padding:%3px;}QToolButton:hover{background:%4;}")
                                     .arg(QLatin1String(VIOLET.border))
                                     .arg(_ss(5))
                                     .arg(_ss(2))
                                     .arg(QLatin1String(QR_BUTTON_HOVER)));
        connect(qr_button, &QToolButton::clicked, this, &SubstitutionNotificationWidget::_show_qr);
        row->addWidget(qr_button);
    }

    layout->addLayout(row);
}

void SubstitutionNotificationWidget::show_top_right(int margin_right, int margin_top)
{
    // Styled before it is measured; then exactly as tall as its wrapped lines are at its own width. A height taken
    // at another width leaves a band of empty lines, or cuts the last ones.
    ensurePolished();
    adjustSize();
    setFixedWidth(std::max(_ss(320), std::min(width(), _ss(340))));
    resize(width(), heightForWidth(width()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() - width() - _s(margin_right), area.top() + _s(margin_top));
    }
    show();
    if (const int height_at_width = heightForWidth(width()); height_at_width != height()) {
        resize(width(), height_at_width);
    }
}

void SubstitutionNotificationWidget::_close()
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

void SubstitutionNotificationWidget::_open_link(const QString& link)
{
    guarded_substitution_slot("lien", [&] {
        const QString safe = detail::_safe_https(link.toStdString());
        if (safe.isEmpty()) {
            return;
        }
        try {
            if (!_url_opener) {
                throw std::runtime_error("aucun navigateur");
            }
            _url_opener->open_url(safe.toStdString());
        } catch (const std::exception& e) {
            core::logger(counter::APP_LOGGER_NAME)
                ->debug("[SUBSTITUTION] ouverture du lien impossible: {}", core::capped_for_log(e.what()));
        }
    });
}

void SubstitutionNotificationWidget::_show_qr()
{
    guarded_substitution_slot("QR", [this] {
        if (_qr_data.isEmpty()) {
            return;
        }
        if (_qr_popup) {
            _qr_popup->close();
            return;
        }
        _timer->stop();
        // A top-level window without parent: it deletes itself when it closes, and the card closes it when the
        // card closes.
        auto* popup = new QrCodePopup(_qr_data, _qr_caption, _font_scale, nullptr);
        _qr_popup = popup;
        connect(popup, &QrCodePopup::closed, this, &SubstitutionNotificationWidget::_on_qr_closed);
        popup->show_left_of(*this);
    });
}

void SubstitutionNotificationWidget::_on_qr_closed()
{
    _qr_popup = nullptr;
    if (!_closed) {
        _timer->start(AFTER_QR_MS);
    }
}

void SubstitutionNotificationWidget::_close_qr_popup()
{
    guarded_substitution_slot("fermeture du QR", [this] {
        QrCodePopup* popup = std::exchange(_qr_popup, nullptr);
        if (popup != nullptr) {
            disconnect(popup, &QrCodePopup::closed, this, &SubstitutionNotificationWidget::_on_qr_closed);
            popup->close();
        }
    });
}

int SubstitutionNotificationWidget::_ss(double px) const { return _s(px * SCALE); }

int SubstitutionNotificationWidget::_s(double px) const { return counter::scaled_size(px, _font_scale); }

} // namespace velmora::ui
