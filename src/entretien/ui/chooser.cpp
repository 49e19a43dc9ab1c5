#include "entretien/ui/chooser.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "entretien/edge_geometry.h"
#include "entretien/entretien_log.h"
#include "platform/window_raise.h"
#include "ui/shell/glyph_button.h"

namespace velmora::entretien {

namespace chooser_impl {

QString latin(const char* text)
{
    return QString::fromLatin1(text);
}

// A push button whose inner layout (the wrapped label) decides its height: it grows when the label wraps.
class ChooserButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    bool hasHeightForWidth() const override { return layout() != nullptr && layout()->hasHeightForWidth(); }

    int heightForWidth(int width) const override
    {
        const int own = layout() != nullptr ? layout()->totalHeightForWidth(width) : -1;
        return std::max(own, minimumHeight());
    }

    QSize sizeHint() const override
    {
        QSize hint = QPushButton::sizeHint();
        if (layout() != nullptr) {
            hint = hint.expandedTo(layout()->totalSizeHint());
        }
        return hint.expandedTo(QSize(0, minimumHeight()));
    }
};

} // namespace chooser_impl

EntretienChooser::EntretienChooser(Scale scale, QWidget* parent)
    : QWidget(parent), _s(detail::scale_or_ident(std::move(scale)))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(_s(W));
    _build();
}

void EntretienChooser::_build()
{
    const Scale& s = _s;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    card->setStyleSheet(QStringLiteral("QFrame{background:white;border-radius:%1px;}").arg(s(14)));
    outer->addWidget(card);

    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(0, 0, 0, 0);
    card_layout->setSpacing(0);

    auto* header = new QFrame(card);
    header->setFixedHeight(s(50));
    header->setStyleSheet(
        QStringLiteral("QFrame{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);"
                       "border-top-left-radius:%3px;border-top-right-radius:%4px;}")
            .arg(chooser_impl::latin(TEAL.accent), chooser_impl::latin(TEAL.accent2))
            .arg(s(14))
            .arg(s(14)));
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(s(16), s(6), s(10), s(6));
    auto* title = new QLabel(QStringLiteral("Choisir un entretien"), header);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(
        QStringLiteral("color:white;font-size:%1px;font-weight:800;background:transparent;").arg(s(16)));
    header_layout->addWidget(title);
    header_layout->addStretch(1);
    auto* close_button = velmora::ui::glyph_button(
        QStringLiteral("✕"), QSize(s(28), s(26)),
        QStringLiteral("background:transparent;color:white;font-weight:900;border:none;"), {}, header);
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
    header_layout->addWidget(close_button);
    card_layout->addWidget(header);

    _btns = new QVBoxLayout();
    _btns->setContentsMargins(s(14), s(14), s(14), s(14));
    _btns->setSpacing(s(10));
    card_layout->addLayout(_btns);
}

void EntretienChooser::set_options(const std::vector<ChooserOption>& options)
{
    _clear(_btns);
    const bool sectioned
        = std::any_of(options.begin(), options.end(), [](const ChooserOption& opt) { return !opt.section.empty(); });
    if (sectioned) {
        _set_sections(options);
        return;
    }
    for (const ChooserOption& opt : options) {
        _btns->addWidget(_bouton(opt));
    }
    _fit();
}

void EntretienChooser::_set_sections(const std::vector<ChooserOption>& options)
{
    for (const GroupeRubrique& groupe : grouper_par_rubrique(options)) {
        auto* title = new QLabel(groupe.title.toUpper(), this);
        title->setTextFormat(Qt::PlainText);
        title->setStyleSheet(
            QStringLiteral("color:#64748b;font-size:%1px;font-weight:800;letter-spacing:1px;padding-top:%2px;")
                .arg(_s(11))
                .arg(_s(2)));
        _btns->addWidget(title);
        auto* grid = new QGridLayout();
        grid->setSpacing(_s(8));
        _btns->addLayout(grid);
        const int count = static_cast<int>(groupe.options.size());
        for (int i = 0; i < count; ++i) {
            grid->addWidget(_bouton(groupe.options[static_cast<std::size_t>(i)], true), i / 2, i % 2, 1,
                            count == 1 ? 2 : 1);
        }
    }
    _fit();
}

void EntretienChooser::_fit()
{
    // The nested layouts cache their sizes until the next layout pass: recompute them now, so that the height
    // follows the new content (smaller as well as larger).
    _btns->activate();
    layout()->activate();
    adjustSize();
}

QPushButton* EntretienChooser::_bouton(const ChooserOption& opt, bool compact)
{
    const Scale& s = _s;
    auto* button = new chooser_impl::ChooserButton(this);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(compact ? s(44) : s(54));
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    button->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;}"
                       "QPushButton:hover{background:%3;}")
            .arg(chooser_impl::latin(opt.palette.accent))
            .arg(s(10))
            .arg(chooser_impl::latin(opt.palette.accent2)));
    auto* row = new QHBoxLayout(button);
    if (compact) {
        row->setContentsMargins(s(12), s(7), s(10), s(7));
    } else {
        row->setContentsMargins(s(16), s(9), s(14), s(9));
    }
    auto* label = new QLabel(opt.label, button);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("color:white;font-weight:800;font-size:%1px;background:transparent;")
                             .arg(compact ? s(13) : s(15)));
    row->addWidget(label);

    const std::function<void()> cb = opt.cb;
    const QString entry = opt.label;
    connect(button, &QPushButton::clicked, this, [cb, entry] {
        // Each callback handles its own failures; whatever still escapes stops here.
        core::run_fail_open(log(), spdlog::level::warn, [&cb] { cb(); }, "[ENTRETIEN] entrée du menu « {} » : {}",
                            entry.toStdString());
    });
    return button;
}

void EntretienChooser::_clear(QLayout* layout)
{
    while (layout->count() > 0) {
        const std::unique_ptr<QLayoutItem> item(layout->takeAt(0));
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            _clear(inner);
        }
    }
}

void EntretienChooser::show_next_to(QWidget* handle)
{
    _fit();
    detail::_place_next_to(this, handle, _s);
}

namespace detail {

void _place_next_to(QWidget* widget, const QWidget* handle, const Scale& scale)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    const QRect tab(handle->x(), handle->y(), handle->width(), handle->height());
    widget->move(position_next_to(area, tab, widget->size(), detail::scale_or_ident(scale)(6)));
    widget->show();
    if (platform::can_raise_windows()) {
        widget->raise();
    }
    widget->activateWindow();
}

} // namespace detail

} // namespace velmora::entretien
