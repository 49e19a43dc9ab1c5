#include "entretien/menu_entretien.h"
#include "entretien/panel_staleness.h"

#include <gtest/gtest.h>

namespace velmora::entretien {
namespace menu_entretien_test {

std::vector<std::string> libelles(const std::vector<EntreeMenu>& entrees)
{
    std::vector<std::string> out;
    for (const auto& entree : entrees) {
        out.emplace_back(entree.label);
    }
    return out;
}

TEST(EntreesMenu, FixedOrderLabelsAndSections)
{
    const EtatMenu tout{.femme_enceinte = true, .opioides = true, .bon_grippe = true, .bon_vaccin = true,
                        .trod_cystite = true, .orthese_genou = true, .mad = true, .tavelle_actif = true};
    const auto entrees = entrees_menu(tout, [](ActionMenu) { return std::string("https://x"); });
    EXPECT_EQ(libelles(entrees),
              (std::vector<std::string>{"🤰  Femme enceinte", "💊  Opioïdes", "💉  Bon vaccination grippe",
                                        "💉  Bon vaccin (hors grippe)", "🌡️  TROD angine (McIsaac)", "🧪  TROD cystite",
                                        "🧫  Kit dépistage colorectal", "🩺  Bilan de prévention", "🦵  Orthopédie",
                                        "🏠  MAD · Maison & autonomie", "🔁  Inscrire à Tavelle"}));
    EXPECT_EQ(entrees[4].label, "\xF0\x9F\x8C\xA1\xEF\xB8\x8F  TROD angine (McIsaac)"); // U+FE0F kept
    EXPECT_EQ(entrees[0].section, "entretiens");
    EXPECT_EQ(entrees[7].section, "bilan");
    EXPECT_EQ(entrees[9].section, "mad");
    EXPECT_EQ(entrees[10].section, "renouvellement");
    EXPECT_STREQ(entrees[6].palette.accent, BLUE.accent);
}

TEST(EntreesMenu, SwitchesOffAndLinksAskedOnlyWhenTheirSwitchIsOn)
{
    std::vector<ActionMenu> demandes;
    const EtatMenu rien{.femme_enceinte = false, .opioides = false, .trod_cystite = false};
    const auto entrees = entrees_menu(rien, [&demandes](ActionMenu action) {
        demandes.push_back(action);
        return std::string();
    });
    EXPECT_EQ(libelles(entrees), (std::vector<std::string>{"🌡️  TROD angine (McIsaac)", "🧫  Kit dépistage colorectal"}));
    EXPECT_EQ(demandes, std::vector<ActionMenu>{ActionMenu::bilan});

    // Switch on but no link: no entry.
    const EtatMenu sans_lien{.orthese_genou = true, .mad = true};
    EXPECT_EQ(entrees_menu(sans_lien, [](ActionMenu) { return std::string(); }).size(), 5U);
}

TEST(PanelIsStale, NineHundredSecondsOrMore)
{
    core::ManualClock clock(10'000.0);
    struct Case {
        std::optional<double> closed_at;
        bool stale;
    };
    const Case cases[] = {{std::nullopt, false}, {10'000.0 - 899.0, false}, {10'000.0 - 899.999, false},
                          {10'000.0 - 900.0, true}, {10'000.0 - 5000.0, true}, {10'000.0 + 30.0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(_panel_is_stale(c.closed_at, clock), c.stale) << c.closed_at.value_or(-1);
    }
}

} // namespace menu_entretien_test
} // namespace velmora::entretien
