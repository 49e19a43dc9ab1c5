#include "fakes/test_certificates.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace velmora::fakes {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct BignumDeleter {
    void operator()(BIGNUM* number) const { BN_free(number); }
};

void require(bool condition, const char* what)
{
    if (!condition) {
        throw std::runtime_error(std::string("making the test certificate failed: ") + what);
    }
}

// A folder of its own under the system's temporary folder, removed with everything in it at process exit.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::error_code error;
        const std::filesystem::path root = std::filesystem::temp_directory_path(error);
        require(!error, "temporary folder");
        std::string pattern = (root / "velmora-certs-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "temporary folder");
        path_ = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const TemporaryFolder& certificate_folder()
{
    static const TemporaryFolder folder;
    return folder;
}

void add_extension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    require(extension != nullptr, value);
    require(X509_add_ext(certificate, extension.get(), -1) == 1, value);
}

std::string hex_digest(const X509* certificate, const EVP_MD* md)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    require(X509_digest(certificate, md, digest, &length) == 1, "digest");
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += HEX_DIGITS[digest[i] >> 4];
        hex += HEX_DIGITS[digest[i] & 0x0F];
    }
    return hex;
}

std::string pem_text(const std::function<int(BIO*)>& write)
{
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    require(bio != nullptr && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    require(out.good(), "writing a PEM file");
}

TestCertificate make_certificate(const std::string& stem)
{
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    require(key != nullptr, "EC key");
    const std::unique_ptr<X509, CertificateDeleter> certificate(X509_new());
    require(certificate != nullptr, "certificate");
    X509* const cert = certificate.get();

    require(X509_set_version(cert, X509_VERSION_3) == 1, "version");
    const std::unique_ptr<BIGNUM, BignumDeleter> serial(BN_new());
    require(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial");
    require(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr, "serial");
    require(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr, "not before");
    require(X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600) != nullptr, "not after");
    require(X509_set_pubkey(cert, key.get()) == 1, "public key");
    X509_NAME* const name = X509_get_subject_name(cert);
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                reinterpret_cast<const unsigned char*>("Velmora test server"), -1, -1, 0)
            == 1,
        "subject");
    require(X509_set_issuer_name(cert, name) == 1, "issuer");
    add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(cert, NID_subject_key_identifier, "hash");
    require(X509_sign(cert, key.get(), EVP_sha256()) > 0, "signature");

    TestCertificate made;
    made.cert_path = certificate_folder().path() / (stem + "-cert.pem");
    made.key_path = certificate_folder().path() / (stem + "-key.pem");
    made.cert_pem = pem_text([cert](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
    write_file(made.cert_path, made.cert_pem);
    write_file(made.key_path, pem_text([&key](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    }));
    made.sha256 = hex_digest(cert, EVP_sha256());
    made.sha1 = hex_digest(cert, EVP_sha1());
    made.md5 = hex_digest(cert, EVP_md5());
    return made;
}

} // namespace

const TestCertificate& TestCertificate::shared()
{
    static const TestCertificate certificate = make_certificate("server");
    return certificate;
}

const TestCertificate& TestCertificate::other()
{
    static const TestCertificate certificate = make_certificate("other");
    return certificate;
}

std::string colon_separated_upper(const std::string& hex)
{
    std::string text;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        if (i > 0 && i % 2 == 0) {
            text += ':';
        }
        const char c = hex[i];
        text += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

} // namespace velmora::fakes
