#include "settings/pharmacy_verification.h"

#include <gtest/gtest.h>

namespace velmora::settings {
namespace pharmacy_verification_test {

TEST(PharmacyVerification, VerificationUrlAndPharmacyNumber)
{
    EXPECT_EQ(verify_pharmacy_url("https://api.example.org///"), "https://api.example.org/chat/api/verify-pharmacy/");
    EXPECT_EQ(verify_pharmacy_url("https://api.example.org/v2"), "https://api.example.org/v2/chat/api/verify-pharmacy/");
    EXPECT_EQ(pharmacy_number("0012345"), 12345);
    EXPECT_EQ(pharmacy_number("99999999999999999999"), std::nullopt) << "beyond the integer range";
    EXPECT_EQ(pharmacy_number("١٢"), std::nullopt) << "ASCII digits only";
    EXPECT_EQ(check_identity_fields("p", "99999999999999999999"), IdentityCheck::NotANumber);
    EXPECT_EQ(check_identity_fields("p", "42"), IdentityCheck::Ok);
}

} // namespace pharmacy_verification_test
} // namespace velmora::settings
