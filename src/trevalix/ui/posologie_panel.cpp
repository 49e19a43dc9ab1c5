// The panel's construction and what the controller drives from outside: identity, providers, printer status,
// printed marks, placement and closing.

#include "trevalix/ui/posologie_panel.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>

#include "trevalix/ui/edge_placement.h"
#include "trevalix/ui/glyph_icon.h"
#include "trevalix/ui/posologie_chrome.h"
#include "ui/shell/plain_label.h"
#include "ui/shell/wrap_label.h"

namespace velmora::trevalix::ui {

namespace {

const QString ICON_CSS = QStringLiteral("QToolButton{background:transparent;border:none;border-radius:%1px;"
                                        "padding:0;}QToolButton:hover{background:rgba(255,255,255,0.22);}");

QToolButton* header_button(const QString& kind, int icon, const QString& tooltip, int side, const QString& css,
                           QWidget* parent)
{
    auto* const button = new QToolButton(parent);
    button->setIcon(glyph_icon(kind, icon));
    button->setIconSize(QSize(icon, icon));
    button->setToolTip(tooltip);
    // An icon only: its tooltip names it for screen readers (and the simulated counter).
    button->setAccessibleName(tooltip);
    button->setFixedSize(side, side);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(css);
    return button;
}

} // namespace

PosologiePanel::PosologiePanel(ScaleFunction scale, const PosologiePalette& palette, QWidget* parent)
    : QWidget(parent)
    , s_(scale_or_rounding(std::move(scale)))
    , pal_(palette_over(palette))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setFixedSize(s_(W), s_(H));
    build();
    refresh_footer();
}

void PosologiePanel::build()
{
    auto* const outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* const card = new ShadowFrame(QStringLiteral("Card"), this);
    card->setStyleSheet(style_sheet(
        QStringLiteral("QFrame#Card{background:white;border:none;border-radius:[14]px;}"), s_, pal_));
    outer->addWidget(card);
    auto* const card_lay = new QVBoxLayout(card);
    card_lay->setContentsMargins(0, 0, 0, 0);
    card_lay->setSpacing(0);
    build_header(card_lay);
    build_identity(card_lay);
    build_lines(card_lay);
    build_boxes(card_lay);
    build_footer(card_lay);
}

void PosologiePanel::build_header(QVBoxLayout* card)
{
    auto* const header = new DraggableHeader(card->parentWidget());
    header->setFixedHeight(s_(58));
    header->setStyleSheet(style_sheet(
        QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 [accent],stop:1 [accent2]);"
                       "border-top-left-radius:[14]px;border-top-right-radius:[14]px;"),
        s_, pal_));
    auto* const lay = new QHBoxLayout(header);
    lay->setContentsMargins(s_(14), s_(7), s_(11), s_(6));
    lay->setSpacing(s_(10));
    auto* const avatar = new QLabel(QStringLiteral("P"), header);
    avatar->setFixedSize(s_(41), s_(41));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(style_sheet(QStringLiteral("background:rgba(255,255,255,0.22);color:white;"
                                                     "border-radius:[20]px;font-size:[19]px;font-weight:800;"),
                                      s_, pal_));
    lay->addWidget(avatar, 0, Qt::AlignVCenter);
    title_ = new QLabel(header);
    title_->setTextFormat(Qt::RichText);
    title_->setStyleSheet(QStringLiteral("background:transparent;"));
    lay->addWidget(title_, 1);
    set_title_count(0);
    const QString icon_css = ICON_CSS.arg(s_(13));
    btn_gear_ = header_button(QStringLiteral("gear"), s_(17),
                              QStringLiteral("Imprimante d'étiquettes : choisir et régler"), s_(27), icon_css, header);
    connect(btn_gear_, &QToolButton::clicked, this, [this] { Q_EMIT printerSettingsRequested(); });
    lay->addWidget(btn_gear_);
    btn_close_ = header_button(QStringLiteral("close"), s_(15), QStringLiteral("Fermer"), s_(27), icon_css, header);
    connect(btn_close_, &QToolButton::clicked, this, &PosologiePanel::on_close);
    lay->addWidget(btn_close_);
    card->addWidget(header);
}

void PosologiePanel::build_identity(QVBoxLayout* card)
{
    // The frame's rule names the frame: unnamed, it would draw its bottom border under each caption too.
    auto* const frame = new QFrame(card->parentWidget());
    frame->setObjectName(QStringLiteral("Identite"));
    frame->setStyleSheet(
        style_sheet(QStringLiteral("QFrame#Identite{background:white;border-bottom:1px solid [border];}"), s_, pal_));
    auto* const grid = new QGridLayout(frame);
    grid->setContentsMargins(s_(12), s_(5), s_(12), s_(5));
    grid->setHorizontalSpacing(s_(8));
    grid->setVerticalSpacing(s_(1));
    const QString lbl_css = style_sheet(QStringLiteral("font-size:[9]px;color:[muted];letter-spacing:1px;"), s_, pal_);
    const QString field_css =
        style_sheet(QStringLiteral("QLineEdit{border:1px solid [border];border-radius:[6]px;padding:[4]px [7]px;"
                                   "font-size:[12]px;color:[text];background:white;}"
                                   "QLineEdit:focus{border:1px solid [accent];}"),
                    s_, pal_);
    const auto field = [&](int column, const QString& label, const QString& placeholder) {
        auto* const caption = new QLabel(label, frame);
        caption->setStyleSheet(lbl_css);
        grid->addWidget(caption, 0, column);
        auto* const edit = new QLineEdit(frame);
        edit->setPlaceholderText(placeholder);
        edit->setStyleSheet(field_css);
        connect(edit, &QLineEdit::textEdited, this, [this](const QString&) { on_identity_edited(); });
        grid->addWidget(edit, 1, column);
        return edit;
    };
    nom_ = field(0, QStringLiteral("NOM"), QStringLiteral("Nom du patient"));
    prenom_ = field(1, QStringLiteral("PRÉNOM"), QStringLiteral("Prénom"));
    alerte_nom_ = new QLabel(frame);
    alerte_nom_->setStyleSheet(
        style_sheet(QStringLiteral("font-size:[14]px;font-weight:700;color:[warn];border:none;"), s_, pal_));
    alerte_nom_->setCursor(Qt::WhatsThisCursor);
    alerte_nom_->hide();
    grid->addWidget(alerte_nom_, 1, 2);
    card->addWidget(frame);
}

void PosologiePanel::build_lines(QVBoxLayout* card)
{
    QWidget* const parent = card->parentWidget();
    bandeau_ = new QLabel(parent);
    bandeau_->setWordWrap(true);
    bandeau_->setStyleSheet(style_sheet(QStringLiteral("background:[bg];color:[accent2];font-size:[11]px;"
                                                       "font-weight:600;padding:[5]px [12]px;"
                                                       "border-bottom:1px solid [border];"),
                                        s_, pal_));
    bandeau_->hide();
    card->addWidget(bandeau_);

    scroll_ = new QScrollArea(parent);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{border:none;background:#eaeef1;}"));
    // Named, so that the grey stays the page's: the labels and buttons of a row lie on the row's white.
    container_ = new QWidget;
    container_->setObjectName(QStringLiteral("Lignes"));
    container_->setStyleSheet(QStringLiteral("QWidget#Lignes{background:#eaeef1;}"));
    rows_lay_ = new QVBoxLayout(container_);
    rows_lay_->setContentsMargins(s_(10), s_(6), s_(10), s_(6));
    rows_lay_->setSpacing(s_(5));
    empty_ = new QLabel(QStringLiteral("Aucun médicament pour l'instant.\nLes boîtes scannées et l'ordonnance lue "
                                       "apparaîtront ici — ou ajoutez une ligne avec « + »."),
                        container_);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(style_sheet(QStringLiteral("color:[muted];font-size:[11]px;padding:[16]px;"), s_, pal_));
    rows_lay_->addWidget(empty_);
    rows_lay_->addStretch(1);
    sep_hors_ = new QLabel(QStringLiteral("HORS ORDONNANCE"), container_);
    sep_hors_->setStyleSheet(style_sheet(QStringLiteral("font-size:[9]px;color:[muted];letter-spacing:1px;"
                                                        "padding:[6]px [2]px [1]px [2]px;background:transparent;"),
                                         s_, pal_));
    sep_hors_->hide();
    scroll_->setWidget(container_);
    card->addWidget(scroll_, 1);
}

void PosologiePanel::build_boxes(QVBoxLayout* card)
{
    boites_frame_ = new QFrame(card->parentWidget());
    boites_frame_->setObjectName(QStringLiteral("Boites"));
    boites_frame_->setStyleSheet(
        style_sheet(QStringLiteral("QFrame#Boites{background:white;border-top:1px solid [border];}"), s_, pal_));
    auto* const lay = new QVBoxLayout(boites_frame_);
    lay->setContentsMargins(s_(12), s_(3), s_(12), s_(3));
    lay->setSpacing(s_(2));
    btn_boites_ = new QToolButton(boites_frame_);
    btn_boites_->setCheckable(true);
    btn_boites_->setChecked(false);
    btn_boites_->setCursor(Qt::PointingHandCursor);
    btn_boites_->setFocusPolicy(Qt::NoFocus);
    btn_boites_->setToolTip(QStringLiteral("Boîtes scannées qui ne figurent pas sur l'ordonnance lue"));
    btn_boites_->setStyleSheet(style_sheet(QStringLiteral("QToolButton{border:none;background:transparent;"
                                                          "color:[accent2];font-size:[11]px;font-weight:600;"
                                                          "padding:[2]px 0;}"),
                                           s_, pal_));
    connect(btn_boites_, &QToolButton::toggled, this, &PosologiePanel::on_boites_toggled);
    lay->addWidget(btn_boites_, 0, Qt::AlignLeft);
    boites_scroll_ = new QScrollArea(boites_frame_);
    boites_scroll_->setWidgetResizable(true);
    boites_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    boites_scroll_->setStyleSheet(QStringLiteral("QScrollArea{border:none;background:white;}"));
    boites_list_ = new QWidget;
    boites_list_->setStyleSheet(QStringLiteral("background:white;"));
    boites_lay_ = new QVBoxLayout(boites_list_);
    boites_lay_->setContentsMargins(0, 0, 0, 0);
    boites_lay_->setSpacing(s_(2));
    boites_scroll_->setWidget(boites_list_);
    lay->addWidget(boites_scroll_);
    boites_scroll_->hide();
    boites_frame_->hide();
    card->addWidget(boites_frame_);
}

void PosologiePanel::build_footer(QVBoxLayout* card)
{
    // The footer's own rule: unnamed, its top border would also run over the printer status.
    auto* const footer = new QFrame(card->parentWidget());
    footer->setObjectName(QStringLiteral("Pied"));
    footer->setStyleSheet(style_sheet(QStringLiteral("QFrame#Pied{background:white;border-top:1px solid [border];"
                                                     "border-bottom-left-radius:[14]px;"
                                                     "border-bottom-right-radius:[14]px;}"),
                                      s_, pal_));
    auto* const lay = new QHBoxLayout(footer);
    lay->setContentsMargins(s_(12), s_(5), s_(12), s_(5));
    lay->setSpacing(s_(8));
    // Its height follows the width it really gets: a plain wrapped label asks for the lines of an ideal width of
    // its own, and the footer cut the last word of a long status.
    status_ = new velmora::ui::poste::WrapLabel(QString(), 0, footer);
    status_->setStyleSheet(style_sheet(QStringLiteral("font-size:[10]px;color:[muted];"), s_, pal_));
    lay->addWidget(status_, 1);
    btn_add_ = new QToolButton(footer);
    btn_add_->setIcon(glyph_icon(QStringLiteral("plus"), s_(16), colour(pal_, QStringLiteral("accent2"))));
    btn_add_->setIconSize(QSize(s_(16), s_(16)));
    btn_add_->setToolTip(QStringLiteral("Ajouter un médicament que la lecture aurait manqué"));
    btn_add_->setFixedSize(s_(30), s_(30));
    btn_add_->setCursor(Qt::PointingHandCursor);
    btn_add_->setFocusPolicy(Qt::NoFocus);
    btn_add_->setStyleSheet(style_sheet(QStringLiteral("QToolButton{border:1px solid [border];border-radius:[15]px;"
                                                       "background:white;}QToolButton:hover{background:[bg];}"),
                                        s_, pal_));
    connect(btn_add_, &QToolButton::clicked, this, [this] { add_manual_line(); });
    lay->addWidget(btn_add_);
    btn_all_ = new QPushButton(QStringLiteral("Tout imprimer"), footer);
    btn_all_->setCursor(Qt::PointingHandCursor);
    btn_all_->setFocusPolicy(Qt::NoFocus);
    btn_all_->setStyleSheet(style_sheet(
        QStringLiteral("QPushButton{background:white;color:[accent2];border:1px solid [accent];"
                       "border-radius:[8]px;padding:[6]px [12]px;font-weight:700;font-size:[12]px;}"
                       "QPushButton:hover{background:[bg];}QPushButton:disabled{color:[muted];border-color:[border];}"),
        s_, pal_));
    connect(btn_all_, &QPushButton::clicked, this, &PosologiePanel::on_print_all);
    lay->addWidget(btn_all_);
    card->addWidget(footer);
}

void PosologiePanel::set_identity(const QString& nom, const QString& prenom, bool force)
{
    if (force || !identity_edited_) {
        nom_->setText(nom);
        prenom_->setText(prenom);
        identity_edited_ = false;
    }
    refresh_nom();
}

std::pair<QString, QString> PosologiePanel::identity() const
{
    return {nom_->text().trimmed(), prenom_->text().trimmed()};
}

void PosologiePanel::set_capacity(LineCapacity capacity)
{
    capacity_ = std::move(capacity);
    for (PosologieLineRow* const each : rows_) {
        each->set_capacity(capacity_);
    }
}

void PosologiePanel::set_plan_provider(PlanProvider provider)
{
    plan_provider_ = std::move(provider);
    for (PosologieLineRow* const each : rows_) {
        each->set_plan_provider(plan_provider_);
    }
}

void PosologiePanel::set_printer_status(const QString& text, bool ok)
{
    // The printer's name as the system gives it: plain, cut, whole in the tooltip.
    velmora::ui::show_card_value(*status_, text, velmora::ui::CARD_SENTENCE_MAX_BYTES);
    status_->setStyleSheet(style_sheet(
        ok ? QStringLiteral("font-size:[10]px;color:[muted];") : QStringLiteral("font-size:[10]px;color:[warn];"), s_,
        pal_));
    printer_ok_ = ok;
    refresh_footer();
}

void PosologiePanel::mark_printed(const QString& key, bool ok)
{
    for (PosologieLineRow* const each : rows_) {
        if (each->key() == key) {
            each->mark_printed(ok);
            return;
        }
    }
}

void PosologiePanel::show_next_to(const QWidget& handle)
{
    const QScreen* const screen = QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    move(panel_position(available, QRect(handle.pos(), handle.size()), size(), s_));
    show();
}

QStringList PosologiePanel::sources() const
{
    QStringList list;
    for (const PosologieLineRow* const each : rows_) {
        list << each->source();
    }
    return list;
}

void PosologiePanel::on_close()
{
    hide();
    Q_EMIT closed();
}

} // namespace velmora::trevalix::ui
