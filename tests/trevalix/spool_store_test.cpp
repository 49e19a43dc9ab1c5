#include "trevalix/spool.h"

#include <sys/stat.h>

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/log_capture.h"
#include "trevalix/spool_fixture.h"

namespace velmora::trevalix::spool_store_test {

namespace fs = std::filesystem;
using testing::SpoolFixture;

unsigned mode_of(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777U;
}

void touch(const fs::path& path)
{
    std::ofstream(path) << "x";
}

class SpoolStoreTest : public ::testing::Test, protected SpoolFixture {};

TEST_F(SpoolStoreTest, EnqueueWritesASealedPieceNamedByStampAndClientIdWithItsSidecarAndState)
{
    const auto spool = make_spool();
    const std::string pdf = testing::sample_pdf();
    const std::string client_id = spool->enqueue(pdf);

    EXPECT_TRUE(std::regex_match(client_id, std::regex("[0-9a-f]{32}")));
    const auto pending = spool->pending();
    ASSERT_EQ(pending.size(), 1u);
    const std::string name = pending[0].filename().string();
    EXPECT_EQ(name.size(), 33u);
    EXPECT_TRUE(std::regex_match(name, std::regex("ordo_\\d{8}_\\d{6}_\\d{3}_" + client_id.substr(0, 8))));

    const fs::path pdf_path = pending[0].string() + ".pdf";
    const fs::path sidecar_path = pending[0].string() + ".json";
    // Nothing in the folder reads as a PDF or shows the client id; the owner alone may open it.
    EXPECT_EQ(core::read_file_bytes(pdf_path)->find("%PDF"), std::string::npos);
    EXPECT_EQ(core::read_file_bytes(sidecar_path)->find(client_id), std::string::npos);
    EXPECT_EQ(mode_of(spool_dir()), 0700U);
    EXPECT_EQ(mode_of(pdf_path), 0600U);
    EXPECT_EQ(mode_of(sidecar_path), 0600U);

    EXPECT_EQ(unsealed(pdf_path), pdf);
    const std::string sidecar = unsealed(sidecar_path);
    EXPECT_TRUE(std::regex_match(sidecar, std::regex("\\{\"client_id\": \"" + client_id
                                                     + "\", \"scanned_at\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:"
                                                       "\\d\\d(\\.\\d{6})?\\+00:00\"\\}")))
        << sidecar;

    const auto state = core::read_json_file(spool_dir() / STATE_FILE);
    ASSERT_TRUE(state);
    std::vector<std::string> keys;
    for (const auto& [key, value] : state->items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"configured", "paused", "hds_url", "num_pharma", "pending", "rejected",
                                              "sent", "last_success_at", "last_error", "updated_at"}));
    EXPECT_EQ((*state)["pending"], 1);
    EXPECT_EQ((*state)["hds_url"], hds.base_url());
    EXPECT_FALSE(fs::exists(spool_dir() / "_state.json.tmp"));
}

TEST_F(SpoolStoreTest, UnconfiguredSpoolStillKeepsThePieceAndSaysNothingWillLeave)
{
    struct Case {
        std::string num_pharma;
        std::string key;
    };
    for (const Case& c : {Case{"", fakes::FAKE_HDS_KEY}, Case{testing::NUM_PHARMA, ""}}) {
        velmora::testing::LogCapture log(TREVALIX_LOGGER);
        const auto spool = make_spool(c.num_pharma, c.key);
        spool->purge();
        spool->enqueue(testing::sample_pdf());
        EXPECT_FALSE(spool->configured());
        EXPECT_EQ(spool->pending().size(), 1u);
        EXPECT_EQ(log.messages_starting(spdlog::level::err, "ordonnance mise en attente mais AUCUN ENVOI POSSIBLE")
                      .size(),
                  1u);
        EXPECT_EQ((*core::read_json_file(spool_dir() / STATE_FILE))["configured"], false);
    }
}

TEST_F(SpoolStoreTest, KeyIsAskedAtEveryReadAndAFailingProviderReadsEmptyNamingOnlyTheErrorType)
{
    int calls = 0;
    std::string key;
    const auto spool = make_spool();
    spool->update_credentials(testing::NUM_PHARMA, [&] {
        ++calls;
        if (key == "boom") {
            throw std::runtime_error("secret-detail");
        }
        return key;
    });
    EXPECT_FALSE(spool->configured());
    key = "k-1";
    EXPECT_TRUE(spool->configured());
    EXPECT_EQ(calls, 2);

    velmora::testing::LogCapture log(TREVALIX_LOGGER);
    key = "boom";
    EXPECT_EQ(spool->api_key(), "");
    EXPECT_EQ(log.messages(spdlog::level::debug),
              std::vector<std::string>{"fournisseur de clé en erreur : std::runtime_error"});

    spool->update_credentials("", constant_key("k"));
    const int before = calls;
    EXPECT_FALSE(spool->configured());
    EXPECT_EQ(calls, before);
    EXPECT_EQ(spool->base_url(), hds.base_url());  // an empty address keeps the previous one
}

TEST_F(SpoolStoreTest, PendingListsCompletePiecesInNameOrderOnly)
{
    const auto spool = make_spool();
    for (const char* name : {"ordo_b.pdf", "ordo_b.json", "ordo_a.pdf", "ordo_a.json", "ordo_c.pdf", "ordo_d.PDF",
                             "ordo_d.json", "_state.json", "_state.json.tmp"}) {
        touch(spool_dir() / name);
    }
    fs::create_directory(spool_dir() / REJECTED_DIR);
    EXPECT_EQ(spool->pending(), (std::vector<fs::path>{spool_dir() / "ordo_a", spool_dir() / "ordo_b"}));
    EXPECT_TRUE(spool->rejected_files().empty());

    fs::remove_all(spool_dir());
    EXPECT_TRUE(spool->pending().empty());
    EXPECT_EQ(spool->status()["pending"], 0);
}

TEST_F(SpoolStoreTest, OversizedPdfOrFullSpoolIsRefusedWithNothingWritten)
{
    const auto spool = make_spool();
    EXPECT_THROW(spool->enqueue(std::string(SPOOL_MAX_PDF_BYTES + 1, 'x')), std::length_error);
    EXPECT_TRUE(fs::is_empty(spool_dir()));

    for (std::size_t i = 0; i < SPOOL_MAX_PIECES; ++i) {
        touch(spool_dir() / ("ordo_" + std::to_string(1000 + i) + ".pdf"));
        touch(spool_dir() / ("ordo_" + std::to_string(1000 + i) + ".json"));
    }
    EXPECT_THROW(spool->enqueue(testing::sample_pdf()), std::length_error);
    EXPECT_EQ(spool->pending().size(), SPOOL_MAX_PIECES);
}

TEST_F(SpoolStoreTest, StartClearsLeftoverTemporariesAndQuarantinesAPdfCutOffBeforeItsSidecar)
{
    {
        const auto first = make_spool();
        first->enqueue(testing::sample_pdf("kept"));
    }
    // A crash between the PDF and its sidecar, and one in the middle of a write.
    touch(spool_dir() / "ordo_20260101_100000_000_deadbeef.pdf");
    touch(spool_dir() / "ordo_20260101_100001_000_cafecafe.json.tmp");

    const auto spool = make_spool("", "");  // unconfigured: nothing leaves meanwhile
    spool->start();
    spool->stop();
    EXPECT_FALSE(fs::exists(spool_dir() / "ordo_20260101_100001_000_cafecafe.json.tmp"));
    EXPECT_EQ(spool->rejected_files(),
              std::vector<fs::path>{spool_dir() / REJECTED_DIR / "ordo_20260101_100000_000_deadbeef.pdf"});
    EXPECT_EQ(spool->pending().size(), 1u);
}

TEST_F(SpoolStoreTest, PauseAndStopAreIdempotentAndResumeRestartsTheBackOff)
{
    velmora::testing::LogCapture log(TREVALIX_LOGGER);
    const auto spool = make_spool("", "");
    spool->enqueue(testing::sample_pdf());
    spool->finish_pass(false);
    spool->finish_pass(false);
    spool->pause();
    spool->pause();
    EXPECT_TRUE(spool->paused());
    EXPECT_EQ(log.messages(spdlog::level::info).back(), "spool en pause (1 en attente)");
    spool->resume();
    EXPECT_FALSE(spool->paused());
    EXPECT_EQ(spool->fail_streak(), 0);
    EXPECT_EQ(spool->finish_pass(false), 30.0);
    spool->stop();
    spool->stop();
}

// The spool folder, or the whole `trevalix`, removed while the counter runs: the next scan makes the spool folder
// again for its owner alone at once, as its start made it, never open to other accounts meanwhile (with the usual
// umask, a folder made as any other is).
TEST_F(SpoolStoreTest, ASpoolFolderRemovedMeanwhileIsMadeAgainForItsOwnerAloneByTheNextScan)
{
    struct UsualUmask {
        mode_t before = ::umask(022);
        ~UsualUmask() { ::umask(before); }
    } const usual;
    const auto spool = make_spool();
    for (const fs::path& removed : {spool_dir(), spool_dir().parent_path()}) {
        SCOPED_TRACE(removed.filename().string());
        fs::remove_all(removed);

        spool->enqueue(testing::sample_pdf());

        EXPECT_EQ(mode_of(spool_dir()), 0700U);
        EXPECT_EQ(spool->pending().size(), 1U);
    }
}

} // namespace velmora::trevalix::spool_store_test
