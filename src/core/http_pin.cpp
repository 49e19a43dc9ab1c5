/*
 * Accepts or rejects a TLS server by comparing the digest of its leaf certificate with one
 * expected value. The expected value comes from hex text through parse_fingerprint, and install()
 * gives libcurl a hook that receives the OpenSSL context before the handshake. That hook registers
 * verify_leaf_digest, which hashes the certificate and asks accept(). The PinnedCertificateCheck
 * pointer travels through both C callbacks as an untyped argument, so the object has to stay at
 * its address until the transfer ends.
 */
#include "core/http_pin.h"

#include "core/ascii.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace velmora::core {

namespace {

const EVP_MD* digest_of(CertificateFingerprint::Algorithm algorithm)
{
    switch (algorithm) {
    case CertificateFingerprint::Algorithm::Sha256: return EVP_sha256();
    case CertificateFingerprint::Algorithm::Sha1: return EVP_sha1();
    case CertificateFingerprint::Algorithm::Md5: return EVP_md5();
    }
    return nullptr;
}

// Replaces OpenSSL's chain verification: the leaf certificate's digest decides alone.
int verify_leaf_digest(X509_STORE_CTX* store_ctx, void* arg)
{
    auto& check = *static_cast<PinnedCertificateCheck*>(arg);
    X509* const leaf = X509_STORE_CTX_get0_cert(store_ctx);
    const EVP_MD* const md = digest_of(check.expected().algorithm);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (leaf != nullptr && md != nullptr && X509_digest(leaf, md, digest, &length) == 1
        && check.accept(std::vector<unsigned char>(digest, digest + length))) {
        // The return value decides the handshake, while the stored error is what OpenSSL reports
        // as the verify result, so both are set to agree.
        X509_STORE_CTX_set_error(store_ctx, X509_V_OK);
        return 1;
    }
    X509_STORE_CTX_set_error(store_ctx, X509_V_ERR_CERT_REJECTED);
    return 0;
}

CURLcode install_on_context(CURL* /*easy*/, void* ssl_ctx, void* arg)
{
    auto* const context = static_cast<SSL_CTX*>(ssl_ctx);
    // libcurl set "verify none" since its own checks are off; the handshake must still fail when ours does.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, verify_leaf_digest, arg);
    return CURLE_OK;
}

} // namespace

std::optional<CertificateFingerprint> parse_fingerprint(std::string_view text)
{
    std::vector<unsigned char> nibbles;
    for (const char c : text) {
        if (c == ':' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // Separators are dropped wherever they stand, even between the two digits of one byte.
            continue;
        }
        const auto value = ascii_hex_value(c);
        if (!value) {
            return std::nullopt;
        }
        nibbles.push_back(*value);
    }
    CertificateFingerprint fingerprint;
    // The accepted sizes are all even, so the pairing loop below never reads past the last nibble.
    switch (nibbles.size()) {
    case 64: fingerprint.algorithm = CertificateFingerprint::Algorithm::Sha256; break;
    case 40: fingerprint.algorithm = CertificateFingerprint::Algorithm::Sha1; break;
    case 32: fingerprint.algorithm = CertificateFingerprint::Algorithm::Md5; break;
    default: return std::nullopt;
    }
    for (std::size_t i = 0; i < nibbles.size(); i += 2) {
        // The high nibble comes first: 'A' and 'F' arrive as 10 and 15 and give 160 | 15 = 175, or
        // 0xAF.
        fingerprint.digest.push_back(static_cast<unsigned char>((nibbles[i] << 4) | nibbles[i + 1]));
    }
    return fingerprint;
}

PinnedCertificateCheck::PinnedCertificateCheck(CertificateFingerprint expected)
    : expected_(std::move(expected))
{
}

bool PinnedCertificateCheck::accept(const std::vector<unsigned char>& leaf_digest)
{
    const bool matches = leaf_digest == expected_.digest;
    if (!matches) {
        // Stays set once a certificate was turned down; classify() in the transfer code reads it
        // to tell a pin mismatch from other TLS failures.
        refused_ = true;
    }
    return matches;
}

CURLcode PinnedCertificateCheck::install(CURL* easy)
{
    // The braced list is evaluated in full, in order, before the loop starts, so every option is
    // attempted and the loop only picks the first error.
    for (const CURLcode code : {
             curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L),
             curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L),
             // A resumed session would skip the certificate, and with it the check.
             curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L),
             curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, install_on_context),
             curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, static_cast<void*>(this)),
         }) {
        if (code != CURLE_OK) {
            return code;
        }
    }
    return CURLE_OK;
}

} // namespace velmora::core
