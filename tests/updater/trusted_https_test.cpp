/*
 * Tests an HTTPS open that tries the machine's own certificates first and a bundle file second,
 * and the JSON GET built on it. Some tests replace the network with a scripted opener, so each
 * case fixes what an attempt answers and then inspects the request and options it was given.
 * Others talk to a local HTTPS server; there the simulated trust store has to be written before
 * the question is asked, because it decides whether the first handshake passes. Captured log lines
 * and the server's request count show which path was taken.
 */
#include "updater/trusted_https.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"
#include "support/test_certificates.h"

namespace trusted_https_test {

using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::SimDesk;
using velmora::testing::TestCertificate;
using velmora::updater::ca_bundle_path;
using velmora::updater::http_get_json;
using velmora::updater::HttpStatusError;
using velmora::updater::is_cert_error;
using velmora::updater::OpenOptions;
using velmora::updater::OpenRequest;
using velmora::updater::Response;
using velmora::updater::TrustedOpenOptions;
using velmora::updater::UrlError;
using velmora::updater::urlopen_trusted;

// Response held in memory. Reading consumes the body, so an empty block means that the end was
// reached.
class BodyResponse final : public Response {
public:
    explicit BodyResponse(std::string body)
        : body_(std::move(body))
    {
    }
    std::string read(std::size_t max_bytes) override
    {
        // substr stops at the end of the text, so asking for more than is left is fine: on "ok",
        // read(9) gives "ok" and the next read gives an empty string.
        std::string block = body_.substr(0, max_bytes);
        body_.erase(0, block.size());
        return block;
    }
    void close() override { body_.clear(); }

private:
    std::string body_;
};

// An opener that answers each call from a script (a body, or an error thrown) and records what it was given.
struct ScriptedOpener {
    // Needs one entry for each expected call, since front() on an empty deque is undefined
    // behaviour.
    std::deque<std::function<std::unique_ptr<Response>()>> answers;
    // Copies, so they can still be checked after the open has returned or thrown.
    std::vector<std::pair<OpenRequest, OpenOptions>> calls;

    // The returned function points back at this object, which must therefore stay in place and
    // outlive the options that hold it.
    velmora::updater::Opener opener()
    {
        return [this](const OpenRequest& request, const OpenOptions& options) {
            // Recorded before answering, so an attempt that ends in an exception is counted too.
            calls.emplace_back(request, options);
            // Taken off the queue before it is invoked: an answer may throw, and left in front it
            // would be given again to the next attempt.
            auto answer = std::move(answers.front());
            answers.pop_front();
            return answer();
        };
    }
};

// The text is captured by value and the response is built inside the call. std::function needs a
// copyable target, which a captured unique_ptr would not be.
std::function<std::unique_ptr<Response>()> body(std::string text)
{
    return [text] { return std::make_unique<BodyResponse>(text); };
}

// A template so that the error is thrown with its own type. Passed as a base class it would be
// sliced, and handlers for UrlError or HttpStatusError would no longer match.
template <typename Error>
std::function<std::unique_ptr<Response>()> fails(Error error)
{
    // The return type is spelled out because a lambda that only throws is deduced as returning
    // void, which does not convert to the expected function type.
    return [error]() -> std::unique_ptr<Response> { throw error; };
}

const std::filesystem::path BUNDLE = "/opt/velmora/cacert.pem";

TEST(TrustedHttps, TellsCertificateFailuresFromEveryOtherError)
{
    // The first error is recognised by its flag alone, as its text lacks the marker; the second by
    // its text alone, as a plain runtime_error has no flag.
    EXPECT_TRUE(is_cert_error(UrlError("unable to get local issuer certificate", true)));
    EXPECT_TRUE(is_cert_error(std::runtime_error("[SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed")));
    EXPECT_FALSE(is_cert_error(UrlError("Connection refused", false)));
    // Mentioning SSL is not enough: a protocol error would not be cured by other root
    // certificates.
    EXPECT_FALSE(is_cert_error(UrlError("SSL routines::wrong version number", false)));
    EXPECT_FALSE(is_cert_error(HttpStatusError(404)));
}

TEST(TrustedHttps, FallsBackOnceOnTheBundleAfterACertificateFailureOnly)
{
    struct Case {
        const char* name;
        std::vector<std::function<std::unique_ptr<Response>()>> answers;
        std::optional<std::filesystem::path> bundle;
        bool succeeds;
        // Attempts expected, the one on the bundle included. A second attempt goes with one
        // warning, and a missing bundle with one error line instead.
        std::size_t calls;
        std::size_t warnings;
        std::size_t errors;
    };
    const UrlError certificate("CERTIFICATE_VERIFY_FAILED: unable to get local issuer certificate", true);
    const Case cases[] = {
        {"store trusts", {body("ok")}, BUNDLE, true, 1, 0, 0},
        {"bundle trusts", {fails(certificate), body("ok")}, BUNDLE, true, 2, 1, 0},
        {"no bundle", {fails(certificate)}, std::nullopt, false, 1, 0, 1},
        {"bundle fails too", {fails(certificate), fails(certificate)}, BUNDLE, false, 2, 1, 0},
        {"refused", {fails(UrlError("Connection refused", false))}, BUNDLE, false, 1, 0, 0},
        {"status", {fails(HttpStatusError(404))}, BUNDLE, false, 1, 0, 0},
        {"text only", {fails(std::runtime_error("x CERTIFICATE_VERIFY_FAILED y")), body("ok")}, BUNDLE, true, 2, 1, 0},
    };
    for (const auto& c : cases) {
        LogCapture capture("velmora_updater");
        ScriptedOpener scripted;
        // Copied rather than moved, because the cases are const.
        scripted.answers.assign(c.answers.begin(), c.answers.end());
        const TrustedOpenOptions options{.timeout = std::nullopt,
                                         .opener = scripted.opener(),
                                         .bundle_finder = [&c] { return c.bundle; }};
        // Stays false when the open throws, so a failure of whatever type ends in the same
        // comparison below.
        bool succeeded = false;
        try {
            // 9 is more than the length of "ok", so a single read returns the whole body.
            succeeded = urlopen_trusted(OpenRequest{.url = "https://s3.example/p.msi", .headers = {}}, options)->read(9)
                == "ok";
        } catch (const std::exception&) {
        }
        EXPECT_EQ(succeeded, c.succeeds) << c.name;
        // ASSERT rather than EXPECT, as the lines below index into the recorded calls.
        ASSERT_EQ(scripted.calls.size(), c.calls) << c.name;
        // The first attempt must carry no context of its own; only the second one names a bundle.
        EXPECT_FALSE(scripted.calls[0].second.context.has_value()) << c.name;
        EXPECT_FALSE(scripted.calls[0].second.timeout.has_value()) << c.name;
        if (c.calls == 2) {
            ASSERT_TRUE(scripted.calls[1].second.context.has_value()) << c.name;
            EXPECT_EQ(scripted.calls[1].second.context->ca_bundle_path, BUNDLE.string()) << c.name;
            // A time-out that the caller left out stays left out on the second attempt, rather
            // than turning into a default.
            EXPECT_FALSE(scripted.calls[1].second.timeout.has_value()) << c.name;
        }
        EXPECT_EQ(capture.messages(spdlog::level::warn).size(), c.warnings) << c.name;
        EXPECT_EQ(capture.messages(spdlog::level::err).size(), c.errors) << c.name;
    }
}

TEST(TrustedHttps, TheFallbackLinesNameTheBundleOrItsAbsence)
{
    const UrlError certificate("CERTIFICATE_VERIFY_FAILED: self-signed certificate", true);
    {
        LogCapture capture("velmora_updater");
        ScriptedOpener scripted;
        scripted.answers = {fails(certificate), body("ok")};
        urlopen_trusted(OpenRequest{.url = "https://x", .headers = {}},
                        {.timeout = 5.0, .opener = scripted.opener(), .bundle_finder = [] { return BUNDLE; }});
        EXPECT_EQ(capture.messages(spdlog::level::warn),
                  std::vector<std::string>{"Magasin racine Windows incomplet (CERTIFICATE_VERIFY_FAILED: self-signed "
                                           "certificate) — repli sur /opt/velmora/cacert.pem"});
        // The caller's time-out is carried over to the attempt on the bundle.
        EXPECT_EQ(scripted.calls[1].second.timeout, 5.0);
    }
    LogCapture capture("velmora_updater");
    ScriptedOpener scripted;
    scripted.answers = {fails(certificate)};
    // With no bundle to try, the certificate error itself reaches the caller, after one line in
    // the log.
    EXPECT_THROW(urlopen_trusted(OpenRequest{.url = "https://x", .headers = {}},
                                 {.timeout = {}, .opener = scripted.opener(), .bundle_finder = [] {
                                      return std::optional<std::filesystem::path>();
                                  }}),
                 UrlError);
    EXPECT_EQ(capture.messages(spdlog::level::err),
              std::vector<std::string>{"Certificat refusé et cacert.pem introuvable à côté de l'exe → compléter le "
                                       "magasin racine Windows de ce poste."});
}

TEST(TrustedHttps, TheJsonGetAsksForJsonAndRefusesWhatIsNotUtf8Json)
{
    ScriptedOpener scripted;
    scripted.answers = {body("[1, \"é\"]")};
    EXPECT_EQ(http_get_json("https://x/q", velmora::updater::JSON_GET_TIMEOUT_SECONDS,
                            {.timeout = {}, .opener = scripted.opener(), .bundle_finder = {}}),
              nlohmann::json::parse("[1, \"é\"]"));
    EXPECT_EQ(scripted.calls[0].first.headers.get("Accept"), "application/json");
    // The options name no time-out, so the 20 s come from the GET's own argument.
    EXPECT_EQ(scripted.calls[0].second.timeout, 20.0);
    EXPECT_EQ(scripted.calls[0].second.deadline_seconds, 20.0) << "the question is held to its 20 s as a whole";

    // In order: an empty body, a byte-order mark before valid JSON, a lone Latin-1 byte, an object
    // cut short, and a surrogate encoded as if it were UTF-8.
    for (const std::string& refused : {std::string(""), std::string("\xEF\xBB\xBF{}"), std::string("{\"a\": \"\xE9\"}"),
                                      std::string("{\"a\": 1"), std::string("\"\xED\xA0\x80\"")}) {
        ScriptedOpener one;
        one.answers = {body(refused)};
        EXPECT_ANY_THROW(http_get_json("https://x/q", 20.0, {.timeout = {}, .opener = one.opener(), .bundle_finder = {}}))
            << refused;
    }
}

TEST(TrustedHttps, TheBundleIsARegularFileFoundOnceInTheSearchFolders)
{
    QTemporaryDir dir;
    const std::filesystem::path root(dir.path().toStdString());
    // A folder bearing the bundle's name, which the search must pass over because it is not a
    // regular file.
    std::filesystem::create_directories(root / "exe" / "cacert.pem");
    std::filesystem::create_directories(root / "beside");
    { std::ofstream(root / "beside" / "cacert.pem") << "PEM"; }
    // Repeated and missing folders are skipped without an error, and the search goes on to the
    // last one.
    EXPECT_EQ(ca_bundle_path({root / "exe", root / "exe", root / "missing", root / "beside"}),
              root / "beside" / "cacert.pem");
    EXPECT_EQ(ca_bundle_path({root / "exe", root / "missing"}), std::nullopt);
}

// A real HTTPS server whose certificate the Windows store stand-in does not hold, and the bundle does.
class TrustedHttpsServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The simulated store trusts an unrelated certificate, so the server's own is refused
        // unless a test rewrites this section.
        sim_.set_section("trust_store", {{"windows_roots", TestCertificate::other().cert_path.string()}});
        // ASSERT, since a test running on an unwritten store would prove nothing about trust.
        ASSERT_TRUE(sim_.write());
        server_.answer_json("GET", "/chat/api/check-update/", {{"update_available", false}});
    }
    SimDesk sim_;
    FakeServer server_{TestCertificate::shared()};
};

TEST_F(TrustedHttpsServer, AnIncompleteStoreIsCuredByTheBundle)
{
    LogCapture capture("velmora_updater");
    // The empty opener selects the real network path; only the bundle search is replaced.
    const auto answer = http_get_json(server_.url("/chat/api/check-update/"), 20.0,
                                      {.timeout = {}, .opener = {}, .bundle_finder = [] {
                                           return std::optional(TestCertificate::shared().cert_path);
                                       }});
    EXPECT_EQ(answer, nlohmann::json({{"update_available", false}}));
    ASSERT_EQ(capture.messages(spdlog::level::warn).size(), 1u);
    EXPECT_NE(capture.messages(spdlog::level::warn)[0].find(TestCertificate::shared().cert_path.string()),
              std::string::npos);
    EXPECT_EQ(server_.request_count(), 1u); // the refused handshake sent no request
}

TEST_F(TrustedHttpsServer, WithoutABundleTheVerificationFailureReachesTheCaller)
{
    LogCapture capture("velmora_updater");
    try {
        http_get_json(server_.url("/chat/api/check-update/"), 20.0,
                      {.timeout = {}, .opener = {}, .bundle_finder = [] { return std::optional<std::filesystem::path>(); }});
        // Reached only when no exception was thrown, that is, when the connection was accepted
        // without a trusted root.
        FAIL() << "the certificate was accepted";
    } catch (const UrlError& error) {
        EXPECT_TRUE(error.certificate_failure()) << error.what();
    }
    EXPECT_EQ(capture.messages(spdlog::level::err).size(), 1u);
    // The handshake fails before a request is sent, so the server has counted none.
    EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(TrustedHttpsServer, AnAnswerOverTheBoundIsRefused)
{
    // Replaces the store laid by SetUp, so that the size of the answer is the only thing that can
    // fail here.
    sim_.set_section("trust_store", {{"windows_roots", TestCertificate::shared().cert_path.string()}});
    ASSERT_TRUE(sim_.write());
    // The JSON around the padding takes 38 bytes. Padding equal to the bound thus gives 38 bytes
    // too many, and padding of the bound less 100 gives an answer 62 bytes below it.
    const auto answer_of = [](std::size_t padding) {
        return velmora::testing::ScriptedAnswer::text(R"({"update_available": false, "pad": ")" + std::string(padding, 'a') + "\"}", 200,
                                    "application/json");
    };
    server_.answer("GET", "/chat/api/check-update/", answer_of(velmora::updater::JSON_GET_MAX_BYTES));
    EXPECT_THROW(http_get_json(server_.url("/chat/api/check-update/")), std::runtime_error);

    server_.answer("GET", "/chat/api/check-update/", answer_of(velmora::updater::JSON_GET_MAX_BYTES - 100));
    EXPECT_EQ(http_get_json(server_.url("/chat/api/check-update/")).at("update_available"), false);
}

TEST_F(TrustedHttpsServer, AnAnswerThatTricklesEndsTheQuestionAtItsTimeOut)
{
    sim_.set_section("trust_store", {{"windows_roots", TestCertificate::shared().cert_path.string()}});
    ASSERT_TRUE(sim_.write());
    // One byte every 20 ms: each wait for data is short, and the whole answer would take 80 s.
    server_.answer("GET", "/chat/api/check-update/",
                   velmora::testing::ScriptedAnswer::text("{}" + std::string(4000, ' '), 200, "application/json")
                       .trickling(std::chrono::milliseconds(20)));
    const auto start = std::chrono::steady_clock::now();
    // The body is valid JSON followed by blanks, so only the elapsed time can end this in an
    // error. A limit on each wait alone would not trip, as a byte arrives every 20 ms.
    EXPECT_THROW(http_get_json(server_.url("/chat/api/check-update/"), 0.5), UrlError);
    // Far above the 0.5 s asked for, to allow for a slow machine, yet far below the 80 s of the
    // full answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(TrustedHttps, TheAttemptOnTheBundleGetsWhatTheFirstLeftOfTheWholeBound)
{
    ScriptedOpener scripted;
    scripted.answers = {fails(UrlError("CERTIFICATE_VERIFY_FAILED", true)), body("{}")};
    const auto response = urlopen_trusted(OpenRequest{.url = "https://x/p.msi"},
                                          {.timeout = {}, .opener = scripted.opener(),
                                           .bundle_finder = [] { return std::optional(BUNDLE); },
                                           .deadline_seconds = 60.0});
    ASSERT_EQ(scripted.calls.size(), 2U);
    EXPECT_EQ(scripted.calls[0].second.deadline_seconds, 60.0);
    ASSERT_TRUE(scripted.calls[1].second.deadline_seconds);
    // The scripted failure takes almost no time, so what is left is close to 60 s. The exact value
    // depends on the clock, hence a range.
    EXPECT_GT(*scripted.calls[1].second.deadline_seconds, 0.0);
    EXPECT_LE(*scripted.calls[1].second.deadline_seconds, 60.0);
    EXPECT_FALSE(scripted.calls[1].second.timeout) << "still no time-out argument";
}

TEST_F(TrustedHttpsServer, OtherFailuresPassThroughWithoutASecondAttempt)
{
    sim_.set_section("trust_store", {{"windows_roots", TestCertificate::shared().cert_path.string()}});
    ASSERT_TRUE(sim_.write());
    LogCapture capture("velmora_updater");
    // Counts the bundle searches: asking for a bundle at all would already mean that the failure
    // was taken for a certificate problem.
    int bundle_asked = 0;
    const TrustedOpenOptions options{.timeout = 5.0, .opener = {}, .bundle_finder = [&bundle_asked] {
                                         ++bundle_asked;
                                         return std::optional(TestCertificate::shared().cert_path);
                                     }};
    EXPECT_THROW(http_get_json(server_.url("/missing"), 5.0, options), HttpStatusError);
    EXPECT_THROW(http_get_json("http://192.0.2.1/chat/api/check-update/", 5.0, options), UrlError);
    EXPECT_EQ(bundle_asked, 0);
    EXPECT_TRUE(capture.lines().empty());
    // The one request is the question for the missing page; the second question goes to another
    // host.
    EXPECT_EQ(server_.request_count(), 1u);
}

} // namespace trusted_https_test
