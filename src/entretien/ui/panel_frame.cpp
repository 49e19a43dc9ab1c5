#include "entretien/ui/panel_frame.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::entretien {

void configurer_fenetre(QWidget* panel, const Scale& s, int width, int height)
{
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setAttribute(Qt::WA_TranslucentBackground, true);
    panel->setFixedSize(s(width), s(height));
}

PanelCadre construire_cadre(QWidget* panel, const Scale& s, const PanelPalette& palette, const CadreOptions& options)
{
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(panel);
    card->setStyleSheet(QStringLiteral("QFrame{background:white;border-radius:%1px;}").arg(s(14)));
    outer->addWidget(card);
    auto* root = new QVBoxLayout(card);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QFrame(card);
    header->setFixedHeight(s(58));
    header->setStyleSheet(
        QStringLiteral("QFrame{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);"
                       "border-top-left-radius:%3px;border-top-right-radius:%4px;}")
            .arg(QLatin1String(palette.accent), QLatin1String(palette.accent2))
            .arg(s(14))
            .arg(s(14)));
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(s(16), s(8), s(10), s(8));
    auto* title = new QLabel(options.title, header);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(
        QStringLiteral("color:white;font-size:%1px;font-weight:800;background:transparent;").arg(s(options.title_size)));
    if (options.subtitle.isEmpty()) {
        header_row->addWidget(title);
    } else {
        auto* column = new QVBoxLayout();
        column->setSpacing(0);
        column->addWidget(title);
        auto* subtitle = new QLabel(options.subtitle, header);
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;background:transparent;")
                                    .arg(options.subtitle_colour)
                                    .arg(s(11)));
        column->addWidget(subtitle);
        header_row->addLayout(column);
    }
    header_row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("✕"), header);
    close->setFixedSize(s(30), s(28));
    close->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:white;font-weight:900;border:none;}"));
    header_row->addWidget(close, 0, options.subtitle.isEmpty() ? Qt::Alignment() : Qt::AlignTop);
    QObject::connect(close, &QPushButton::clicked, panel, &QWidget::close);
    root->addWidget(header);

    auto* scroll = new QScrollArea(card);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:white;}"));
    auto* content = new QWidget();
    content->setStyleSheet(QStringLiteral("background:white;"));
    auto* body = new QVBoxLayout(content);
    const QMargins& m = options.body_margins;
    body->setContentsMargins(s(m.left()), s(m.top()), s(m.right()), s(m.bottom()));
    body->setSpacing(s(options.body_spacing));
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout();
    const QMargins& f = options.footer_margins;
    footer->setContentsMargins(s(f.left()), s(f.top()), s(f.right()), s(f.bottom()));
    root->addLayout(footer);
    return PanelCadre{.body = body, .footer = footer, .close = close};
}

QLabel* titre_section(QVBoxLayout* body, const QString& text, const PanelPalette& palette, const Scale& s)
{
    auto* label = new QLabel(text.toUpper());
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:800;padding-top:%3px;")
                             .arg(QLatin1String(palette.dark))
                             .arg(s(12))
                             .arg(s(6)));
    body->addWidget(label);
    return label;
}

QLineEdit* saisie(const Scale& s, int padding)
{
    auto* input = new QLineEdit();
    input->setStyleSheet(
        QStringLiteral("QLineEdit{border:1px solid #cbd5e1;border-radius:%1px;padding:%2px;}").arg(s(6)).arg(s(padding)));
    return input;
}

QCheckBox* case_a_cocher(const Scale& s, int size, const char* colour)
{
    auto* box = new QCheckBox();
    const QString ac = QLatin1String(colour);
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator{width:%1px;height:%1px;border:2px solid #94a3b8;"
                                      "border-radius:%2px;background:white;}QCheckBox::indicator:hover{border-color:%3;}"
                                      "QCheckBox::indicator:checked{background:%3;border-color:%3;}")
                           .arg(s(size))
                           .arg(s(4))
                           .arg(ac));
    return box;
}

QLabel* libelle(const QString& text, const Scale& s, int size, const char* colour)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;").arg(s(size)).arg(QLatin1String(colour)));
    return label;
}

QPushButton* bouton_secondaire(const QString& text, const Scale& s)
{
    auto* button = new QPushButton(text);
    button->setStyleSheet(QStringLiteral("QPushButton{background:#e2e8f0;color:#334155;border:none;border-radius:%1px;"
                                         "padding:%2px;font-weight:700;}")
                              .arg(s(8))
                              .arg(s(8)));
    return button;
}

QPushButton* bouton_principal(const QString& text, const char* colour, const Scale& s)
{
    auto* button = new QPushButton(text);
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;"
                                         "padding:%3px;font-weight:800;}")
                              .arg(QLatin1String(colour))
                              .arg(s(8))
                              .arg(s(8)));
    return button;
}

QString style_bandeau(const char* fg, const char* bg, const Scale& s)
{
    return QStringLiteral("QLabel{color:%1;background:%2;border-radius:%3px;padding:%4px;font-size:%5px;}")
        .arg(QLatin1String(fg), QLatin1String(bg))
        .arg(s(8))
        .arg(s(8))
        .arg(s(12));
}

QString banner_rich_text(const StatusBanner& banner, const QString& icon)
{
    const QString message = QString::fromStdString(banner.message);
    return (icon.isEmpty() ? QString() : icon + QLatin1Char(' ')) + QStringLiteral("<b>")
        + QString::fromStdString(banner.title).toHtmlEscaped() + QStringLiteral("</b><br>")
        + (banner.message_is_markup ? message : message.toHtmlEscaped());
}

} // namespace velmora::entretien
