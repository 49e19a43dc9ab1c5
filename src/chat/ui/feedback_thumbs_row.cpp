#include "chat/ui/feedback_thumbs_row.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::ui {

namespace {

constexpr double OPACITE_ATTENUEE = 0.35;

QString style_pouce(const QString& fond, const QString& bord, const QString& fond_survol, int rayon, int police,
                    int marge)
{
    return QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: %3px; "
                          "font-size: %4px; padding: %5px; } QToolButton:hover { background: %6; }")
        .arg(fond, bord)
        .arg(rayon)
        .arg(police)
        .arg(marge)
        .arg(fond_survol);
}

} // namespace

const std::map<int, QString> FeedbackThumbsRow::LIBELLES{
    {1, QStringLiteral("notée utile ✓")},
    {-1, QStringLiteral("notée à revoir ✓")},
};

FeedbackThumbsRow::FeedbackThumbsRow(ChatPalette palette, ChatScale scale, QWidget* parent)
    : QWidget(parent)
    , _pal(std::move(palette))
    , _s(std::move(scale))
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(_px(6), 0, 0, 0);
    lay->setSpacing(_px(2));

    _btn_up = new QToolButton(this);
    _btn_up->setText(QStringLiteral("👍"));
    _btn_up->setToolTip(QStringLiteral("Réponse utile"));
    _btn_down = new QToolButton(this);
    _btn_down->setText(QStringLiteral("👎"));
    _btn_down->setToolTip(QStringLiteral("Réponse à revoir"));
    _etat = new QLabel(QString(), this);
    _etat->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600; background: transparent; "
                                        "padding-left: %3px;")
                             .arg(couleur(_pal, "accent2"))
                             .arg(_px(10))
                             .arg(_px(4)));

    for (const auto& [val, btn] : {std::pair{1, _btn_up}, std::pair{-1, _btn_down}}) {
        btn->setCursor(Qt::PointingHandCursor);
        btn->setFocusPolicy(Qt::NoFocus);
        btn->setFixedSize(_px(24), _px(22));
        connect(btn, &QToolButton::clicked, this, [this, v = val] { _clic(v); });
        lay->addWidget(btn);
    }
    lay->addWidget(_etat);
    lay->addStretch(1);
    _rafraichir();
}

int FeedbackThumbsRow::_px(double size) const
{
    return _s ? _s(size) : taille_brute(size);
}

void FeedbackThumbsRow::_clic(int val)
{
    _rating = _rating == val ? 0 : val;
    _rafraichir();
    Q_EMIT ratingChanged(_rating);
}

void FeedbackThumbsRow::_rafraichir()
{
    const QString bg = couleur(_pal, "bg");
    const QString repos = style_pouce(QStringLiteral("transparent"), QStringLiteral("transparent"),
                                                         bg, _px(10), _px(12), _px(2));
    const QString choisi
        = style_pouce(bg, couleur(_pal, "accent"), bg, _px(10), _px(12), _px(2));
    for (const auto& [val, btn] : {std::pair{1, _btn_up}, std::pair{-1, _btn_down}}) {
        if (_rating == val) {
            btn->setStyleSheet(choisi);
            btn->setGraphicsEffect(nullptr);
        } else if (_rating == 0) {
            btn->setStyleSheet(repos);
            btn->setGraphicsEffect(nullptr);
        } else {
            btn->setStyleSheet(repos);
            auto* effet = new QGraphicsOpacityEffect(btn);
            effet->setOpacity(OPACITE_ATTENUEE);
            btn->setGraphicsEffect(effet);
        }
    }
    const auto libelle = LIBELLES.find(_rating);
    _etat->setText(libelle == LIBELLES.end() ? QString() : libelle->second);
}

void _inserer_pouces(const ColonneMessages& panel, const ChatPalette& palette, const nlohmann::ordered_json& exchange_id,
                     const ChatScale& scale)
{
    if (exchange_id.is_null()) {
        return;
    }
    auto* row = new FeedbackThumbsRow(palette, scale);
    QObject::connect(row, &FeedbackThumbsRow::ratingChanged, row,
                     [relay = panel.feedback_requested, exchange_id](int rating) {
                         if (relay) {
                             relay(exchange_id, rating);
                         }
                     });
    panel.msg_lay->insertWidget(panel.msg_lay->count() - 1, row);
    if (panel.scroll_to_bottom) {
        panel.scroll_to_bottom();
    }
}

} // namespace velmora::ui
