#include "platform/win32/win32_root_store.h"

#include <gtest/gtest.h>

#include "platform/trust_store.h"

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

// The program's root store is the machine's: every certificate of the PEM text is one of the ROOT store's, and
// the text holds as many as the store does.
TEST(WindowsRootStore, TheProgramsRootStoreIsTheMachinesWhole)
{
    const auto text = machine_root_certificates();
    ASSERT_TRUE(text.has_value());
    const HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                           CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG, L"ROOT");
    ASSERT_NE(store, nullptr);
    std::size_t in_store = 0;
    for (PCCERT_CONTEXT each = nullptr; (each = CertEnumCertificatesInStore(store, each)) != nullptr;) {
        ++in_store;
    }
    const std::string end = "-----END CERTIFICATE-----";
    std::size_t found = 0;
    for (std::size_t begin = text->find("-----BEGIN CERTIFICATE-----"); begin != std::string::npos;
         begin = text->find("-----BEGIN CERTIFICATE-----", begin + 1)) {
        const std::size_t stop = text->find(end, begin);
        ASSERT_NE(stop, std::string::npos);
        const std::string block = text->substr(begin, stop + end.size() - begin);
        DWORD size = 0;
        ASSERT_TRUE(CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                         nullptr, &size, nullptr, nullptr));
        std::string der(size, '\0');
        ASSERT_TRUE(CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                         reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr));
        const PCCERT_CONTEXT certificate = CertCreateCertificateContext(
            X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size);
        ASSERT_NE(certificate, nullptr);
        const PCCERT_CONTEXT held = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                              certificate, nullptr);
        EXPECT_NE(held, nullptr) << block;
        CertFreeCertificateContext(held);
        CertFreeCertificateContext(certificate);
        ++found;
    }
    CertCloseStore(store, 0);
    EXPECT_GT(found, 0U);
    EXPECT_EQ(found, in_store);
}

} // namespace win32_root_store_test
} // namespace velmora::platform::win32
