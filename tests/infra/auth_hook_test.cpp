// The main-server authentication hook: which URLs receive the workstation token (scheme, host, port and path
// compared strictly), what happens to redirects, callers' own headers and the answers' token status.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/http.h"
#include "infra/auth_hook.h"
#include "support/fake_server.h"
#include "support/test_certificates.h"

namespace velmora::infra {
namespace auth_hook_test {

using velmora::testing::FakeServer;
using velmora::testing::ScriptedAnswer;
using velmora::testing::TestCertificate;

// One constant serves as the fixture's starting token and as the expected header value, so a test
// that changes the `token` member still compares against "tok-123".
constexpr const char* TOKEN = "tok-123";

// ---- pure decisions ----

TEST(AuthHookOrigin, BaseUrlGivesTheOriginOnlyForHttpsOrLoopbackHttp)
{
    struct Case {
        const char* base;
        std::optional<ApiOrigin> expected;
    };
    // The second row shows the whole reduction: blanks around the text go, scheme and host become
    // lower case, and path and query are dropped, which leaves "https" and "main.example.fr". A
    // written port stays part of the network location. The row with 127.0.0.1.example.fr starts
    // like a loopback address but is an ordinary host name, so comparing a prefix would wrongly
    // accept it.
    const std::vector<Case> cases = {
        {"https://main.example.fr", ApiOrigin{"https", "main.example.fr"}},
        {"  HTTPS://Main.Example.FR/ignored/path?q=1  ", ApiOrigin{"https", "main.example.fr"}},
        {"https://main.example.fr:8443/", ApiOrigin{"https", "main.example.fr:8443"}},
        {"http://127.0.0.1:8000", ApiOrigin{"http", "127.0.0.1:8000"}},
        {"http://localhost:8000/base", ApiOrigin{"http", "localhost:8000"}},
        {"http://main.example.fr", std::nullopt}, // the token never travels in clear to a real host
        {"http://127.0.0.1.example.fr", std::nullopt},
        {"ftp://main.example.fr", std::nullopt},
        {"main.example.fr/chat/api/", std::nullopt}, // no scheme, no network location
        {"https:///chat/api/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(api_origin_of(c.base), c.expected) << c.base;
    }
}

TEST(AuthHookMatching, OnlyTheMainServersApiPathsMatch)
{
    // The dereference relies on the base being an accepted one, since an empty optional here would
    // be undefined behaviour. The path "/some/base/" is there to show that it plays no part in
    // matching: the API paths are looked for at the root of the host.
    const ApiOrigin origin = *api_origin_of("https://main.example.fr/some/base/");
    struct Case {
        const char* url;
        bool ours;
    };
    // Scheme and host ignore case while the path does not, hence the refusal of "/CHAT/api/x". The
    // host must be equal as a whole, so a longer name that begins with ours, or our name placed in
    // another host's path, fails. "user@" before the host also makes a different network location,
    // and "/chat/apix/" shows that the slash closing "/chat/api/" counts.
    const std::vector<Case> cases = {
        {"https://main.example.fr/chat/api/settings/", true},
        {"https://MAIN.Example.fr/chat/api/settings/", true},
        {"HTTPS://main.example.fr/chat/api/x?num=1#top", true},
        {"https://main.example.fr/chat/api/", true},
        {"https://main.example.fr.evil.com/chat/api/settings/", false},
        {"https://evil.com/main.example.fr/chat/api/", false},
        {"http://main.example.fr/chat/api/settings/", false},
        {"https://main.example.fr:443/chat/api/settings/", false}, // port written out, base has none
        {"https://user@main.example.fr/chat/api/settings/", false},
        {"https://main.example.fr/static/logo.png", false},
        {"https://main.example.fr/chat/apix/", false},
        {"https://main.example.fr/CHAT/api/x", false},
        {"https://main.example.fr/other?next=/chat/api/", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_our_api(origin, c.url), c.ours) << c.url;
    }

    // The port belongs to the origin in both directions: a base on 8443 refuses a URL without a
    // port just as it refuses 8444.
    const ApiOrigin with_port = *api_origin_of("https://main.example.fr:8443");
    EXPECT_TRUE(is_our_api(with_port, "https://main.example.fr:8443/chat/api/x"));
    EXPECT_FALSE(is_our_api(with_port, "https://main.example.fr/chat/api/x"));
    EXPECT_FALSE(is_our_api(with_port, "https://main.example.fr:8444/chat/api/x"));

    // This check takes no origin and looks at the path: a query after it changes nothing, but
    // without the closing slash it is another path.
    EXPECT_TRUE(is_enrolment_url("https://main.example.fr/chat/api/enroll-device/"));
    EXPECT_TRUE(is_enrolment_url("https://main.example.fr/chat/api/enroll-device/?x=1"));
    EXPECT_FALSE(is_enrolment_url("https://main.example.fr/chat/api/enroll-device"));
}

TEST(AuthHookStatus, StatusValuesAreTrimmedAndCaseInsensitive)
{
    EXPECT_EQ(parse_token_status("unknown"), TokenStatus::Unknown);
    EXPECT_EQ(parse_token_status("  Unknown \t"), TokenStatus::Unknown);
    EXPECT_EQ(parse_token_status("REVOKED"), TokenStatus::Revoked);
    EXPECT_EQ(parse_token_status(" legacy"), TokenStatus::Legacy);
    // Trimming affects the ends of the value and nothing else. "un known" keeps its inner blank
    // and "unknown-ish" its suffix, so both fall to Ignored like an empty value.
    for (const char* other : {"", "  ", "ok", "valid", "unknown-ish", "un known"}) {
        EXPECT_EQ(parse_token_status(other), TokenStatus::Ignored) << other;
    }
}

// ---- the hook in the HTTP client ----

class AuthHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every path here answers with a token status, even those outside the API. An empty list
        // in seen_statuses() therefore means that the hook did not hand the status over, not that
        // the server had none to give.
        for (const char* path : {"/chat/api/settings/", "/chat/api/enroll-device/", "/static/logo.png", "/landing"}) {
            server.answer("GET", path, ScriptedAnswer::json({{"ok", true}}).with_header(TOKEN_STATUS_HEADER, "Unknown"));
        }
        install(server.base_url());
    }

    // Both callbacks read the fixture when they are called, not when they are installed, so a test
    // may change `token` after SetUp and the next request sees the new value. The fixture keeps
    // its own pointer to the link, which lets a test disconnect it later.
    void install(const std::string& base)
    {
        origin = *api_origin_of(base);
        link = std::make_shared<AuthHookLink>(AuthHookLink::Callbacks{
            .auth_headers = [this] {
                // No token means no header at all. A header with an empty value would still be
                // present, and the checks for an absent header would fail.
                return token.empty() ? core::HttpHeaders{} : core::HttpHeaders{{API_TOKEN_HEADER, token}};
            },
            .handle_token_status = [this](const std::string& status) {
                // The same mutex guards the reading side in seen_statuses(), so the list stays
                // consistent whichever thread the client reports the status from.
                const std::lock_guard lock(mutex);
                statuses.push_back(status);
            },
        });
        client.add_hook(hook_base_url(origin), make_auth_hook(origin, link));
    }

    // Redirect following keeps the request's default here, and tests that need it set it
    // themselves. The short time-outs make a stuck exchange fail the test instead of holding up
    // the run.
    core::HttpRequest get(const std::string& url) const
    {
        core::HttpRequest request;
        request.url = url;
        request.connect_timeout_seconds = 2.0;
        request.read_timeout_seconds = 2.0;
        return request;
    }

    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value.
    // The second emptiness check is therefore needed: back() on an empty vector would be
    // undefined, so an empty record is returned and the caller's own checks go on.
    testing::RecordedRequest last_to(const FakeServer& target, const std::string& path) const
    {
        const auto recorded = target.requests_to("GET", path);
        EXPECT_FALSE(recorded.empty()) << path;
        return recorded.empty() ? testing::RecordedRequest{} : recorded.back();
    }

    std::vector<std::string> seen_statuses()
    {
        const std::lock_guard lock(mutex);
        return statuses;
    }

    // Members are destroyed in reverse order, so the server declared first is still there while
    // the client goes away.
    FakeServer server;
    core::HttpClient client;
    ApiOrigin origin;
    std::shared_ptr<AuthHookLink> link;
    std::string token = TOKEN;
    std::mutex mutex;
    std::vector<std::string> statuses;
};

TEST_F(AuthHookTest, ApiCallCarriesTheTokenAndItsAnswerStatusIsHandedOver)
{
    ASSERT_TRUE(client.send(get(server.url("/chat/api/settings/"))).ok());

    EXPECT_EQ(last_to(server, "/chat/api/settings/").header(API_TOKEN_HEADER), TOKEN);
    // The list must hold exactly one entry with the server's own spelling. The hook passes the raw
    // text on, and turning it into a TokenStatus is left to the receiver.
    EXPECT_EQ(seen_statuses(), std::vector<std::string>{"Unknown"});
}

TEST_F(AuthHookTest, CallsOutsideTheApiOrToTheEnrolmentLeaveUntouched)
{
    ASSERT_TRUE(client.send(get(server.url("/static/logo.png"))).ok());
    // The enrolment path lies under /chat/api/ and would match as an API path, so it needs its own
    // exclusion to leave without the token.
    ASSERT_TRUE(client.send(get(server.url("/chat/api/enroll-device/"))).ok());
    // The same machine named "localhost" is another network location than the base's 127.0.0.1.
    ASSERT_TRUE(client.send(get("http://localhost:" + std::to_string(server.port()) + "/chat/api/settings/")).ok());

    EXPECT_FALSE(last_to(server, "/static/logo.png").header(API_TOKEN_HEADER));
    EXPECT_FALSE(last_to(server, "/chat/api/enroll-device/").header(API_TOKEN_HEADER));
    EXPECT_FALSE(last_to(server, "/chat/api/settings/").header(API_TOKEN_HEADER));
    EXPECT_TRUE(seen_statuses().empty());
}

TEST_F(AuthHookTest, EnrolmentCallKeepsItsOwnRedirectSetting)
{
    // This replaces the plain answer that SetUp gave for the same path. Reaching "/landing" once,
    // with a final 200, shows that the hook left follow_redirects as the caller set it, unlike for
    // the other API calls.
    server.redirect("GET", "/chat/api/enroll-device/", "/landing");
    core::HttpRequest request = get(server.url("/chat/api/enroll-device/"));
    request.follow_redirects = true;

    const core::HttpResponse response = client.send(request);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(server.requests_to("GET", "/landing").size(), 1u);
    EXPECT_FALSE(last_to(server, "/chat/api/enroll-device/").header(API_TOKEN_HEADER));
}

TEST_F(AuthHookTest, RedirectAnswerOfAnApiCallIsReturnedUnchanged)
{
    FakeServer elsewhere;
    elsewhere.answer("GET", "/landing", ScriptedAnswer::json({{"ok", true}}));
    server.redirect("GET", "/chat/api/moved/", elsewhere.url("/landing"));

    const core::HttpResponse response = client.send(get(server.url("/chat/api/moved/")));

    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.headers.get("Location"), elsewhere.url("/landing"));
    EXPECT_EQ(last_to(server, "/chat/api/moved/").header(API_TOKEN_HEADER), TOKEN);
    // A count of zero at the target is the real proof that nobody followed the Location; the 302
    // alone shows only what the caller received.
    EXPECT_EQ(elsewhere.request_count(), 0u);
}

TEST_F(AuthHookTest, ApiCallNeverFollowsARedirectWhateverTheCallerAsked)
{
    FakeServer elsewhere; // another port of this machine: another origin
    elsewhere.answer("GET", "/landing", ScriptedAnswer::json({{"ok", true}}));
    server.redirect("GET", "/chat/api/moved/", elsewhere.url("/landing"));
    struct Case {
        const char* name;
        std::string token_in_memory;
        std::optional<std::string> callers_token;
        std::optional<std::string> token_sent;
    };
    // In the second row "tok-123" is in memory but "caller-token" must be sent, because a caller's
    // own value wins. The third row sends no token at all and still must not be redirected: the
    // rule depends on the URL, not on the presence of a token.
    const std::vector<Case> cases = {
        {"token in memory", TOKEN, std::nullopt, TOKEN},
        {"caller's own token", TOKEN, "caller-token", "caller-token"},
        {"no token at all", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        token = c.token_in_memory;
        core::HttpRequest request = get(server.url("/chat/api/moved/"));
        request.follow_redirects = true;
        if (c.callers_token) {
            request.headers.add("X-API-Token", *c.callers_token);
        }

        const core::HttpResponse response = client.send(request);

        EXPECT_EQ(response.status, 302) << c.name;
        EXPECT_EQ(response.headers.get("Location"), elsewhere.url("/landing")) << c.name;
        EXPECT_EQ(last_to(server, "/chat/api/moved/").header(API_TOKEN_HEADER), c.token_sent) << c.name;
        EXPECT_EQ(elsewhere.request_count(), 0u) << c.name;
        // When the count above is zero this loop has nothing to visit. It speaks up only after a
        // followed redirect, and then tells whether the token went along with it.
        for (const auto& landed : elsewhere.requests()) {
            EXPECT_FALSE(landed.header(API_TOKEN_HEADER)) << c.name << ": " << *landed.header(API_TOKEN_HEADER);
        }
        // Clearing keeps a failure in one row from being counted again in the rows after it.
        elsewhere.clear_requests();
    }
}

TEST_F(AuthHookTest, CallersOwnTokenHeaderStaysAndItsAnswerIsNotRead)
{
    core::HttpRequest request = get(server.url("/chat/api/settings/"));
    request.headers.add("x-API-token", "caller-token");

    ASSERT_TRUE(client.send(request).ok());

    const auto recorded = last_to(server, "/chat/api/settings/");
    // All values are gathered instead of asking for one header, because a second token header
    // added beside the caller's would otherwise go unnoticed. The name is compared without case,
    // since the caller wrote "x-API-token".
    std::vector<std::string> token_values;
    for (const auto& [name, value] : recorded.headers) {
        if (core::equals_ignoring_case(name, API_TOKEN_HEADER)) {
            token_values.push_back(value);
        }
    }
    EXPECT_EQ(token_values, std::vector<std::string>{"caller-token"});
    EXPECT_TRUE(seen_statuses().empty());
    EXPECT_EQ(request.headers.size(), 1u); // the caller's own request is never modified
}

TEST_F(AuthHookTest, CallersAuthorizationStaysBesideTheToken)
{
    core::HttpRequest request = get(server.url("/chat/api/settings/"));
    request.headers.add("Authorization", "Bearer other-scheme");

    ASSERT_TRUE(client.send(request).ok());

    const auto recorded = last_to(server, "/chat/api/settings/");
    EXPECT_EQ(recorded.header("Authorization"), "Bearer other-scheme");
    EXPECT_EQ(recorded.header(API_TOKEN_HEADER), TOKEN);
}

TEST_F(AuthHookTest, WithoutTokenTheCallLeavesBareAndItsStatusIsNotRead)
{
    token.clear();
    ASSERT_TRUE(client.send(get(server.url("/chat/api/settings/"))).ok());
    EXPECT_FALSE(last_to(server, "/chat/api/settings/").header(API_TOKEN_HEADER));
    EXPECT_TRUE(seen_statuses().empty());

    // A status only counts for a call that carried the token, not for a later one on the same thread.
    token = TOKEN;
    // This path answers without a status header. If the "Unknown" of the earlier tokenless call
    // had been kept somewhere, it would surface now that a token is sent.
    server.answer("GET", "/chat/api/quiet/", ScriptedAnswer::json({{"ok", true}}));
    ASSERT_TRUE(client.send(get(server.url("/chat/api/quiet/"))).ok());
    EXPECT_TRUE(seen_statuses().empty());
}

TEST_F(AuthHookTest, DisconnectedLinkAddsNothing)
{
    // The hook stays registered in the client; cutting the link is enough to make the request
    // leave bare and its answer go unread.
    link->disconnect();
    ASSERT_TRUE(client.send(get(server.url("/chat/api/settings/"))).ok());
    EXPECT_FALSE(last_to(server, "/chat/api/settings/").header(API_TOKEN_HEADER));
    EXPECT_TRUE(seen_statuses().empty());
}

TEST_F(AuthHookTest, FailingTokenSourceLetsTheRequestLeaveWithoutToken)
{
    // The exception must stop inside the hook, since the request is still expected to succeed. The
    // header check at the end also requires that the working token source installed by SetUp no
    // longer answers for this base.
    link = std::make_shared<AuthHookLink>(AuthHookLink::Callbacks{
        .auth_headers = []() -> core::HttpHeaders { throw std::runtime_error("broken"); },
        .handle_token_status = {},
    });
    client.add_hook(hook_base_url(origin), make_auth_hook(origin, link));

    const core::HttpResponse response = client.send(get(server.url("/chat/api/settings/")));

    EXPECT_TRUE(response.ok());
    EXPECT_FALSE(last_to(server, "/chat/api/settings/").header(API_TOKEN_HEADER));
}

TEST(AuthHookTls, TokenTravelsOverHttpsToTheBase)
{
    const TestCertificate& certificate = TestCertificate::shared();
    FakeServer server{certificate};
    server.answer_json("GET", "/chat/api/settings/", {{"ok", true}});
    core::HttpClient client;
    const ApiOrigin origin = *api_origin_of(server.base_url());
    const auto link = std::make_shared<AuthHookLink>(AuthHookLink::Callbacks{
        .auth_headers = [] { return core::HttpHeaders{{API_TOKEN_HEADER, TOKEN}}; },
        .handle_token_status = {},
    });
    client.add_hook(hook_base_url(origin), make_auth_hook(origin, link));

    core::HttpRequest request;
    request.url = server.url("/chat/api/settings/");
    request.connect_timeout_seconds = 2.0;
    request.read_timeout_seconds = 2.0;
    // The request is told to trust the test certificate, as the server presents one made for the
    // tests. Certificate checking thus stays on while the token travels.
    request.tls = core::TlsPolicy::ca_bundle(certificate.cert_path.string());
    ASSERT_TRUE(client.send(request).ok());

    const auto recorded = server.requests_to("GET", "/chat/api/settings/");
    // A fatal check, because the next line indexes the first record.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].header(API_TOKEN_HEADER), TOKEN);
}

} // namespace
} // namespace velmora::infra
