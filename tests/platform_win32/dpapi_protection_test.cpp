#include <string>

#include <gtest/gtest.h>

#include "platform/machine_protect.h"

namespace velmora::platform {
namespace dpapi_protection_test {

using namespace std::string_literals;

TEST(DpapiProtection, RoundTripsAnyBytesAndKeepsThemOutOfTheBlob)
{
    const auto protection = bind_machine_protection({});
    for (const std::string& secret : {"cle-serveur-8f2a"s, ""s, "\0\xff\x01 é"s, std::string(70000, 'k')}) {
        const std::string blob = protection->protect(secret, "Velmora clé HDS");
        EXPECT_EQ(protection->unprotect(blob), secret);
        if (secret.size() > 4) {
            EXPECT_EQ(blob.find(secret), std::string::npos) << "the secret is not in clear in the blob";
        }
    }
}

TEST(DpapiProtection, RefusesBlobsItDidNotMake)
{
    const auto protection = bind_machine_protection({});
    std::string altered = protection->protect("secret", "d");
    altered[altered.size() - 20] = static_cast<char>(altered[altered.size() - 20] ^ 0x5a);
    // The stand-in's own layout: version byte, nonce, description length, description, cipher text, tag.
    const std::string stand_in_blob = "\x01"s + std::string(12, 'n') + "\x00\x01"s + "d" + "xxxxxx" + std::string(16, 't');
    for (const std::string& foreign : {altered, stand_in_blob, std::string(40, '\0'), ""s}) {
        EXPECT_THROW(protection->unprotect(foreign), WinError) << foreign.size() << " bytes";
    }
}

} // namespace dpapi_protection_test
} // namespace velmora::platform
