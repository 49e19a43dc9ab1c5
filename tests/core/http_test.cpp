// The HTTP client against the fake servers of tests/support: bodies, query encoding, failures and their
// bounds, body limits, redirects, per-base-URL hooks and the three ways of checking a server certificate.

#include <atomic>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "core/http.h"
#include "core/http_pin.h"
#include "core/http_url.h"
#include "support/fake_server.h"
#include "support/test_certificates.h"

namespace velmora::core {
namespace http_test {

using velmora::testing::FakeServer;
using velmora::testing::ScriptedAnswer;
using velmora::testing::TestCertificate;

constexpr HttpTimeouts QUICK{.connect_seconds = 2.0, .read_seconds = 2.0};

HttpRequest request_to(std::string method, std::string url)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.connect_timeout_seconds = QUICK.connect_seconds;
    request.read_timeout_seconds = QUICK.read_seconds;
    return request;
}

// ---- pure helpers ----

TEST(HttpQuery, EncodesValuesAndAppendsToAnExistingQuery)
{
    struct Case {
        std::string url;
        std::vector<std::pair<std::string, std::string>> query;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"https://a.fr/p", {{"nom", "Hélène Dupont"}}, "https://a.fr/p?nom=H%C3%A9l%C3%A8ne%20Dupont"},
        {"https://a.fr/p", {{"q", "a&b=c"}, {"k y", "~-._"}}, "https://a.fr/p?q=a%26b%3Dc&k%20y=~-._"},
        {"https://a.fr/p?x=1", {{"y", "2"}}, "https://a.fr/p?x=1&y=2"},
        {"https://a.fr/p?", {{"y", "+/?#"}}, "https://a.fr/p?y=%2B%2F%3F%23"},
        {"https://a.fr/p#top", {{"y", "2"}}, "https://a.fr/p?y=2#top"},
        {"https://a.fr/p?x=1", {}, "https://a.fr/p?x=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(append_query(c.url, c.query), c.expected) << c.url;
    }
}

TEST(HttpHookScope, UrlIsUnderBaseOnlyAtAPathBoundaryOfTheSameOrigin)
{
    struct Case {
        const char* url;
        const char* base;
        bool under;
    };
    const Case cases[] = {
        {"https://a.fr/api/x", "https://a.fr", true},
        {"https://A.FR/api", "https://a.fr/", true},
        {"https://a.fr:443/api", "https://a.fr", true},
        {"https://a.fr/api/x?q=1", "https://a.fr/api", true},
        {"https://a.fr/api", "https://a.fr/api/", true},
        {"https://a.fr/apix", "https://a.fr/api", false},
        {"https://a.fr.evil.com/api", "https://a.fr", false},
        {"https://a.fr@evil.com/api", "https://a.fr", false},
        {"http://a.fr/api", "https://a.fr", false},
        {"https://a.fr:8443/api", "https://a.fr", false},
        {"https://b.a.fr/api", "https://a.fr", false},
        {"not a url", "https://a.fr", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_is_under(c.url, c.base), c.under) << c.url << " under " << c.base;
    }
}

TEST(HttpPin, FingerprintTextPicksTheAlgorithmByLength)
{
    const std::string sha256(64, 'a');
    const auto parsed = parse_fingerprint("AB:cd:" + std::string(60, '0'));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->algorithm, CertificateFingerprint::Algorithm::Sha256);
    EXPECT_EQ(parsed->digest.size(), 32u);
    EXPECT_EQ(parsed->digest[0], 0xAB);
    EXPECT_EQ(parsed->digest[1], 0xCD);
    EXPECT_EQ(parse_fingerprint(std::string(40, 'F'))->algorithm, CertificateFingerprint::Algorithm::Sha1);
    EXPECT_EQ(parse_fingerprint(std::string(32, '9'))->algorithm, CertificateFingerprint::Algorithm::Md5);
    for (const std::string& bad : {std::string(63, 'a'), std::string(48, 'a'), std::string(62, 'a') + "zz", std::string()}) {
        EXPECT_FALSE(parse_fingerprint(bad)) << bad;
    }
}

// ---- exchanges with a plain HTTP server ----

class HttpClientTest : public ::testing::Test {
protected:
    FakeServer server;
    HttpClient client{"VelmoraTest/1.0"};
};

TEST_F(HttpClientTest, JsonRoundTrip)
{
    server.handle("POST", "/echo", [](const testing::RecordedRequest& request) {
        auto answer = nlohmann::json{{"received", request.json().value_or(nullptr)}, {"ok", true}};
        return ScriptedAnswer::json(answer, 201).with_header("X-Multi", "1").with_header("X-Multi", "2");
    });
    const nlohmann::json sent = {{"code", "3400930000001"}, {"quantité", 2}, {"list", {1, 2}}};

    const HttpResponse response = client.post_json(server.url("/echo"), sent, QUICK);

    ASSERT_TRUE(response.ok()) << response.error_text;
    EXPECT_EQ(response.status, 201);
    ASSERT_TRUE(response.json());
    EXPECT_EQ((*response.json())["received"], sent);
    EXPECT_EQ(response.headers.get("x-multi"), "2");
    EXPECT_EQ(response.headers.get_all("X-MULTI"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(response.final_url, server.url("/echo"));

    const auto recorded = server.requests_to("POST", "/echo");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].body, sent.dump()); // compact
    EXPECT_EQ(recorded[0].header("Content-Type"), "application/json");
    EXPECT_EQ(recorded[0].header("User-Agent"), "VelmoraTest/1.0");
}

TEST(HttpResponseJson, BodyNestedTooDeeplyIsNotJson)
{
    HttpResponse response;
    response.body = R"({"a": [[1]]})";
    EXPECT_EQ(response.json(), nlohmann::json({{"a", {{1}}}}));
    response.body = R"({"a": )" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_EQ(response.json(), std::nullopt);
}

TEST_F(HttpClientTest, RawBodyIsSentByteForByteWithItsTypeAndMethod)
{
    server.answer("PUT", "/raw", ScriptedAnswer::empty(204));
    HttpRequest request = request_to("PUT", server.url("/raw"));
    request.raw_body = RawBody{.bytes = "{\"a\": 1,  \"b\": [ ]}", .content_type = "application/json; charset=utf-8"};

    const HttpResponse response = client.send(request);

    EXPECT_TRUE(response.ok()) << response.error_text;
    EXPECT_EQ(response.status, 204);
    EXPECT_FALSE(response.json());
    const auto recorded = server.requests_to("PUT", "/raw");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].body, "{\"a\": 1,  \"b\": [ ]}");
    EXPECT_EQ(recorded[0].header("content-type"), "application/json; charset=utf-8");
}

TEST_F(HttpClientTest, MultipartFieldsAndFileReachTheServer)
{
    server.answer_json("POST", "/upload", {{"stored", true}});
    HttpRequest request = request_to("POST", server.url("/upload"));
    const std::string file_bytes("\x89PNG\r\n\x1a\n\0binary", 15);
    request.multipart = {
        {.name = "poste", .value = "Comptoir 2", .file_name = std::nullopt, .content_type = {}},
        {.name = "scan", .value = file_bytes, .file_name = "ordonnance.png", .content_type = "image/png"},
    };

    const HttpResponse response = client.send(request);

    ASSERT_TRUE(response.ok()) << response.error_text;
    const auto recorded = server.requests_to("POST", "/upload");
    ASSERT_EQ(recorded.size(), 1u);
    const auto* field = recorded[0].part("poste");
    const auto* file = recorded[0].part("scan");
    ASSERT_TRUE(field && file);
    EXPECT_EQ(field->content, "Comptoir 2");
    EXPECT_EQ(field->file_name, "");
    EXPECT_EQ(file->content, file_bytes);
    EXPECT_EQ(file->file_name, "ordonnance.png");
    EXPECT_EQ(file->content_type, "image/png");
}

TEST_F(HttpClientTest, QueryParametersArriveEncodedAndDecodeToTheOriginals)
{
    server.answer_json("GET", "/search", {{"found", 0}});
    HttpRequest request = request_to("GET", server.url("/search?fixed=1"));
    request.query = {{"nom", "Hélène Dupont"}, {"q", "a&b=c"}, {"vide", ""}};

    ASSERT_TRUE(client.send(request).ok());

    const auto recorded = server.requests_to("GET", "/search");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].target, "/search?fixed=1&nom=H%C3%A9l%C3%A8ne%20Dupont&q=a%26b%3Dc&vide=");
    EXPECT_EQ(recorded[0].query, (testing::NameValues{{"fixed", "1"}, {"nom", "Hélène Dupont"}, {"q", "a&b=c"}, {"vide", ""}}));
}

TEST_F(HttpClientTest, UnscriptedRouteIsA404ThatIsNotOk)
{
    const HttpResponse response = client.get(server.url("/nowhere"), QUICK);
    EXPECT_EQ(response.error, HttpErrorKind::None);
    EXPECT_EQ(response.status, 404);
    EXPECT_FALSE(response.ok());
}

TEST_F(HttpClientTest, RequestWithoutBothTimeOutsIsRefusedUnsent)
{
    for (const auto& [connect, read] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}, std::pair{-1.0, 1.0}}) {
        HttpRequest request = request_to("GET", server.url("/x"));
        request.connect_timeout_seconds = connect;
        request.read_timeout_seconds = read;
        const HttpResponse response = client.send(request);
        EXPECT_EQ(response.error, HttpErrorKind::Other);
        EXPECT_EQ(response.status, 0);
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpClientTest, AHeaderThatWouldSplitItsLineIsRefusedUnsent)
{
    const std::vector<std::pair<std::string, std::string>> refused{
        {"X-Api-Key", "abc\r\nX-Injected: yes"},
        {"X-Api-Key", "abc\nX-Injected: yes"},
        {"X-Api-Key", "abc\rX-Injected: yes"},
        {"X-Api-Key", std::string("abc\0def", 7)},
        {"X-Injected: yes\r\nX-Api-Key", "abc"},
        {"X Api Key", "abc"},
        {"", "abc"},
    };
    for (const auto& [name, value] : refused) {
        HttpRequest request = request_to("GET", server.url("/x"));
        request.headers.add(name, value);
        const HttpResponse response = client.send(request);
        EXPECT_EQ(response.error, HttpErrorKind::Other) << name;
        EXPECT_EQ(response.status, 0) << name;
        // The refusal names the header on one line: its text goes to a log line as it is.
        EXPECT_EQ(response.error_text.find_first_of(std::string("\r\n\0", 3)), std::string::npos)
            << response.error_text;
    }
    // A hook's header is checked as the caller's is.
    client.add_hook(server.base_url(), HttpHook{
        .before = [](HttpRequest& request) { request.headers.set("X-Api-Token", "t\r\nX-Injected: yes"); },
        .after = {}});
    EXPECT_EQ(client.get(server.url("/x"), QUICK).error, HttpErrorKind::Other);
    EXPECT_EQ(server.request_count(), 0u);

    client.remove_hook(server.base_url());
    EXPECT_EQ(client.get(server.url("/x"), QUICK, HttpHeaders{{"X-Api-Key", "abc def:\tghi"}}).status, 404)
        << "space, tab and colon are allowed in a value";
}

TEST(HttpFailures, ClosedPortFailsFastAsConnect)
{
    std::string closed_url;
    {
        const FakeServer gone;
        closed_url = gone.url("/x");
    }
    const HttpClient client;

    const HttpResponse response = client.get(closed_url, {.connect_seconds = 1.0, .read_seconds = 1.0});

    EXPECT_EQ(response.error, HttpErrorKind::Connect) << response.error_text;
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.ok());
    EXPECT_LT(response.elapsed_seconds, 1.0);
}

TEST_F(HttpClientTest, SilentServerHitsTheReadTimeOut)
{
    server.answer("GET", "/slow", ScriptedAnswer::json(nlohmann::json::object()).delayed_by(std::chrono::milliseconds(1500)));

    const auto started = std::chrono::steady_clock::now();
    const HttpResponse response = client.get(server.url("/slow"), {.connect_seconds = 1.0, .read_seconds = 0.3});
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(response.error, HttpErrorKind::Timeout) << response.error_text;
    EXPECT_EQ(response.status, 0);
    EXPECT_GE(waited, 0.3);
    EXPECT_LT(waited, 1.0);
    EXPECT_EQ(server.requests_to("GET", "/slow").size(), 1u);
}

TEST(HttpBodyLimit, TransferEndsAsSoonAsTheBodyPassesTheLimit)
{
    constexpr std::size_t LIMIT = 8192;
    constexpr std::size_t SENT = 64 * 1024;
    // Only the first SENT bytes of the body come at once; a client that reads on waits for its read time-out.
    FakeServer server;
    server.answer("GET", "/big",
        ScriptedAnswer::text(std::string(16 * SENT, 'x'), 200, "application/octet-stream").stalling_after(SENT));
    const HttpClient client;
    struct Case {
        BodyLimit::Past past;
        HttpErrorKind error;
        std::size_t body_size;
    };
    for (const Case& c : {Case{BodyLimit::Past::KeepFirst, HttpErrorKind::None, LIMIT},
                          Case{BodyLimit::Past::Fail, HttpErrorKind::TooLarge, 0}}) {
        HttpRequest request = request_to("GET", server.url("/big"));
        request.read_timeout_seconds = 1.5;
        request.body_limit = BodyLimit{.max_bytes = LIMIT, .past = c.past};

        const HttpResponse response = client.send(request);

        // Reading on would have waited for the read time-out.
        EXPECT_EQ(response.error, c.error) << response.error_text;
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body.size(), c.body_size);
        EXPECT_LT(response.elapsed_seconds, 1.0);
    }
}

TEST_F(HttpClientTest, CancelEndsATricklingTransferThatNoTimeOutWouldEnd)
{
    // A byte every 20 ms keeps the read time-out from ever firing: the whole body would take twenty minutes.
    server.answer("GET", "/trickle",
        ScriptedAnswer::text(std::string(64 * 1024, 'x'), 200, "application/octet-stream")
            .trickling(std::chrono::milliseconds(20)));
    struct Case {
        int calls_before_cancel;
        std::size_t requests_sent;
    };
    for (const Case& c : {Case{0, 0}, Case{40, 1}}) {
        server.clear_requests();
        std::atomic<int> calls{0};
        HttpRequest request = request_to("GET", server.url("/trickle"));
        request.read_timeout_seconds = 30.0;
        request.cancelled = [&calls, &c] { return calls.fetch_add(1) >= c.calls_before_cancel; };

        const HttpResponse response = client.send(request);

        EXPECT_EQ(response.error, HttpErrorKind::Cancelled) << response.error_text;
        EXPECT_FALSE(response.ok());
        EXPECT_LT(response.elapsed_seconds, 5.0);
        EXPECT_EQ(server.requests_to("GET", "/trickle").size(), c.requests_sent);
    }
}

TEST_F(HttpClientTest, ATricklingServerHoldsACallNoLongerThanItsDeadline)
{
    // A byte every 50 ms: the read time-out never fires, and the whole body would take close to an hour.
    server.answer("GET", "/trickle",
        ScriptedAnswer::text(std::string(64 * 1024, 'x'), 200, "application/octet-stream")
            .trickling(std::chrono::milliseconds(50)));
    server.redirect("GET", "/moved", "/trickle");
    constexpr double DEADLINE = 0.6;
    // Far below the body's hour, and wide enough for a loaded machine that runs the transfer's loop late.
    constexpr double LATEST = DEADLINE + 10.0;
    for (const char* path : {"/trickle", "/moved"}) {
        HttpRequest request = request_to("GET", server.url(path));
        request.read_timeout_seconds = 30.0;
        request.deadline_seconds = DEADLINE;
        request.follow_redirects = true;

        const HttpResponse response = client.send(request);

        EXPECT_EQ(response.error, HttpErrorKind::Timeout) << path << ": " << response.error_text;
        EXPECT_NE(response.error_text.find("deadline"), std::string::npos) << response.error_text;
        EXPECT_FALSE(response.ok());
        EXPECT_GE(response.elapsed_seconds, DEADLINE - 0.05) << path;
        EXPECT_LT(response.elapsed_seconds, LATEST) << path;
    }
    // Through the helpers too, which carry the deadline of their time bounds.
    const HttpResponse helped
        = client.get(server.url("/trickle"), {.connect_seconds = 2.0, .read_seconds = 30.0, .deadline_seconds = DEADLINE});
    EXPECT_EQ(helped.error, HttpErrorKind::Timeout) << helped.error_text;
    EXPECT_LT(helped.elapsed_seconds, LATEST);
}

TEST_F(HttpClientTest, ADeadlineThatIsNotAPositiveNumberIsRefusedUnsent)
{
    for (const double deadline : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        HttpRequest request = request_to("GET", server.url("/x"));
        request.deadline_seconds = deadline;
        const HttpResponse response = client.send(request);
        EXPECT_EQ(response.error, HttpErrorKind::Other) << deadline;
        EXPECT_EQ(response.status, 0);
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpClientTest, AnAnswerOverTheDefaultCapIsRefusedUnlessTheCallStatesMore)
{
    server.answer("GET", "/at-cap", ScriptedAnswer::text(std::string(DEFAULT_BODY_MAX_BYTES, 'a')));
    server.answer("GET", "/over-cap", ScriptedAnswer::text(std::string(DEFAULT_BODY_MAX_BYTES + 1, 'a')));

    const HttpResponse at_cap = client.send(request_to("GET", server.url("/at-cap")));
    EXPECT_TRUE(at_cap.ok()) << at_cap.error_text;
    EXPECT_EQ(at_cap.body.size(), DEFAULT_BODY_MAX_BYTES);

    const HttpResponse over_cap = client.send(request_to("GET", server.url("/over-cap")));
    EXPECT_EQ(over_cap.error, HttpErrorKind::TooLarge) << over_cap.error_text;
    EXPECT_TRUE(over_cap.body.empty());

    HttpRequest larger = request_to("GET", server.url("/over-cap"));
    larger.body_limit = BodyLimit{.max_bytes = 2 * DEFAULT_BODY_MAX_BYTES};
    const HttpResponse stated = client.send(larger);
    EXPECT_TRUE(stated.ok()) << stated.error_text;
    EXPECT_EQ(stated.body.size(), DEFAULT_BODY_MAX_BYTES + 1);
}

TEST_F(HttpClientTest, BodyUpToTheLimitArrivesWhole)
{
    server.answer("GET", "/exact", ScriptedAnswer::text(std::string(100, 'a')));
    for (const auto past : {BodyLimit::Past::KeepFirst, BodyLimit::Past::Fail}) {
        HttpRequest request = request_to("GET", server.url("/exact"));
        request.body_limit = BodyLimit{.max_bytes = 100, .past = past};
        const HttpResponse response = client.send(request);
        EXPECT_TRUE(response.ok()) << response.error_text;
        EXPECT_EQ(response.body, std::string(100, 'a'));
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAsked)
{
    server.redirect("GET", "/old", "/new");
    server.answer_json("GET", "/new", {{"here", true}});

    const HttpResponse stay = client.send(request_to("GET", server.url("/old")));
    EXPECT_EQ(stay.error, HttpErrorKind::None);
    EXPECT_EQ(stay.status, 302);
    EXPECT_EQ(stay.headers.get("Location"), server.url("/new"));
    EXPECT_TRUE(server.requests_to("GET", "/new").empty());

    HttpRequest follow = request_to("GET", server.url("/old"));
    follow.follow_redirects = true;
    const HttpResponse moved = client.send(follow);
    ASSERT_TRUE(moved.ok()) << moved.error_text;
    EXPECT_EQ(moved.final_url, server.url("/new"));
    EXPECT_EQ((*moved.json())["here"], true);
}

TEST_F(HttpClientTest, SeeOtherTurnsAPostIntoAGetWithoutBody)
{
    server.redirect("POST", "/form", "/result", 303);
    server.answer_json("GET", "/result", {{"done", true}});
    HttpRequest request = request_to("POST", server.url("/form"));
    request.json = nlohmann::json{{"a", 1}};
    request.follow_redirects = true;

    ASSERT_TRUE(client.send(request).ok());

    const auto result = server.requests_to("GET", "/result");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].body, "");
    EXPECT_FALSE(result[0].header("Content-Type"));
}

TEST_F(HttpClientTest, RedirectLoopStopsAtTheLimit)
{
    server.redirect("GET", "/loop", "/loop");
    HttpRequest request = request_to("GET", server.url("/loop"));
    request.follow_redirects = true;
    request.max_redirects = 3;

    const HttpResponse response = client.send(request);

    EXPECT_EQ(response.error, HttpErrorKind::Redirect);
    EXPECT_FALSE(response.ok());
    EXPECT_EQ(server.requests_to("GET", "/loop").size(), 4u); // the first request and three redirects
}

TEST_F(HttpClientTest, ConcurrentCallsEachGetTheirOwnAnswer)
{
    server.handle("GET", "/id", [](const testing::RecordedRequest& request) {
        return ScriptedAnswer::text(request.query_value("n").value_or("?"));
    });
    std::atomic<int> matching{0};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 4; ++i) {
                    HttpRequest request = request_to("GET", server.url("/id"));
                    const std::string n = std::to_string(t * 10 + i);
                    request.query = {{"n", n}};
                    const auto response = client.send(request);
                    if (response.ok() && response.body == n) {
                        ++matching;
                    }
                }
            });
        }
    }
    EXPECT_EQ(matching.load(), 24);
}

// ---- hooks ----

class HttpHookTest : public HttpClientTest {
protected:
    void SetUp() override
    {
        for (const char* path : {"/api/items", "/apix", "/other"}) {
            server.answer("GET", path, ScriptedAnswer::json(nlohmann::json::object()).with_header("X-Token", "next"));
        }
        client.add_hook(server.url("/api"), HttpHook{
            .before = [](HttpRequest& request) { request.headers.set("Authorization", "Bearer secret"); },
            .after = [this](const HttpResponse& response) { seen_tokens.push_back(response.headers.get("X-Token").value_or("")); },
        });
    }

    std::optional<std::string> authorization_sent_to(const FakeServer& target, const std::string& path)
    {
        const auto recorded = target.requests_to("GET", path);
        return recorded.empty() ? std::nullopt : recorded.back().header("Authorization");
    }

    std::vector<std::string> seen_tokens;
};

TEST_F(HttpHookTest, HookAddsHeaderAndReadsAnswersUnderItsBaseOnly)
{
    ASSERT_TRUE(client.get(server.url("/api/items"), QUICK).ok());
    EXPECT_EQ(authorization_sent_to(server, "/api/items"), "Bearer secret");
    EXPECT_EQ(seen_tokens, std::vector<std::string>{"next"});

    ASSERT_TRUE(client.get(server.url("/apix"), QUICK).ok());
    ASSERT_TRUE(client.get(server.url("/other"), QUICK).ok());
    EXPECT_FALSE(authorization_sent_to(server, "/apix"));
    EXPECT_FALSE(authorization_sent_to(server, "/other"));
    EXPECT_EQ(seen_tokens.size(), 1u);
}

TEST_F(HttpHookTest, HookDoesNotApplyToAnotherHostOrPortOfTheSameMachine)
{
    // Same server reached as "localhost": another host name, so not the hook's base.
    const std::string by_name = "http://localhost:" + std::to_string(server.port()) + "/api/items";
    ASSERT_TRUE(client.get(by_name, QUICK).ok());
    EXPECT_FALSE(authorization_sent_to(server, "/api/items"));

    FakeServer elsewhere;
    elsewhere.answer("GET", "/api/items", ScriptedAnswer::json(nlohmann::json::object()));
    ASSERT_TRUE(client.get(elsewhere.url("/api/items"), QUICK).ok());
    EXPECT_FALSE(authorization_sent_to(elsewhere, "/api/items"));
    EXPECT_TRUE(seen_tokens.empty());
}

TEST_F(HttpHookTest, RedirectToAnotherOriginCarriesNoHookHeader)
{
    FakeServer elsewhere;
    elsewhere.answer("GET", "/landing", ScriptedAnswer::json(nlohmann::json::object()));
    server.redirect("GET", "/api/items", elsewhere.url("/landing"));
    HttpRequest request = request_to("GET", server.url("/api/items"));
    request.follow_redirects = true;
    request.headers.add("Cookie", "session=1");
    request.headers.add("x-api-token", "caller-token");
    request.headers.add("X-Api-Key", "caller-key");

    ASSERT_TRUE(client.send(request).ok());

    EXPECT_EQ(authorization_sent_to(server, "/api/items"), "Bearer secret");
    const auto first = server.requests_to("GET", "/api/items");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].header("X-Api-Token"), "caller-token");
    const auto landed = elsewhere.requests_to("GET", "/landing");
    ASSERT_EQ(landed.size(), 1u);
    for (const std::string_view name : CREDENTIAL_HEADERS) {
        EXPECT_FALSE(landed[0].header(std::string(name))) << name;
    }
}

TEST_F(HttpHookTest, RedirectWithinTheOriginKeepsTheCallersCredentials)
{
    server.redirect("GET", "/api/items", "/other");
    HttpRequest request = request_to("GET", server.url("/api/items"));
    request.follow_redirects = true;
    request.headers.add("X-Api-Token", "caller-token");

    ASSERT_TRUE(client.send(request).ok());

    const auto landed = server.requests_to("GET", "/other");
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].header("X-Api-Token"), "caller-token");
    EXPECT_FALSE(landed[0].header("Authorization")); // the hook's header stays under its base
}

TEST_F(HttpHookTest, HookCanSwitchRedirectsOffForItsCalls)
{
    client.add_hook(server.url("/api"), HttpHook{
        .before = [](HttpRequest& request) { request.follow_redirects = false; },
        .after = nullptr,
    });
    server.redirect("GET", "/api/items", "/other");
    HttpRequest request = request_to("GET", server.url("/api/items"));
    request.follow_redirects = true;

    const HttpResponse response = client.send(request);

    EXPECT_EQ(response.status, 302);
    EXPECT_TRUE(server.requests_to("GET", "/other").empty());
}

TEST_F(HttpHookTest, RemovedHookNoLongerApplies)
{
    client.remove_hook(server.url("/api"));
    ASSERT_TRUE(client.get(server.url("/api/items"), QUICK).ok());
    EXPECT_FALSE(authorization_sent_to(server, "/api/items"));
    EXPECT_TRUE(seen_tokens.empty());
}

// ---- TLS ----

class HttpTlsTest : public ::testing::Test {
protected:
    const TestCertificate& certificate = TestCertificate::shared();
    FakeServer server{certificate};
    HttpClient client;

    void SetUp() override { server.answer_json("GET", "/eligibility", {{"eligible", true}}); }

    HttpResponse fetch(TlsPolicy tls)
    {
        HttpRequest request = request_to("GET", server.url("/eligibility"));
        request.tls = std::move(tls);
        return client.send(request);
    }
};

TEST_F(HttpTlsTest, PinnedServerIsAcceptedByEachFingerprintForm)
{
    for (const std::string& fingerprint : {certificate.sha256, testing::colon_separated_upper(certificate.sha256),
             certificate.sha1, testing::colon_separated_upper(certificate.sha1), certificate.md5}) {
        const HttpResponse response = fetch(TlsPolicy::pinned(fingerprint));
        EXPECT_TRUE(response.ok()) << fingerprint << ": " << response.error_text;
    }
    EXPECT_EQ(server.request_count(), 5u);
}

TEST_F(HttpTlsTest, PinMismatchSendsNothing)
{
    client.add_hook(server.base_url(), HttpHook{
        .before = [](HttpRequest& request) { request.headers.set("Authorization", "Bearer secret"); },
        .after = nullptr,
    });
    const TestCertificate& stranger = TestCertificate::other();
    for (const std::string& fingerprint : {stranger.sha256, stranger.sha1, stranger.md5}) {
        const HttpResponse response = fetch(TlsPolicy::pinned(fingerprint));
        EXPECT_EQ(response.error, HttpErrorKind::PinMismatch) << fingerprint << ": " << response.error_text;
        EXPECT_EQ(response.status, 0);
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpTlsTest, MalformedPinIsRefusedUnsent)
{
    const HttpResponse response = fetch(TlsPolicy::pinned("not-a-digest"));
    EXPECT_NE(response.error, HttpErrorKind::None);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpTlsTest, SelfSignedServerIsRefusedByPublicAuthoritiesAndAcceptedWithItsOwnBundle)
{
    const HttpResponse refused = fetch(TlsPolicy::public_authorities());
    EXPECT_EQ(refused.error, HttpErrorKind::Tls) << refused.error_text;

    const HttpResponse foreign_bundle = fetch(TlsPolicy::ca_bundle(TestCertificate::other().cert_path.string()));
    EXPECT_EQ(foreign_bundle.error, HttpErrorKind::Tls) << foreign_bundle.error_text;
    EXPECT_EQ(server.request_count(), 0u);

    const HttpResponse accepted = fetch(TlsPolicy::ca_bundle(certificate.cert_path.string()));
    EXPECT_TRUE(accepted.ok()) << accepted.error_text;
    EXPECT_EQ((*accepted.json())["eligible"], true);
}

} // namespace
} // namespace velmora::core
