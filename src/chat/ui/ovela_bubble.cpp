#include "chat/ui/ovela_bubble.h"

#include <cmath>

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "chat/ui/clean_copy.h"
#include "chat/ui/ovela_markup.h"
#include "chat/ui/ovela_palette.h"
#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "counter/process/app_log.h"
#include "platform/url_opener.h"

namespace velmora::ui {

namespace {

QString px_text(int value)
{
    return QString::number(value) + QStringLiteral("px");
}

} // namespace

void open_source_link(platform::UrlOpener* opener, const QString& url)
{
    const auto log = core::logger(counter::APP_LOGGER_NAME);
    if (!source_link_allowed(url)) {
        log->warn("[OVELA] lien de source non ouvert : adresse refusée");
        return;
    }
    if (opener == nullptr) {
        log->warn("[OVELA] lien de source non ouvert : pas de navigateur");
        return;
    }
    const std::optional<std::string> failure = core::failure_text_of([&] { opener->open_url(url.toStdString()); });
    if (failure) {
        log->warn("[OVELA] lien de source non ouvert : {}", core::capped_for_log(*failure));
    }
}

OvelaMessageBubble::OvelaMessageBubble(const QString& text, bool is_user, const nlohmann::ordered_json& sources,
                                       BubbleLook look, QWidget* parent)
    : QFrame(parent), _look(std::move(look))
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(_px(13), _px(9), _px(13), _px(9));
    lay->setSpacing(_px(7));

    _label = new QLabel(this);
    _label->setWordWrap(true);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    const int r_big = _px(16);
    const int r_tail = _px(5);
    if (is_user) {
        setStyleSheet(QStringLiteral("background:") + couleur(OVELA_PALETTE, "accent")
                      + QStringLiteral(";border-top-left-radius:") + px_text(r_big)
                      + QStringLiteral(";border-top-right-radius:") + px_text(r_big)
                      + QStringLiteral(";border-bottom-left-radius:") + px_text(r_big)
                      + QStringLiteral(";border-bottom-right-radius:") + px_text(r_tail) + QStringLiteral(";"));
        _label->setTextFormat(Qt::PlainText);
        _label->setText(text);
        _label->setStyleSheet(QStringLiteral("color:white;font-size:") + px_text(_px(14))
                              + QStringLiteral(";background:transparent;"));
    } else {
        setStyleSheet(QStringLiteral("background:#ffffff;border-top-left-radius:") + px_text(r_big)
                      + QStringLiteral(";border-top-right-radius:") + px_text(r_big)
                      + QStringLiteral(";border-bottom-left-radius:") + px_text(r_tail)
                      + QStringLiteral(";border-bottom-right-radius:") + px_text(r_big) + QStringLiteral(";"));
        _label->setTextFormat(Qt::RichText);
        _label->setText(_ovela_render_md(text));
        copy_without_break_points(*_label);
        _label->setStyleSheet(QStringLiteral("color:") + couleur(OVELA_PALETTE, "text") + QStringLiteral(";font-size:")
                              + px_text(_px(14)) + QStringLiteral(";background:transparent;"));
    }
    lay->addWidget(_label);
    if (!is_user && !sources.is_null()) {
        _add_sources(lay, sources);
    }
}

void OvelaMessageBubble::_add_sources(QVBoxLayout* lay, const nlohmann::ordered_json& sources)
{
    const QStringList lines = source_lines(sources, couleur(OVELA_PALETTE, "accent2"));
    if (lines.isEmpty()) {
        return;
    }
    _sources_button = new QToolButton(this);
    _sources_button->setText(QString::fromUtf8(SOURCES_SHOW_TEXT));
    _sources_button->setFocusPolicy(Qt::NoFocus);
    _sources_button->setCursor(Qt::PointingHandCursor);
    _sources_button->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;color:")
                                   + couleur(OVELA_PALETTE, "accent2") + QStringLiteral(";font-size:")
                                   + px_text(_px(12)) + QStringLiteral(";font-weight:700;padding:0;}"));

    _sources_box = new QLabel(this);
    _sources_box->setTextFormat(Qt::RichText);
    _sources_box->setText(lines.join(QStringLiteral("<br>")));
    // Links go through the program's opener, which checks them, never straight to the desktop.
    _sources_box->setOpenExternalLinks(false);
    _sources_box->setWordWrap(true);
    _sources_box->setTextInteractionFlags(Qt::TextBrowserInteraction);
    _sources_box->setVisible(false);
    _sources_box->setStyleSheet(QStringLiteral("background:white;border:1px solid ") + couleur(OVELA_PALETTE, "border")
                                + QStringLiteral(";border-radius:") + px_text(_px(10)) + QStringLiteral(";padding:")
                                + px_text(_px(8)) + QStringLiteral(" ") + px_text(_px(10))
                                + QStringLiteral(";color:#51606a;font-size:") + px_text(_px(12))
                                + QStringLiteral(";"));
    connect(_sources_box, &QLabel::linkActivated, this,
            [opener = _look.url_opener](const QString& url) { open_source_link(opener.get(), url); });
    connect(_sources_button, &QToolButton::clicked, this, [this] {
        const bool show = !_sources_box->isVisibleTo(this);
        _sources_box->setVisible(show);
        _sources_button->setText(QString::fromUtf8(show ? SOURCES_HIDE_TEXT : SOURCES_SHOW_TEXT));
    });
    lay->addWidget(_sources_button);
    lay->addWidget(_sources_box);
}

int OvelaMessageBubble::_px(double size) const
{
    return _look.scale ? _look.scale(size) : taille_brute(size);
}

} // namespace velmora::ui
