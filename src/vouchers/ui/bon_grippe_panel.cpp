#include "vouchers/ui/bon_grippe_panel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "entretien/panel_palettes.h"
#include "entretien/ui/champs_patient.h"
#include "entretien/ui/chooser.h"
#include "entretien/ui/panel_frame.h"
#include "vouchers/bon_grippe_pdf.h"
#include "entretien/documents_folders.h"

namespace velmora::vouchers {

namespace {

constexpr entretien::PanelPalette PAL = entretien::SKY;

QString px(const entretien::Scale& s, double v)
{
    return QString::number(s(v));
}

QString style_saisie(const entretien::Scale& s)
{
    return QStringLiteral("QLineEdit{border:1px solid #cbd5e1;border-radius:%1px;padding:%2px;}"
                          "QLineEdit:disabled{background:#f1f5f9;color:#94a3b8;}")
        .arg(px(s, 6), px(s, 4));
}

QString style_bouton_clair(const entretien::Scale& s, int padding)
{
    return QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:%4px;padding:%5px;"
                          "font-weight:800;}")
        .arg(QLatin1String(PAL.bg), QLatin1String(PAL.dark), QLatin1String(PAL.accent2), px(s, 8), px(s, padding));
}

std::filesystem::path dossier_grippe(const BonServices& services)
{
    return entretien::dossier_ecriture(services.out_dir.value_or(entretien::default_output_dir_bon_grippe()));
}

} // namespace

BonGrippePanel::BonGrippePanel(const entretien::PanelArgs& args, BonServices services, QWidget* parent)
    : BonGrippePanel(args, services, description_bon_grippe(), prefill_bon_grippe,
                     [services = completer_bons(services)](const VoucherData& d, const QDateTime& maintenant) {
                         return build_bon_grippe_pdf(d, dossier_grippe(services),
                                                     gabarit_bon_grippe(services.dossier_ameli), maintenant);
                     },
                     parent)
{
}

BonGrippePanel::BonGrippePanel(const entretien::PanelArgs& args, BonServices services, DescriptionBon description,
                               PrefillBon valeurs_prefill, ConstruireBon construire_pdf, QWidget* parent)
    : entretien::InterviewPanel(parent),
      _s(entretien::detail::scale_or_ident(args.scale)),
      _ctx(args.context_provider),
      _assurance_provider(args.assurance_provider),
      _identite_provider(args.identite_provider),
      _on_completed(args.on_completed),
      _services(completer_bons(std::move(services))),
      _description(std::move(description)),
      _valeurs_prefill(std::move(valeurs_prefill)),
      _construire_pdf(std::move(construire_pdf))
{
    _synchro = new QTimer(this);
    _synchro->setInterval(SYNCHRO_MS);
    connect(_synchro, &QTimer::timeout, this, [this] { _synchroniser(); });
    entretien::configurer_fenetre(this, _s, W, H);
    _build();
    prefill();
}

void BonGrippePanel::_build()
{
    const entretien::PanelCadre cadre = entretien::construire_cadre(
        this, _s, PAL,
        {.title = _description.titre, .title_size = 17, .subtitle = _description.sous_titre,
         .subtitle_colour = QStringLiteral("#e0f2fe"), .body_margins = {16, 10, 16, 6}, .body_spacing = 6,
         .footer_margins = {16, 6, 16, 12}});
    QVBoxLayout* const body = cadre.body;

    auto* const ligne_statut = new QHBoxLayout();
    ligne_statut->setSpacing(_s(6));
    _statut = new QLabel();
    _statut->setWordWrap(true);
    _statut->setTextFormat(Qt::PlainText);
    _btn_rechercher = new QPushButton(QStringLiteral("🔎 Rechercher"));
    _btn_rechercher->setStyleSheet(style_bouton_clair(_s, 6));
    connect(_btn_rechercher, &QPushButton::clicked, this, [this] { _rechercher(); });
    ligne_statut->addWidget(_statut, 1);
    ligne_statut->addWidget(_btn_rechercher, 0, Qt::AlignVCenter);
    body->addLayout(ligne_statut);

    std::map<std::string, QFormLayout*, std::less<>> formes;
    for (const auto& [cle, titre] : _description.groupes) {
        auto* const label = new QLabel(titre);
        label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:800;padding-top:%3px;")
                                 .arg(QLatin1String(PAL.dark), px(_s, 13), px(_s, 4)));
        body->addWidget(label);
        if (cle == "volet2") {
            _injection = new QCheckBox(QStringLiteral("Vaccin injecté à l'officine"));
            _injection->setStyleSheet(QStringLiteral("font-size:%1px;color:#1e293b;").arg(px(_s, 12)));
            connect(_injection, &QCheckBox::toggled, this, [this](bool on) { _maj_volet2(on); });
            body->addWidget(_injection);
        }
        auto* const forme = new QFormLayout();
        forme->setLabelAlignment(Qt::AlignLeft);
        forme->setSpacing(_s(5));
        body->addLayout(forme);
        formes[cle] = forme;
    }
    for (const ChampBon& c : _description.champs) {
        auto* const saisie = new QLineEdit();
        saisie->setStyleSheet(style_saisie(_s));
        if (_description.champs_date.contains(c.cle)) {
            entretien::configurer_champ_naissance(saisie);
        }
        _fields_bon.emplace_back(c.cle, saisie);
        if (c.cle == "nom" || c.cle == "prenom" || c.cle == "naissance") {
            connect(saisie, &QLineEdit::returnPressed, this, [this] { _rechercher(); });
        }
        formes.at(c.groupe)->addRow(c.libelle, saisie);
    }
    connect(champ("nir"), &QLineEdit::textChanged, this, [this](const QString& texte) { _maj_nir(texte); });
    _nir_info = new QLabel();
    _nir_info->setTextFormat(Qt::RichText);
    _nir_info->setStyleSheet(QStringLiteral("font-size:%1px;").arg(px(_s, 11)));
    formes.at("assure")->insertRow(1, QString(), _nir_info);
    body->addStretch(1);

    auto* const effacer = entretien::bouton_secondaire(QStringLiteral("Effacer"), _s);
    auto* const ouvrir = new QPushButton(QStringLiteral("Ouvrir le bon"));
    ouvrir->setStyleSheet(style_bouton_clair(_s, 8));
    auto* const imprimer = entretien::bouton_principal(QStringLiteral("🖨  Imprimer le bon"), PAL.accent, _s);
    connect(effacer, &QPushButton::clicked, this, [this](bool etat) { _reset(etat); });
    connect(ouvrir, &QPushButton::clicked, this, [this] { _generer(false); });
    connect(imprimer, &QPushButton::clicked, this, [this] { _generer(true); });
    cadre.footer->addWidget(effacer, 0);
    cadre.footer->addWidget(ouvrir, 1);
    cadre.footer->addWidget(imprimer, 1);

    if (_injection != nullptr) {
        _injection->setChecked(true);
        _maj_volet2(true);
    }
    _set_statut("attente");
}

void BonGrippePanel::_set_statut(const std::string& etat)
{
    const StatutBon niveau = statut_bon(etat);
    _etat = etat;
    _statut->setText(QString::fromUtf8(niveau.texte));
    _statut->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:%3px;padding:%4px;"
                                          "font-size:%5px;font-weight:700;}")
                               .arg(QLatin1String(niveau.couleur), QLatin1String(niveau.fond), px(_s, 8), px(_s, 7),
                                    px(_s, 12)));
}

void BonGrippePanel::_maj_nir(const QString& texte)
{
    if (texte.trimmed().isEmpty()) {
        _nir_info->clear();
        return;
    }
    const auto [nir, valide] = normaliser_nir(texte.toStdString());
    _nir_info->setText(valide ? QStringLiteral("<span style='color:#166534'>clé %1 valide</span>")
                                    .arg(QString::fromStdString(nir.substr(13)))
                              : QStringLiteral("<span style='color:#dc2626'>NIR incomplet ou clé invalide</span>"));
}

void BonGrippePanel::_maj_volet2(bool on)
{
    for (const char* cle : {"date_injection", "lot"}) {
        if (QLineEdit* const saisie = champ(cle)) {
            saisie->setEnabled(on);
        }
    }
    QLineEdit* const date = champ("date_injection");
    if (on && date != nullptr && date->text().trimmed().isEmpty()) {
        date->setText(_aujourdhui().toString(QStringLiteral("dd/MM/yyyy")));
    }
}

QLineEdit* BonGrippePanel::champ(std::string_view cle) const
{
    for (const auto& [k, saisie] : _fields_bon) {
        if (k == cle) {
            return saisie;
        }
    }
    return nullptr;
}

QString BonGrippePanel::nir_info() const
{
    return _nir_info->text();
}

QDate BonGrippePanel::_aujourdhui() const
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(_services.clock->wall() * 1000.0)).date();
}

void BonGrippePanel::show_next_to(QWidget* handle)
{
    entretien::detail::_place_next_to(this, handle, _s);
}

void BonGrippePanel::showEvent(QShowEvent* event)
{
    _synchro->start();
    entretien::InterviewPanel::showEvent(event);
}

void BonGrippePanel::closeEvent(QCloseEvent* event)
{
    _synchro->stop();
    _closed_at = _services.clock->wall();
    Q_EMIT closed();
    entretien::InterviewPanel::closeEvent(event);
}

} // namespace velmora::vouchers
