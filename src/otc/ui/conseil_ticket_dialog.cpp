#include "otc/ui/conseil_ticket_dialog.h"

#include <algorithm>
#include <exception>

#include <QCheckBox>
#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "core/values.h"

namespace velmora::otc {

using nlohmann::json;

namespace {

json overlaid_palette(const json& palette)
{
    json pal = palette_defaut();
    if (palette.is_object()) {
        for (const auto& [key, value] : palette.items()) {
            pal[key] = value;
        }
    }
    return pal;
}

bool a_un_prix(const json& produits)
{
    return std::any_of(produits.begin(), produits.end(), [](const json& p) {
        return p.is_object() && !format_prix(core::member_or_null(p, "prix_ttc")).empty();
    });
}

} // namespace

json palette_defaut()
{
    return json{{"accent", "#3aa99a"}, {"accent2", "#2f8c80"}, {"bg", "#eef2f4"},
                {"border", "#e6eaec"}, {"text", "#1f2933"},    {"muted", "#9aa0a6"}};
}

int ConseilTicketDialog::HAUTEUR_LISTE_MAX(const ScaleFn& s)
{
    return s(300);
}

ConseilTicketDialog::ConseilTicketDialog(ConseilTicketDialogOptions options, QWidget* parent)
    : QDialog(parent)
    , _ticket(options.ticket.is_object() ? options.ticket : json::object())
    , _branding(options.branding.is_object() ? options.branding : json::object())
    , _pal(overlaid_palette(options.palette))
    , _s(options.scale ? options.scale : unscaled())
    , _chemin_options(options.chemin_options)
    , _options(charger_options(options.chemin_options))
    , apercu_fn_(options.apercu ? std::move(options.apercu) : ApercuFn([](const ticket_printer::Ticket& t, int w,
                                                                            double dpr) {
        return _image_apercu(t, w, dpr);
    }))
{
    const auto colour = [this](const char* key) { return palette_colour(_pal, key); };
    const ScaleFn& s = _s;

    setWindowTitle(QStringLiteral("Ticket client \u2014 Conseil"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("QDialog{background:%1;}").arg(colour("bg")) + _style_cases(_pal, s));

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(s(18), s(16), s(18), s(16));
    root->setSpacing(s(18));

    auto* gauche = new QVBoxLayout();
    gauche->setSpacing(s(8));
    auto* titre = new QLabel(QStringLiteral("<span style=\"font-size:%1px;font-weight:800;color:%2;\">"
                                            "Ticket pour le client</span>")
                                 .arg(s(17))
                                 .arg(colour("text")));
    titre->setTextFormat(Qt::RichText);
    gauche->addWidget(titre);
    auto* aide = new QLabel(
        QStringLiteral("Cochez ce qui doit figurer sur le ticket. L'aper\u00e7u \u00e0 droite est le ticket imprim\u00e9."));
    aide->setWordWrap(true);
    aide->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;").arg(colour("muted")).arg(s(11)));
    gauche->addWidget(aide);

    const json& produits = bloc_liste(_ticket, "produits");
    if (!produits.empty()) {
        gauche->addSpacing(s(4));
        gauche->addWidget(_section(QStringLiteral("Produits")));
        auto* liste_widget = new QWidget();
        liste_widget->setStyleSheet(QStringLiteral("background:transparent;"));
        auto* liste_lay = new QVBoxLayout(liste_widget);
        liste_lay->setContentsMargins(0, 0, s(6), 0);
        liste_lay->setSpacing(s(8));
        for (const json& produit : produits) {
            auto* ligne = new LigneProduit(produit, _pal, s);
            connect(ligne, &LigneProduit::toggled, this, [this] { _rafraichir(); });
            _lignes.push_back(ligne);
            liste_lay->addWidget(ligne);
        }
        defile_ = new QScrollArea();
        defile_->setWidget(liste_widget);
        defile_->setWidgetResizable(true);
        defile_->setFrameShape(QFrame::NoFrame);
        defile_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        defile_->setStyleSheet(
            QStringLiteral("QScrollArea{background:transparent;}"
                           "QScrollBar:vertical{background:transparent;width:%1px;margin:0;}"
                           "QScrollBar::handle:vertical{background:#c5d3d7;border-radius:%2px;min-height:%3px;}"
                           "QScrollBar::handle:vertical:hover{background:%4;}"
                           "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
                           "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}")
                .arg(s(6))
                .arg(s(3))
                .arg(s(30))
                .arg(colour("accent")));
        defile_->viewport()->setStyleSheet(QStringLiteral("background:transparent;"));
        defile_->setFixedHeight(std::min(liste_widget->sizeHint().height(), HAUTEUR_LISTE_MAX(s)));
        gauche->addWidget(defile_);
    }

    gauche->addSpacing(s(4));
    gauche->addWidget(_section(QStringLiteral("Sur le ticket")));
    const std::size_t n = bloc_liste(_ticket, "conseils").size();
    _case_conseils = _case(n > 0 ? QStringLiteral("Conseils pratiques (%1)").arg(n)
                                 : QStringLiteral("Conseils pratiques (aucun)"),
                           _options.conseils, n > 0);
    _case_phrases = _case(QStringLiteral("Une phrase sous chaque produit"), _options.phrases, !produits.empty());
    _case_prix = _case(QStringLiteral("Prix"), _options.prix, a_un_prix(produits));
    gauche->addWidget(_case_conseils);
    gauche->addWidget(_case_phrases);
    gauche->addWidget(_case_prix);
    gauche->addStretch(1);

    auto* boutons = new QHBoxLayout();
    boutons->setSpacing(s(8));
    boutons->addStretch(1);
    btn_annuler_ = new QPushButton(QStringLiteral("Annuler"));
    btn_annuler_->setCursor(Qt::PointingHandCursor);
    btn_annuler_->setAutoDefault(false);
    btn_annuler_->setStyleSheet(
        QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;border-radius:%3px;"
                       "padding:%4px %5px;font-size:%6px;}QPushButton:hover{background:#f6f8f9;}")
            .arg(colour("text"), colour("border"))
            .arg(s(8))
            .arg(s(8))
            .arg(s(16))
            .arg(s(13)));
    connect(btn_annuler_, &QPushButton::clicked, this, &QDialog::reject);
    _btn_imprimer = new QPushButton(QStringLiteral("Imprimer"));
    _btn_imprimer->setCursor(Qt::PointingHandCursor);
    _btn_imprimer->setDefault(true);
    _btn_imprimer->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;padding:%3px %4px;"
                       "font-size:%5px;font-weight:700;}QPushButton:hover{background:%6;}"
                       "QPushButton:disabled{background:#bcd6d1;}")
            .arg(colour("accent"))
            .arg(s(8))
            .arg(s(8))
            .arg(s(22))
            .arg(s(13))
            .arg(colour("accent2")));
    connect(_btn_imprimer, &QPushButton::clicked, this, [this] { _imprimer(); });
    boutons->addWidget(btn_annuler_);
    boutons->addWidget(_btn_imprimer);
    gauche->addLayout(boutons);

    auto* colonne = new QWidget();
    colonne->setLayout(gauche);
    colonne->setFixedWidth(s(330));
    root->addWidget(colonne);

    _apercu = new QLabel();
    _apercu->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    _apercu->setStyleSheet(QStringLiteral("background:white;"));
    auto* papier = new QScrollArea();
    papier->setObjectName(QStringLiteral("Papier"));
    papier->setWidget(_apercu);
    papier->setWidgetResizable(true);
    papier->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    papier->setFixedSize(s(290), s(470));
    papier->setStyleSheet(QStringLiteral("QScrollArea#Papier{background:white;border:1px solid %1;border-radius:%2px;}")
                              .arg(colour("border"))
                              .arg(s(6)));
    auto* ombre = new QGraphicsDropShadowEffect(papier);
    ombre->setBlurRadius(s(18));
    ombre->setOffset(0, s(3));
    ombre->setColor(QColor(0, 0, 0, 40));
    papier->setGraphicsEffect(ombre);
    root->addWidget(papier);

    _rafraichir();
}

QLabel* ConseilTicketDialog::_section(const QString& texte)
{
    auto* label = new QLabel(texte.toUpper());
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:700;letter-spacing:1px;")
                             .arg(palette_colour(_pal, "accent2"))
                             .arg(_s(11)));
    return label;
}

QCheckBox* ConseilTicketDialog::_case(const QString& texte, bool cle_active, bool actif)
{
    auto* box = new QCheckBox(texte);
    box->setChecked(cle_active && actif);
    box->setEnabled(actif);
    box->setCursor(Qt::PointingHandCursor);
    QFont font = box->font();
    font.setPixelSize(_s(13));
    box->setFont(font);
    connect(box, &QCheckBox::stateChanged, this, [this](int) { _rafraichir(); });
    return box;
}

std::vector<json> ConseilTicketDialog::codes_choisis() const
{
    std::vector<json> codes;
    for (const LigneProduit* ligne : _lignes) {
        if (ligne->case_()->isChecked()) {
            codes.push_back(ligne->code());
        }
    }
    return codes;
}

TicketOptions ConseilTicketDialog::options() const
{
    const auto ticked = [](const QCheckBox* box) { return box->isEnabled() && box->isChecked(); };
    return {.conseils = ticked(_case_conseils), .phrases = ticked(_case_phrases), .prix = ticked(_case_prix)};
}

ticket_printer::Ticket ConseilTicketDialog::ticket() const
{
    return construire_ticket(_ticket, options(), codes_choisis(), _branding);
}

void ConseilTicketDialog::_rafraichir()
{
    const ticket_printer::Ticket t = ticket();
    _btn_imprimer->setEnabled(!t.conseils_gratuit.empty() || !t.conseils_payant.empty() || !t.mentions.empty());
    const bool drawn = core::run_fail_open(
        conseil_ticket_log(), spdlog::level::debug,
        [&] { _apercu->setPixmap(apercu_fn_(t, _s(270), devicePixelRatioF())); },
        "[CONSEIL-TICKET] aperçu indisponible : {}");
    if (!drawn) {
        _apercu->setText(QStringLiteral("Aper\u00e7u indisponible"));
    }
}

void ConseilTicketDialog::_imprimer()
{
    TicketOptions remembered = _options;
    const std::pair<bool*, QCheckBox*> boxes[] = {
        {&remembered.conseils, _case_conseils}, {&remembered.phrases, _case_phrases}, {&remembered.prix, _case_prix}};
    for (const auto& [value, box] : boxes) {
        if (box->isEnabled()) {
            *value = box->isChecked();
        }
    }
    sauver_options(remembered, _chemin_options);
    Q_EMIT printRequested(ticket(), resume_impression(options(), codes_choisis()));
    accept();
}

} // namespace velmora::otc
