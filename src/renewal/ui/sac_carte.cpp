#include "renewal/ui/sac_carte.h"

#include <cstddef>

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/gui_handoff.h"
#include "renewal/messages.h"
#include "renewal/ui/style_renouv.h"
#include "ui/shell/plain_label.h"

namespace velmora::renewal {

namespace {

// A served text on the card: plain, wrapped, cut to `max_octets` bytes and whole in its tooltip when cut.
QLabel* label_servi(const QString& texte, std::size_t max_octets, QWidget* parent)
{
    return velmora::ui::card_value_label(texte, max_octets, {}, true, parent);
}

} // namespace

MinuterieCarte minuterie_qt()
{
    return [](int ms, QObject* context, std::function<void()> fn) { QTimer::singleShot(ms, context, std::move(fn)); };
}

SacCarte::SacCarte(std::shared_ptr<const Comptoir> comptoir, std::string ref, const CounterCard& contenu,
                   SacCarteOptions options, QWidget* parent)
    : QWidget(parent)
    , comptoir_(std::move(comptoir))
    , ref_(std::move(ref))
    , options_(std::move(options))
    , s_(echelle_ou_identite(options_.scale))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(s_(W));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* cadre = new QFrame(this);
    cadre->setStyleSheet(QStringLiteral("QFrame{background:white;border:2px solid %1;border-radius:%2px;}")
                             .arg(QString::fromUtf8(PAL.accent))
                             .arg(s_(14)));
    outer->addWidget(cadre);
    auto* corps = new QVBoxLayout(cadre);
    corps->setContentsMargins(s_(14), s_(12), s_(14), s_(12));
    corps->setSpacing(s_(6));

    titre_ = label_servi(QStringLiteral("🔁  Tavelle · ") + QString::fromStdString(contenu.titre),
                         velmora::ui::CARD_VALUE_MAX_BYTES, cadre);
    titre_->setStyleSheet(QStringLiteral("color:%1;font-weight:800;font-size:%2px;border:none;")
                              .arg(QString::fromUtf8(PAL.dark))
                              .arg(s_(14)));
    corps->addWidget(titre_);
    texte_ = label_servi(QString::fromStdString(contenu.texte), velmora::ui::CARD_SENTENCE_MAX_BYTES, cadre);
    texte_->setStyleSheet(QStringLiteral("color:#334155;font-size:%1px;border:none;").arg(s_(13)));
    corps->addWidget(texte_);

    auto* rangee = new QHBoxLayout();
    const QString bouton = QString::fromStdString(contenu.bouton.value_or(""));
    action_ = bouton_renouv(velmora::ui::card_value(bouton, velmora::ui::CARD_CHIP_MAX_BYTES), true, s_, cadre);
    if (action_->text() != bouton) {
        action_->setToolTip(velmora::ui::plain_tooltip(bouton));
    }
    second_ = bouton_renouv(contenu.bouton ? QStringLiteral("Plus tard") : QStringLiteral("OK"), false, s_, cadre);
    rangee->addWidget(action_, 1);
    rangee->addWidget(second_);
    corps->addLayout(rangee);

    connect(action_, &QPushButton::clicked, this, [this] { _remis(); });
    connect(second_, &QPushButton::clicked, this, &QWidget::close);

    const MinuterieCarte minuterie = options_.minuterie ? options_.minuterie : minuterie_qt();
    if (!contenu.bouton) {
        action_->hide();
        minuterie(SANS_ACTION_MS, this, [this] { close(); });
    }
    minuterie(DUREE_MS, this, [this] { close(); });
}

void SacCarte::montrer()
{
    adjustSize();
    if (const QScreen* ecran = QGuiApplication::primaryScreen()) {
        const QRect zone = ecran->availableGeometry();
        move(zone.right() - width() - s_(70), zone.top() + s_(70));
    }
    show();
    raise();
}

void SacCarte::_remis()
{
    action_->setEnabled(false);
    action_->setText(QStringLiteral("…"));
    QPointer<SacCarte> self(this);
    en_fond([comptoir = comptoir_, ref = ref_] { return comptoir->remis(ref); },
            [self = std::move(self)](const Resultat& res) mutable {
                core::post_to_gui(QCoreApplication::instance(), [self = std::move(self), res] {
                    if (self) {
                        self->_sur_fin(res);
                    }
                });
            },
            options_.starter);
}

void SacCarte::_sur_fin(const Resultat& res)
{
    texte_->setToolTip(QString()); // the texts from here on are the card's own
    if (!res.data) {
        texte_->setText(QString::fromStdString(message(res.erreur.empty() ? "injoignable" : res.erreur)));
        action_->setEnabled(true);
        action_->setText(QStringLiteral("Réessayer"));
        return;
    }
    const auto& suivant = res.data->is_object() ? res.data->value("suivant", nlohmann::json::object())
                                                : nlohmann::json::object();
    const auto jour = _jour(suivant.is_object() ? suivant.value("date_prevue", nlohmann::json()) : nlohmann::json());
    QString texte = QStringLiteral("✓ Sac remis.");
    texte += jour ? QStringLiteral(" Prochain sac le %1.").arg(QString::fromStdString(jour_mois(*jour)))
                  : QStringLiteral(" Plus de renouvellement sur cette ordonnance.");
    texte_->setText(texte);
    action_->hide();
    const MinuterieCarte minuterie = options_.minuterie ? options_.minuterie : minuterie_qt();
    minuterie(APRES_REMIS_MS, this, [this] { close(); });
}

} // namespace velmora::renewal
