// The enrolment panel's construction, widget tree and input rules (rhythm buttons against the free number of
// days, the first-bag date typed with its slashes, the doubtful phone marked).

#include "renewal/ui/renouvellement_panel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "entretien/ui/champs_patient.h"
#include "entretien/ui/chooser.h"
#include "identity/identity_normalise.h"
#include "renewal/saisie_inscription.h"
#include "renewal/ui/style_renouv.h"
#include "ui/shell/glyph_button.h"

namespace velmora::renewal {

namespace {

QLabel* titre_section(const QString& texte, const entretien::Scale& s, QWidget* parent)
{
    auto* label = new QLabel(texte.toUpper(), parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:800;padding-top:%3px;")
                             .arg(QString::fromUtf8(PAL.dark))
                             .arg(s(12))
                             .arg(s(6)));
    return label;
}

QLabel* note_grise(const QString& texte, const entretien::Scale& s, QWidget* parent)
{
    auto* label = new QLabel(texte, parent);
    label->setStyleSheet(QStringLiteral("color:#64748b;font-size:%1px;").arg(s(12)));
    return label;
}

QString style_rythme(const entretien::Scale& s)
{
    return QStringLiteral("QPushButton{background:white;border:1px solid #cbd5e1;border-radius:%1px;font-weight:700;"
                          "color:#334155;}QPushButton:checked{background:%2;color:white;border:1px solid %2;}")
        .arg(s(8))
        .arg(QString::fromUtf8(PAL.accent));
}

} // namespace

RenouvellementPanel::RenouvellementPanel(std::shared_ptr<const Comptoir> comptoir, const entretien::PanelArgs& args,
                                         RenouvServices services, QWidget* parent)
    : InterviewPanel(parent)
    , comptoir_(std::move(comptoir))
    , s_(echelle_ou_identite(args.scale))
    , ctx_(args.context_provider ? args.context_provider : [] { return nlohmann::ordered_json::object(); })
    , services_(std::move(services))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(s_(W), s_(H));
    _build();
    prefill();
}

void RenouvellementPanel::_build()
{
    const auto& s = s_;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* carte = new QFrame(this);
    carte->setStyleSheet(QStringLiteral("QFrame{background:white;border-radius:%1px;}").arg(s(14)));
    outer->addWidget(carte);
    auto* colonne = new QVBoxLayout(carte);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);

    auto* entete = new QFrame(carte);
    entete_ = entete;
    entete->setFixedHeight(s(58));
    entete->setStyleSheet(QStringLiteral("QFrame{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);"
                                         "border-top-left-radius:%3px;border-top-right-radius:%4px;}")
                              .arg(QString::fromUtf8(PAL.accent), QString::fromUtf8(PAL.accent2))
                              .arg(s(14))
                              .arg(s(14)));
    auto* ligne_entete = new QHBoxLayout(entete);
    ligne_entete->setContentsMargins(s(16), s(8), s(10), s(8));
    auto* titre = new QLabel(QStringLiteral("🔁  Tavelle"), entete);
    titre->setStyleSheet(
        QStringLiteral("color:white;font-size:%1px;font-weight:800;background:transparent;").arg(s(17)));
    ligne_entete->addWidget(titre);
    ligne_entete->addStretch(1);
    auto* fermer = velmora::ui::glyph_button(
        QStringLiteral("✕"), QSize(s(30), s(28)),
        QStringLiteral("background:transparent;color:white;font-weight:900;border:none;"), {}, entete);
    connect(fermer, &QPushButton::clicked, this, &QWidget::close);
    ligne_entete->addWidget(fermer);
    colonne->addWidget(entete);

    // The body scrolls when what it shows (a banner of three lines, a larger font) is taller than the panel:
    // squeezed into the fixed height, its fields would overlap. The enrol button stays below it, never scrolled.
    auto* defilement = new QScrollArea(carte);
    defilement_ = defilement;
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defilement->setStyleSheet(QStringLiteral("QScrollArea{background:white;border:none;}"));
    auto* corps = new QWidget();
    corps->setStyleSheet(QStringLiteral("background:white;"));
    auto* v = new QVBoxLayout(corps);
    v->setContentsMargins(s(16), s(12), s(16), s(12));
    v->setSpacing(s(8));
    defilement->setWidget(corps);
    colonne->addWidget(defilement, 1);

    v->addWidget(titre_section(QStringLiteral("Patient"), s, corps));
    auto* form = new QFormLayout();
    form->setSpacing(s(6));
    const std::pair<const char*, QString> identite[] = {
        {"nom", QStringLiteral("Nom")}, {"prenom", QStringLiteral("Prénom")},
        {"naissance", QStringLiteral("Date de naissance")}};
    for (const auto& [cle, libelle] : identite) {
        auto* champ = new QLineEdit(corps);
        champ->setMinimumHeight(s(32));
        if (std::string_view(cle) == "naissance") {
            entretien::configurer_champ_naissance(champ);
        }
        fields_[cle] = champ;
        form->addRow(entretien::libelle_champ(QString::fromUtf8(cle), libelle), champ);
    }
    tel_ = new QLineEdit(corps);
    tel_->setMinimumHeight(s(32));
    tel_->setMaxLength(TELEPHONE_MAX_CHARS);
    tel_->setPlaceholderText(QStringLiteral("06 12 34 56 78"));
    tel_->setToolTip(QStringLiteral("Portable du patient : celui des SMS « médicaments prêts » et des appels. Repris "
                                    "du dossier quand il est connu."));
    tel_style_ = tel_->styleSheet();
    form->addRow(QStringLiteral("Téléphone"), tel_);
    v->addLayout(form);

    v->addWidget(titre_section(QStringLiteral("Délivrance tous les"), s, corps));
    auto* grille = new QGridLayout();
    grille->setSpacing(s(6));
    for (std::size_t i = 0; i < RYTHMES.size(); ++i) {
        const int jours = RYTHMES[i].jours;
        auto* bouton = new QPushButton(QString::fromUtf8(RYTHMES[i].libelle.data(),
                                                         static_cast<qsizetype>(RYTHMES[i].libelle.size())),
                                       corps);
        bouton->setCheckable(true);
        bouton->setMinimumHeight(s(34));
        bouton->setCursor(Qt::PointingHandCursor);
        bouton->setStyleSheet(style_rythme(s));
        connect(bouton, &QPushButton::clicked, this, [this, jours] { _choisir(jours); });
        rythmes_[jours] = bouton;
        grille->addWidget(bouton, 0, static_cast<int>(i));
    }
    v->addLayout(grille);

    auto* ligne_libre = new QHBoxLayout();
    ligne_libre->addWidget(new QLabel(QStringLiteral("ou nombre de jours :"), corps));
    libre_ = new QSpinBox(corps);
    libre_->setRange(0, 180);
    libre_->setSpecialValueText(QStringLiteral("—"));
    libre_->setValue(0);
    libre_->setMinimumHeight(s(32));
    connect(libre_, &QSpinBox::valueChanged, this, [this](int valeur) { _libre_change(valeur); });
    ligne_libre->addWidget(libre_);
    ligne_libre->addStretch(1);
    v->addLayout(ligne_libre);

    auto* ligne_date = new QHBoxLayout();
    ligne_date->addWidget(new QLabel(QStringLiteral("prochaine délivrance le :"), corps));
    prochaine_ = new QLineEdit(corps);
    prochaine_->setPlaceholderText(QStringLiteral("JJ/MM/AAAA"));
    prochaine_->setMaxLength(10);
    prochaine_->setFixedWidth(s(112));
    prochaine_->setMinimumHeight(s(32));
    prochaine_->setToolTip(
        QStringLiteral("Facultatif : la date du premier sac, à la place de celle calculée d'après le rythme."));
    prochaine_style_ = prochaine_->styleSheet();
    connect(prochaine_, &QLineEdit::textEdited, this, [this](const QString& texte) { _prochaine_saisie(texte); });
    ligne_date->addWidget(prochaine_);
    ligne_date->addWidget(note_grise(QStringLiteral("facultatif"), s, corps));
    ligne_date->addStretch(1);
    v->addLayout(ligne_date);

    v->addWidget(titre_section(QStringLiteral("Renouvellements restants"), s, corps));
    auto* ligne_restants = new QHBoxLayout();
    restants_ = new QSpinBox(corps);
    restants_->setRange(1, 12);
    restants_->setValue(2);
    restants_->setMinimumHeight(s(32));
    ligne_restants->addWidget(restants_);
    ligne_restants->addWidget(note_grise(QStringLiteral("fois où l'ordonnance doit encore être délivrée"), s, corps), 1);
    v->addLayout(ligne_restants);

    livraison_ = new QCheckBox(QStringLiteral("🚚  Livraison à domicile"), corps);
    livraison_->setToolTip(QStringLiteral("Le sac sera livré au patient au lieu de le prévenir par SMS."));
    livraison_->setCursor(Qt::PointingHandCursor);
    livraison_->setMinimumHeight(s(34));
    livraison_->setStyleSheet(QStringLiteral("QCheckBox{font-weight:700;color:#4c1d95;background:#f5f3ff;border:1px "
                                             "solid #ddd6fe;border-radius:%1px;padding:%2px %3px;font-size:%4px;}"
                                             "QCheckBox::indicator{width:%5px;height:%5px;}")
                                  .arg(s(8))
                                  .arg(s(4))
                                  .arg(s(10))
                                  .arg(s(13))
                                  .arg(s(16)));
    v->addWidget(livraison_);

    auto* ligne_accord = new QHBoxLayout();
    imprimer_accord_btn_ = bouton_renouv(QStringLiteral("🖨  Accord à faire signer"), false, s, corps);
    imprimer_accord_btn_->setToolTip(QStringLiteral("Imprime le formulaire d'accord du patient : conservation de "
                                                    "l'ordonnance et contact par SMS ou téléphone."));
    connect(imprimer_accord_btn_, &QPushButton::clicked, this, [this] { _imprimer_accord(); });
    ligne_accord->addWidget(imprimer_accord_btn_);
    accord_ = new QCheckBox(QStringLiteral("Accord signé"), corps);
    accord_->setToolTip(QStringLiteral("Le patient a signé le formulaire : les SMS peuvent partir."));
    accord_->setCursor(Qt::PointingHandCursor);
    accord_->setStyleSheet(QStringLiteral("QCheckBox{font-weight:700;color:%1;font-size:%2px;}"
                                          "QCheckBox::indicator{width:%3px;height:%3px;}")
                               .arg(QString::fromUtf8(PAL.dark))
                               .arg(s(13))
                               .arg(s(16)));
    ligne_accord->addWidget(accord_, 1);
    v->addLayout(ligne_accord);
    connect(accord_, &QCheckBox::toggled, this, [this](bool coche) { _accord_coche(coche); });

    v->addWidget(titre_section(QStringLiteral("Commentaire (facultatif)"), s, corps));
    commentaire_ = new QPlainTextEdit(corps);
    commentaire_->setPlaceholderText(QStringLiteral("Pour l'équipe : passe plutôt le samedi, appeler sa fille avant…"));
    commentaire_->setTabChangesFocus(true);
    commentaire_->setFixedHeight(s(64));
    commentaire_->setStyleSheet(QStringLiteral("border:1px solid #cbd5e1;border-radius:%1px;padding:%2px;"
                                               "font-size:%3px;background:white;")
                                    .arg(s(8))
                                    .arg(s(4))
                                    .arg(s(13)));
    v->addWidget(commentaire_);
    v->addWidget(entretien::mention_commentaire(s).release());

    auto* note = new QLabel(QStringLiteral("L'ordonnance facturée aujourd'hui est reprise du logiciel avec son scan. "
                                           "Vérifiez-la ensuite dans Tavelle (page de la pharmacie)."),
                            corps);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:%3px;padding:%4px;font-size:%5px;")
                            .arg(QString::fromUtf8(PAL.text), QString::fromUtf8(PAL.bg))
                            .arg(s(8))
                            .arg(s(8))
                            .arg(s(12)));
    v->addWidget(note);

    bandeau_ = new QLabel(corps);
    bandeau_->setTextFormat(Qt::PlainText);
    bandeau_->setWordWrap(true);
    bandeau_->hide();
    v->addWidget(bandeau_);
    v->addStretch(1);
    auto* pied = new QVBoxLayout();
    pied->setContentsMargins(s(16), 0, s(16), s(12));
    valider_ = bouton_renouv(QStringLiteral("Inscrire à Tavelle"), true, s, carte);
    connect(valider_, &QPushButton::clicked, this, [this] { _inscrire(); });
    pied->addWidget(valider_);
    colonne->addLayout(pied);

    connect(tel_, &QLineEdit::textEdited, this, [this] { _tel_saisi(); });
}

void RenouvellementPanel::_choisir(int jours)
{
    rythme_ = jours;
    for (const auto& [j, bouton] : rythmes_) {
        bouton->setChecked(j == jours);
    }
    if (libre_->value() != 0) {
        const QSignalBlocker bloque(libre_);
        libre_->setValue(0);
    }
}

void RenouvellementPanel::_libre_change(int valeur)
{
    if (valeur == 0) {
        return;
    }
    rythme_ = valeur;
    for (const auto& [j, bouton] : rythmes_) {
        bouton->setChecked(false);
    }
}

void RenouvellementPanel::_prochaine_saisie(const QString& texte)
{
    const QString forme = identity::formater_saisie_naissance(texte);
    if (forme != texte) {
        prochaine_->setText(forme);
        prochaine_->setCursorPosition(static_cast<int>(forme.size()));
    }
    const QString actuel = prochaine_->text().trimmed();
    const bool douteux = actuel.size() >= 10 && !prochaine_iso(actuel.toStdString(), aujourd_hui());
    prochaine_->setStyleSheet(douteux ? prochaine_style_ + QString::fromUtf8(STYLE_DOUTEUX) : prochaine_style_);
}

void RenouvellementPanel::_tel_saisi()
{
    const QString texte = tel_->text();
    int chiffres = 0;
    for (const QChar c : texte) {
        chiffres += c.isDigit() ? 1 : 0;
    }
    const bool douteux = chiffres >= 10 && !telephone_norme(texte.toStdString());
    tel_->setStyleSheet(douteux ? tel_style_ + QString::fromUtf8(STYLE_DOUTEUX) : tel_style_);
}

void RenouvellementPanel::_accord_coche(bool coche)
{
    // The hint to tick the box once the form is signed has been followed.
    if (coche && bandeau_accord_envoye_) {
        bandeau_->hide();
        bandeau_accord_envoye_ = false;
    }
}

void RenouvellementPanel::show_next_to(QWidget* handle)
{
    entretien::detail::_place_next_to(this, handle, s_);
}

std::optional<entretien::SaisiesPanneau> RenouvellementPanel::_fields() const
{
    return fields_;
}

void RenouvellementPanel::closeEvent(QCloseEvent* event)
{
    Q_EMIT closed();
    QWidget::closeEvent(event);
}

QDate RenouvellementPanel::aujourd_hui() const
{
    return services_.aujourd_hui ? services_.aujourd_hui() : QDate::currentDate();
}

} // namespace velmora::renewal
