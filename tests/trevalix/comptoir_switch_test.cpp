#include "trevalix/comptoir_switch.h"

#include <gtest/gtest.h>

namespace velmora::trevalix {
namespace comptoir_switch_test {

using nlohmann::json;

// The switch throws away the pending prescriptions: only an unmistakable false turns it off.
TEST(ComptoirSwitch, OnlyFalseOrTheTextFalseTurnsTheCaptureOff)
{
    struct Case {
        json value;
        bool off;
    };
    const Case cases[] = {
        {false, true},
        {"false", true},
        {" FALSE\n", true},
        {"False", true},
        {true, false},
        {"true", false},
        {nullptr, false},
        {0, false},
        {0.0, false},
        {"", false},
        {" ", false},
        {"non", false},
        {"OFF", false},
        {"0", false},
        {"faux", false},
        {"falsey", false},
        {json::array(), false},
        {json::array({false}), false},
        {json::object(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(comptoir_switched_off({{"comptoir_enabled", c.value}}), c.off) << c.value.dump();
    }
    EXPECT_FALSE(comptoir_switched_off({{"status", "pending"}})) << "no key changes nothing";
    EXPECT_FALSE(comptoir_switched_off(json::array({{{"comptoir_enabled", false}}})));
    EXPECT_FALSE(comptoir_switched_off("false"));
}

} // namespace comptoir_switch_test
} // namespace velmora::trevalix
