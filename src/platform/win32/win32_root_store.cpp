#include "platform/win32/win32_root_store.h"

#include "platform/trust_store.h"
#include "platform/win32/last_error.h"

#include <windows.h>
#include <wincrypt.h>

namespace velmora::platform::win32 {
namespace {

std::string pem_of(const CERT_CONTEXT& certificate)
{
    constexpr DWORD FORMAT = CRYPT_STRING_BASE64HEADER;
    DWORD characters = 0;
    if (!CryptBinaryToStringA(certificate.pbCertEncoded, certificate.cbCertEncoded, FORMAT, nullptr, &characters)) {
        throw last_error("CryptBinaryToString");
    }
    std::string text(characters, '\0');
    if (!CryptBinaryToStringA(certificate.pbCertEncoded, certificate.cbCertEncoded, FORMAT, text.data(), &characters)) {
        throw last_error("CryptBinaryToString");
    }
    text.resize(characters);
    return text;
}

} // namespace

std::vector<std::string> windows_root_certificates()
{
    const HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                           CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG, L"ROOT");
    if (store == nullptr) {
        throw last_error("CertOpenStore");
    }
    std::vector<std::string> blocks;
    PCCERT_CONTEXT certificate = nullptr;
    try {
        while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
            if (certificate->dwCertEncodingType == X509_ASN_ENCODING) {
                blocks.push_back(pem_of(*certificate));
            }
        }
    } catch (...) {
        CertFreeCertificateContext(certificate);
        CertCloseStore(store, 0);
        throw;
    }
    CertCloseStore(store, 0);
    return blocks;
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::optional<std::string> machine_root_certificates()
{
    std::string text;
    for (const std::string& block : win32::windows_root_certificates()) {
        text += block;
    }
    return text;
}

} // namespace velmora::platform
