#include "otc/ui/conseil_rating_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/exception_barrier.h"

namespace velmora::otc {

namespace {

QString note_tooltip(int note)
{
    const QString meaning = note == 1 ? QStringLiteral("Peu pertinent")
        : note == 5                   ? QStringLiteral("Tr\u00e8s pertinent")
                                      : QStringLiteral("Pertinence du conseil");
    return QStringLiteral("%1/5 \u2014 %2").arg(note).arg(meaning);
}

} // namespace

ConseilRatingRow::ConseilRatingRow(RatingClient* client, QString kind, int index, ScaleFn scale, QWidget* parent)
    : QWidget(parent)
    , client_(client)
    , kind_(std::move(kind))
    , index_(index)
{
    const ScaleFn s = scale ? std::move(scale) : unscaled();
    setToolTip(QStringLiteral("Pertinence du conseil : 1 = peu pertinent, 5 = tr\u00e8s pertinent. "
                              "Recliquez sur votre note pour la retirer."));

    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(s(24), s(3), 0, 0);
    lay->setSpacing(s(4));

    auto* label = new QLabel(QStringLiteral("Votre avis"));
    label->setStyleSheet(QStringLiteral("font-size:%1px;color:#64748b;font-weight:400;").arg(s(11)));
    lay->addWidget(label);

    const QString button_style
        = QStringLiteral("QPushButton{background:white;color:#475569;border:1px solid #cbd5e1;border-radius:%1px;"
                         "padding:0;font-size:%2px;font-weight:600;}"
                         "QPushButton:hover{border-color:#16876c;background:#eaf7f1;}"
                         "QPushButton:checked{background:#16876c;color:white;border-color:#16876c;}")
              .arg(s(6))
              .arg(s(11));
    for (int n = 1; n <= 5; ++n) {
        auto* button = new QPushButton(QString::number(n));
        button->setCheckable(true);
        button->setFixedSize(s(27), s(25));
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(QStringLiteral("Note %1 sur 5").arg(n));
        button->setToolTip(note_tooltip(n));
        button->setStyleSheet(button_style);
        connect(button, &QPushButton::clicked, this, [this, n] { _choose(n); });
        buttons_[n] = button;
        lay->addWidget(button);
    }

    status_ = new QLabel();
    status_->setStyleSheet(QStringLiteral("font-size:%1px;color:#64748b;font-weight:400;").arg(s(10)));
    lay->addWidget(status_);
    retry_ = new QPushButton(QStringLiteral("R\u00e9essayer"));
    retry_->setStyleSheet(QStringLiteral("font-size:%1px;padding:%2px;color:#b45309;").arg(s(10)).arg(s(3)));
    retry_->hide();
    connect(retry_, &QPushButton::clicked, this, [this] { _send(); });
    lay->addWidget(retry_);
    lay->addStretch(1);

    connect(client_, &RatingClient::finished, this, &ConseilRatingRow::_on_result);

    if (!client_->available()) {
        for (const auto& [note, button] : buttons_) {
            button->setEnabled(false);
        }
        status_->setText(QStringLiteral("Avis indisponible"));
    }
}

void ConseilRatingRow::_choose(int value)
{
    note_ = (failed_ || value != note_) ? value : 0;
    for (const auto& [note, button] : buttons_) {
        button->setChecked(note == note_);
    }
    _send();
}

void ConseilRatingRow::_send()
{
    if (!client_->available()) {
        return;
    }
    failed_ = false;
    retry_->hide();
    status_->setText(QStringLiteral("Enregistrement\u2026"));
    Q_EMIT changed();
    sequence_ = client_->submit(kind_, index_, note_);
}

void ConseilRatingRow::_on_result(const QString& kind, int index, int sequence, int note, bool ok)
{
    if (kind != kind_ || index != index_ || sequence != sequence_) {
        return;
    }
    failed_ = !ok;
    status_->setText(!ok        ? QStringLiteral("\u00c9chec")
                     : note != 0 ? QStringLiteral("Note enregistr\u00e9e")
                                 : QStringLiteral("Avis retir\u00e9"));
    retry_->setVisible(!ok);
}

std::string rating_url(const std::string& base_url)
{
    std::string base = base_url;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + RATE_CONSEIL_PATH;
}

RatingClient* installer_notes(const CartesConseils& cartes, const std::string& base_url, RatingPost post,
                              const nlohmann::json& num_pharma, const ScaleFn& scale)
{
    auto* client = new RatingClient(rating_url(base_url), std::move(post), cartes.ordonnance_id, num_pharma,
                                    cartes.fenetre);
    const std::pair<const char*, const std::vector<QWidget*>*> kinds[] = {{CONSEIL_GRATUIT, &cartes.gratuit},
                                                                          {CONSEIL_PAYANT, &cartes.payant}};
    for (const auto& [kind, cards] : kinds) {
        int number = 0;
        for (QWidget* card : *cards) {
            auto* row = new ConseilRatingRow(client, QString::fromLatin1(kind), number++, scale, card);
            if (cartes.attacher) {
                cartes.attacher(card, row);
            }
            if (cartes.interaction) {
                QObject::connect(row, &ConseilRatingRow::changed, row, [interaction = cartes.interaction] {
                    core::run_guarded("rating-interaction", interaction);
                });
            }
        }
    }
    return client;
}

} // namespace velmora::otc
