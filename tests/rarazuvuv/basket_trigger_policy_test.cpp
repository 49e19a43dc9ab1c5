#include "rarazuvuv/basket_trigger_policy.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace velmora::rarazuvuv {
namespace basket_trigger_policy_test {

TEST(BasketTriggerPolicyTest, ForcedSendOnlyFromACollectingBasketWithProducts)
{
    struct Case {
        std::string_view state;
        long long products;
        bool expected;
    };
    const Case cases[] = {
        {"COLLECTING", 1, true},   {"COLLECTING", 12, true}, {"COLLECTING", 0, false},
        {"COLLECTING", -1, false}, {"collecting", 3, false}, {"COLLECTING ", 3, false},
        {"SENT", 3, false},        {"SENT", 0, false},       {"IDLE", 5, false},
        {"IDLE", 0, false},        {"", 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(should_force_send(c.state, c.products), c.expected) << c.state << " / " << c.products;
    }
}

TEST(BasketTriggerPolicyTest, IdleDelayIsLongWhileAPatientIsPresent)
{
    EXPECT_DOUBLE_EQ(choose_idle_seconds(true, 8.0, 90.0), 90.0);
    EXPECT_DOUBLE_EQ(choose_idle_seconds(true, 200.0, 90.0), 90.0);
    EXPECT_DOUBLE_EQ(choose_idle_seconds(false, 8.0, 90.0), 8.0);
    EXPECT_DOUBLE_EQ(choose_idle_seconds(false, 200.0, 90.0), 200.0);
}

TEST(BasketTriggerPolicyTest, ReasonsMapToServerTriggersAndUnknownOnesToNothing)
{
    struct Case {
        std::optional<std::string_view> reason;
        std::string_view expected;
    };
    const Case cases[] = {
        {"rarazuvuv_f7_delivery_control", "f7"},
        {"patient_window_closed", "patient_gone"},
        {"patient_changed", "patient_gone"},
        {"  patient_changed\t\n", "patient_gone"},
        {"\xC2\xA0rarazuvuv_f7_delivery_control ", "f7"}, // a no-break space is white space too
        {"Patient_Changed", ""},
        {"RARAZUVUV_F7_DELIVERY_CONTROL", ""},
        {"f7", ""},
        {"idle", ""},
        {"", ""},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trigger_from_reason(c.reason), c.expected) << (c.reason ? std::string(*c.reason) : "<none>");
    }
}

TEST(BasketTriggerPolicyTest, IdleTriggerTurnsToIdlePatientFromTheLongDelayOn)
{
    EXPECT_EQ(idle_trigger_name(90.0), "idle_patient");
    EXPECT_EQ(idle_trigger_name(120.0), "idle_patient");
    EXPECT_EQ(idle_trigger_name(89.9), "idle");
    EXPECT_EQ(idle_trigger_name(8.0), "idle");
    EXPECT_EQ(idle_trigger_name(7.0, 7.0), "idle_patient");
    EXPECT_EQ(idle_trigger_name(6.99, 7.0), "idle");
}

TEST(BasketTriggerPolicyTest, RecentReadingIsStrictlyYoungerThanItsTimeToLive)
{
    struct Case {
        double ts;
        double now;
        double ttl;
        bool expected;
    };
    const Case cases[] = {
        {0.0, 5.0, 100.0, false},    // nothing read yet, whatever the time
        {0.0, 0.0, 100.0, false},
        {-3.0, -2.0, 100.0, false},
        {100.0, 130.0, 30.0, false}, // exactly the time to live: gone
        {100.0, 129.9, 30.0, true},
        {100.0, 100.0, 30.0, true},
        {100.0, 500.0, 30.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_recent(c.ts, c.now, c.ttl), c.expected) << c.ts << " " << c.now << " " << c.ttl;
    }
}

} // namespace
} // namespace velmora::rarazuvuv
