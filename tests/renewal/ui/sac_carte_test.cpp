// The bag card: its content and buttons, its three timers driven by hand, the hand-over from its action and the
// outcome shown, and a late outcome dropped once the card is gone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "core/http.h"
#include "renewal/ui/renouvellement_factories.h"
#include "renewal/ui/sac_carte.h"
#include "support/fake_hds_server.h"
#include "support/served_values.h"

namespace sac_carte_test {

using namespace velmora;
using namespace velmora::renewal;

const std::string REF(64, 'c');

struct Minuterie {
    int ms;
    std::function<void()> fn;
};

class SacCarteTest : public ::testing::Test {
protected:
    fakes::FakeHdsServer hds;
    std::shared_ptr<Comptoir> comptoir = std::make_shared<Comptoir>(ComptoirOptions{
        .hds_url = hds.base_url(),
        .render_url = "http://127.0.0.1:1",
        .api_key = [] { return std::string(fakes::FAKE_HDS_KEY); },
        .num_pharma = [] { return std::string("1"); },
        .source = "wp",
        .ref_fn = {},
        .http = std::make_shared<core::HttpClient>(),
        .aujourd_hui = {},
    });
    std::vector<Minuterie> minuteries;
    std::vector<std::function<void()>> fils; // worker bodies, run by hand

    SacCarteOptions options()
    {
        return {.scale = {},
                .minuterie = [this](int ms, QObject*, std::function<void()> fn) { minuteries.push_back({ms, fn}); },
                .starter = [this](const std::string&, std::function<void()> corps) { fils.push_back(std::move(corps)); }};
    }

    void declencher(int ms)
    {
        for (auto& m : minuteries) {
            if (m.ms == ms) {
                m.fn();
            }
        }
    }

    static void traiter()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void SetUp() override { comptoir->set_actif(true); }
};

TEST_F(SacCarteTest, ConfirmationCardOffersOnlyOkAndClosesAfterEightSeconds)
{
    QPointer<QWidget> carte(ouvrir_sac_carte(comptoir, "", CounterCard{"Sac remis ✓", "<b>ok</b>", std::nullopt}.to_json(),
                                             options()));
    auto* sac = qobject_cast<SacCarte*>(carte.data());
    ASSERT_NE(sac, nullptr);
    EXPECT_EQ(sac->titre()->text(), QStringLiteral("🔁  Tavelle · Sac remis ✓"));
    EXPECT_EQ(sac->texte()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(sac->action()->isHidden());
    EXPECT_EQ(sac->second()->text(), QStringLiteral("OK"));
    EXPECT_EQ(sac->width(), 360);
    ASSERT_EQ(minuteries.size(), 2U);
    EXPECT_EQ(minuteries[0].ms, 8000);
    EXPECT_EQ(minuteries[1].ms, 90000);
    declencher(8000);
    traiter();
    EXPECT_TRUE(carte.isNull());
}

TEST_F(SacCarteTest, HandOverShowsTheNextBagThenClosesSixSecondsLater)
{
    hds.answer_json(fakes::HDS_ROUTE_RENOUV_REMIS, {{"ok", true}, {"suivant", {{"date_prevue", "2026-04-07"}}}});
    QPointer<SacCarte> carte(new SacCarte(comptoir, REF, {"Sac prêt à remettre", "Renouvellement n° 2", "Sac remis"},
                                          options()));
    EXPECT_EQ(carte->second()->text(), QStringLiteral("Plus tard"));
    ASSERT_EQ(minuteries.size(), 1U);
    EXPECT_EQ(minuteries[0].ms, 90000);
    carte->action()->click();
    EXPECT_FALSE(carte->action()->isEnabled());
    EXPECT_EQ(carte->action()->text(), QStringLiteral("…"));
    ASSERT_EQ(fils.size(), 1U);
    fils[0]();
    traiter();
    EXPECT_EQ(carte->texte()->text(), QStringLiteral("✓ Sac remis. Prochain sac le 07/04."));
    EXPECT_TRUE(carte->action()->isHidden());
    EXPECT_EQ(hds.bodies(fakes::HDS_ROUTE_RENOUV_REMIS).at(0)["patient_ref"], REF);
    ASSERT_EQ(minuteries.size(), 2U);
    EXPECT_EQ(minuteries[1].ms, 6000);
    declencher(6000);
    traiter();
    EXPECT_TRUE(carte.isNull());
}

TEST_F(SacCarteTest, FailedHandOverOffersRetryAndALateOutcomeIsDropped)
{
    QPointer<SacCarte> carte(new SacCarte(comptoir, REF, {"Sac prêt à remettre", "x", "Sac remis"}, options()));
    comptoir->set_actif(false);
    carte->action()->click();
    fils.at(0)();
    traiter();
    EXPECT_EQ(carte->texte()->text(), QStringLiteral("Tavelle n'est pas activé sur ce poste."));
    EXPECT_TRUE(carte->action()->isEnabled());
    EXPECT_EQ(carte->action()->text(), QStringLiteral("Réessayer"));

    comptoir->set_actif(true);
    carte->action()->click(); // the retry sends the same hand-over again
    declencher(90000);
    traiter();
    ASSERT_TRUE(carte.isNull());
    fils.at(1)(); // its answer arrives after the card was deleted
    traiter();
    EXPECT_EQ(hds.bodies(fakes::HDS_ROUTE_RENOUV_REMIS).size(), 1U);
}

// The card's texts come from the service (through the hub's signal): each shown plain and cut, the whole in the
// tooltip, the card keeping its width and a height the screen holds.
TEST_F(SacCarteTest, ServedTextsOfAnyLengthAreCutPlainAndTheCardKeepsItsSize)
{
    using velmora::testing::long_served;
    const struct {
        const char* name;
        CounterCard contenu;
    } cases[] = {
        {"bag to hand over", {long_served("Sac"), long_served("Renouvellement"), long_served("Remis")}},
        {"confirmation", {long_served("Sac remis"), long_served("Enregistré"), std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SacCarte carte(comptoir, REF, c.contenu, options());
        carte.montrer();
        const auto labels = velmora::testing::expect_served_values_cut(carte, {360, 600});
        EXPECT_EQ(labels.shown, 2);
        EXPECT_EQ(labels.cut, 2);
        EXPECT_EQ(carte.width(), 360);
        if (c.contenu.bouton) {
            EXPECT_LE(carte.action()->text().size(), static_cast<qsizetype>(velmora::ui::CARD_CHIP_MAX_BYTES) + 1);
            EXPECT_TRUE(velmora::testing::shown_tooltip(*carte.action()).startsWith(QStringLiteral("Remis<img src=")));
        }
    }
}

TEST_F(SacCarteTest, PlusTardClosesWithoutAnyRequest)
{
    QPointer<SacCarte> carte(new SacCarte(comptoir, REF, {"Renouvellement à délivrer", "x", "Délivré aujourd'hui"},
                                          options()));
    carte->second()->click();
    traiter();
    EXPECT_TRUE(carte.isNull());
    EXPECT_TRUE(fils.empty());
}

} // namespace sac_carte_test
