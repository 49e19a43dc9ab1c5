#include "counter/process/earlier_temporaries.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/entry_kind.h"
#include "core/files.h"

namespace velmora::counter {
namespace earlier_temporaries_test {

namespace fs = std::filesystem;

class EarlierTemporaries : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& folder : {data_ / "config", data_ / "trevalix" / "spool", data_ / "logs", elsewhere_}) {
            fs::create_directories(folder);
        }
    }

    static void plant(const fs::path& file, const std::string& bytes = "{\"pharmacy_id\": \"PH-0042\"}")
    {
        std::ofstream(file, std::ios::binary) << bytes;
    }

    static std::vector<std::string> names_in(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir dir_;
    const fs::path root_ = fs::path(dir_.path().toStdString());
    const fs::path data_ = root_ / "ProgramData" / "Velmora";
    const fs::path elsewhere_ = root_ / "elsewhere";
};

TEST_F(EarlierTemporaries, WritesKilledBeforeTheirRenameLeaveNothingAfterTheNextStart)
{
    // Three kills of the settings' write, and one of each protected file's, each under a fresh name.
    plant(data_ / "config.json");
    for (const char* token : {"0123456789abcdef", "fedcba9876543210", "00000000deadbeef"}) {
        plant(data_ / (std::string("config.") + token + ".json.tmp"));
    }
    plant(data_ / "config.json.0123456789abcdef.bak.tmp");
    plant(data_ / "config" / "device_api_token.0123456789abcdef.json.tmp");
    plant(data_ / "config" / "hds_api_key.0123456789abcdef.txt.tmp");
    plant(data_ / "trevalix" / "spool" / "_state.0123456789abcdef.json.tmp");
    plant(data_ / ".wp_qr_compat23_.0123456789abcdef.tmp"); // the print-mode migration's commit
    // Not the writes' temporary files, or not in their folders: left alone.
    plant(data_ / "config.json.tmp");
    plant(data_ / "notes.0123456789ABCDEF.txt.tmp");
    plant(data_ / "logs" / "updater.0123456789abcdef.log.tmp");
    plant(elsewhere_ / "victim.0123456789abcdef.json.tmp");
    fs::create_symlink(elsewhere_ / "victim.0123456789abcdef.json.tmp", data_ / "lien.0123456789abcdef.json.tmp");
    fs::create_directory(data_ / "dossier.0123456789abcdef.tmp");

    EXPECT_EQ(remove_earlier_temporaries(data_), 8U);

    EXPECT_EQ(names_in(data_),
              (std::vector<std::string> {"config", "config.json", "config.json.tmp", "dossier.0123456789abcdef.tmp",
                                         "lien.0123456789abcdef.json.tmp", "logs", "notes.0123456789ABCDEF.txt.tmp",
                                         "trevalix"}));
    EXPECT_TRUE(names_in(data_ / "config").empty());
    EXPECT_TRUE(names_in(data_ / "trevalix" / "spool").empty());
    EXPECT_EQ(names_in(data_ / "logs"), std::vector<std::string> {"updater.0123456789abcdef.log.tmp"});
    EXPECT_EQ(names_in(elsewhere_), std::vector<std::string> {"victim.0123456789abcdef.json.tmp"});
    EXPECT_EQ(remove_earlier_temporaries(data_), 0U);
}

TEST_F(EarlierTemporaries, AWriteInFlightKeepsItsTemporaryFileAndAKilledOneLosesIt)
{
    // The real first step of a replacing write, by another writer of the folder, still before its rename.
    const fs::path temporary = core::fresh_temporary_path_for(data_ / "config.json", "0123456789abcdef");
    auto in_flight = std::make_unique<core::NativeFile>();
    const auto held = core::hold_folder(data_, 0, core::FolderMaking::existing_only);
    ASSERT_FALSE(core::system_write_steps().write_synced({*held, core::utf8_of_path(temporary.filename())},
                                                         "{\"num_pharma\": \"420042\"}", *in_flight));

    EXPECT_EQ(remove_earlier_temporaries(data_), 0U);
    EXPECT_EQ(core::entry_kind(temporary), core::EntryKind::regular);

    // The writer killed: its file closed, never renamed.
    in_flight.reset();
    EXPECT_EQ(remove_earlier_temporaries(data_), 1U);
    EXPECT_EQ(core::entry_kind(temporary), core::EntryKind::missing);
}

TEST_F(EarlierTemporaries, ASweepAsAWriterMakesItsTemporaryFileNeverTakesIt)
{
    // The start's sweep, run by another copy of the program at the moment the writer's temporary file appears.
    for (const auto& [target, access] :
         {std::pair {data_ / "config.json", core::NewFileAccess::usual},
          std::pair {data_ / "config" / "hds_api_key.txt", core::NewFileAccess::owner_only}}) {
        std::vector<std::size_t> removed;
        const core::WriteStepHooks sweep {.temporary_named = [&](const fs::path& temporary) {
            removed.push_back(remove_earlier_temporaries(data_));
            EXPECT_EQ(core::entry_kind(temporary), core::EntryKind::regular);
        }};
        const core::AtomicWriteResult written = core::unheld::replace_file(
            target, "{\"num_pharma\": \"420042\"}", core::system_write_steps(access, sweep), core::InPlaceFallback::No);
        EXPECT_EQ(written.outcome, core::AtomicWriteOutcome::Replaced) << written.error.message();
        EXPECT_EQ(removed, std::vector<std::size_t> {0});
        EXPECT_EQ(core::read_file_bytes(target), "{\"num_pharma\": \"420042\"}");
        EXPECT_EQ(names_in(target.parent_path()).size(), target.parent_path() == data_ ? 4U : 1U);
    }
}

TEST_F(EarlierTemporaries, AFolderThatIsALinkIsNeverEntered)
{
    fs::remove_all(data_ / "config");
    fs::create_directory_symlink(elsewhere_, data_ / "config");
    plant(elsewhere_ / "device_api_token.0123456789abcdef.json.tmp");

    EXPECT_EQ(remove_earlier_temporaries(data_), 0U);
    EXPECT_EQ(names_in(elsewhere_), std::vector<std::string> {"device_api_token.0123456789abcdef.json.tmp"});
    EXPECT_EQ(remove_earlier_temporaries(root_ / "no such folder"), 0U);
}

} // namespace earlier_temporaries_test
} // namespace velmora::counter
