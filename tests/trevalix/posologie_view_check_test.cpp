#include "trevalix/posologie_view_check.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace velmora::trevalix::posologie_view_check_test {

using nlohmann::json;

TEST(PosologieViewCheck, AViewOfTheWrongShapeIsRefusedWholeBeforeUse)
{
    EXPECT_NO_THROW(check_posologie_view(nullptr));
    EXPECT_NO_THROW(check_posologie_view({{"lignes", json::array()}, {"boites", nullptr}}));
    EXPECT_NO_THROW(check_posologie_view({{"lignes", ""}, {"mode", "vide"}}));
    const json refused[] = {
        json::array(),
        "vue",
        {{"lignes", {{{"key", "A"}}, 3}}},
        {{"boites", "A"}},
        {{"boites", {nullptr}}},
    };
    for (const json& vue : refused) {
        EXPECT_THROW(check_posologie_view(vue), std::invalid_argument) << vue.dump();
    }
}

} // namespace velmora::trevalix::posologie_view_check_test
