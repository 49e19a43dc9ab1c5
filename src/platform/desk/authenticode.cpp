/*
 * Parses a file as a DER-encoded CMS message with OpenSSL and sums it up as a status word and a
 * signer subject. authenticode_signature first verifies the signature over the carried payload
 * without judging the certificate, then asks chains_to whether the signer leads to the given
 * roots. A failed signature is settled before trust is looked at, so it takes precedence in the
 * status. The unique_ptr deleters follow OpenSSL's ownership rules for each object.
 */
#include "platform/desk/authenticode.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "core/files.h"

namespace velmora::platform {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
// For stacks from a get1 call, which hold a reference on each certificate: releases the
// certificates and the stack.
struct CertificateStackFree {
    void operator()(STACK_OF(X509) * certificates) const { sk_X509_pop_free(certificates, X509_free); }
};
// For stacks from CMS_get0_signers: the certificates still belong to the CMS structure, so only
// the stack is freed.
struct SignerStackFree {
    void operator()(STACK_OF(X509) * certificates) const { sk_X509_free(certificates); }
};

std::string windows_subject(X509* certificate)
{
    const std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    if (!out) {
        return {};
    }
    // Dropping ESC_MSB leaves bytes above 127 as they are instead of escaping them. DN_REV
    // reverses the stored order: C=FR, O=Example, CN=App is written "CN=App, O=Example, C=FR".
    constexpr unsigned long FLAGS = (ASN1_STRFLGS_RFC2253 & ~static_cast<unsigned long>(ASN1_STRFLGS_ESC_MSB))
        | XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_DN_REV | XN_FLAG_FN_SN;
    X509_NAME_print_ex(out.get(), X509_get_subject_name(certificate), 0, FLAGS);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Only the certificates in `roots` act as trust anchors; `carried` merely supplies candidates for
// the links in between. A roots file that fails to load counts as no trust.
bool chains_to(X509* signer, STACK_OF(X509) * carried, const std::optional<std::filesystem::path>& roots)
{
    if (!roots) {
        return false;
    }
    const std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store || X509_STORE_load_file(store.get(), roots->c_str()) != 1) {
        return false;
    }
    const std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), signer, carried) != 1) {
        return false;
    }
    return X509_verify_cert(context.get()) == 1;
}

} // namespace

std::optional<AuthenticodeSignature> authenticode_signature(const std::filesystem::path& file,
                                                            const std::optional<std::filesystem::path>& trusted_roots)
{
    const auto bytes = core::read_file_bytes(file, AUTHENTICODE_FILE_MAX_BYTES);
    if (!bytes) {
        return std::nullopt;
    }
    // The BIO reads `bytes` in place, so the buffer must outlive it. The size cap, 536,870,912,
    // fits an int.
    const std::unique_ptr<BIO, BioFree> input(BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size())));
    const std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        input ? d2i_CMS_bio(input.get(), nullptr) : nullptr);
    // A failed parse leaves entries in the thread's OpenSSL error queue, which later calls could
    // mistake for their own.
    ERR_clear_error();
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed
        || sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) <= 0) {
        return AuthenticodeSignature{.status = "NotSigned", .signer_subject = std::nullopt};
    }
    // The payload has to be read through to be hashed, but its content is not needed, hence the
    // null sink. CMS_BINARY prevents line-ending conversion, which would alter the hashed bytes.
    const std::unique_ptr<BIO, BioFree> payload(BIO_new(BIO_s_null()));
    const bool covers_payload =
        CMS_verify(cms.get(), nullptr, nullptr, nullptr, payload.get(), CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1;
    ERR_clear_error();
    const std::unique_ptr<STACK_OF(X509), SignerStackFree> signers(CMS_get0_signers(cms.get()));
    X509* const signer = signers && sk_X509_num(signers.get()) > 0 ? sk_X509_value(signers.get(), 0) : nullptr;
    if (signer == nullptr) {
        return AuthenticodeSignature{.status = covers_payload ? "NotTrusted" : "HashMismatch",
                                     .signer_subject = std::nullopt};
    }
    AuthenticodeSignature signature{.status = "Valid", .signer_subject = windows_subject(signer)};
    if (!covers_payload) {
        signature.status = "HashMismatch";
        return signature;
    }
    const std::unique_ptr<STACK_OF(X509), CertificateStackFree> carried(CMS_get1_certs(cms.get()));
    if (!chains_to(signer, carried.get(), trusted_roots)) {
        signature.status = "NotTrusted";
    }
    ERR_clear_error();
    return signature;
}

} // namespace velmora::platform
