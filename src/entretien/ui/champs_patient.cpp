#include "entretien/ui/champs_patient.h"

#include <QLabel>
#include <QLineEdit>
#include <QObject>

#include "entretien/interview_constants.h"
#include "identity/identity_normalise.h"

namespace velmora::entretien {

namespace champs_patient_impl {

const QString REGLE_ROUGE = QStringLiteral("QLineEdit{border:1px solid #dc2626;background:#fef2f2;}");

// Lives as the field's child for the field's whole life: keeps the field's own style sheet of configuration
// time and runs the field's three reactions.
class ChampNaissance : public QObject {
public:
    explicit ChampNaissance(QLineEdit* champ) : QObject(champ), _champ(champ), _base(champ->styleSheet())
    {
        connect(champ, &QLineEdit::textEdited, this, [this](const QString& texte) { _en_saisie(texte); });
        connect(champ, &QLineEdit::textChanged, this, [this] { _repeindre(); });
        connect(champ, &QLineEdit::editingFinished, this, [this] { _en_sortie(); });
    }

private:
    void _repeindre()
    {
        const QString texte = _champ->text().trimmed();
        const bool douteux = !texte.isEmpty() && identity::norm_naissance(texte).isEmpty();
        _champ->setStyleSheet(douteux ? _base + REGLE_ROUGE : _base);
    }

    void _en_saisie(const QString& texte)
    {
        const QString formate = identity::formater_saisie_naissance(texte);
        if (formate != texte) {
            _champ->setText(formate);
            _champ->setCursorPosition(static_cast<int>(formate.size()));
        }
        _repeindre();
    }

    void _en_sortie()
    {
        const QString iso = identity::norm_naissance(_champ->text());
        if (!iso.isEmpty()) {
            const QString affiche = identity::naissance_affichable(iso);
            if (_champ->text().trimmed() != affiche) {
                _champ->setText(affiche);
            }
        }
        _repeindre();
    }

    QLineEdit* const _champ;
    const QString _base;
};

} // namespace champs_patient_impl

QString libelle_champ(const QString& key, const QString& label)
{
    if (key == QStringLiteral("naissance")) {
        return QStringLiteral("%1 (%2)").arg(label, identity::MASQUE_NAISSANCE);
    }
    return label;
}

std::unique_ptr<QLabel> mention_commentaire(const Scale& s)
{
    const Scale scale = detail::scale_or_ident(s);
    auto label = std::make_unique<QLabel>(
        QString::fromUtf8(MENTION_COMMENTAIRE.data(), static_cast<qsizetype>(MENTION_COMMENTAIRE.size())));
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("MentionCommentaire"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size:%1px;color:#64748b;").arg(scale(10)));
    return label;
}

QLineEdit* configurer_champ_naissance(QLineEdit* champ)
{
    champ->setPlaceholderText(identity::MASQUE_NAISSANCE.toString());
    champ->setMaxLength(static_cast<int>(identity::MASQUE_NAISSANCE.size()));
    new champs_patient_impl::ChampNaissance(champ); // owned by the field
    return champ;
}

} // namespace velmora::entretien
