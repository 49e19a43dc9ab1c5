#include "trevalix/spool.h"

#include <chrono>
#include <functional>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/log_capture.h"
#include "support/named_pipe.h"
#include "trevalix/protected_files.h"
#include "trevalix/spool_fixture.h"

namespace velmora::trevalix::spool_sending_test {

namespace fs = std::filesystem;
using fakes::HDS_ROUTE_ORDO_UPLOAD;
using fakes::ScriptedAnswer;
using testing::SpoolFixture;

class SpoolSendingTest : public ::testing::Test, protected SpoolFixture {
protected:
    std::string error_file_of(const fs::path& base)
    {
        return core::read_file_bytes(spool_dir() / REJECTED_DIR / (base.filename().string() + ".error.txt"))
            .value_or("<missing>");
    }
};

TEST_F(SpoolSendingTest, PassSendsEachPieceAsMultipartAndOneFailureHoldsBackNoOther)
{
    std::vector<std::string> uploaded;
    const auto spool = make_spool(testing::NUM_PHARMA, fakes::FAKE_HDS_KEY,
                                  [&](const std::string& id) { uploaded.push_back(id); });
    const std::string first = spool->enqueue(testing::sample_pdf("one"));
    clock->advance(0.002);
    const std::string second = spool->enqueue(testing::sample_pdf("two"));
    clock->advance(0.002);
    const std::string third = spool->enqueue(testing::sample_pdf("three"));
    const auto bases = spool->pending();
    hds.queue_answer(HDS_ROUTE_ORDO_UPLOAD, ScriptedAnswer::text("busy", 202));
    hds.queue_answer(HDS_ROUTE_ORDO_UPLOAD, ScriptedAnswer::text("indisponible", 503));

    EXPECT_FALSE(spool->process_once());
    EXPECT_EQ(uploaded, (std::vector<std::string>{first, third}));
    EXPECT_EQ(spool->pending(), std::vector<fs::path>{bases[1]});
    EXPECT_EQ(spool->sent(), 2);
    EXPECT_EQ(spool->last_error(), "");  // the third's success cleared the second's failure

    const auto requests = hds.requests(HDS_ROUTE_ORDO_UPLOAD);
    ASSERT_EQ(requests.size(), 3u);
    const auto& sent = requests[2];
    EXPECT_EQ(sent.header("X-Api-Key"), fakes::FAKE_HDS_KEY);
    EXPECT_EQ(sent.parts.size(), 4u);
    EXPECT_EQ(sent.part("num_pharma")->content, testing::NUM_PHARMA);
    EXPECT_EQ(sent.part("client_id")->content, third);
    EXPECT_TRUE(sent.part("scanned_at")->content.ends_with("+00:00"));
    EXPECT_EQ(sent.part("file")->file_name, bases[2].filename().string() + ".pdf");
    EXPECT_EQ(sent.part("file")->content_type, "application/pdf");
    EXPECT_EQ(sent.part("file")->content, testing::sample_pdf("three"));
}

TEST_F(SpoolSendingTest, EachAnswerDeletesKeepsOrQuarantinesThePiece)
{
    enum class Fate { Sent, Kept, Quarantined };
    struct Case {
        int status;
        Fate fate;
        std::string last_error;
        std::string body = "non";
    };
    const std::string over_cap(core::DEFAULT_BODY_MAX_BYTES + 1, 'x');
    const std::string refused = "réseau : " + std::string(core::to_string(core::HttpErrorKind::TooLarge))
        + ": answer body over " + std::to_string(core::DEFAULT_BODY_MAX_BYTES) + " bytes";
    const Case cases[] = {
        {200, Fate::Sent, ""},
        {200, Fate::Kept, refused, over_cap}, // an answer refused for its size took nothing
        {202, Fate::Kept, refused, over_cap},
        {202, Fate::Sent, ""},
        {409, Fate::Sent, ""},
        {401, Fate::Kept, "HTTP 401 : clé API refusée ou pharmacie 750012345 non provisionnée"},
        {403, Fate::Kept, "HTTP 403 : clé API refusée ou pharmacie 750012345 non provisionnée"},
        {400, Fate::Quarantined, "HTTP 400 : non"},
        {413, Fate::Quarantined, "HTTP 413 : non"},
        {415, Fate::Quarantined, "HTTP 415 : non"},
        {422, Fate::Quarantined, "HTTP 422 : non"},
        {404, Fate::Kept, "HTTP 404 : non"},
        {429, Fate::Kept, "HTTP 429 : non"},
        {500, Fate::Kept, "HTTP 500 : non"},
        {302, Fate::Kept, "HTTP 302 : non"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.body.size()) + " bytes");
        const auto spool = make_spool();
        spool->purge();
        spool->enqueue(testing::sample_pdf());
        const fs::path base = spool->pending().at(0);
        hds.queue_answer(HDS_ROUTE_ORDO_UPLOAD, ScriptedAnswer::text(c.body, c.status));
        velmora::testing::LogCapture log(TREVALIX_LOGGER);

        EXPECT_EQ(spool->process_once(), c.fate != Fate::Kept);
        EXPECT_EQ(spool->last_error(), c.last_error);
        EXPECT_EQ(spool->pending().size(), c.fate == Fate::Kept ? 1u : 0u);
        EXPECT_EQ(spool->sent(), c.fate == Fate::Sent ? 1 : 0);
        EXPECT_EQ(spool->rejected_files().size(), c.fate == Fate::Quarantined ? 1u : 0u);
        if (c.fate == Fate::Sent) {
            EXPECT_EQ(log.messages(spdlog::level::info).back(),
                      "upload OK " + base.filename().string() + " (HTTP " + std::to_string(c.status) + ")");
        }
        if (c.status == 404 || c.status == 429) {
            EXPECT_EQ(log.messages(spdlog::level::warn),
                      std::vector<std::string>{"upload différé " + base.filename().string() + " : " + c.last_error});
        }
    }
}

TEST_F(SpoolSendingTest, DefinitiveRefusalKeepsThePieceAsideWithTheTimeAndTheCutReason)
{
    const auto spool = make_spool();
    spool->enqueue(testing::sample_pdf());
    const fs::path base = spool->pending().at(0);
    // A long answer that tries to forge a line of the log and of the note, and to reorder what follows.
    hds.queue_answer(HDS_ROUTE_ORDO_UPLOAD,
                     ScriptedAnswer::text("ligne 1\n[HDS] forged\u202Eline\r\n" + std::string(5'000, 'z'), 422));
    velmora::testing::LogCapture log(TREVALIX_LOGGER);

    EXPECT_TRUE(spool->process_once());
    const fs::path rejected = spool_dir() / REJECTED_DIR;
    EXPECT_TRUE(fs::exists(rejected / (base.filename().string() + ".pdf")));
    EXPECT_TRUE(fs::exists(rejected / (base.filename().string() + ".json")));
    const std::string text = error_file_of(base);
    const std::size_t first_end = text.find('\n');
    EXPECT_TRUE(text.substr(0, first_end).ends_with("+00:00"));
    // The note support reads: line feeds as blanks, the other controls escaped, the answer's first 200 characters.
    const std::string reason = "HTTP 422 : ligne 1 [HDS] forged\\u202Eline\\r " + std::string(167, 'z');
    EXPECT_EQ(text.substr(first_end + 1), reason + "\n");
    EXPECT_EQ(spool->last_error(), reason);
    const auto errors = log.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(" — " + reason + ". Pièce conservée"), std::string::npos) << errors[0];
    EXPECT_EQ(spool->rejected(), 1);
    EXPECT_EQ(spool->status()["rejected"], 1);
}

TEST_F(SpoolSendingTest, UnreadableSidecarsAreQuarantinedAndTheThreadGoesOn)
{
    const auto spool = make_spool();
    struct Case {
        std::string sidecar;
    };
    const std::string too_deep = std::string(30000, '[') + std::string(30000, ']');
    const std::string too_large = R"({"client_id": ")" + std::string(SPOOL_MAX_SIDECAR_BYTES, 'a') + R"("})";
    for (const std::string& sidecar : {std::string("pas du json"), std::string("[1, 2]"),
                                       std::string(R"({"scanned_at": "x"})"), too_deep, too_large}) {
        spool->enqueue(testing::sample_pdf());
        const fs::path base = spool->pending().at(0);
        write_sealed(core::file_below(base.string() + ".json", 0), sidecar, "test", *protection);
        EXPECT_TRUE(spool->process_once());
        EXPECT_TRUE(spool->pending().empty());
        EXPECT_TRUE(spool->last_error().starts_with("sidecar illisible : ")) << spool->last_error();
    }
    // A sidecar that is no regular file still makes its piece pending, and is set aside as unreadable.
    const struct {
        const char* what;
        std::function<bool(const fs::path& sidecar)> replace;
    } replaced[] = {
        {"a pipe", [](const fs::path& sidecar) { return velmora::test::make_named_pipe(sidecar); }},
        {"a folder", [](const fs::path& sidecar) { return fs::create_directories(sidecar / "dedans"); }},
    };
    for (const auto& c : replaced) {
        SCOPED_TRACE(c.what);
        spool->enqueue(testing::sample_pdf());
        const fs::path base = spool->pending().at(0);
        fs::remove(base.string() + ".json");
        ASSERT_TRUE(c.replace(base.string() + ".json"));
        ASSERT_EQ(spool->pending(), std::vector<fs::path> {base});
        EXPECT_TRUE(spool->process_once());
        EXPECT_TRUE(spool->pending().empty());
        EXPECT_TRUE(spool->last_error().starts_with("sidecar illisible : ")) << spool->last_error();
        EXPECT_FALSE(fs::exists(fs::symlink_status(base.string() + ".json"))) << "set aside with its PDF";
    }
    EXPECT_EQ(spool->rejected_files().size(), 7u);
    EXPECT_TRUE(hds.requests(HDS_ROUTE_ORDO_UPLOAD).empty());
}

TEST_F(SpoolSendingTest, PdfsThatDoNotUnsealOrAreOverTheCapAreQuarantinedAtOnce)
{
    const auto spool = make_spool();
    const struct {
        const char* what;
        std::function<void(const fs::path& pdf)> spoil;
    } cases[] = {
        {"junk in place of the seal", [](const fs::path& pdf) { write_private(core::file_below(pdf, 0), std::string(4096, 'j')); }},
        {"sealed by another machine",
         [&](const fs::path& pdf) {
             const platform::MachineKeyProtection other(fs::path(dir.path().toStdString()) / "autre_cle");
             write_sealed(core::file_below(pdf, 0), testing::sample_pdf(), "test", other);
         }},
        {"a file far over the cap",
         [](const fs::path& pdf) { fs::resize_file(pdf, SPOOL_MAX_PDF_BYTES + SEAL_MARGIN_BYTES + 2); }},
        // Never readable, however often retried: set aside, never opened to wait for a writer or read without end.
        {"a pipe in the PDF's place",
         [](const fs::path& pdf) {
             fs::remove(pdf);
             ASSERT_TRUE(velmora::test::make_named_pipe(pdf));
         }},
        {"a link to an endless device",
         [](const fs::path& pdf) {
             fs::remove(pdf);
             fs::create_symlink("/dev/zero", pdf);
         }},
    };
    for (const auto& c : cases) {
        spool->enqueue(testing::sample_pdf());
        const fs::path base = spool->pending().at(0);
        c.spoil(base.string() + ".pdf");
        EXPECT_TRUE(spool->process_once()) << c.what;
        EXPECT_TRUE(spool->pending().empty()) << c.what;
        EXPECT_TRUE(spool->last_error().starts_with("PDF illisible : ")) << c.what << ": " << spool->last_error();
        EXPECT_TRUE(error_file_of(base).find("PDF illisible : ") != std::string::npos) << c.what;
    }
    EXPECT_EQ(spool->rejected_files().size(), 5u);
    EXPECT_EQ(spool->rejected(), 5);
    EXPECT_TRUE(hds.requests(HDS_ROUTE_ORDO_UPLOAD).empty());
}

TEST_F(SpoolSendingTest, AnUnusableQuarantineCountsNothingAndMovesNothingWithoutItsNote)
{
    const auto spool = make_spool();
    spool->enqueue(testing::sample_pdf());
    const fs::path base = spool->pending().at(0);
    const fs::path rejected = spool_dir() / REJECTED_DIR;
    const fs::path note = rejected / (base.filename().string() + ".error.txt");
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
    } cases[] = {
        // (A file where the folder should be is replaced by a folder: spool_links_test.cpp.)
        // The note cannot be written (as on a full disk): a folder stands in its place.
        {"no note", [&] { fs::create_directories(note / "inside"); }, [&] { fs::remove_all(note); }},
        // The piece's names in the quarantine are taken by folders: nothing moves, and they are no quarantined PDF.
        {"names taken",
         [&] {
             for (const char* suffix : {".pdf", ".json"}) {
                 fs::create_directories(rejected / (base.filename().string() + suffix) / "inside");
             }
         },
         [&] { fs::remove_all(rejected); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        hds.queue_answer(HDS_ROUTE_ORDO_UPLOAD, ScriptedAnswer::text("non", 422));
        velmora::testing::LogCapture log(TREVALIX_LOGGER);
        EXPECT_FALSE(spool->process_once());
        EXPECT_EQ(spool->pending(), std::vector<fs::path> {base});
        EXPECT_EQ(spool->rejected(), 0);
        EXPECT_TRUE(spool->rejected_files().empty());
        EXPECT_EQ(spool->last_error(), "HTTP 422 : non");
        const auto errors = log.messages(spdlog::level::err);
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_TRUE(errors[0].starts_with("quarantaine impossible pour " + base.filename().string())) << errors[0];
        c.mend();
    }
    hds.queue_answer(HDS_ROUTE_ORDO_UPLOAD, ScriptedAnswer::text("non", 422));
    EXPECT_TRUE(spool->process_once());
    EXPECT_TRUE(spool->pending().empty());
    EXPECT_EQ(spool->rejected(), 1);
    EXPECT_NE(error_file_of(base).find("HTTP 422 : non"), std::string::npos);
}

TEST_F(SpoolSendingTest, FailingPassesWaitAlongTheBackOffAndASuccessfulPassStartsItAgain)
{
    velmora::testing::LogCapture log(TREVALIX_LOGGER);
    const auto spool = make_spool();
    std::vector<double> waits;
    for (int pass = 0; pass < 6; ++pass) {
        waits.push_back(spool->finish_pass(false).value_or(-1));
    }
    EXPECT_EQ(waits, (std::vector<double>{30, 60, 300, 900, 1800, 1800}));
    EXPECT_EQ(log.messages(spdlog::level::info).back(), "spool non vidé (0 en attente) : nouvel essai dans 1800s");
    EXPECT_EQ(spool->finish_pass(true), std::nullopt);
    EXPECT_EQ(spool->finish_pass(false), 30.0);
}

TEST_F(SpoolSendingTest, MissingConfigurationIsReportedOncePerChangeAndAgedPiecesQuoteIt)
{
    velmora::testing::LogCapture log(TREVALIX_LOGGER);
    const auto spool = make_spool(testing::NUM_PHARMA, "");
    spool->enqueue(testing::sample_pdf("a"));
    clock->advance(0.002);
    spool->enqueue(testing::sample_pdf("b"));
    EXPECT_FALSE(spool->process_once());
    EXPECT_FALSE(spool->process_once());
    EXPECT_EQ(log.messages_starting(spdlog::level::err, "2 ordonnance(s) en attente et RIEN N'EST ENVOYÉ").size(),
              1u);

    clock->advance(SPOOL_MAX_AGE_DAYS * 86400.0 + 60);
    spool->purge_old();
    const auto rejected = spool->rejected_files();
    ASSERT_EQ(rejected.size(), 2u);
    const fs::path first = rejected[0].parent_path() / rejected[0].stem();
    const fs::path second = rejected[1].parent_path() / rejected[1].stem();
    const std::string first_reason =
        "jamais envoyé en 7 jours (dernière erreur : configuration incomplète : num_pharma et/ou clé API manquants)";
    EXPECT_TRUE(error_file_of(first).ends_with("\n" + first_reason + "\n"));
    EXPECT_TRUE(error_file_of(second).ends_with("\njamais envoyé en 7 jours (dernière erreur : " + first_reason + ")\n"));
    EXPECT_TRUE(hds.requests(HDS_ROUTE_ORDO_UPLOAD).empty());
}

// A piece's age is counted on the spool's clock from the scan time its sidecar carries, whatever the files' own
// times say: with the clock a year behind the machine's or a year ahead of it, a piece is set aside once seven
// days have passed on that clock, and not before.
TEST_F(SpoolSendingTest, PiecesAgeOnTheSpoolsClockWhateverTheTimesOfTheirFiles)
{
    for (const double clock_ahead_s : {-365 * 86400.0, 365 * 86400.0}) {
        SCOPED_TRACE(clock_ahead_s);
        // Unconfigured: nothing leaves but by ageing.
        const auto spool = make_spool(testing::NUM_PHARMA, "");
        clock->advance(clock_ahead_s);
        spool->enqueue(testing::sample_pdf());
        clock->advance(SPOOL_MAX_AGE_DAYS * 86400.0 - 60);
        spool->purge_old();
        EXPECT_EQ(spool->pending().size(), 1u);
        EXPECT_TRUE(spool->rejected_files().empty());

        clock->advance(120);
        spool->purge_old();
        EXPECT_TRUE(spool->pending().empty());
        EXPECT_EQ(spool->rejected_files().size(), 1u);
        spool->purge();
    }
}

TEST_F(SpoolSendingTest, PurgeErasesPendingAndQuarantinedPiecesAndTheQuarantineFolder)
{
    const auto spool = make_spool();
    spool->enqueue(testing::sample_pdf("a"));
    hds.queue_answer(HDS_ROUTE_ORDO_UPLOAD, ScriptedAnswer::text("non", 422));
    spool->process_once();
    spool->enqueue(testing::sample_pdf("b"));
    clock->advance(0.002);
    spool->enqueue(testing::sample_pdf("c"));
    velmora::testing::LogCapture log(TREVALIX_LOGGER);

    EXPECT_EQ(spool->purge(), 3);
    EXPECT_FALSE(fs::exists(spool_dir() / REJECTED_DIR));
    EXPECT_TRUE(spool->pending().empty());
    EXPECT_EQ(spool->purge(), 0);
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"spool purgé : 3 pièce(s) effacée(s)", "spool purgé : 0 pièce(s) effacée(s)"}));
    EXPECT_EQ(spool->rejected(), 1);  // the object's count of quarantines stays
}

TEST_F(SpoolSendingTest, PlainHttpAwayFromTheLoopbackIsNeverSent)
{
    const auto spool = make_spool();
    spool->update_credentials(testing::NUM_PHARMA, constant_key("k"), "http://hds.example.fr");
    spool->enqueue(testing::sample_pdf());
    EXPECT_FALSE(spool->process_once());
    EXPECT_TRUE(spool->last_error().starts_with("réseau : ")) << spool->last_error();
    EXPECT_EQ(spool->pending().size(), 1u);
}

TEST_F(SpoolSendingTest, RunningSpoolSendsAPieceAsSoonAsItIsEnqueued)
{
    auto uploaded = std::make_shared<std::promise<std::string>>();
    const auto spool = make_spool(testing::NUM_PHARMA, fakes::FAKE_HDS_KEY,
                                  [uploaded](const std::string& id) { uploaded->set_value(id); });
    spool->start();
    const std::string client_id = spool->enqueue(testing::sample_pdf());
    auto future = uploaded->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(future.get(), client_id);
    spool->stop();
    EXPECT_EQ(hds.uploaded_client_ids(), std::vector<std::string>{client_id});
}

TEST_F(SpoolSendingTest, SelfTestReportsEachCheckWithoutTouchingTheSpool)
{
    struct Case {
        int status;
        bool key_ok;
        std::string detail;
    };
    const Case cases[] = {
        {404, true, "404 attendu (client_id de test inconnu) = authentification OK"},
        {403, false, "HTTP 403 : clé refusée, ou pharmacie 750012345 non provisionnée / inactive côté HDS"},
        {429, false, "429 : quota atteint, réessayer dans une minute"},
        {200, true, "HTTP 200 : " + std::string(120, 'b')},
        {500, false, "HTTP 500 : " + std::string(120, 'b')},
    };
    const auto spool = make_spool();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        hds.queue_answer(fakes::HDS_ROUTE_ORDO_STATUS, ScriptedAnswer::text(std::string(200, 'b'), c.status));
        const auto result = spool->selftest();
        EXPECT_EQ(result["ok"], c.key_ok);
        ASSERT_EQ(result["checks"].size(), 5u);
        EXPECT_EQ(result["checks"][2]["detail"], std::to_string(std::string(fakes::FAKE_HDS_KEY).size()) + " caractères");
        EXPECT_EQ(result["checks"][3]["detail"], "HTTP " + std::to_string(c.status) + " sur " + hds.base_url()
                                                     + "/api/v1/ordonnances/status/");
        EXPECT_EQ(result["checks"][4]["name"], "clé API acceptée");
        EXPECT_EQ(result["checks"][4]["ok"], c.key_ok);
        EXPECT_EQ(result["checks"][4]["detail"], c.detail);
        EXPECT_EQ(result.dump().find(fakes::FAKE_HDS_KEY), std::string::npos);
    }
    const auto body = hds.bodies(fakes::HDS_ROUTE_ORDO_STATUS).back();
    EXPECT_EQ(body["num_pharma"], testing::NUM_PHARMA);
    EXPECT_TRUE(body["client_id"].get<std::string>().starts_with("selftest-"));
    EXPECT_EQ(body["client_id"].get<std::string>().size(), 17u);
    EXPECT_FALSE(fs::exists(spool_dir() / STATE_FILE));

    spool->update_credentials(testing::NUM_PHARMA, constant_key("k"), "http://127.0.0.1:1");
    auto unreachable = spool->selftest();
    EXPECT_EQ(unreachable["checks"].back()["name"], "HDS joignable");
    EXPECT_EQ(unreachable["checks"].back()["ok"], false);
    EXPECT_EQ(unreachable["ok"], false);

    const auto unconfigured = make_spool("", "");
    const auto incomplete = unconfigured->selftest();
    EXPECT_EQ(incomplete["checks"].back(),
              (nlohmann::ordered_json{{"name", "joignabilité du HDS"},
                                      {"ok", false},
                                      {"detail", "non testée : configuration incomplète"}}));
    EXPECT_EQ(incomplete["checks"][2]["detail"], "absente, ou déchiffrement DPAPI impossible");
}

} // namespace velmora::trevalix::spool_sending_test
