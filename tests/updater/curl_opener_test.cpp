/*
 * Drives curl_open against local fake servers to pin down which addresses it opens, whose
 * certificates it accepts and how long it may take. A successful call returns a response read in
 * blocks; a refusal or failure arrives as a UrlError, whose certificate_failure tells a rejected
 * certificate from other causes. The case tables use an empty optional for success, so one loop
 * checks both outcomes.
 */
#include "updater/curl_opener.h"

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "support/sim_desk.h"
#include "support/test_certificates.h"

namespace curl_opener_test {

using velmora::testing::FakeServer;
using velmora::testing::ScriptedAnswer;
using velmora::testing::SimDesk;
using velmora::testing::TestCertificate;
using velmora::updater::curl_open;
using velmora::updater::OpenOptions;
using velmora::updater::OpenRequest;
using velmora::updater::UrlError;

// An address of the documentation range: nothing answers there, so a connection attempt would only time out.
const std::string ELSEWHERE = "http://192.0.2.1/releases/Velmora_wp_2.4.1.msi";

// Plain http is accepted for a server on this machine and refused for any other host tried here,
// whether the address is given directly or reached by a redirect from https.
TEST(CurlOpener, OpensHttpsAndPlainHttpOnThisMachineOnly)
{
    FakeServer secure{TestCertificate::shared()};
    FakeServer plain;
    secure.answer("GET", "/releases/p.msi", ScriptedAnswer::text("package"));
    secure.redirect("GET", "/moved", "/releases/p.msi");
    // The redirect starts from an accepted https address, so the refusal has to come while
    // redirects are followed, not from a check of the first address.
    secure.redirect("GET", "/away", ELSEWHERE);
    plain.answer("GET", "/releases/p.msi", ScriptedAnswer::text("package"));

    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> refusal; // part of the error text, or nothing when the body arrives
    };
    // The two refusals have different texts: a direct address is turned down by the scheme check
    // with its own message, a redirected one with a message that names the protocol.
    const Case cases[] = {
        {"https", secure.url("/releases/p.msi"), std::nullopt},
        {"redirected to https", secure.url("/moved"), std::nullopt},
        {"plain http on the loopback", plain.url("/releases/p.msi"), std::nullopt},
        {"plain http elsewhere", ELSEWHERE, "url scheme refused (https only): http"},
        {"redirected to plain http elsewhere", secure.url("/away"), "Protocol \"http\""},
    };
    // A short bound: were the refused address tried, the case would fail on a time-out instead.
    const OpenOptions options{.timeout = 2.0, .context = velmora::core::TlsPolicy::ca_bundle(
                                                  TestCertificate::shared().cert_path.string())};
    for (const auto& c : cases) {
        try {
            const auto response = curl_open(OpenRequest{.url = c.url}, options);
            EXPECT_FALSE(c.refusal) << c.name;
            EXPECT_EQ(response->read(100), "package") << c.name;
        } catch (const UrlError& error) {
            // The optional must be known to hold a text before it is dereferenced below; an
            // unexpected error stops the test here with its message.
            ASSERT_TRUE(c.refusal) << c.name << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(*c.refusal), std::string::npos) << c.name << ": " << error.what();
            // A refused scheme must not be reported as a certificate problem, or callers that tell
            // the two apart would take the wrong branch.
            EXPECT_FALSE(error.certificate_failure()) << c.name;
        }
    }
    // Shows that the redirecting address really was asked once, so the refusal above concerns its
    // target.
    EXPECT_EQ(secure.requests_to("GET", "/away").size(), 1u);
}

// With no context in the options, the roots come from the simulated desk's trust_store section,
// which each case points at a different file.
TEST(CurlOpener, WithoutAContextTheMachineRootStoreDecides)
{
    FakeServer secure{TestCertificate::shared()};
    secure.answer("GET", "/releases/p.msi", ScriptedAnswer::text("package"));
    struct Case {
        const char* name;
        std::string roots;
        // Three outcomes in one field: empty for success, true for a certificate that was
        // rejected, false for a failure of another kind, such as a root file that cannot be read.
        std::optional<bool> certificate_failure; // nothing when the body arrives
    };
    const Case cases[] = {
        {"the server's authority in the store", TestCertificate::shared().cert_path.string(), std::nullopt},
        {"another authority only", TestCertificate::other().cert_path.string(), true},
        {"a store that cannot be read", "missing-roots.pem", false},
    };
    for (const auto& c : cases) {
        SimDesk sim;
        sim.set_section("trust_store", {{"windows_roots", c.roots}});
        // The settings have to be written before curl_open runs, as that call is what looks up the
        // roots.
        ASSERT_TRUE(sim.write());
        try {
            const auto response = curl_open(OpenRequest{.url = secure.url("/releases/p.msi")}, OpenOptions{.timeout = 5.0});
            EXPECT_FALSE(c.certificate_failure) << c.name;
            EXPECT_EQ(response->read(100), "package") << c.name;
        } catch (const UrlError& error) {
            ASSERT_TRUE(c.certificate_failure) << c.name << ": " << error.what();
            EXPECT_EQ(error.certificate_failure(), *c.certificate_failure) << c.name << ": " << error.what();
        }
    }
    // Only the first case gets as far as an HTTP request. In the other two the connection fails
    // before one is sent, so the server counts 1 and not 3.
    EXPECT_EQ(secure.request_count(), 1u);
}

TEST(CurlOpener, AServerThatTricklesIsHeldToTheOpeningsWholeDeadline)
{
    FakeServer plain;
    // One byte every 20 ms: the low-speed rule never fires, and the whole body would take 80 s.
    plain.answer("GET", "/releases/p.msi",
                 ScriptedAnswer::text(std::string(4000, 'p')).trickling(std::chrono::milliseconds(20)));
    const auto start = std::chrono::steady_clock::now();
    std::string received;
    try {
        // The deadline of 0.5 s is shorter than the 2 s timeout, so the error text shows which of
        // the two limits ended the transfer. At one byte every 20 ms, about 25 bytes fit into it.
        const auto response = curl_open(OpenRequest{.url = plain.url("/releases/p.msi")},
                                        OpenOptions{.timeout = 2.0,
                                                    .context = velmora::core::TlsPolicy::ca_bundle(
                                                        TestCertificate::shared().cert_path.string()),
                                                    .deadline_seconds = 0.5});
        // An empty block marks the end of the body. The deadline may strike in the opening or in a
        // later read, so both stand inside the try.
        for (std::string block = response->read(100); !block.empty(); block = response->read(100)) {
            received += block;
        }
        FAIL() << "the whole body came: " << received.size() << " bytes";
    } catch (const UrlError& error) {
        EXPECT_NE(std::string(error.what()).find("deadline of 0.5 s"), std::string::npos) << error.what();
        EXPECT_FALSE(error.certificate_failure());
    }
    // Leaves slack for a slow machine over the 0.5 s, yet stays far below the 80 s of a full
    // transfer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_LT(received.size(), 4000U);
}

} // namespace curl_opener_test
