// How the notes share a zone: a text that fits its share keeps its length, the longer ones split what remains.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QString>

#include "ameli/zone_partagee.h"

namespace velmora::ameli {
namespace {

TEST(ZonePartagee, ShortTextsKeepTheirLengthAndTheLongOnesShareWhatRemains)
{
    struct Case {
        std::vector<int> longueurs;
        int place;
        std::vector<int> parts;
    };
    const std::vector<Case> cases {
        {{60, 1000}, 400, {60, 340}}, // the short note whole, the cut on the long one
        {{1000, 60}, 400, {340, 60}}, // whatever their order
        {{500, 500}, 401, {201, 200}}, // two long ones share evenly, the first the odd character
        {{100, 150, 1000}, 300, {100, 100, 100}}, // 150 is longer than its share once 100 is placed
        {{10, 20}, 400, {10, 20}}, // all fit
        {{10, 20}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::parts_de_zone(c.longueurs, c.place), c.parts) << c.place;
    }
}

TEST(ZonePartagee, TheZoneHoldsEachShortNoteWholeAndCutsTheLongOneOnAWord)
{
    std::string long_;
    for (int i = 0; i < 100; ++i) {
        long_ += "mot" + std::to_string(i) + " ";
    }
    const std::string court = "Saignement de nez : prescripteur prévenu.";
    const std::string zone = util::zone_partagee({long_, "", court}, " ", 120);
    EXPECT_LE(QString::fromStdString(zone).size(), 120);
    EXPECT_TRUE(zone.ends_with("... " + court)) << zone;
    EXPECT_TRUE(zone.starts_with("mot0 mot1 ")) << zone;
    EXPECT_EQ(util::zone_partagee({"  a\n b ", court}, " ", 120), "a b " + court);
    EXPECT_EQ(util::zone_partagee({" ", ""}, " ", 120), "");
}

} // namespace
} // namespace velmora::ameli
