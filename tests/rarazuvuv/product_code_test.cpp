#include "rarazuvuv/product_code.h"

#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace velmora::rarazuvuv {
namespace product_code_test {

TEST(ProductCodeTest, CheckDigitOfTwelveDigits)
{
    EXPECT_EQ(ean13_check_digit("340023456789"), "3");
    // A weighted sum that is a multiple of 10 gives 0, never 10.
    EXPECT_EQ(ean13_check_digit("340000000005"), "0");
    EXPECT_EQ(ean13_check_digit("400638133393"), "1");
    EXPECT_THROW(ean13_check_digit("34002345678"), std::invalid_argument);
    EXPECT_THROW(ean13_check_digit("34002345678x"), std::invalid_argument);
}

TEST(ProductCodeTest, NineDigitIdsBeginningWithOneEncodeTheirCip13)
{
    struct Case {
        const char* pid;
        std::optional<std::string> cip13;
    };
    const Case cases[] = {
        {"123456789", "3400234567893"},
        {"100000005", "3400000000050"},
        {"100000000", "3400000000005"},
        {"199999999", "3400999999991"},
        {"12345678", std::nullopt},
        {"1234567890", std::nullopt},
        {"223456789", std::nullopt},
        {"012345678", std::nullopt},
        {"1234 5678", std::nullopt},
        {" 12345678", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cip13_from_pid(std::string(c.pid)), c.cip13) << c.pid;
    }
    EXPECT_EQ(cip13_from_pid(123456789LL), "3400234567893");
    EXPECT_EQ(cip13_from_pid(-12345678LL), std::nullopt);
}

} // namespace product_code_test
} // namespace velmora::rarazuvuv
