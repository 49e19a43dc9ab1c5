#include "trevalix/posologie_events.h"

#include <gtest/gtest.h>

namespace velmora::trevalix::posologie_events_test {

using nlohmann::json;
using Events = std::vector<std::string>;

TEST(PosologieEvents, PrintStatisticsOfOneLine)
{
    const std::pair<json, Events> printed[] = {
        {nullptr, {"printed", "printed_manuel", "printed_tel_quel", "poso_etiquette"}},
        {{{"source", "ordonnance"}, {"edited", true}, {"edited_poso", true}, {"truncated", true}, {"tier", 2},
          {"pages", 3}},
         {"printed", "printed_ordonnance", "printed_modifie", "printed_poso_modifiee", "printed_tronque",
          "printed_abrege", "poso_etiquette", "poso_etiquette", "poso_etiquette"}},
        {{{"source", "autre"}, {"tier", 0}, {"pages", 0}}, {"printed", "printed_manuel", "printed_tel_quel",
                                                          "poso_etiquette"}},
        {{{"source", "panier"}, {"tier", ""}, {"pages", "deux"}},
         {"printed", "printed_panier", "printed_tel_quel", "poso_etiquette"}},
        {{{"pages", "2"}}, {"printed", "printed_manuel", "printed_tel_quel", "poso_etiquette", "poso_etiquette"}},
    };
    for (const auto& [detail, expected] : printed) {
        EXPECT_EQ(evenements_impression(true, detail), expected) << detail;
    }
    const std::pair<json, Events> failed[] = {
        {nullptr, {"print_failed"}},
        {{{"error", ""}}, {"print_failed"}},
        {{{"error", "-- !"}}, {"print_failed"}},
        {{{"error", "WinError 1801"}}, {"print_failed", "print_failed_WinError1801"}},
        {{{"error", std::string(50, 'a')}}, {"print_failed", "print_failed_" + std::string(40, 'a')}},
    };
    for (const auto& [detail, expected] : failed) {
        EXPECT_EQ(evenements_impression(false, detail), expected) << detail;
    }
}

TEST(PosologieEvents, OpeningStatisticAndDefaultScale)
{
    EXPECT_EQ(evenement_ouverture({"manuel", "panier", "ordonnance"}), "poso_onglet_ordo");
    EXPECT_EQ(evenement_ouverture({"manuel", "panier"}), "poso_onglet_panier");
    EXPECT_EQ(evenement_ouverture({"manuel"}), "poso_onglet_vide");
    EXPECT_EQ(evenement_ouverture({}), "poso_onglet_vide");
    const std::pair<double, int> sizes[] = {{2.5, 2}, {3.5, 4}, {24.0, 24}, {6.4, 6}};
    for (const auto& [pixels, expected] : sizes) {
        EXPECT_EQ(noop_scale(pixels), expected) << pixels;
    }
}

} // namespace velmora::trevalix::posologie_events_test
