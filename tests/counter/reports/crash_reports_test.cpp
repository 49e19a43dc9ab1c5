// Crash reports against a fake main server: the exact body with its cuts and redaction, one report per class per
// 1800 s recorded before the send, the thread barrier, the event-loop guard and the terminate handler.

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/exception_barrier.h"
#include "core/http.h"
#include "core/json_text.h"
#include "core/threads.h"
#include "counter/process/app_log.h"
#include "counter/reports/crash_reports.h"
#include "support/fake_main_reports.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace crash_reports_test {

using velmora::testing::FakeServer;
using velmora::testing::LogCapture;

// Declared in a named namespace, so its full type name can be compared with the short class name
// that a report sends.
struct ProbeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

ReportStation station()
{
    return {.num_pharma = "12345", .num_comptoir = 2, .version = "3.4.1", .hostname = "COMPTOIR-2"};
}

// Runs the job on the calling thread, so a report has been sent, or has failed, by the time
// report_uncaught returns and no test has to wait. The list of names is only pointed to and must
// outlive the runner.
ReportJobRunner inline_runner(std::vector<std::string>* thread_names = nullptr)
{
    return [thread_names](const std::string& name, std::function<void()> job) {
        if (thread_names != nullptr) {
            thread_names->push_back(name);
        }
        job();
    };
}

// The trace has the real layout, frames first and then "type: message" as its last line. Its
// single frame is a made-up "in thread" line, which a later test uses to tell it from real frames.
CrashDetails details(std::string type_name, std::string message, std::string thread_name = "worker")
{
    return {.type_name = type_name,
            .message = message,
            .trace = format_trace({"  in thread " + thread_name}, type_name, message),
            .thread_name = thread_name};
}

// The reporter, the server and the clock meet here: a test reports a crash, then reads what
// reached the server. The manual clock moves only through advance, so the 1800 s window takes no
// real time.
class CrashReporterTest : public ::testing::Test {
protected:
    CrashReporterTest() { velmora::testing::install_main_reports_routes(server); }

    std::shared_ptr<CrashReporter> make(std::string base_url, ReportJobRunner runner = inline_runner())
    {
        return std::make_shared<CrashReporter>(http, clock,
            CrashReporterOptions{.base_url = std::move(base_url), .station = station, .runner = std::move(runner)});
    }

    std::vector<velmora::testing::RecordedRequest> reports() const
    {
        return velmora::testing::posts_to(server, velmora::testing::DESKTOP_ERROR_ROUTE);
    }

    FakeServer server;
    std::shared_ptr<core::HttpClient> http = std::make_shared<core::HttpClient>();
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
};

TEST(CrashReportBody, IsTheServersJsonTextWithEveryValueInPlace)
{
    const std::string text = core::dump_json(crash_report_body(
        details("velmora::counter::ProbeError", "boîte vide", "scan-log"), station()));
    EXPECT_EQ(text, R"({"num_pharma": "12345", "num_comptoir": 2, "app": "wp", "version": "3.4.1", )"
                    R"("error_class": "ProbeError", "message": "bo\u00eete vide", )"
                    R"("traceback": "  in thread scan-log\nvelmora::counter::ProbeError: bo\u00eete vide", )"
                    R"("thread_name": "scan-log", "hostname": "COMPTOIR-2"})");
}

TEST(CrashReportBody, CutsEachTextByCharactersAtItsEnd)
{
    const std::string long_class(200, 'C');
    // 1999 letters and two accented ones make 2001 characters but 2003 bytes. The cut at 2000
    // characters keeps one whole "é", where a cut at 2000 bytes would split it.
    const std::string message = std::string(1999, 'm') + "éé";
    const std::string trace = "first frame\n" + std::string(20000, 't') + "\nruntime_error: boom";
    const std::string thread = std::string(63, 'n') + "ééé";
    // The namespace goes before the cut: 128 letters C remain, while cutting first would spend
    // four places on "ns::".
    const CrashDetails crash{.type_name = "ns::" + long_class, .message = message, .trace = trace, .thread_name = thread};

    const auto body = crash_report_body(crash, station());

    EXPECT_EQ(body["error_class"], std::string(128, 'C'));
    EXPECT_EQ(body["message"], std::string(1999, 'm') + "é");
    const std::string sent_trace = body["traceback"];
    // The trace loses its start, not its end, because the exception's own line comes last. The
    // text is plain ASCII, so bytes and characters agree in this substr.
    EXPECT_EQ(sent_trace, trace.substr(trace.size() - 8000));
    EXPECT_TRUE(sent_trace.ends_with("\nruntime_error: boom"));
    // 63 letters and three accented ones make 66 characters, and the limit of 64 keeps the first
    // "é".
    EXPECT_EQ(body["thread_name"], std::string(63, 'n') + "é");
}

TEST(CrashReportBody, RedactsIdentityBeforeCuttingSoNoValueLosesItsKey)
{
    // The last 8000 characters of the raw trace begin exactly at the name's value.
    const std::string tail = "DUPONT, " + std::string(8000 - 8 - 21, 'x') + "\nruntime_error: boom!";
    ASSERT_EQ(tail.size(), 8000U);
    const CrashDetails crash{.type_name = "std::runtime_error",
                             .message = "patient nom=DUPONT, prenom=Jean",
                             .trace = "frame nom=" + tail,
                             .thread_name = "monitor"};

    const auto body = crash_report_body(crash, station());

    EXPECT_EQ(body["message"], "patient nom=[PII], prenom=[PII]");
    const std::string sent_trace = body["traceback"];
    // Cutting first would send "DUPONT" without the "nom=" before it, and the redaction would have
    // no key to find it by.
    EXPECT_EQ(sent_trace.find("DUPONT"), std::string::npos);
    EXPECT_TRUE(sent_trace.ends_with("\nruntime_error: boom!"));
}

TEST(CrashReportBody, ClassNameDropsNamespacesOnly)
{
    // Only a "::" outside the template arguments ends a namespace: cutting at the last one would
    // turn "ns::Holder<std::string>" into "string>". An empty name becomes "Exception".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"std::runtime_error", "runtime_error"},
        {"velmora::counter::ProbeError", "ProbeError"},
        {"ns::Holder<std::string>", "Holder<std::string>"},
        {"int", "int"},
        {"", "Exception"},
    };
    for (const auto& [type_name, expected] : cases) {
        EXPECT_EQ(exception_class_name(type_name), expected) << type_name;
    }
}

TEST_F(CrashReporterTest, OneReportPerClassPerWindowWhileEveryOccurrenceIsLogged)
{
    const LogCapture log(APP_LOGGER_NAME);
    const auto reporter = make(server.base_url());

    reporter->report_uncaught(details("std::runtime_error", "first"));
    // One second short of the window, so "second" is logged but not sent. The other class has its
    // own window and goes out at once.
    clock->advance(1799.0);
    reporter->report_uncaught(details("std::runtime_error", "second"));
    reporter->report_uncaught(details("velmora::counter::ProbeError", "other class"));
    // Now exactly 1800 s after "first": the window is over at that very second, and the blocked
    // report at 1799 s has not restarted it.
    clock->advance(1.0);
    reporter->report_uncaught(details("std::runtime_error", "third"));

    const auto sent = reports();
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[0].json()->at("message"), "first");
    EXPECT_EQ(sent[1].json()->at("error_class"), "ProbeError");
    EXPECT_EQ(sent[2].json()->at("message"), "third");
    const auto lines = log.messages_starting(spdlog::level::err, "[CRASH] Exception non gérée (worker)\n");
    // Four reports were made and three were sent; the blocked one still has its line in the log.
    EXPECT_EQ(lines.size(), 4U);
}

TEST(CrashLogTrace, TheMessagePassesTheOneCutAndTheTraceKeepsItsEnd)
{
    // 5000 letters, the line break and the 20 characters after it give the 5021 bytes named below.
    // Only the first 200 characters of the message are logged, so the text after the break never
    // starts a log line of its own.
    const std::string server_text = std::string(5'000, 'e') + "\n[RENOUV] forged line";
    EXPECT_EQ(logged_trace(details("std::runtime_error", server_text)),
              "  in thread worker\nstd::runtime_error: " + std::string(200, 'e') + "\u2026 (5021 octets)");
    // A trace whose frames alone pass the bound keeps its last characters, the exception's line among them.
    const std::vector<std::string> frames(400, "  at velmora::deep::frame (frame.cpp:1)");
    const CrashDetails deep {
        .type_name = "std::logic_error", .message = "fin", .trace = format_trace(frames, "std::logic_error", "fin")};
    const std::string logged = logged_trace(deep);
    // An exact match, not just an upper bound: the cut uses all the room it has. The text is
    // ASCII, so size() counts characters.
    EXPECT_EQ(logged.size(), ERROR_TRACE_MAX_CHARS);
    EXPECT_TRUE(logged.ends_with("(frame.cpp:1)\nstd::logic_error: fin")) << logged.substr(logged.size() - 80);
}

TEST_F(CrashReporterTest, AFailedSendStillBlocksItsClassForTheWindow)
{
    // The server lives only inside this lambda; once it returns, the address no longer has a
    // listener and a request to it fails.
    const std::string closed = [] {
        const FakeServer gone;
        return gone.url(velmora::testing::DESKTOP_ERROR_ROUTE);
    }();
    const auto reporter = make(server.base_url());
    // The reporter keeps the real server's address, and the hook turns the request away just
    // before it leaves. Only this one send fails, while the reporter's own state is what it would
    // be in normal use.
    http->add_hook(server.base_url(), {.before = [&](core::HttpRequest& request) { request.url = closed; }, .after = {}});
    reporter->report_uncaught(details("std::runtime_error", "lost"));
    // From here the route works again, so the absence of "blocked" comes from the window and not
    // from the hook. The delivery of "delivered" confirms it.
    http->remove_hook(server.base_url());

    reporter->report_uncaught(details("std::runtime_error", "blocked"));
    reporter->report_uncaught(details("std::logic_error", "delivered"));

    const auto sent = reports();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].json()->at("message"), "delivered");
}

TEST_F(CrashReporterTest, SendsOnItsOwnThreadWithATenSecondTimeOut)
{
    std::vector<core::HttpRequest> seen;
    // Copies the request as it is about to leave, because the time-outs and the redirect setting
    // cannot be seen from the server's side.
    http->add_hook(server.base_url(), {.before = [&](core::HttpRequest& request) { seen.push_back(request); }, .after = {}});
    std::vector<std::string> threads;
    make(server.base_url(), inline_runner(&threads))->report_uncaught(details("std::runtime_error", "x"));

    // The inline runner starts no thread; it records the name that the reporter asks for.
    EXPECT_EQ(threads, std::vector<std::string>{"crash-report"});
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].url, server.url(velmora::testing::DESKTOP_ERROR_ROUTE));
    EXPECT_DOUBLE_EQ(seen[0].connect_timeout_seconds, 10.0);
    EXPECT_DOUBLE_EQ(seen[0].read_timeout_seconds, 10.0);
    EXPECT_FALSE(seen[0].follow_redirects);
}

TEST_F(CrashReporterTest, ThreadBarrierReportsUnderTheThreadsNameOrAQuestionMark)
{
    const auto reporter = make(server.base_url());
    // These options tie the thread barrier to the reporter: an exception that leaves a thread's
    // job becomes a report instead of ending the process.
    const core::ThreadOptions options = crash_thread_options(reporter);
    {
        // The jthread joins at the end of this block, so the first report is complete before the
        // clock moves.
        std::jthread named = core::start_thread(
            "pharmaml-telecom", [](std::stop_token) { throw ProbeError("disk gone"); }, options);
    }
    // Both throws are of the same class, so without this step the second would fall into the first
    // one's window.
    clock->advance(ERROR_REPORT_WINDOW_S);
    // False says that the job threw. The empty name is what becomes "?" in the report.
    EXPECT_FALSE(core::run_guarded("", [] { throw ProbeError("anonymous"); }, options));

    const auto sent = reports();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].json()->at("thread_name"), "pharmaml-telecom");
    EXPECT_EQ(sent[0].json()->at("error_class"), "ProbeError");
    EXPECT_EQ(sent[0].json()->at("message"), "disk gone");
    EXPECT_EQ(sent[1].json()->at("thread_name"), "?");
    // Real frames: the barrier that caught and, for the guarded call made here, this test's own frame.
    const std::string named_trace = sent[0].json()->at("traceback");
    EXPECT_NE(named_trace.find("velmora::core::run_guarded"), std::string::npos) << named_trace;
    // The made-up frame from details() must not appear in a trace taken from a real throw.
    EXPECT_EQ(named_trace.find("  in thread "), std::string::npos) << named_trace;
    const std::string direct_trace = sent[1].json()->at("traceback");
    EXPECT_NE(direct_trace.find("ThreadBarrierReportsUnderTheThreadsNameOrAQuestionMark"), std::string::npos)
        << direct_trace;
    EXPECT_NE(direct_trace.find("crash_reports_test.cpp:"), std::string::npos) << direct_trace;
    // The last line carries the full type name with each namespace, unlike error_class, which
    // holds only "ProbeError".
    EXPECT_TRUE(direct_trace.ends_with("\nvelmora::counter::crash_reports_test::ProbeError: anonymous")) << direct_trace;
}

TEST_F(CrashReporterTest, EventLoopGuardReportsAsMainThreadThenRunsThePreviousHandler)
{
    std::vector<std::string> order;
    auto reporter = std::make_shared<CrashReporter>(http, clock,
        CrashReporterOptions{
            .base_url = server.base_url(),
            .station = station,
            .runner = [&](const std::string&, std::function<void()> job) {
                // Noted before the job runs, so the order list shows the report starting ahead of
                // the previous handler.
                order.push_back("report started");
                job();
            },
            .previous_main_thread_handler = [&](const CrashDetails& crash) { order.push_back("previous: " + crash.message); },
        });

    EXPECT_TRUE(reporter->run_on_main_thread([] {}));
    // An int carries no message, so the text falls back to "unknown exception" while the class is
    // still known as "int". The call before it does not throw, returns true and leaves no entry in
    // the list.
    EXPECT_FALSE(reporter->run_on_main_thread([] { throw 42; }));

    EXPECT_EQ(order, (std::vector<std::string>{"report started", "previous: unknown exception"}));
    const auto sent = reports();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].json()->at("thread_name"), "MainThread");
    EXPECT_EQ(sent[0].json()->at("error_class"), "int");
    const std::string trace = sent[0].json()->at("traceback");
    EXPECT_NE(trace.find("EventLoopGuardReportsAsMainThreadThenRunsThePreviousHandler"), std::string::npos) << trace;
}

TEST_F(CrashReporterTest, EventLoopTraceOnTheStandardErrorIsRedactedAndCut)
{
    auto reporter = std::make_shared<CrashReporter>(http, clock,
        CrashReporterOptions{.base_url = server.base_url(),
                             .station = station,
                             .runner = [](const std::string&, std::function<void()> job) { job(); }});
    ::testing::internal::CaptureStderr();
    // The message tries three things at once: a value to be redacted, a line break that could
    // start a line of its own, and 40000 characters that must be cut.
    EXPECT_FALSE(reporter->run_on_main_thread(
        [] { throw std::runtime_error("prenom=JEAN\r\n[FORGED] " + std::string(40000, 'x')); }));
    const std::string standard_error = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(standard_error.find("JEAN"), std::string::npos) << standard_error.substr(0, 300);
    EXPECT_EQ(standard_error.find("\n[FORGED]"), std::string::npos) << "every further line of the trace is marked";
    // Lines after the first begin with this mark, so a break inside a message cannot pass for a
    // new entry.
    EXPECT_NE(standard_error.find("\n  | "), std::string::npos) << standard_error.substr(0, 300);
    // The whole output stays under 16448 bytes, though the message alone has more than 40000.
    EXPECT_LT(standard_error.size(), 16384U + 64U);
}

// Ends the process through std::terminate from a thread nobody guards; the report must have left before.
void die_in_unguarded_thread(const std::string& base_url)
{
    const auto child_clock = std::make_shared<core::ManualClock>();
    // No runner is given here, unlike in the other tests, so the reporter's default one has to get
    // the report out while the process is ending.
    install_terminate_handler(std::make_shared<CrashReporter>(std::make_shared<core::HttpClient>(), child_clock,
        CrashReporterOptions{.base_url = base_url, .station = station}));
    // A plain std::thread has no barrier, so the exception reaches std::terminate. The join keeps
    // the calling thread waiting until that ends the process.
    std::thread([] { throw ProbeError("escaped nom=MARTIN"); }).join();
}

TEST_F(CrashReporterTest, TerminateHandlerSendsBeforeTheProcessEnds)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A child forked from this threaded process can wait for ever on a lock of the sanitizer's allocator that one
    // of the fake server's threads held at the fork; the plain build runs this test.
    GTEST_SKIP() << "forked death test under a sanitizer";
#endif
    // The child must reach this process's server: a forked child, not a fresh run of the test binary.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    // The empty pattern accepts any error output, so this checks only that the child died. What it
    // sent is checked below, in the parent, whose server received it.
    EXPECT_DEATH(die_in_unguarded_thread(server.base_url()), "");
    // The flag is global to the binary, so the saved style is put back for the tests that follow.
    GTEST_FLAG_SET(death_test_style, style);

    const auto sent = reports();
    ASSERT_EQ(sent.size(), 1U);
    const auto body = *sent[0].json();
    EXPECT_EQ(body["error_class"], "ProbeError");
    EXPECT_EQ(body["message"], "escaped nom=[PII]");
    // The thread was started without a name, so the report shows the same mark as an empty name
    // does.
    EXPECT_EQ(body["thread_name"], "?");
    // Nothing unwound before the handler: the throwing function is among the frames, with its file and line.
    const std::string trace = body["traceback"];
    // The throw happens in a lambda on another thread's stack; the function's name is found there
    // because a lambda's symbol includes the function that encloses it.
    EXPECT_NE(trace.find("die_in_unguarded_thread"), std::string::npos) << trace;
    EXPECT_NE(trace.find("crash_reports_test.cpp:"), std::string::npos) << trace;
    // The redaction covers the trace as well as the message, since the exception's text stands in
    // both.
    EXPECT_TRUE(trace.ends_with("ProbeError: escaped nom=[PII]")) << trace;
}

} // namespace crash_reports_test
} // namespace velmora::counter
