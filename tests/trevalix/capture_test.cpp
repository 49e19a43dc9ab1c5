#include "trevalix/capture.h"
#include "trevalix/capture_judge.h"

#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/named_pipe.h"
#include "trevalix/spool_fixture.h"

namespace velmora::trevalix::capture_test {

namespace fs = std::filesystem;
using velmora::testing::LogCapture;

// A test clock that advances by each pause, and runs what the writer does during that pause.
struct ScriptedTiming {
    double t = 100.0;
    std::vector<std::function<void()>> during_pauses;
    std::size_t pauses = 0;

    CaptureTiming timing()
    {
        return {.now = [this] { return t; },
                .sleep = [this](double seconds) {
                    t += seconds;
                    if (pauses < during_pauses.size()) {
                        during_pauses[pauses]();
                    }
                    ++pauses;
                }};
    }
};

void write(const fs::path& path, const std::string& bytes, std::ios::openmode mode = std::ios::trunc)
{
    std::ofstream(path, std::ios::binary | mode) << bytes;
}

class CaptureTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fs::path pdf = fs::path(dir.path().toStdString()) / "wph0042.pdf";
    ScriptedTiming clock;
};

TEST(IsValidPdf, NeedsTwoHundredBytesTheHeaderAndTheEndMarkerInTheLastKilobyte)
{
    const std::string body(200 - 10, 'x');
    EXPECT_TRUE(is_valid_pdf("%PDF-" + body + "%%EOF"));
    EXPECT_FALSE(is_valid_pdf("%PDF-" + body.substr(1) + "%%EOF"));  // 199 bytes
    EXPECT_FALSE(is_valid_pdf("%PDX-" + body + "%%EOF"));
    EXPECT_TRUE(is_valid_pdf("%PDF-" + body + "%%EOF" + std::string(1019, ' ')));
    EXPECT_FALSE(is_valid_pdf("%PDF-" + body + "%%EOF" + std::string(1020, ' ')));
    EXPECT_FALSE(is_valid_pdf(""));
}

TEST_F(CaptureTest, CompleteFileIsTakenAtTheSecondReadEvenOnceDeleted)
{
    const std::string content = testing::sample_pdf();
    write(pdf, content);
    clock.during_pauses = {[&] { fs::remove(pdf); }};
    LogCapture log(TREVALIX_LOGGER);
    EXPECT_EQ(capture_wph_pdf(pdf, clock.timing()), content);
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"capture OK wph0042.pdf : " + std::to_string(content.size())
                                       + " octets en 20 ms (2 lecture(s))"});
}

TEST_F(CaptureTest, FileStillBeingWrittenIsTakenOnceTwoCompleteReadsAgree)
{
    const std::string content = testing::sample_pdf();
    write(pdf, content.substr(0, 100));
    const std::string grown = content.substr(0, content.size() - 1) + "\n%%EOF\n";
    clock.during_pauses = {
        [&] { write(pdf, content.substr(100), std::ios::app); },  // complete at the second read
        [&] { write(pdf, grown); },                               // grows after a first end marker
    };
    EXPECT_EQ(capture_wph_pdf(pdf, clock.timing()), grown);
    EXPECT_EQ(clock.pauses, 3u);  // 5 ms, then 20 ms twice
    EXPECT_DOUBLE_EQ(clock.t, 100.0 + POLL_S + 2 * CONFIRM_DELAY_S);
}

TEST_F(CaptureTest, MissingOrNeverCompleteFileGivesNothingWithItsReason)
{
    LogCapture log(TREVALIX_LOGGER);
    EXPECT_EQ(capture_wph_pdf(pdf, clock.timing()), std::nullopt);
    EXPECT_EQ(clock.pauses, 0u);
    EXPECT_TRUE(log.messages(spdlog::level::info).at(0).starts_with("capture ratée (ouverture) wph0042.pdf : (2, "));

    write(pdf, "%PDF-" + std::string(189, 'x') + "%%EOF");  // 199 bytes
    EXPECT_EQ(capture_wph_pdf(pdf, clock.timing()), std::nullopt);
    // The budget ends at the first pause past 2.0 s.
    EXPECT_TRUE(log.messages(spdlog::level::info).back().starts_with("capture invalide wph0042.pdf : 199 octets après 200"));
    EXPECT_GE(clock.t, 100.0 + STABLE_TIMEOUT_S);
}

TEST_F(CaptureTest, APipeNamedLikeAScanIsGivenUpAtItsOpenAndTheNextScanIsStillTaken)
{
    // Captures are judged on one thread: a pipe whose open waited for a writer would hold every other one.
    const fs::path pipe = fs::path(dir.path().toStdString()) / "wph0009.pdf";
    if (!velmora::test::make_named_pipe(pipe)) {
        GTEST_SKIP() << "cannot make a named pipe here";
    }
    LogCapture log(TREVALIX_LOGGER);
    std::optional<std::string> from_pipe = "not captured";
    EXPECT_TRUE(
        velmora::test::returns_without_a_writer(pipe, [&] { from_pipe = capture_wph_pdf(pipe, clock.timing()); }));
    EXPECT_EQ(from_pipe, std::nullopt);
    EXPECT_EQ(clock.pauses, 0u);
    ASSERT_FALSE(log.messages(spdlog::level::info).empty());
    EXPECT_TRUE(log.messages(spdlog::level::info).at(0).starts_with("capture ratée (ouverture) wph0009.pdf : ("));

    const std::string content = testing::sample_pdf();
    write(pdf, content);
    EXPECT_EQ(capture_wph_pdf(pdf, clock.timing()), content);

    // Told apart before a capture takes the scan session; a file already gone is left to the capture.
    EXPECT_TRUE(leads_to_a_non_file(pipe));
    EXPECT_TRUE(leads_to_a_non_file(pipe.parent_path()));
    EXPECT_FALSE(leads_to_a_non_file(pdf));
    EXPECT_FALSE(leads_to_a_non_file(pipe.parent_path() / "wph0404.pdf"));
}

TEST_F(CaptureTest, FileLargerThanTheSpoolTakesIsGivenUpAtItsFirstReadWithoutBeingReadWhole)
{
    // A complete PDF one byte over the cap, written sparse: its end marker lies past the cap.
    write(pdf, testing::sample_pdf());
    std::filesystem::resize_file(pdf, CAPTURE_MAX_BYTES - 5);
    write(pdf, "%%EOF\n", std::ios::app);
    ASSERT_EQ(fs::file_size(pdf), CAPTURE_MAX_BYTES + 1);
    LogCapture log(TREVALIX_LOGGER);
    EXPECT_EQ(capture_wph_pdf(pdf, clock.timing()), std::nullopt);
    EXPECT_EQ(clock.pauses, 0u);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string> {"capture refusée wph0042.pdf : plus de 20971520 octets"});

    fs::resize_file(pdf, CAPTURE_MAX_BYTES - 6); // at the cap: taken
    write(pdf, "%%EOF\n", std::ios::app);
    const auto taken = capture_wph_pdf(pdf, clock.timing());
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->size(), CAPTURE_MAX_BYTES);
}

TEST_F(CaptureTest, StopEndsTheCaptureBeforeItsFirstReadOrBetweenTwoReads)
{
    write(pdf, testing::sample_pdf());
    LogCapture log(TREVALIX_LOGGER);
    std::stop_source before;
    before.request_stop();
    EXPECT_EQ(capture_wph_pdf(pdf, clock.timing(), before.get_token()), std::nullopt);
    EXPECT_EQ(clock.pauses, 0u);

    std::stop_source during;
    clock.during_pauses = {[&] { during.request_stop(); }};
    EXPECT_EQ(capture_wph_pdf(pdf, clock.timing(), during.get_token()), std::nullopt);
    EXPECT_EQ(clock.pauses, 1u);
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string> {"capture abandonnée wph0042.pdf : arrêt demandé après 0 ms",
                                         "capture abandonnée wph0042.pdf : arrêt demandé après 20 ms"}));
}

// Files judged together: each at its own pace and against its own bound, the real scan among them taken within
// the bound of its sighting; past MAX_CANDIDATES the oldest is given up at once.
TEST_F(CaptureTest, FilesAreJudgedTogetherAndPastTheCapTheOldestIsGivenUp)
{
    const fs::path folder = fs::path(dir.path().toStdString());
    std::vector<std::pair<std::string, double>> judged;
    CaptureJudge judge(
        clock.timing(),
        {.captured = [&](const fs::path& path,
                         const std::string&) { judged.emplace_back("captured " + path.filename().string(), clock.t); },
         .missed = [&](const fs::path& path) { judged.emplace_back("missed " + path.filename().string(), clock.t); }});
    for (std::size_t i = 0; i < MAX_CANDIDATES; ++i) {
        const fs::path decoy = folder / ("wph" + std::to_string(1000 + i) + ".pdf");
        write(decoy, "pas un PDF");
        judge.add(decoy);
    }
    write(pdf, testing::sample_pdf());
    judge.add(pdf);
    LogCapture log(TREVALIX_LOGGER);
    judge.judge_all({});

    ASSERT_EQ(judged.size(), MAX_CANDIDATES + 1);
    EXPECT_EQ(judged[0], std::make_pair(std::string("missed wph1000.pdf"), 100.0));
    EXPECT_EQ(judged[1], std::make_pair(std::string("captured wph0042.pdf"), 100.0 + CONFIRM_DELAY_S));
    for (std::size_t i = 2; i < judged.size(); ++i) {
        EXPECT_TRUE(judged[i].first.starts_with("missed wph1")) << judged[i].first;
        EXPECT_GE(judged[i].second, 100.0 + STABLE_TIMEOUT_S);
        EXPECT_LT(judged[i].second, 100.0 + STABLE_TIMEOUT_S + POLL_S + 1e-9);
    }
    EXPECT_EQ(log.messages(spdlog::level::info).at(0),
              "capture abandonnée wph1000.pdf : plus de 64 fichiers en attente");
}

} // namespace velmora::trevalix::capture_test
