/*
 * Builds the small Qt pieces from which the consultation screens are assembled, each styled inline
 * from the palette and the page's scale. Every length in a style sheet goes through one helper, so
 * texts, paddings and margins grow together. Links and filled buttons share one click connection,
 * which runs the caller's action behind the exception barrier. The builders return widgets or
 * layouts without a parent, and the caller must place them for Qt to own them; the scrolled body
 * is the exception, since it adds its scroll area to the caller's layout itself.
 */
#include "otc/ui/page_blocks.h"

#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/values.h"
#include "otc/ui/consultation_widgets.h"
#include "ui/shell/plain_label.h"

namespace velmora::otc {

namespace page_blocks_detail {

QString px(const Scale& s, int taille)
{
    return QString::number(s(taille)) + QStringLiteral("px");
}

// Connects a button's click to `action`, the click's checked flag ignored, behind the exception barrier.
void connecter_clic(QPushButton* bouton, const std::function<void()>& action)
{
    // The lambda takes no parameter, so Qt drops the checked flag. It holds its own copy of
    // `action`, because the caller's is often a temporary that is gone by the time of the click.
    QObject::connect(bouton, &QPushButton::clicked, bouton, [action] { executer_garde("action", action); });
}

} // namespace page_blocks_detail

namespace pbd = page_blocks_detail;

bool executer_garde(const char* quoi, const std::function<void()>& action)
{
    // `quoi` fills the first placeholder and the error text the second. The result lets a caller
    // recover from a failed action, as the sheet request does when its task can't be started.
    return core::run_fail_open(core::logger(LOGGER_CONSULTATION), spdlog::level::debug, action, "[CONSULTATION] {} : {}",
                        quoi);
}

namespace detail {

QHBoxLayout* _entete(const Palette& pal, const Scale& s, const QString& titre, const QString& sous_titre,
                     const QString& lien, const std::function<void()>& action)
{
    auto* rangee = new QHBoxLayout;
    rangee->setContentsMargins(s(12), s(6), s(10), s(4));
    auto* textes = new QVBoxLayout;
    textes->setSpacing(0);
    textes->addWidget(_valeur(titre, ui::CARD_VALUE_MAX_BYTES, s(14), pal.text, true));
    // An empty subtitle adds no label, so the title row keeps the height of a single line.
    if (!sous_titre.isEmpty()) {
        textes->addWidget(_valeur(sous_titre, ui::CARD_VALUE_MAX_BYTES, s(11), pal.muted));
    }
    // Stretch 1 gives the texts all the spare width, which pushes the link against the right edge.
    rangee->addLayout(textes, 1);
    rangee->addWidget(_lien(pal, s, lien, action), 0, Qt::AlignTop);
    return rangee;
}

std::pair<QFrame*, QHBoxLayout*> _pied(const Scale& s)
{
    auto* cadre = new QFrame;
    cadre->setObjectName(QStringLiteral("Pied"));
    // The rule names the frame by its id: QLabel derives from QFrame, so a plain `QFrame` rule
    // would also draw the top border on the labels placed in the bar.
    cadre->setStyleSheet(QStringLiteral("QFrame#Pied{background:white;border-top:1px solid #e3e8ea;}"));
    auto* rangee = new QHBoxLayout(cadre);
    rangee->setContentsMargins(s(10), s(6), s(10), s(7));
    rangee->setSpacing(s(6));
    // The layout is already installed on the frame: the caller fills the layout but places only
    // the frame.
    return {cadre, rangee};
}

QScrollArea* _zone_defilante(const Scale& s)
{
    auto* zone = new QScrollArea;
    // The content follows the width of the viewport. This matters because the horizontal bar is
    // off, so anything wider would be cut with no way to reach it.
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    zone->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The handle's radius, 3, is half the bar's width, 6, which gives it round ends. The
    // zero-height line rules remove the arrow buttons.
    zone->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}QScrollBar:vertical{background:"
                                       "transparent;width:")
                        + pbd::px(s, 6)
                        + QStringLiteral(";margin:0;}QScrollBar::handle:vertical{background:#c5d3d7;border-radius:")
                        + pbd::px(s, 3) + QStringLiteral(";min-height:") + pbd::px(s, 30)
                        + QStringLiteral(";}QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"));
    zone->viewport()->setAutoFillBackground(false);
    return zone;
}

QVBoxLayout* _corps_defilant(QBoxLayout& racine, const Scale& s)
{
    QScrollArea* zone = _zone_defilante(s);
    auto* contenu = new QWidget;
    contenu->setObjectName(QStringLiteral("FondConsultation"));
    auto* lay = new QVBoxLayout(contenu);
    lay->setContentsMargins(s(10), s(2), s(10), s(8));
    lay->setSpacing(s(7));
    // Qt wants the content's layout in place before `setWidget`; rows added to that layout
    // afterwards still show. The scroll area owns the content from here on.
    zone->setWidget(contenu);
    racine.addWidget(zone, 1);
    return lay;
}

QLabel* _section(const Palette& pal, const Scale& s, const QString& texte)
{
    // The text itself is put in capitals, accents kept: "Symptômes" gives "SYMPTÔMES".
    return _label(texte.toUpper(), s(11), pal.accent2, true);
}

QLabel* _bandeau(const Scale& s, const QString& texte, const QString& couleur, const QString& fond)
{
    QLabel* bandeau = _valeur(texte, ui::CARD_SENTENCE_MAX_BYTES, s(11), couleur);
    // Setting a style sheet replaces the label's earlier one whole, so the colour and font size
    // are given again beside the background.
    bandeau->setStyleSheet(QStringLiteral("color:") + couleur + QStringLiteral(";font-size:") + pbd::px(s, 11)
                           + QStringLiteral(";background:") + fond + QStringLiteral(";border:none;border-radius:")
                           + pbd::px(s, 7) + QStringLiteral(";padding:") + pbd::px(s, 5) + QStringLiteral(" ")
                           + pbd::px(s, 8) + QStringLiteral(";"));
    return bandeau;
}

QLineEdit* _champ_nombre(const Palette& pal, const Scale& s, const nlohmann::ordered_json& valeur,
                         const QString& indice)
{
    auto* champ = new QLineEdit;
    // Only null and "" leave the field blank, so that the placeholder shows; a stored number, 0
    // included, is written out as text.
    const bool vide = valeur.is_null() || (valeur.is_string() && valeur.get_ref<const std::string&>().empty());
    champ->setText(vide ? QString() : QString::fromStdString(core::py_value_text(valeur)));
    champ->setPlaceholderText(indice);
    // Five characters hold the longest accepted form, such as "123,5".
    champ->setMaxLength(5);
    champ->setFixedWidth(s(58));
    // The pattern must also accept what is seen halfway through typing: "", "12," and even ","
    // alone pass, while "1234" and "12,55" don't. The stored text is therefore not sure to be a
    // number.
    champ->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\d{0,3}([.,]\\d{0,1})?$")), champ));
    champ->setStyleSheet(QStringLiteral("QLineEdit{background:white;border:1px solid #d3dbdf;border-radius:")
                         + pbd::px(s, 8) + QStringLiteral(";padding:") + pbd::px(s, 3) + QStringLiteral(" ")
                         + pbd::px(s, 7) + QStringLiteral(";font-size:") + pbd::px(s, 13) + QStringLiteral(";color:")
                         + pal.text + QStringLiteral(";}QLineEdit:focus{border-color:") + pal.accent
                         + QStringLiteral(";}"));
    return champ;
}

QPushButton* _lien(const Palette& pal, const Scale& s, const QString& texte, const std::function<void()>& action,
                   const QString& aide)
{
    auto* lien = new QPushButton(texte);
    lien->setCursor(Qt::PointingHandCursor);
    // Clicking the link leaves the focus where it was, for instance in a field being typed in.
    lien->setFocusPolicy(Qt::NoFocus);
    if (!aide.isEmpty()) {
        lien->setToolTip(aide);
    }
    lien->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:") + pal.accent2
                        + QStringLiteral(";font-size:") + pbd::px(s, 12) + QStringLiteral(";font-weight:600;padding:")
                        + pbd::px(s, 3) + QStringLiteral(";}QPushButton:hover{text-decoration:underline;}"));
    pbd::connecter_clic(lien, action);
    return lien;
}

QPushButton* _bouton_plein(const Palette& pal, const Scale& s, const QString& texte,
                           const std::function<void()>& action, bool compact)
{
    auto* bouton = new QPushButton(texte);
    bouton->setCursor(Qt::PointingHandCursor);
    // The `:disabled` rule stands after `:hover`, so the pale colour wins if both apply.
    bouton->setStyleSheet(QStringLiteral("QPushButton{background:") + pal.accent
                          + QStringLiteral(";color:white;border:none;border-radius:") + pbd::px(s, 8)
                          + QStringLiteral(";padding:") + pbd::px(s, compact ? 6 : 8) + QStringLiteral(" ")
                          + pbd::px(s, 13) + QStringLiteral(";font-size:") + pbd::px(s, 13)
                          + QStringLiteral(";font-weight:700;}QPushButton:hover{background:") + pal.accent2
                          + QStringLiteral(";}QPushButton:disabled{background:#bcd6d1;}"));
    pbd::connecter_clic(bouton, action);
    return bouton;
}

} // namespace detail

} // namespace velmora::otc
