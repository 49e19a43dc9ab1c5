#include "trevalix/iso_time.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velmora::trevalix::iso_time_test {

// A scan time the spool wrote reads back as the moment it was written, to the microsecond; any other text is none.
TEST(IsoTime, ATimeTheSpoolWroteReadsBackAndNoOtherTextDoes)
{
    for (const double moment : {1'800'000'000.0, 1'800'000'000.25, 951'782'400.5, 4'107'542'399.999999}) {
        SCOPED_TRACE(iso_utc(moment));
        const std::optional<double> read = iso_utc_seconds(iso_utc(moment));
        ASSERT_TRUE(read.has_value());
        EXPECT_NEAR(*read, moment, 1e-6);
    }
    EXPECT_EQ(iso_utc_seconds("2027-01-15T09:00:00+01:00"), 1'800'000'000.0);
    EXPECT_EQ(iso_utc_seconds("2027-01-15T03:00:00-05:00"), 1'800'000'000.0);
    EXPECT_EQ(iso_utc_seconds("2027-01-15T08:00:00Z"), 1'800'000'000.0);

    for (const std::string text :
         {"", "2027-01-15", "2027-01-15T08:00:00", "2027-01-15T08:00:00Z ", "2027-01-15 08:00:00+00:00",
          "2027-02-29T08:00:00+00:00", "2027-01-15T24:00:00+00:00", "2027-01-15T08:00:00.5+00:00",
          "2027-01-15T08:00:00+00:00 ", "2027-1-15T08:00:00+00:00", "+027-01-15T08:00:00+00:00"}) {
        EXPECT_EQ(iso_utc_seconds(text), std::nullopt) << text;
    }
}

} // namespace velmora::trevalix::iso_time_test
