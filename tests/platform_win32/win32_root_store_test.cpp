#include "platform/win32/win32_root_store.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

namespace velmora::platform::win32 {
namespace win32_root_store_test {

TEST(WindowsRootStore, GivesEachRootAsAPemBlockThatDecodesBackToAnAuthority)
{
    const auto blocks = windows_root_certificates();
    ASSERT_FALSE(blocks.empty());
    for (const std::string& block : blocks) {
        ASSERT_EQ(block.rfind("-----BEGIN CERTIFICATE-----", 0), 0U) << block;
        EXPECT_NE(block.find("-----END CERTIFICATE-----"), std::string::npos);
        DWORD size = 0;
        ASSERT_TRUE(CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                         nullptr, &size, nullptr, nullptr));
        std::string der(size, '\0');
        ASSERT_TRUE(CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                         reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr));
        const PCCERT_CONTEXT certificate = CertCreateCertificateContext(
            X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size);
        ASSERT_NE(certificate, nullptr);
        // A root names itself as its issuer.
        EXPECT_TRUE(CertCompareCertificateName(X509_ASN_ENCODING, &certificate->pCertInfo->Subject,
                                               &certificate->pCertInfo->Issuer));
        CertFreeCertificateContext(certificate);
    }
}

} // namespace win32_root_store_test
} // namespace velmora::platform::win32
