/*
 * Uses OpenSSL to make throwaway certificates, signs payloads with them as CMS structures, and
 * scripts the answers of an HTTPS server. ReleasePublisher::shared() builds four certificates
 * through make(), which writes each certificate and key as PEM into one folder per process and
 * hands on their paths and subject. signed_package() loads the signer back from those paths, so it
 * works as long as that folder exists. Every OpenSSL step goes through check(), which turns a
 * failure into an exception while unique_ptr owners free what was already made. FakeReleaseServer
 * registers its answers on the server it owns.
 */
#include "support/fake_release_server.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "support/test_certificates.h"

namespace velmora::testing {

namespace fake_release_server_detail {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ExtFree {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct BioRelease {
    // BIO_free releases a single BIO, not a chain, which is enough because nothing here pushes one
    // BIO onto another.
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct BnFree {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
struct CmsRelease {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};

using Key = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Certificate = std::unique_ptr<X509, X509Free>;

// Throws, so a failed step stops the making at once and the caller never gets a half-made
// certificate; `what` ends the message.
void check(bool condition, const char* what)
{
    if (!condition) {
        throw std::runtime_error(std::string("making the release signing material failed: ") + what);
    }
}

// A folder of its own under the system's temporary folder, removed with its files at process exit.
class SigningFolder {
public:
    SigningFolder()
    {
        // mkdtemp overwrites the six X in place, so the pattern must be a writable string and is
        // copied to path_ only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-signing-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
        path_ = pattern;
    }
    ~SigningFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    SigningFolder(const SigningFolder&) = delete;
    SigningFolder& operator=(const SigningFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const std::filesystem::path& signing_folder()
{
    // Built on the first call and destroyed at exit. If the constructor throws, the next call
    // tries again.
    static const SigningFolder folder;
    return folder.path();
}

// Adds one extension, parsed by OpenSSL from its configuration text, such as "critical,CA:TRUE".
// X509_add_ext stores a copy, so the parsed extension is still ours to free.
void extend(X509* subject, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, ExtFree> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    check(extension != nullptr && X509_add_ext(subject, extension.get(), -1) == 1, value);
}

void add_name_entry(X509_NAME* name, const char* field, const std::string& value)
{
    // The first -1 takes the length up to the terminating NUL; the second -1 and the 0 append the
    // entry as a new name component, so the order of calls is the order in the name.
    check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                                     -1, -1, 0)
              == 1,
          field);
}

std::string certificate_pem(const X509* certificate)
{
    const std::unique_ptr<BIO, BioRelease> bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM");
    char* data = nullptr;
    // `data` points into memory the BIO owns, so the text is copied out before the BIO is freed on
    // return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

void save(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    check(out.good(), "writing a PEM file");
}

// Owns the key and certificate while others may still be signed with them; only `files` outlives
// it.
struct Made {
    Key key;
    Certificate certificate;
    SigningCertificate files;
};

// C, O, CN as given; issued by `issuer` (self-signed when null).
Made make(const std::string& stem, const std::string& organisation, const std::string& common_name, bool authority,
          const Made* issuer)
{
    Made made;
    made.key.reset(EVP_EC_gen("P-256"));
    made.certificate.reset(X509_new());
    check(made.key && made.certificate, "key");
    X509* const cert = made.certificate.get();
    check(X509_set_version(cert, X509_VERSION_3) == 1, "version");
    const std::unique_ptr<BIGNUM, BnFree> serial(BN_new());
    // 63 random bits keep the serial number positive and within eight bytes. CMS names a signer by
    // issuer and serial number by default, so certificates of one issuer need different ones.
    check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial");
    check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr, "serial");
    // Validity starts an hour ago, so a small clock difference does not make the certificate not
    // yet valid; it ends 30 * 24 * 3600 = 2,592,000 seconds from now.
    check(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr, "not before");
    check(X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600) != nullptr, "not after");
    check(X509_set_pubkey(cert, made.key.get()) == 1, "public key");
    X509_NAME* const name = X509_get_subject_name(cert);
    add_name_entry(name, "C", "FR");
    add_name_entry(name, "O", organisation);
    add_name_entry(name, "CN", common_name);
    // Without an issuer the certificate names itself. The subject entries must be in place by now,
    // because the issuer name is copied from them on the next line.
    X509* const issuing = issuer != nullptr ? issuer->certificate.get() : cert;
    check(X509_set_issuer_name(cert, X509_get_subject_name(issuing)) == 1, "issuer");
    // An authority may sign certificates and revocation lists but gets no digitalSignature usage;
    // the others may sign data, for code signing, and cannot issue certificates.
    extend(cert, issuing, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    extend(cert, issuing, NID_key_usage, authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    if (!authority) {
        extend(cert, issuing, NID_ext_key_usage, "codeSigning");
    }
    EVP_PKEY* const signing_key = issuer != nullptr ? issuer->key.get() : made.key.get();
    // Signing comes last because the signature covers every field and extension set above; a later
    // change would invalidate it. X509_sign returns the signature's length, hence the test for
    // more than zero.
    check(X509_sign(cert, signing_key, EVP_sha256()) > 0, "signature");

    made.files.cert_path = signing_folder() / (stem + "-cert.pem");
    made.files.key_path = signing_folder() / (stem + "-key.pem");
    // Lists the entries in the reverse of the order they were added: "VELMORA SAS" and "Velmora"
    // give "CN=VELMORA SAS, O=Velmora, C=FR". Nothing is quoted, so the names passed in must not
    // need it.
    made.files.subject = "CN=" + common_name + ", O=" + organisation + ", C=FR";
    save(made.files.cert_path, certificate_pem(cert));
    const std::unique_ptr<BIO, BioRelease> bio(BIO_new(BIO_s_mem()));
    // With no cipher given the key is written unencrypted, so read_key() needs no passphrase.
    check(bio && PEM_write_bio_PrivateKey(bio.get(), made.key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    save(made.files.key_path, std::string(data, static_cast<std::size_t>(size)));
    return made;
}

Key read_key(const std::filesystem::path& path)
{
    const std::unique_ptr<BIO, BioRelease> bio(BIO_new_file(path.c_str(), "r"));
    check(bio != nullptr, "reading a key");
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "reading a key");
    return key;
}

Certificate read_certificate(const std::filesystem::path& path)
{
    const std::unique_ptr<BIO, BioRelease> bio(BIO_new_file(path.c_str(), "r"));
    check(bio != nullptr, "reading a certificate");
    Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(certificate != nullptr, "reading a certificate");
    return certificate;
}

} // namespace fake_release_server_detail

const ReleasePublisher& ReleasePublisher::shared()
{
    // Runs once, on the first call. The root comes first because the next two are signed with its
    // key; the keys held in memory are freed when the lambda returns, leaving the files.
    static const ReleasePublisher publisher = [] {
        namespace detail = fake_release_server_detail;
        const detail::Made root = detail::make("publisher-root", "Velmora", "Velmora Test Root", true, nullptr);
        const detail::Made signer = detail::make("publisher-signer", "Velmora", "VELMORA SAS", false, &root);
        const detail::Made stranger = detail::make("stranger-signer", "Otherco", "OTHERCO SAS", false, &root);
        // Has the same subject text as `signer`, so a test that rejects it rests on the chain and
        // not on the name. `stranger` is the reverse case: a good chain under another name.
        const detail::Made untrusted = detail::make("untrusted-signer", "Velmora", "VELMORA SAS", false, nullptr);
        return ReleasePublisher{.root = root.files,
                                .signer = signer.files,
                                .stranger = stranger.files,
                                .untrusted = untrusted.files};
    }();
    return publisher;
}

std::string signed_package(const std::string& payload, const SigningCertificate& by)
{
    namespace detail = fake_release_server_detail;
    const detail::Key key = detail::read_key(by.key_path);
    const detail::Certificate certificate = detail::read_certificate(by.cert_path);
    // The BIO reads the payload where it lies, without a copy, so `payload` must stay alive until
    // the signing is done. Its length is passed as an int.
    const std::unique_ptr<BIO, detail::BioRelease> input(
        BIO_new_mem_buf(payload.data(), static_cast<int>(payload.size())));
    // CMS_BINARY keeps line endings from being converted, and without CMS_DETACHED the payload is
    // embedded. tampered_package() relies on both to find the payload byte for byte. No extra
    // certificates are passed, so the package carries the signer's but not the root.
    const std::unique_ptr<CMS_ContentInfo, detail::CmsRelease> cms(
        CMS_sign(certificate.get(), key.get(), nullptr, input.get(), CMS_BINARY));
    detail::check(cms != nullptr, "CMS signature");
    const std::unique_ptr<BIO, detail::BioRelease> output(BIO_new(BIO_s_mem()));
    detail::check(output && i2d_CMS_bio(output.get(), cms.get()) == 1, "DER");
    char* data = nullptr;
    const long size = BIO_get_mem_data(output.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string tampered_package(const std::string& package, const std::string& payload)
{
    const auto at = package.find(payload);
    // An empty payload would be found at position 0 yet has no byte to change, so it is refused as
    // well.
    fake_release_server_detail::check(at != std::string::npos && !payload.empty(), "payload not found in the package");
    std::string changed = package;
    // Flips the lowest bit of the middle byte: in "MSI-data" index 8 / 2 = 4 turns 'd' (0x64) into
    // 'e' (0x65). The length stays the same, so the DER structure still parses and it is the
    // content that no longer matches.
    changed[at + payload.size() / 2] = static_cast<char>(changed[at + payload.size() / 2] ^ 0x01);
    return changed;
}

FakeReleaseServer::FakeReleaseServer()
    : server_(TestCertificate::shared())
{
}

void FakeReleaseServer::offer(const nlohmann::json& answer, int status)
{
    server_.answer("GET", "/chat/api/check-update/", ScriptedAnswer::json(answer, status));
}

void FakeReleaseServer::serve_package(const std::string& name, const std::string& bytes)
{
    // The path must stay the one package_url() builds, or the address a test offers would not lead
    // to these bytes.
    server_.answer("GET", "/releases/" + name, ScriptedAnswer::text(bytes, 200, "application/octet-stream"));
}

void FakeReleaseServer::refuse_package(const std::string& name, int status)
{
    // The body is the same XML whatever the status, so a client that ignored the status would
    // receive this text as the package.
    server_.answer("GET", "/releases/" + name, ScriptedAnswer::text("<Error>AccessDenied</Error>", status, "application/xml"));
}

} // namespace velmora::testing
