#include "otc/ui/bloc_produit.h"

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "otc/consultation_rules.h"
#include "otc/otc_fiche.h"

#include "support/shown_tooltip.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace velmora::otc {
namespace bloc_produit_test {

using Json = nlohmann::ordered_json;

int identite(int n)
{
    return n;
}

Json choix_trois()
{
    return Json::parse(R"({"propositions": [
        {"type": "Sirop", "type_court": "sirop", "posologie": "poso proposition", "pourquoi": "Toux & gorge",
         "usage": "3 fois <par> jour", "prudences": ["pas avant 6 ans", "diabète < 2"],
         "produit": {"code": "A", "nom": "SIROP TOUX ENFANT 125 ml SANS SUCRE AROME FRAISE, sirop en flacon",
                     "prix_ttc": 5.9, "quantite": 12, "ean13": "3401529578259", "palier": 0, "pourquoi": ["marque"],
                     "posologie": "poso produit"}},
        {"type_court": "pastille", "posologie": "2 par jour",
         "produit": {"code": "B", "nom": "<b>PASTILLE</b>", "quantite": 0}},
        {"produit": {"code": "C"}}
    ]})");
}

struct BlocSuivi {
    std::unique_ptr<BlocProduit> bloc;
    int changements = 0;

    QLabel* label(const char* nom) const { return bloc->findChild<QLabel*>(QString::fromLatin1(nom)); }
    QToolButton* bouton(const char* nom) const { return bloc->findChild<QToolButton*>(QString::fromLatin1(nom)); }
};

std::unique_ptr<BlocSuivi> suivre(const Json& choix, const StyleCases& style_cases = {})
{
    auto suivi = std::make_unique<BlocSuivi>();
    suivi->bloc = std::make_unique<BlocProduit>(choix, Palette{}, identite, style_cases);
    QObject::connect(suivi->bloc.get(), &BlocProduit::changed, [s = suivi.get()] { ++s->changements; });
    return suivi;
}

TEST(OtcBlocProduit, ShowsTheFirstProposalWithItsTexts)
{
    const auto suivi = suivre(choix_trois());
    EXPECT_EQ(suivi->changements, 0);
    EXPECT_EQ(suivi->label("_nom")->text(), QStringLiteral("SIROP TOUX ENFANT 125 ml SANS SUCRE AROME FRAISE"));
    EXPECT_EQ(velmora::testing::shown_tooltip(*suivi->label("_nom")),
              QStringLiteral("SIROP TOUX ENFANT 125 ml SANS SUCRE AROME FRAISE, sirop en flacon — EAN 3401529578259"));
    EXPECT_EQ(suivi->label("_prix")->text(), QStringLiteral("5,90 €"));
    EXPECT_EQ(suivi->label("_infos")->text(), QStringLiteral("sirop · stock 12 · EAN 3401529578259 · ★ marque"));
    EXPECT_EQ(suivi->label("_poso")->text(), QStringLiteral("poso produit"));
    EXPECT_EQ(suivi->label("_prudences")->text(), QStringLiteral("⚠ pas avant 6 ans\n⚠ diabète < 2"));
    EXPECT_FALSE(suivi->label("_prudences")->isHidden());
    EXPECT_EQ(suivi->label("_type_detail")->text(), QStringLiteral("Sirop"));
    EXPECT_EQ(suivi->label("_texte_detail")->text(), QStringLiteral("Toux & gorge\n3 fois <par> jour"));
    EXPECT_TRUE(suivi->label("_texte_detail")->isHidden());
    EXPECT_TRUE(suivi->label("_type_detail")->isHidden());
    EXPECT_EQ(suivi->bouton("_autre")->text(), QStringLiteral("↻ 2"));
    EXPECT_FALSE(suivi->bouton("_autre")->isHidden());
    EXPECT_EQ(suivi->bouton("_autre")->toolTip(), QStringLiteral("Autre produit en stock"));
    EXPECT_EQ(suivi->bouton("_detail")->toolTip(), QStringLiteral("Pourquoi, mode d'emploi"));
    EXPECT_EQ(suivi->bloc->code(), Json("A"));
    EXPECT_TRUE(suivi->bloc->retenu());
}

int triple(int n)
{
    return 3 * n;
}

bool near(const QColor& pixel, const QColor& expected)
{
    return std::abs(pixel.red() - expected.red()) <= 24 && std::abs(pixel.green() - expected.green()) <= 24
        && std::abs(pixel.blue() - expected.blue()) <= 24;
}

// The detail button's information sign is drawn, whatever fonts the workstation has: no text, and the sign's
// stem at the button's centre, its ring above, the button's own background between them.
TEST(OtcBlocProduit, TheDetailButtonDrawsItsInformationSign)
{
    const Palette palette;
    BlocProduit bloc(choix_trois(), palette, triple, {});
    bloc.adjustSize();
    QToolButton* detail = bloc.findChild<QToolButton*>(QStringLiteral("_detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->text().isEmpty());
    const QImage face = detail->grab().toImage();
    ASSERT_FALSE(face.isNull());
    const QColor sign(palette.accent2);
    const QColor background(palette.bg);
    const double ratio = face.devicePixelRatio();
    const int icon = static_cast<int>(std::lround(detail->iconSize().height() * ratio));
    const int cx = face.width() / 2;
    const int cy = face.height() / 2;
    EXPECT_TRUE(near(face.pixelColor(cx, cy), sign)) << "stem " << face.pixelColor(cx, cy).name().toStdString();
    const int top = cy - icon / 2;
    const int ring = top + static_cast<int>(std::lround(0.04 * icon));
    EXPECT_TRUE(near(face.pixelColor(cx, ring), sign)) << "ring " << face.pixelColor(cx, ring).name().toStdString();
    const int gap = top + static_cast<int>(std::lround(0.15 * icon));
    EXPECT_TRUE(near(face.pixelColor(cx, gap), background)) << "gap " << face.pixelColor(cx, gap).name().toStdString();
}

TEST(OtcBlocProduit, NextProposalCyclesKeepsTheBoxAndTheUnfoldedDetail)
{
    const auto suivi = suivre(choix_trois());
    suivi->bouton("_detail")->click();
    EXPECT_FALSE(suivi->label("_texte_detail")->isHidden());
    // The product type heads the detail, plain and bold on its own.
    const QLabel* type = suivi->label("_type_detail");
    EXPECT_FALSE(type->isHidden());
    EXPECT_EQ(type->textFormat(), Qt::PlainText);
    EXPECT_EQ(type->text(), QStringLiteral("Sirop"));
    suivi->bloc->ensurePolished();
    EXPECT_GE(type->font().weight(), QFont::Bold);
    EXPECT_LT(suivi->label("_texte_detail")->font().weight(), QFont::Bold);
    EXPECT_EQ(suivi->changements, 0);

    suivi->bouton("_autre")->click();
    EXPECT_EQ(suivi->bloc->code(), Json("B"));
    EXPECT_EQ(suivi->changements, 1);
    EXPECT_TRUE(suivi->bloc->retenu());
    EXPECT_FALSE(suivi->label("_texte_detail")->isHidden());
    // a proposal without type, reasons or use: no heading, an empty detail
    EXPECT_TRUE(suivi->label("_type_detail")->isHidden());
    EXPECT_EQ(suivi->label("_texte_detail")->text(), QString());
    // the name is shown as plain text, its stock of 0 is no item, the proposal's posology stands in
    EXPECT_EQ(suivi->label("_nom")->textFormat(), Qt::PlainText);
    EXPECT_EQ(suivi->label("_nom")->text(), QStringLiteral("<b>PASTILLE</b>"));
    // The tooltip, rendered as Qt renders one, reads the name as written.
    EXPECT_EQ(velmora::testing::shown_tooltip(*suivi->label("_nom")), QStringLiteral("<b>PASTILLE</b>"));
    EXPECT_EQ(suivi->label("_infos")->text(), QStringLiteral("pastille"));
    EXPECT_EQ(suivi->label("_poso")->text(), QStringLiteral("2 par jour"));
    EXPECT_TRUE(suivi->label("_prudences")->isHidden());
    EXPECT_EQ(suivi->label("_prix")->text(), QString());

    suivi->bloc->suivant();
    EXPECT_EQ(suivi->bloc->code(), Json("C"));
    EXPECT_EQ(suivi->label("_infos")->text(), QString());
    EXPECT_EQ(suivi->label("_nom")->toolTip(), QString());
    suivi->bloc->suivant();
    EXPECT_EQ(suivi->bloc->code(), Json("A"));
    EXPECT_EQ(suivi->changements, 3);
    EXPECT_EQ(suivi->bouton("_autre")->text(), QStringLiteral("↻ 2"));

    suivi->bouton("_detail")->click();
    EXPECT_TRUE(suivi->label("_texte_detail")->isHidden());
    EXPECT_TRUE(suivi->label("_type_detail")->isHidden());
}

TEST(OtcBlocProduit, TickingAndUntickingEmitAndTheRetainedCodesFollowTheShownProduct)
{
    const auto suivi = suivre(choix_trois());
    suivi->bloc->case_retenu()->click();
    EXPECT_FALSE(suivi->bloc->retenu());
    EXPECT_EQ(suivi->changements, 1);
    suivi->bloc->case_retenu()->click();
    EXPECT_TRUE(suivi->bloc->retenu());
    EXPECT_EQ(suivi->changements, 2);

    // what the page hands to the ticket: the code of the product now shown
    suivi->bloc->suivant();
    const Json ticket = Json::parse(R"({"produits": [{"code": "A"}, {"code": "B"}]})");
    EXPECT_EQ(ticket_retenu(ticket, {suivi->bloc->code()})["produits"], Json::parse(R"([{"code": "B"}])"));
}

TEST(OtcBlocProduit, ASingleProposalHasNoNextButton)
{
    const auto suivi = suivre(Json::parse(R"({"propositions": [{"produit": {"code": "A", "nom": "X"}}]})"));
    EXPECT_TRUE(suivi->bouton("_autre")->isHidden());
    suivi->bloc->suivant();
    EXPECT_EQ(suivi->changements, 0);
    EXPECT_EQ(suivi->bloc->code(), Json("A"));
}

// Sheets as the server writes them, read as the page reads them: the reasons are a list on the proposal, written
// out in the detail; the proposal's tier or "prioritaire" mark decides the highlight, else the product's.
TEST(OtcBlocProduit, ReasonsAndHighlightOfASheetAsRead)
{
    struct Cas {
        const char* champs;
        const char* infos;
        const char* raisons;
    };
    const Cas cas[] = {
        {R"("palier": 1, "pourquoi": ["marque", "avis"], "produit": {"code": "A"})", "★ marque", "marque, avis"},
        {R"("palier": 2, "pourquoi": ["marque"], "produit": {"code": "A"})", "", "marque"},
        {R"("palier": 0, "produit": {"code": "A"})", "", ""},
        {R"("prioritaire": true, "pourquoi": ["promo & avis", ""], "produit": {"code": "A"})", "★ prioritaire",
         "promo & avis"},
        // the proposal's tier holds over the product's
        {R"("palier": 2, "produit": {"code": "A", "palier": 0, "pourquoi": ["marque"]})", "", ""},
        // a proposal without a tier: the product's, its own reasons still the detail
        {R"("pourquoi": ["efficace"], "produit": {"code": "A", "palier": 0, "pourquoi": ["marque"]})", "★ marque",
         "efficace"},
        {R"("prioritaire": false, "produit": {"code": "A", "prioritaire": true})", "★ prioritaire", ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.champs);
        const std::string reponse
            = std::string(R"({"status": "success", "sections": [{"libelle": "Toux", "choix": [{"propositions": [)"
                          R"({"type": "Spray", "usage": "2 pulv.", )")
            + c.champs + "}]}]}]}";
        std::string erreur;
        const std::optional<OtcFiche> fiche = lire_fiche(Json::parse(reponse), &erreur);
        ASSERT_TRUE(fiche) << erreur;
        const auto suivi = suivre(fiche->sections.at(0).choix.at(0).brut);
        EXPECT_EQ(suivi->label("_infos")->text(), QString::fromUtf8(c.infos));
        EXPECT_EQ(suivi->label("_type_detail")->text(), QStringLiteral("Spray"));
        EXPECT_EQ(suivi->label("_texte_detail")->text(),
                  *c.raisons != '\0' ? QString::fromUtf8(c.raisons) + QStringLiteral("\n2 pulv.")
                                     : QStringLiteral("2 pulv."));
    }
}

// A proposal the block cannot show (here a tier that is not a number, which the sheet reader refuses) leaves the
// block whole on the product shown before: no name of one product beside the posology of another.
TEST(OtcBlocProduit, ANextProposalThatCannotBeShownLeavesTheBlockAsItWas)
{
    const auto suivi = suivre(Json::parse(R"({"propositions": [
        {"posologie": "poso A", "prudences": ["prudence A"], "produit": {"code": "A", "nom": "A", "prix_ttc": 2}},
        {"palier": "haut", "posologie": "poso B", "produit": {"code": "B", "nom": "B", "prix_ttc": 9}}
    ]})"));
    const char* const labels[] = {"_nom", "_prix", "_infos", "_poso", "_prudences", "_type_detail", "_texte_detail"};
    std::vector<QString> avant;
    for (const char* nom : labels) {
        avant.push_back(suivi->label(nom)->text());
    }
    EXPECT_ANY_THROW(suivi->bloc->suivant());
    EXPECT_EQ(suivi->bloc->code(), Json("A"));
    EXPECT_EQ(suivi->changements, 0);
    for (std::size_t i = 0; i < avant.size(); ++i) {
        EXPECT_EQ(suivi->label(labels[i])->text(), avant[i]) << labels[i];
    }
}

TEST(OtcBlocProduit, ANonNumericStockIsShownAsWritten)
{
    const auto suivi = suivre(Json::parse(R"({"propositions": [{"produit": {"code": "A", "quantite": "12"}}]})"));
    EXPECT_EQ(suivi->label("_infos")->text(), QStringLiteral("stock 12"));
}

TEST(OtcBlocProduit, AProposalShownAfterACutOneKeepsNoTooltipOfIt)
{
    const std::string longue = "1 c. " + std::string(600, 'x') + "\nle soir";
    Json choix = Json::parse(R"({"propositions": [{"produit": {"code": "A"}}, {"produit": {"code": "B"}}]})");
    choix["propositions"][0]["produit"]["posologie"] = longue;
    choix["propositions"][1]["produit"]["posologie"] = "2 par jour";
    const auto suivi = suivre(choix);
    const QLabel* poso = suivi->label("_poso");
    EXPECT_EQ(poso->text().split(QLatin1Char('\n')).size(), 2);
    EXPECT_TRUE(poso->text().split(QLatin1Char('\n')).at(0).endsWith(QChar(0x2026)));
    EXPECT_EQ(velmora::testing::shown_tooltip(*poso), QString::fromStdString(longue));
    suivi->bloc->suivant();
    EXPECT_EQ(poso->text(), QStringLiteral("2 par jour"));
    EXPECT_EQ(poso->toolTip(), QString());
}

TEST(OtcStyleCase, TheTicketDialogStyleOrTheFallbackWithAFilledTickedBox)
{
    const Scale double_taille = [](int n) { return 2 * n; };
    const QString repli = QStringLiteral(
        "QCheckBox::indicator{width:32px;height:32px;border-radius:8px;border:1.5px solid #b8c4ca;background:white;}"
        "QCheckBox::indicator:checked{background:#3aa99a;border:1.5px solid #3aa99a;}");
    EXPECT_EQ(detail::_style_case(Palette{}, double_taille), repli);
    const StyleCases en_echec = [](const Palette&, const Scale&) -> QString { throw std::runtime_error("png"); };
    EXPECT_EQ(detail::_style_case(Palette{}, double_taille, en_echec), repli);
    const StyleCases du_ticket = [](const Palette& pal, const Scale& s) {
        return pal.accent + QString::number(s(16));
    };
    EXPECT_EQ(detail::_style_case(Palette{}, double_taille, du_ticket), QStringLiteral("#3aa99a32"));

    const auto suivi = suivre(choix_trois(), en_echec);
    EXPECT_TRUE(suivi->bloc->case_retenu()->styleSheet().contains(QStringLiteral(":checked{background:#3aa99a;")));
}

} // namespace bloc_produit_test
} // namespace velmora::otc
