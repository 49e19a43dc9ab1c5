// Log upload on request against a fake main server: the raw tail of the file, the note for a missing file, the
// multipart fields in order, the 30 s time-out, one upload per file per 900 s recorded before the attempt, and
// the answers' flags.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/http.h"
#include "counter/process/app_log.h"
#include "counter/reports/log_upload.h"
#include "support/fake_main_reports.h"
#include "support/fake_server.h"
#include "support/log_capture.h"
#include "support/named_pipe.h"

namespace velmora::counter {
namespace log_upload_test {

using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::RecordedRequest;

// Bytes 0..255 repeated: every position in the file is told apart by its neighbours.
std::string patterned_bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    }
    return bytes;
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class LogUploadTest : public ::testing::Test {
protected:
    LogUploadTest() { velmora::testing::install_main_reports_routes(server); }

    std::shared_ptr<LogUploader> make(std::string base_url)
    {
        return std::make_shared<LogUploader>(http, clock,
            LogUploaderOptions{
                .base_url = std::move(base_url),
                .station = [] { return ReportStation{.num_pharma = "12345", .num_comptoir = 2, .hostname = "COMPTOIR-2"}; },
                .wp_log_file = wp_log,
                .updater_log_file = updater_log,
            });
    }

    std::vector<RecordedRequest> uploads() const
    {
        return velmora::testing::posts_to(server, velmora::testing::DESKTOP_LOGS_UPLOAD_ROUTE);
    }

    QTemporaryDir dir;
    const std::filesystem::path data_dir{dir.path().toStdString()};
    const std::filesystem::path wp_log = data_dir / "velmora_wp_feedback.log";
    const std::filesystem::path updater_log = updater_log_path(data_dir);
    FakeServer server;
    std::shared_ptr<core::HttpClient> http = std::make_shared<core::HttpClient>();
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
};

TEST(LogTail, IsTheLastBytesRawOrTheWholeSmallerFile)
{
    const QTemporaryDir dir;
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "app.log";
    for (const std::size_t size : {std::size_t{0}, std::size_t{100000}, LOG_UPLOAD_TAIL_BYTES,
                                   LOG_UPLOAD_TAIL_BYTES + 1, std::size_t{5'000'000}}) {
        const std::string bytes = patterned_bytes(size);
        write_bytes(path, bytes);
        const auto tail = read_log_tail(path, LOG_UPLOAD_TAIL_BYTES);
        ASSERT_TRUE(tail.has_value()) << size;
        const std::size_t kept = std::min(size, LOG_UPLOAD_TAIL_BYTES);
        EXPECT_EQ(*tail, bytes.substr(size - kept)) << size;
    }
    EXPECT_FALSE(read_log_tail(path.parent_path() / "absent.log", LOG_UPLOAD_TAIL_BYTES).has_value());
}

TEST_F(LogUploadTest, ALogThatIsNotARegularFileIsRefusedAtOnceAndNothingIsSent)
{
    // A link to an endless device would be read without end, a pipe without a writer would hold the upload.
    std::filesystem::create_directories(updater_log.parent_path());
    if (!velmora::test::make_named_pipe(updater_log)) {
        GTEST_SKIP() << "cannot make a named pipe here";
    }
    const bool has_zero = std::filesystem::exists("/dev/zero");
    if (has_zero) {
        std::filesystem::create_symlink("/dev/zero", wp_log);
    }
    const LogCapture log(APP_LOGGER_NAME);
    const auto uploader = make(server.base_url());
    EXPECT_TRUE(velmora::test::returns_without_a_writer(updater_log, [&] {
        uploader->upload_updater_log();
        if (has_zero) {
            uploader->upload_local_log();
        }
    }));
    EXPECT_TRUE(uploads().empty());
    std::vector<std::string> expected {"[LOGS] Upload du log updater échoué: cannot read " + updater_log.string()};
    if (has_zero) {
        expected.push_back("[LOGS] Upload du log wp échoué: cannot read " + wp_log.string());
    }
    EXPECT_EQ(log.messages(spdlog::level::warn), expected);
}

TEST_F(LogUploadTest, SendsTheFieldsInOrderThenTheTailAsATextFile)
{
    const std::string bytes = patterned_bytes(300000);
    write_bytes(wp_log, bytes);
    std::vector<core::HttpRequest> seen;
    http->add_hook(server.base_url(), {.before = [&](core::HttpRequest& request) { seen.push_back(request); }, .after = {}});
    const LogCapture log(APP_LOGGER_NAME);

    make(server.base_url() + "/")->upload_local_log();

    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 1U);
    ASSERT_EQ(seen.size(), 1U);
    std::vector<std::string> names;
    for (const auto& part : seen[0].multipart) {
        names.push_back(part.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"num_pharma", "app", "num_comptoir", "hostname", "file"}));
    EXPECT_EQ(sent[0].part("num_pharma")->content, "12345");
    EXPECT_EQ(sent[0].part("app")->content, "wp");
    EXPECT_EQ(sent[0].part("num_comptoir")->content, "2");
    EXPECT_EQ(sent[0].part("hostname")->content, "COMPTOIR-2");
    const auto* file = sent[0].part("file");
    EXPECT_EQ(file->file_name, "velmora_wp_feedback.log");
    EXPECT_EQ(file->content_type, "text/plain");
    EXPECT_EQ(file->content, bytes.substr(bytes.size() - LOG_UPLOAD_TAIL_BYTES));
    EXPECT_DOUBLE_EQ(seen[0].connect_timeout_seconds, 30.0);
    EXPECT_DOUBLE_EQ(seen[0].read_timeout_seconds, 30.0);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[LOGS] Log wp remonté (demande admin, HTTP 200)"});
}

TEST_F(LogUploadTest, AMissingUpdaterLogIsReplacedByANoteAndCountsAsUploaded)
{
    const LogCapture log(APP_LOGGER_NAME);
    make(server.base_url())->upload_updater_log();

    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].part("app")->content, "updater");
    const auto* file = sent[0].part("file");
    EXPECT_EQ(file->file_name, "updater.log");
    EXPECT_EQ(file->content_type, "text/plain");
    EXPECT_EQ(file->content,
              "[Velmora] " + updater_log.string() + " introuvable sur ce poste (composant jamais exécuté ?)");
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[LOGS] Log updater remonté (demande admin, HTTP 200)"});
}

TEST_F(LogUploadTest, OneUploadPerFilePer900SecondsEvenWhenTheAttemptFailed)
{
    write_bytes(wp_log, "line\n");
    const auto uploader = make(server.base_url());
    const LogCapture log(APP_LOGGER_NAME);
    const std::string closed = [] {
        const FakeServer gone;
        return gone.url(velmora::testing::DESKTOP_LOGS_UPLOAD_ROUTE);
    }();

    http->add_hook(server.base_url(), {.before = [&](core::HttpRequest& request) { request.url = closed; }, .after = {}});
    uploader->upload_local_log();
    http->remove_hook(server.base_url());
    ASSERT_EQ(log.messages_starting(spdlog::level::warn, "[LOGS] Upload du log wp échoué: ").size(), 1U);

    clock->advance(600.0);
    uploader->upload_local_log();
    uploader->upload_updater_log();
    ASSERT_EQ(uploads().size(), 1U);
    EXPECT_EQ(uploads()[0].part("app")->content, "updater");

    clock->advance(300.0);
    uploader->upload_local_log();
    ASSERT_EQ(uploads().size(), 2U);
    EXPECT_EQ(uploads()[1].part("app")->content, "wp");
    EXPECT_EQ(log.lines().size(), 3U); // the failure and two uploads: a refused demand logs nothing
}

TEST_F(LogUploadTest, AnErrorStatusIsLoggedLikeAnyAnswerAndNotRetried)
{
    server.answer("POST", velmora::testing::DESKTOP_LOGS_UPLOAD_ROUTE, velmora::testing::ScriptedAnswer::empty(503));
    const LogCapture log(APP_LOGGER_NAME);
    make(server.base_url())->upload_local_log();

    EXPECT_EQ(uploads().size(), 1U);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[LOGS] Log wp remonté (demande admin, HTTP 503)"});
}

TEST_F(LogUploadTest, AnswersAskForTheirLogsInOrder)
{
    struct Case {
        nlohmann::json answer;
        std::vector<std::string> apps;
    };
    const std::vector<Case> cases = {
        {{{"upload_logs", true}, {"upload_logs_updater", true}}, {"wp", "updater"}},
        {{{"upload_logs_updater", 1}}, {"updater"}},
        {{{"upload_logs", false}, {"upload_logs_updater", nullptr}}, {}},
        {{{"upload_logs", "false"}, {"upload_logs_updater", " Non "}}, {}},
        {{{"upload_logs", "oui"}, {"upload_logs_updater", "0"}}, {"wp"}},
        {nlohmann::json::array({"upload_logs"}), {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        server.clear_requests();
        make(server.base_url())->upload_requested(c.answer);
        std::vector<std::string> apps;
        for (const auto& request : uploads()) {
            apps.push_back(request.part("app")->content);
        }
        EXPECT_EQ(apps, c.apps) << c.answer.dump();
    }
}

} // namespace log_upload_test
} // namespace velmora::counter
