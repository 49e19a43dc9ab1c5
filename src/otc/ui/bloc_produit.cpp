#include "otc/ui/bloc_produit.h"

#include <exception>

#include <QColor>
#include <QHBoxLayout>
#include <QIcon>
#include <QSize>
#include <QStringList>
#include <QVBoxLayout>

#include "core/unicode_text.h"
#include "core/values.h"
#include "otc/conseil_ticket.h"
#include "otc/consultation_rules.h"
#include "otc/ui/consultation_widgets.h"
#include "ui/shell/drawn_glyphs.h"
#include "ui/shell/plain_label.h"

namespace velmora::otc {

namespace bloc_produit_detail {

using Json = nlohmann::ordered_json;

const Json& membre(const Json& objet, const char* cle)
{
    return core::member_or_null(objet, cle);
}

// A value as text: "" when it counts as false (null, "", 0, an empty list), else its text.
QString texte_de(const Json& valeur)
{
    if (valeur.is_string()) {
        return core::qstring(valeur.get_ref<const std::string&>());
    }
    return core::qstring(core::py_text_if_truthy(valeur));
}

// A field shown as it comes: "" when absent or false, else its text.
QString texte_si_present(const Json& objet, const char* cle)
{
    return texte_de(membre(objet, cle));
}

// Why this product, in the detail text: the reasons of a list, the empty ones left out, joined by ", "; a lone
// text as it is.
QString raisons(const Json& pourquoi)
{
    if (!pourquoi.is_array()) {
        return texte_de(pourquoi);
    }
    QStringList lues;
    for (const Json& raison : pourquoi) {
        if (const QString texte = texte_de(raison); !texte.isEmpty()) {
            lues.append(texte);
        }
    }
    return lues.join(QStringLiteral(", "));
}

// The record the "★" highlight is read from: the proposal when it carries a tier (`palier`) or is marked
// `prioritaire`, as sheets write them; else its product, where some servers put them.
const Json& source_du_motif(const Json& proposition, const Json& produit)
{
    const bool sur_la_proposition
        = !membre(proposition, "palier").is_null() || core::truthy(membre(proposition, "prioritaire"));
    return sur_la_proposition ? proposition : produit;
}

// The texts of a proposal; reading a value the block cannot compare (a `palier` that is not a number) throws.
detail::TextesProposition textes_de(const Json& p)
{
    const Json& prod = membre(p, "produit");
    detail::TextesProposition textes;

    const QString ean = libelle_ean(prod);
    textes.nom = nom_court(membre(prod, "nom"));
    QStringList bulle;
    for (const QString& morceau : {texte_si_present(prod, "nom"), ean}) {
        if (!morceau.isEmpty()) {
            bulle.append(morceau);
        }
    }
    textes.bulle = bulle.join(QStringLiteral(" — "));

    textes.prix = core::qstring(format_prix(membre(prod, "prix_ttc")));

    QStringList infos;
    const QString motif = motif_mis_en_avant(source_du_motif(p, prod));
    const QString quantite = texte_si_present(prod, "quantite");
    for (const QString& morceau : {texte_si_present(p, "type_court"),
                                   quantite.isEmpty() ? QString() : QStringLiteral("stock ") + quantite, ean,
                                   motif.isEmpty() ? QString() : QStringLiteral("★ ") + motif}) {
        if (!morceau.isEmpty()) {
            infos.append(morceau);
        }
    }
    textes.infos = infos.join(QStringLiteral(" · "));

    const QString poso_produit = texte_si_present(prod, "posologie");
    textes.poso = poso_produit.isEmpty() ? texte_si_present(p, "posologie") : poso_produit;

    QStringList prudences;
    if (const Json& liste = membre(p, "prudences"); liste.is_array()) {
        for (const Json& texte : liste) {
            prudences.append(QStringLiteral("⚠ ") + texte_de(texte));
        }
    }
    textes.prudences = prudences.join(QLatin1Char('\n'));

    textes.type = texte_de(membre(p, "type"));
    QStringList detail;
    for (const QString& morceau : {raisons(membre(p, "pourquoi")), texte_de(membre(p, "usage"))}) {
        if (!morceau.isEmpty()) {
            detail.append(morceau);
        }
    }
    textes.detail = detail.join(QLatin1Char('\n'));
    return textes;
}

QString style_case_de_repli(const Palette& pal, const Scale& s)
{
    const QString cote = QString::number(s(16)) + QStringLiteral("px");
    return QStringLiteral("QCheckBox::indicator{width:") + cote + QStringLiteral(";height:") + cote
           + QStringLiteral(";border-radius:") + QString::number(s(4))
           + QStringLiteral("px;border:1.5px solid #b8c4ca;background:white;}"
                            "QCheckBox::indicator:checked{background:")
           + pal.accent + QStringLiteral(";border:1.5px solid ") + pal.accent + QStringLiteral(";}");
}

} // namespace bloc_produit_detail

namespace bpd = bloc_produit_detail;

namespace detail {

QString _style_case(const Palette& pal, const Scale& s, const StyleCases& style_cases)
{
    if (style_cases) {
        try {
            return style_cases(pal, s);
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the fallback style below serves
        }
    }
    return bpd::style_case_de_repli(pal, s);
}

} // namespace detail

BlocProduit::BlocProduit(const nlohmann::ordered_json& choix, const Palette& pal, const Scale& s,
                         const StyleCases& style_cases)
    : _props(bpd::membre(choix, "propositions")), _pal(pal), _s(s)
{
    if (!_props.is_array()) {
        _props = nlohmann::ordered_json::array();
    }
    auto* ligne = new QHBoxLayout(this);
    ligne->setContentsMargins(0, _s(2), 0, _s(2));
    ligne->setSpacing(_s(7));

    _case = new QCheckBox(this);
    _case->setChecked(true);
    _case->setCursor(Qt::PointingHandCursor);
    _case->setStyleSheet(detail::_style_case(_pal, _s, style_cases));
    connect(_case, &QCheckBox::toggled, this, [this] { Q_EMIT changed(); });
    ligne->addWidget(_case, 0, Qt::AlignTop);

    auto* colonne = new QVBoxLayout;
    colonne->setSpacing(_s(1));

    auto* haut = new QHBoxLayout;
    haut->setSpacing(_s(6));
    _nom = detail::_valeur({}, ui::CARD_VALUE_MAX_BYTES, _s(13), _pal.text, true);
    _prix = detail::_label({}, _s(12), _pal.text, true); // the price as written here from a number: short
    _prix->setWordWrap(false);
    haut->addWidget(_nom, 1);
    haut->addWidget(_prix, 0, Qt::AlignTop);
    colonne->addLayout(haut);

    auto* bas = new QHBoxLayout;
    bas->setSpacing(_s(6));
    _infos = detail::_valeur({}, ui::CARD_SENTENCE_MAX_BYTES, _s(11), _pal.muted);
    _autre = _mini(QStringLiteral("↻"), QStringLiteral("Autre produit en stock"), [this] { suivant(); });
    _detail = _mini(QString(), QStringLiteral("Pourquoi, mode d'emploi"), [this] { _basculer_detail(); });
    // The information sign is drawn: no font of the workstation need have U+24D8.
    _detail->setIconSize(QSize(_s(13), _s(13)));
    _detail->setIcon(QIcon(ui::info_glyph_pixmap(_s(13), devicePixelRatioF(), QColor(_pal.accent2))));
    bas->addWidget(_infos, 1);
    bas->addWidget(_autre);
    bas->addWidget(_detail);
    colonne->addLayout(bas);

    _poso = detail::_valeur({}, ui::CARD_SENTENCE_MAX_BYTES, _s(11), QString::fromLatin1(GRIS));
    _prudences = detail::_valeur({}, ui::CARD_SENTENCE_MAX_BYTES, _s(11), QString::fromLatin1(AMBRE));
    // The detail's heading, the product type, is a bold label of its own: the served texts stay plain.
    _type_detail = detail::_valeur({}, ui::CARD_VALUE_MAX_BYTES, _s(11), QString::fromLatin1(GRIS), true);
    _texte_detail = detail::_valeur({}, ui::CARD_SENTENCE_MAX_BYTES, _s(11), QString::fromLatin1(GRIS));
    colonne->addWidget(_poso);
    colonne->addWidget(_prudences);
    colonne->addWidget(_type_detail);
    colonne->addWidget(_texte_detail);
    ligne->addLayout(colonne, 1);

    _nom->setObjectName(QStringLiteral("_nom"));
    _prix->setObjectName(QStringLiteral("_prix"));
    _infos->setObjectName(QStringLiteral("_infos"));
    _autre->setObjectName(QStringLiteral("_autre"));
    _detail->setObjectName(QStringLiteral("_detail"));
    _poso->setObjectName(QStringLiteral("_poso"));
    _prudences->setObjectName(QStringLiteral("_prudences"));
    _type_detail->setObjectName(QStringLiteral("_type_detail"));
    _texte_detail->setObjectName(QStringLiteral("_texte_detail"));

    _type_detail->hide();
    _texte_detail->hide();
    _afficher();
}

const nlohmann::ordered_json& BlocProduit::proposition() const
{
    static const nlohmann::ordered_json aucune = nlohmann::ordered_json::object();
    return _index < _props.size() ? _props[_index] : aucune;
}

nlohmann::ordered_json BlocProduit::code() const
{
    return bpd::membre(bpd::membre(proposition(), "produit"), "code");
}

bool BlocProduit::retenu() const
{
    return _case->isChecked();
}

QCheckBox* BlocProduit::case_retenu() const
{
    return _case;
}

void BlocProduit::suivant()
{
    if (_props.size() < 2) {
        return;
    }
    // Every text of the next proposal first: a proposal that cannot be shown leaves the block as it was.
    const std::size_t prochain = (_index + 1) % _props.size();
    const detail::TextesProposition textes = bpd::textes_de(_props[prochain]);
    _index = prochain;
    _montrer(textes);
    Q_EMIT changed();
}

void BlocProduit::_basculer_detail()
{
    _texte_detail->setVisible(_texte_detail->isHidden());
    _type_detail->setVisible(!_texte_detail->isHidden() && !_type_detail->text().isEmpty());
}

void BlocProduit::_afficher()
{
    _montrer(bpd::textes_de(proposition()));
}

void BlocProduit::_montrer(const detail::TextesProposition& textes)
{
    // Served values: each shown plain and cut, the whole in its tooltip; the name's tooltip is always the whole
    // name with its barcode.
    ui::show_card_value(*_nom, textes.nom, ui::CARD_VALUE_MAX_BYTES);
    _nom->setToolTip(ui::plain_tooltip(textes.bulle));
    _prix->setText(textes.prix);
    ui::show_card_value(*_infos, textes.infos, ui::CARD_SENTENCE_MAX_BYTES);
    ui::show_card_lines(*_poso, textes.poso);
    ui::show_card_lines(*_prudences, textes.prudences);
    _prudences->setVisible(!textes.prudences.isEmpty());
    ui::show_card_value(*_type_detail, textes.type, ui::CARD_VALUE_MAX_BYTES);
    _type_detail->setVisible(!_texte_detail->isHidden() && !textes.type.isEmpty());
    ui::show_card_lines(*_texte_detail, textes.detail);

    _autre->setVisible(_props.size() > 1);
    _autre->setText(QStringLiteral("↻ ") + QString::number(_props.size() > 0 ? _props.size() - 1 : 0));
}

QToolButton* BlocProduit::_mini(const QString& texte, const QString& aide, const std::function<void()>& action)
{
    auto* bouton = new QToolButton(this);
    bouton->setText(texte);
    bouton->setToolTip(aide);
    bouton->setCursor(Qt::PointingHandCursor);
    bouton->setFocusPolicy(Qt::NoFocus);
    bouton->setStyleSheet(QStringLiteral("QToolButton{background:") + _pal.bg + QStringLiteral(";color:")
                          + _pal.accent2 + QStringLiteral(";border:none;border-radius:") + QString::number(_s(9))
                          + QStringLiteral("px;padding:") + QString::number(_s(1)) + QStringLiteral("px ")
                          + QString::number(_s(7)) + QStringLiteral("px;font-size:") + QString::number(_s(12))
                          + QStringLiteral("px;font-weight:700;}QToolButton:hover{background:") + _pal.border
                          + QStringLiteral(";}"));
    connect(bouton, &QToolButton::clicked, this, [action] { action(); });
    return bouton;
}

} // namespace velmora::otc
