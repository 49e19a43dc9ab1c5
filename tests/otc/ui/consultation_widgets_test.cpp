/*
 * Checks the small widgets of the consultation screens through what can be read back from them:
 * style sheets, layout items, geometry, checked and hidden flags. The flow layout is fed bare
 * spacers, so its arithmetic is tested without fonts or real widgets. The chip tests share one
 * path: suivre builds the chips and records what they emit, clicks or set_valeur drive them, and
 * coches reads the checked state back.
 */
#include "otc/ui/consultation_widgets.h"

#include <memory>
#include <vector>

#include <QBoxLayout>
#include <QSpacerItem>

#include <gtest/gtest.h>

#include "support/shown_tooltip.h"
#include "ui/shell/plain_label.h"

namespace velmora::otc {
namespace consultation_widgets_test {

using Json = nlohmann::ordered_json;

// A scale other than the identity, so a size that skipped scaling shows up as a wrong figure.
// Expected pixel values below are already doubled, while the 1px borders stay as they are.
int double_taille(int n)
{
    return 2 * n;
}

// Fixed in both directions, so hint, minimum and maximum all equal the given size. The layout that
// receives the item owns it.
QSpacerItem* bloc(int largeur, int hauteur)
{
    return new QSpacerItem(largeur, hauteur, QSizePolicy::Fixed, QSizePolicy::Fixed);
}

TEST(OtcLabel, PlainAndStyledExactly)
{
    const std::unique_ptr<QLabel> simple(detail::_label(QStringLiteral("<b>x</b>"), 13, QStringLiteral("#123456")));
    // Left to detect the format itself, a QLabel would render these tags as bold text.
    EXPECT_EQ(simple->textFormat(), Qt::PlainText);
    EXPECT_TRUE(simple->wordWrap());
    EXPECT_EQ(simple->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(simple->styleSheet(),
              QStringLiteral("color:#123456;font-size:13px;background:transparent;border:none;font-weight:400;"));
    const std::unique_ptr<QLabel> gras(detail::_label(QStringLiteral("a"), 11, QStringLiteral("red"), true));
    EXPECT_EQ(gras->textFormat(), Qt::PlainText);
    EXPECT_TRUE(gras->styleSheet().endsWith(QStringLiteral("font-weight:700;")));

    // A served value: plain, cut with the whole in its tooltip, and asking the panel for no width of its own.
    const QString longue = QStringLiteral("<b>") + QString(500, QLatin1Char('x'));
    const std::unique_ptr<QLabel> valeur(detail::_valeur(longue, ui::CARD_VALUE_MAX_BYTES, 11, QStringLiteral("red")));
    EXPECT_EQ(valeur->textFormat(), Qt::PlainText);
    EXPECT_EQ(valeur->text(), ui::card_value(longue));
    EXPECT_EQ(velmora::testing::shown_tooltip(*valeur), longue);
    // The minimum is 1 because Qt layouts treat 0 as unset and fall back on the label's own hint,
    // which an unbroken run of 500 letters would make very wide.
    EXPECT_EQ(valeur->minimumWidth(), 1);
}

TEST(OtcFlowLayout, EmptyLayoutHasNoHeightAndAnInvalidSize)
{
    FlowLayout flux;
    EXPECT_EQ(flux.heightForWidth(100), 0);
    // QSize(-1, -1) is Qt's invalid size, the same as a default-constructed QSize, and differs
    // from a valid size of zero.
    EXPECT_EQ(flux.minimumSize(), QSize(-1, -1));
    EXPECT_EQ(flux.sizeHint(), QSize(-1, -1));
    EXPECT_TRUE(flux.hasHeightForWidth());
    EXPECT_EQ(flux.itemAt(0), nullptr);
    EXPECT_EQ(flux.takeAt(0), nullptr);
}

TEST(OtcFlowLayout, WrapsWhenTheNextItemDoesNotFit)
{
    // Positions are relative to the corner of the layout's rectangle; hauteur is the total height
    // expected for that width.
    struct Cas {
        std::vector<QSize> items;
        int largeur;
        std::vector<QPoint> positions;
        int hauteur;
    };
    // The default gap is 5 both ways. Two items of 40 need 40 + 5 + 40 = 85: at 85 they share a
    // line, at 84 the second drops to y = 20 + 5 = 25 and the height becomes 45. In the last case
    // the third item starts at 30 + 5 = 35, below the tallest item, which gives 55.
    const Cas cas[] = {
        {{{40, 20}, {40, 20}}, 85, {{0, 0}, {45, 0}}, 20},
        {{{40, 20}, {40, 20}}, 84, {{0, 0}, {0, 25}}, 45},
        // a first item wider than the rectangle overflows; the next one starts a new line
        {{{200, 20}, {10, 10}}, 100, {{0, 0}, {0, 25}}, 35},
        // an item after zero-height items never wraps; an empty hint still advances by the spacing
        {{{50, 0}, {200, 20}}, 100, {{0, 0}, {55, 0}}, 20},
        {{{0, 0}, {40, 20}}, 100, {{0, 0}, {5, 0}}, 20},
        // a line is as high as its tallest item
        {{{40, 30}, {40, 10}, {40, 20}}, 90, {{0, 0}, {45, 0}, {0, 35}}, 55},
    };
    for (const Cas& c : cas) {
        FlowLayout flux;
        for (const QSize& taille : c.items) {
            flux.addItem(bloc(taille.width(), taille.height()));
        }
        EXPECT_EQ(flux.heightForWidth(c.largeur), c.hauteur) << c.largeur;
        // An origin away from zero proves that positions follow the rectangle, and 500 is more
        // than any case needs, so items must keep their hinted size. The second item of the first
        // case lands at (45 + 10, 0 + 7).
        flux.setGeometry(QRect(10, 7, c.largeur, 500));
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(flux.itemAt(static_cast<int>(i))->geometry(),
                      QRect(c.positions[i] + QPoint(10, 7), c.items[i]))
                << "item " << i << " at width " << c.largeur;
        }
    }
}

TEST(OtcFlowLayout, MinimumSizeAndTakingItems)
{
    FlowLayout flux(nullptr, 9);
    flux.addItem(bloc(40, 10));
    flux.addItem(bloc(20, 30));
    // Each axis takes its own maximum: 40 from the first item, 30 from the second. Neither the sum
    // of the items nor the 9 given to the constructor enters into it.
    EXPECT_EQ(flux.minimumSize(), QSize(40, 30));
    EXPECT_EQ(flux.sizeHint(), QSize(40, 30));
    EXPECT_EQ(flux.takeAt(2), nullptr);
    EXPECT_EQ(flux.takeAt(-1), nullptr);
    EXPECT_EQ(flux.count(), 2);
    // takeAt passes ownership to the caller, hence the unique_ptr, and the items after the taken
    // one move down by one index.
    const std::unique_ptr<QLayoutItem> pris(flux.takeAt(0));
    ASSERT_NE(pris, nullptr);
    EXPECT_EQ(pris->sizeHint(), QSize(40, 10));
    EXPECT_EQ(flux.count(), 1);
    EXPECT_EQ(flux.itemAt(0)->sizeHint(), QSize(20, 30));
}

Json options_abc()
{
    return Json::parse(R"([{"id": "A", "libelle": "Aa"}, {"id": "B", "libelle": "Bb"}, {"id": "C", "libelle": "Cc"}])");
}

// Chips together with a record of their emissions. The buttons are children of puces and are only
// borrowed here, so they must not be used once puces is gone.
struct PucesSuivies {
    std::unique_ptr<Puces> puces;
    std::vector<Json> emis;
    QList<QPushButton*> boutons;
};

std::unique_ptr<PucesSuivies> suivre(bool multi, const Json& valeur = nullptr)
{
    auto suivi = std::make_unique<PucesSuivies>();
    suivi->puces = std::make_unique<Puces>(options_abc(), Palette{}, double_taille, multi, false, valeur);
    // The slot keeps the raw address of the struct, which therefore lives on the heap and must not
    // be moved or copied elsewhere. Connecting after construction means emis holds only what is
    // emitted from here on.
    QObject::connect(suivi->puces.get(), &Puces::changed,
                     [s = suivi.get()](const Json& valeur_emise) { s->emis.push_back(valeur_emise); });
    suivi->boutons = suivi->puces->findChildren<QPushButton*>();
    return suivi;
}

std::vector<bool> coches(const PucesSuivies& suivi)
{
    std::vector<bool> out;
    for (const QPushButton* bouton : suivi.boutons) {
        out.push_back(bouton->isChecked());
    }
    return out;
}

TEST(OtcPuces, SingleChoiceSelectsOneAndClickingItAgainClears)
{
    const auto suivi = suivre(false);
    ASSERT_EQ(suivi->boutons.size(), 3);
    EXPECT_EQ(suivi->boutons[1]->text(), QStringLiteral("Bb"));
    suivi->boutons[0]->click();
    suivi->boutons[1]->click();
    EXPECT_EQ(coches(*suivi), (std::vector<bool>{false, true, false}));
    suivi->boutons[1]->click();
    // Three clicks give exactly three emissions: moving from A to B reports only B, with no null
    // in between, and clicking the checked chip reports null.
    EXPECT_EQ(suivi->emis, (std::vector<Json>{"A", "B", nullptr}));
    EXPECT_EQ(coches(*suivi), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(suivi->puces->valeur(), nullptr);
}

TEST(OtcPuces, MultipleChoiceGivesIdsInOptionOrder)
{
    const auto suivi = suivre(true);
    suivi->boutons[2]->click();
    suivi->boutons[0]->click();
    suivi->boutons[2]->click();
    // Braces around a single string build a one-element array, so these are lists of ids. C is
    // clicked before A, yet the second emission is A, C.
    EXPECT_EQ(suivi->emis, (std::vector<Json>{Json{"C"}, Json{"A", "C"}, Json{"A"}}));
}

TEST(OtcPuces, SettingTheValueIsSilentAndIgnoresUnknownIds)
{
    const auto unique = suivre(false, "B");
    EXPECT_EQ(coches(*unique), (std::vector<bool>{false, true, false}));
    unique->puces->set_valeur("Z");
    // An unknown id clears the earlier choice of B instead of leaving it in place.
    EXPECT_EQ(unique->puces->valeur(), nullptr);
    EXPECT_TRUE(unique->emis.empty());

    const auto multiple = suivre(true, Json{"C", "A", "Z"});
    EXPECT_EQ(multiple->puces->valeur(), (Json{"A", "C"}));
    multiple->puces->set_valeur(nullptr);
    // With multiple choice, no selection reads as an empty array, whereas single choice gives
    // null.
    EXPECT_EQ(multiple->puces->valeur(), Json::array());
    EXPECT_TRUE(multiple->emis.empty());
}

TEST(OtcPuces, ChipStyleAndAlertColours)
{
    const auto suivi = suivre(false);
    EXPECT_EQ(suivi->boutons[0]->styleSheet(),
              QStringLiteral("QPushButton{background:white;color:#1f2933;border:1px solid #d3dbdf;border-radius:24px;"
                             "padding:8px 20px;font-size:24px;}QPushButton:hover{border-color:#3aa99a;}"
                             "QPushButton:checked{background:#3aa99a;color:white;border-color:#3aa99a;}"));
    EXPECT_EQ(suivi->boutons[0]->focusPolicy(), Qt::NoFocus);
    // The last argument switches to the alert colours, which change the border and the checked
    // background.
    const Puces alerte(options_abc(), Palette{}, double_taille, false, true);
    const QString style = alerte.findChild<QPushButton*>()->styleSheet();
    EXPECT_TRUE(style.contains(QStringLiteral("border:1px solid #f2c4c4;")));
    EXPECT_TRUE(style.contains(QStringLiteral("QPushButton:checked{background:#c62828;")));
}

TEST(OtcLigne, LabelBesideOrAboveTheField)
{
    const Ligne cote(QStringLiteral("Âge"), new QWidget, Palette{}, double_taille);
    const auto* horizontal = qobject_cast<QHBoxLayout*>(cote.layout());
    ASSERT_NE(horizontal, nullptr);
    EXPECT_EQ(horizontal->spacing(), 16);
    EXPECT_EQ(horizontal->contentsMargins(), QMargins(0, 6, 0, 6));
    const auto* libelle = qobject_cast<QLabel*>(horizontal->itemAt(0)->widget());
    ASSERT_NE(libelle, nullptr);
    // Equal minimum and maximum fix the label's width, so fields in successive rows start at the
    // same x, and the stretch of 1 gives the remaining width to the field.
    EXPECT_EQ(libelle->minimumWidth(), 156);
    EXPECT_EQ(libelle->maximumWidth(), 156);
    EXPECT_EQ(horizontal->itemAt(0)->alignment(), Qt::AlignTop);
    EXPECT_EQ(horizontal->stretch(1), 1);

    const Ligne dessus(QStringLiteral("Une longue question"), new QWidget, Palette{}, double_taille, true);
    const auto* vertical = qobject_cast<QVBoxLayout*>(dessus.layout());
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(vertical->spacing(), 8);
    EXPECT_EQ(qobject_cast<QLabel*>(vertical->itemAt(0)->widget())->text(), QStringLiteral("Une longue question"));
}

TEST(OtcCarte, TitleOnlyWhenGivenAndAlertColours)
{
    const Carte sans_titre(Palette{}, double_taille);
    EXPECT_EQ(sans_titre.lay->count(), 0);
    EXPECT_EQ(Carte(Palette{}, double_taille, QString()).lay->count(), 0);
    // The style sheet selects QFrame#Carte, so it applies only while this name matches. The name
    // also keeps the border off the labels inside, since QLabel is itself a QFrame.
    EXPECT_EQ(sans_titre.objectName(), QStringLiteral("Carte"));
    EXPECT_EQ(sans_titre.styleSheet(),
              QStringLiteral("QFrame#Carte{background:white;border:1px solid #e6eaec;border-radius:20px;}"));
    EXPECT_EQ(sans_titre.lay->contentsMargins(), QMargins(20, 14, 20, 16));

    const Carte alerte(Palette{}, double_taille, QStringLiteral("Signes d'alerte"), true);
    EXPECT_EQ(alerte.styleSheet(),
              QStringLiteral("QFrame#Carte{background:#fdf0f0;border:1px solid #f2c4c4;border-radius:20px;}"));
    ASSERT_EQ(alerte.lay->count(), 1);
    const auto* titre = qobject_cast<QLabel*>(alerte.lay->itemAt(0)->widget());
    ASSERT_NE(titre, nullptr);
    EXPECT_TRUE(titre->styleSheet().startsWith(QStringLiteral("color:#c62828;font-size:24px;")));
}

TEST(OtcRepliable, FoldedByDefaultAndToggledByItsTitle)
{
    auto* contenu = new QWidget;
    Repliable bloc_repliable(QStringLiteral("Argumentaire"), contenu, Palette{}, double_taille);
    auto* titre = bloc_repliable.findChild<QPushButton*>();
    ASSERT_NE(titre, nullptr);
    EXPECT_EQ(titre->text(), QStringLiteral("▸ Argumentaire"));
    // isHidden is used because the parent is never shown here: isVisible would be false in both
    // states.
    EXPECT_TRUE(contenu->isHidden());
    titre->click();
    EXPECT_EQ(titre->text(), QStringLiteral("▾ Argumentaire"));
    EXPECT_FALSE(contenu->isHidden());
    titre->click();
    EXPECT_TRUE(contenu->isHidden());
    // basculer sets the given state instead of flipping it, so a second call with true leaves the
    // block open.
    bloc_repliable.basculer(true);
    bloc_repliable.basculer(true);
    EXPECT_FALSE(contenu->isHidden());

    auto* autre = new QWidget;
    const Repliable ouvert(QStringLiteral("T"), autre, Palette{}, double_taille, true);
    EXPECT_FALSE(autre->isHidden());
}

} // namespace consultation_widgets_test
} // namespace velmora::otc
