#include "ameli/ui/saisie_bornee.h"

#include <memory>

#include <QPointer>

#include "ameli/unicode_forms.h"

namespace velmora::ameli::ui {

namespace {

constexpr const char* GRIS = "#64748b";
constexpr const char* AMBRE = "#b45309";
constexpr const char* ROUGE = "#b91c1c";

// What the counter and the note of one input remember between two changes.
struct Suivi {
    int acceptes = 0; // the characters of the text last accepted
};

void montrer_compteur(QLabel& compteur, int saisis, int most, const Scale& s)
{
    const char* couleur = saisis > most ? ROUGE : (saisis == most ? AMBRE : GRIS);
    compteur.setText(QStringLiteral("%1/%2").arg(saisis).arg(most));
    compteur.setToolTip(saisis >= most
                            ? QStringLiteral("Maximum atteint : c'est tout ce que la fiche imprime en entier.")
                            : QStringLiteral("Caractères saisis, sur ce que la fiche imprime en entier."));
    compteur.setStyleSheet(QStringLiteral("QLabel{color:%1;font-size:%2px;}").arg(QLatin1String(couleur)).arg(s(10)));
}

void montrer_note(QLabel& note, const QString& texte)
{
    note.setText(texte);
    note.setVisible(!texte.isEmpty());
}

} // namespace

int caracteres(const QString& text)
{
    return static_cast<int>(code_points(text));
}

LimiteCaracteres::LimiteCaracteres(int most, QObject* parent) : QValidator(parent), most_(most) { }

QValidator::State LimiteCaracteres::validate(QString& input, int& pos) const
{
    (void)pos;
    const int saisis = caracteres(input);
    if (saisis <= most_) {
        return Acceptable;
    }
    dernier_refus_ = saisis;
    return Invalid;
}

QString texte_refus(int voulus, int most)
{
    return QStringLiteral("Collage refusé : %1 caractères, la fiche en imprime %2 en entier. Rien n'a été coupé : "
                          "raccourcir le texte avant de le coller.")
        .arg(voulus)
        .arg(most);
}

QString texte_trop_long(int saisis, int most)
{
    return QStringLiteral("Trop long : %1 caractères, la fiche en imprime %2 en entier. À raccourcir.")
        .arg(saisis)
        .arg(most);
}

std::optional<Bornage> borner(QLineEdit& input, int most, const Scale& s)
{
    if (most <= 0) {
        return std::nullopt;
    }
    auto* limite = new LimiteCaracteres(most, &input);
    input.setValidator(limite);
    Bornage out {new QLabel(), new QLabel()};
    // As wide as the longest count, so that the inputs of one column keep one width whatever each counts.
    out.compteur->setMinimumWidth(s(42));
    out.compteur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    out.note->setTextFormat(Qt::PlainText);
    out.note->setWordWrap(true);
    out.note->setStyleSheet(QStringLiteral("QLabel{color:%1;font-size:%2px;}").arg(QLatin1String(ROUGE)).arg(s(10)));
    out.note->hide();
    auto suivi = std::make_shared<Suivi>();
    const QPointer<QLabel> compteur = out.compteur;
    const QPointer<QLabel> note = out.note;
    // A text accepted, typed or set from elsewhere: counted, and flagged while it passes the bound.
    const auto accepte = [suivi, compteur, note, most, s](const QString& text) {
        suivi->acceptes = caracteres(text);
        if (compteur) {
            montrer_compteur(*compteur, suivi->acceptes, most, s);
        }
        if (note) {
            montrer_note(*note, suivi->acceptes > most ? texte_trop_long(suivi->acceptes, most) : QString());
        }
    };
    QObject::connect(&input, &QLineEdit::textChanged, out.compteur, accepte);
    // A change refused: a key at the bound shows on the counter alone; a paste or a drop of several characters
    // says it was refused whole. Qt validates a text set from elsewhere too, and keeps it: its change follows.
    QObject::connect(&input, &QLineEdit::inputRejected, out.note, [suivi, limite, note, most] {
        if (note && limite->dernier_refus() - suivi->acceptes > 1) {
            montrer_note(*note, texte_refus(limite->dernier_refus(), most));
        }
    });
    accepte(input.text());
    return out;
}

std::optional<int> borne_de(const QLineEdit& input)
{
    const auto* limite = qobject_cast<const LimiteCaracteres*>(input.validator());
    return limite == nullptr ? std::nullopt : std::optional(limite->most());
}

} // namespace velmora::ameli::ui
