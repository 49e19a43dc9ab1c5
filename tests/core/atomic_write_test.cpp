/*
 * Checks how a file's content is replaced: the new bytes go to a freshly named temporary file
 * beside the target, which is then renamed over it, with a rewrite in place as an optional
 * fallback when the rename is refused. The steps are held in a struct of callables, so a test
 * takes the real ones, swaps one for a failing or meddling version and runs the whole replacement
 * with it. Most tests then look at three things: the outcome with its error, the target's bytes,
 * and what is left in the folder.
 */
#include "core/atomic_write.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/entry_kind.h"
#include "core/files.h"
#include "core/log.h"
#include "support/log_capture.h"
#include "support/named_pipe.h"

namespace velmora::core {
namespace atomic_write_test {

constexpr const char* LOGGER = "atomic_write_test";

// Gives each test a temporary folder holding one file, config.json, with known old content. A test
// can then tell an untouched target from a replaced one by its bytes alone.
class AtomicWrite : public ::testing::Test {
protected:
    // ASSERT stops the test here if the starting file can't be written, since later checks compare
    // against its content.
    void SetUp() override { ASSERT_TRUE(unheld::write_file_atomic(target_, "old settings, whole")); }

    // The real steps, with the rename answering `error` instead of renaming.
    static AtomicWriteSteps rename_failing_with(std::errc error)
    {
        AtomicWriteSteps steps = system_write_steps();
        steps.rename_over = [error](const NativeFile&, const FileInFolder&, const FileInFolder&) {
            return std::make_error_code(error);
        };
        return steps;
    }

    // The entries of the target's folder: the target alone once a write is over, whatever became of it.
    std::vector<std::string> folder_entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives entries in no set order, so they are sorted to compare with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir dir_;
    // Members are initialized in the order they are declared: folder_ reads dir_, and target_
    // reads folder_. Moving one above the member it reads would use it before it is built.
    const std::filesystem::path folder_ = std::filesystem::path(dir_.path().toStdString());
    const std::filesystem::path target_ = folder_ / "config.json";
};

TEST_F(AtomicWrite, AWriteCutOffBeforeTheRenameLeavesTheOldFileWhole)
{
    // A disk that fills up half-way through the temporary file: what was written stays on disk, then the write
    // fails.
    AtomicWriteSteps steps = system_write_steps();
    // The real step is copied out before the member is overwritten, so that the replacement can
    // still call it.
    const auto real_write = steps.write_synced;
    steps.write_synced = [real_write](const FileInFolder& file, std::string_view bytes, NativeFile& written) {
        // Of the 27 bytes given below, 13 are written: "new settings ". The real step's own result
        // is dropped because the step reports a full disk whatever it says.
        static_cast<void>(real_write(file, bytes.substr(0, bytes.size() / 2), written));
        return std::make_error_code(std::errc::no_space_on_device);
    };

    // The fallback answers a refused rename, not a failed write. With either setting a full disk
    // must end in Failed, without the target being opened for a rewrite that would cut it short
    // too.
    for (const InPlaceFallback fallback : {InPlaceFallback::No, InPlaceFallback::WhenRenameRefused}) {
        const AtomicWriteResult result = unheld::replace_file(target_, "new settings that never fit", steps, fallback);
        EXPECT_EQ(result.outcome, AtomicWriteOutcome::Failed);
        EXPECT_EQ(result.error, std::errc::no_space_on_device);
        EXPECT_EQ(read_file_bytes(target_), "old settings, whole");
        // The half-written temporary file has to be gone as well, or failed writes would pile up
        // beside the target.
        EXPECT_EQ(folder_entries(), std::vector<std::string> {"config.json"});
    }
}

TEST_F(AtomicWrite, ARefusedRenameFallsBackToTheInPlaceWriteOnlyWhenAllowed)
{
    // One rename error with the fallback setting, and what must follow: the outcome and the bytes
    // left in the target.
    struct Case {
        std::errc rename_error;
        InPlaceFallback fallback;
        AtomicWriteOutcome outcome;
        const char* left;
    };
    const Case cases[] = {
        // Another program holds the target: access denied or sharing violation (both read as permission_denied
        // on Windows), or a target that is busy.
        {std::errc::permission_denied, InPlaceFallback::WhenRenameRefused, AtomicWriteOutcome::WrittenInPlace, "new"},
        {std::errc::operation_not_permitted, InPlaceFallback::WhenRenameRefused, AtomicWriteOutcome::WrittenInPlace,
         "new"},
        {std::errc::device_or_resource_busy, InPlaceFallback::WhenRenameRefused, AtomicWriteOutcome::WrittenInPlace,
         "new"},
        // Not a refusal: the in-place write would not fare better.
        {std::errc::no_such_file_or_directory, InPlaceFallback::WhenRenameRefused, AtomicWriteOutcome::Failed,
         "old settings, whole"},
        {std::errc::cross_device_link, InPlaceFallback::WhenRenameRefused, AtomicWriteOutcome::Failed,
         "old settings, whole"},
        // A writer that wants the atomic write or nothing.
        {std::errc::permission_denied, InPlaceFallback::No, AtomicWriteOutcome::Failed, "old settings, whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::make_error_code(c.rename_error).message());
        // A case that ends in a rewrite in place leaves "new" behind, so the old content is put
        // back before each one.
        ASSERT_TRUE(unheld::write_file_atomic(target_, "old settings, whole"));

        const AtomicWriteResult result = unheld::replace_file(target_, "new", rename_failing_with(c.rename_error), c.fallback);

        EXPECT_EQ(result.outcome, c.outcome);
        // The rename's error is kept even when the rewrite in place succeeded, so a caller can
        // still tell why the write was not atomic. A filled error is therefore no sign of failure;
        // the outcome is.
        EXPECT_EQ(result.error, c.rename_error);
        EXPECT_EQ(read_file_bytes(target_), c.left);
        EXPECT_EQ(folder_entries(), std::vector<std::string> {"config.json"});
    }
}

TEST_F(AtomicWrite, TheWriterLogsTheFallbackOnceAndNothingWhenTheRenamePasses)
{
    // Captures what is logged under this name, which is also the logger handed to both writers
    // below.
    const testing::LogCapture log(LOGGER);
    const FileReplacer renaming(system_write_steps(), logger(LOGGER));
    EXPECT_EQ(renaming.write(file_below(target_, 0), "renamed").outcome, AtomicWriteOutcome::Replaced);
    EXPECT_TRUE(log.lines().empty());

    const FileReplacer refused(rename_failing_with(std::errc::permission_denied), logger(LOGGER));
    EXPECT_EQ(refused.write(file_below(target_, 0), "first in place").outcome, AtomicWriteOutcome::WrittenInPlace);
    // The same writer falls back a second time. Both writes must reach the file, yet the log
    // checks below allow a single line for the two.
    EXPECT_EQ(refused.write(file_below(target_, 0), "second in place").outcome, AtomicWriteOutcome::WrittenInPlace);

    EXPECT_EQ(read_file_bytes(target_), "second in place");
    const auto warnings = log.messages(spdlog::level::warn);
    // Counting the lines of every level, then the warnings, shows that the one line logged is the
    // warning and that nothing else came with it.
    ASSERT_EQ(log.lines().size(), 1U);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_NE(warnings[0].find(target_.string() + " rewritten in place"), std::string::npos) << warnings[0];
}

// The in-place fallback writes into what stands at the target's name: a link or a second name of another account's
// file, a pipe or a folder planted there is refused, left as it was, and never waited on; a file of ours is
// rewritten whole.
TEST_F(AtomicWrite, TheInPlaceWriteRefusesALinkASecondNameOrANonFileAtTheTarget)
{
    const std::filesystem::path victim = folder_ / "victim.txt";
    // The text is much longer than the two bytes the test tries to write, so a truncation or a
    // partial overwrite through a link would show.
    ASSERT_TRUE(unheld::write_file_atomic(victim, "another account's file, longer than the settings"));
    std::filesystem::create_symlink(victim, folder_ / "linked.json");
    std::filesystem::create_hard_link(victim, folder_ / "second_name.json");
    std::filesystem::create_directory(folder_ / "folder.json");
    const AtomicWriteSteps steps = system_write_steps();
    // The steps take a folder already held plus a name in it, not a full path. It is opened here
    // as it stands, without making anything.
    const auto held = hold_folder(folder_, 0, FolderMaking::existing_only);
    const std::pair<const char*, std::errc> planted[] = {
        {"linked.json", std::errc::too_many_symbolic_link_levels},
        {"second_name.json", std::errc::too_many_links},
        {"folder.json", std::errc::invalid_argument},
    };
    for (const auto& [name, refusal] : planted) {
        // The rewrite step is called directly, with no rename before it, so the refusal seen is
        // the step's own.
        EXPECT_EQ(steps.rewrite_synced({*held, name}, "{}"), refusal) << name;
    }
    EXPECT_EQ(read_file_bytes(victim), "another account's file, longer than the settings");
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "linked.json"));

    // "short" has 5 bytes and the old content 19. Without cutting the file to its new length,
    // "shortettings, whole" would remain.
    EXPECT_FALSE(steps.rewrite_synced({*held, "config.json"}, "short"));
    EXPECT_EQ(read_file_bytes(target_), "short");

    // Kept at the end because the skip leaves the test: the refusals above are checked on systems
    // without named pipes too.
    if (!velmora::test::make_named_pipe(folder_ / "pipe.json")) {
        GTEST_SKIP() << "this system makes no named pipe";
    }
    std::error_code piped;
    EXPECT_TRUE(velmora::test::returns_without_a_writer(folder_ / "pipe.json", [&] {
        piped = steps.rewrite_synced({*held, "pipe.json"}, "{}");
    }));
    EXPECT_EQ(piped, std::errc::invalid_argument);
}

TEST_F(AtomicWrite, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough)
{
    // Another account plants links where a write would put its temporary file: the old fixed name, and a name the
    // steps are handed, to a file of its choosing and to a file that does not exist yet.
    const std::filesystem::path victim = folder_ / "victim.txt";
    ASSERT_TRUE(unheld::write_file_atomic(victim, "another file"));
    const std::filesystem::path missing = folder_ / "not-yet.txt";
    // config.json.tmp is a name that can be guessed. The write must neither use it nor follow the
    // link standing there.
    std::filesystem::create_symlink(victim, folder_ / "config.json.tmp");

    EXPECT_EQ(unheld::replace_file(target_, "new settings", system_write_steps(), InPlaceFallback::No).outcome,
              AtomicWriteOutcome::Replaced);
    EXPECT_EQ(read_file_bytes(target_), "new settings");
    // The target must be a file of its own. Had the planted link been renamed over it, reading it
    // would still work, but through the link.
    EXPECT_EQ(entry_kind(target_), EntryKind::regular);
    EXPECT_EQ(read_file_bytes(victim), "another file");

    const AtomicWriteSteps steps = system_write_steps();
    const auto held = hold_folder(folder_, 0, FolderMaking::existing_only);
    // One link leads to an existing file and one to a missing file: the first could be
    // overwritten, the second created through the link.
    for (const auto& [name, leads_to] : {std::pair {"planted-1.tmp", victim}, std::pair {"planted-2.tmp", missing}}) {
        SCOPED_TRACE(name);
        std::filesystem::create_symlink(leads_to, folder_ / name);
        NativeFile written;
        // The temporary file must be created new: a name already taken, even by a dangling link,
        // answers file_exists. The next test shows that this code makes the replacement try
        // another name.
        EXPECT_EQ(steps.write_synced({*held, name}, "through the link", written), std::errc::file_exists);
        EXPECT_EQ(entry_kind(folder_ / name), EntryKind::link);
    }
    EXPECT_EQ(read_file_bytes(victim), "another file");
    // Still missing, so the dangling link was not used to create the file it leads to.
    EXPECT_EQ(entry_kind(missing), EntryKind::missing);
}

TEST_F(AtomicWrite, ATakenTemporaryNameGivesWayToAFreshOneAndIsLeftAsItWas)
{
    // Here taken is the number of first attempts that find their name in use, and left is the
    // target's content afterwards.
    struct Case {
        int taken;
        AtomicWriteOutcome outcome;
        const char* left;
    };
    for (const Case& c : {Case {0, AtomicWriteOutcome::Replaced, "new"}, Case {3, AtomicWriteOutcome::Replaced, "new"},
                          Case {1000, AtomicWriteOutcome::Failed, "old settings, whole"}}) {
        SCOPED_TRACE(c.taken);
        ASSERT_TRUE(unheld::write_file_atomic(target_, "old settings, whole"));
        std::vector<std::filesystem::path> tried;
        AtomicWriteSteps steps = system_write_steps();
        // The capture copies the real step before the assignment replaces it. The names tried are
        // collected by reference, so they can be read once the write is over.
        steps.write_synced = [&tried, &c, real = steps.write_synced](const FileInFolder& file, std::string_view bytes,
                                                                     NativeFile& written) {
            tried.push_back(file);
            // The current name is counted before the comparison. With taken at 3, attempts 1 to 3
            // answer file_exists and the 4th does the real write; with 1000, the replacement must
            // give up by itself and report Failed.
            return static_cast<int>(tried.size()) <= c.taken ? std::make_error_code(std::errc::file_exists)
                                                             : real(file, bytes, written);
        };

        const AtomicWriteResult result = unheld::replace_file(target_, "new", steps, InPlaceFallback::No);

        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(read_file_bytes(target_), c.left);
        ASSERT_FALSE(tried.empty());
        for (const std::filesystem::path& file : tried) {
            const std::string name = file.filename().string();
            EXPECT_EQ(file.parent_path(), folder_);
            // The length adds up as 7 for "config.", 16 for the random part and 9 for ".json.tmp",
            // which makes 32.
            EXPECT_TRUE(name.starts_with("config.") && name.ends_with(".json.tmp") && name.size() == 32U) << name;
        }
        // adjacent_find compares neighbours only, so the names are sorted first to bring equal
        // ones together.
        std::sort(tried.begin(), tried.end());
        EXPECT_EQ(std::adjacent_find(tried.begin(), tried.end()), tried.end()) << "a name tried twice";
        EXPECT_EQ(folder_entries(), std::vector<std::string> {"config.json"});
    }
}

TEST_F(AtomicWrite, ALinkSwappedInForTheTemporaryFileBeforeItsRenameIsRefused)
{
    // Between the write and the rename, another account moves the fresh temporary file away and puts a link to it
    // (or to another file) at its name: renaming that name would turn the target into the link.
    const std::filesystem::path elsewhere = folder_ / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    const std::filesystem::path victim = elsewhere / "victim.txt";
    ASSERT_TRUE(unheld::write_file_atomic(victim, "another file"));
    // The link to the moved file is the harder case: a check that followed it would find the very
    // bytes just written and see nothing wrong.
    struct Case {
        const char* what;
        bool to_the_moved_file; // else to the victim
    };
    for (const Case& c : {Case {"a link to the moved temporary file", true}, Case {"a link to another file", false}}) {
        SCOPED_TRACE(c.what);
        AtomicWriteSteps steps = system_write_steps();
        // Runs the swap at the last moment, then hands over to the real rename. That step also
        // receives the file as it was written, apart from the name, which now stands for something
        // else.
        steps.rename_over = [&c, &elsewhere, &victim, real = steps.rename_over](
                                const NativeFile& written, const FileInFolder& from, const FileInFolder& to) {
            const std::filesystem::path moved = elsewhere / "moved.tmp";
            // The file has to be moved away first, since a link can't be created at a name still
            // in use.
            std::filesystem::rename(from.path, moved);
            std::filesystem::create_symlink(c.to_the_moved_file ? moved : victim, from.path);
            return real(written, from, to);
        };
        // The swap is reported as operation_canceled, which does not count as a refused rename.
        // Even with the fallback allowed, the target is not rewritten in place.
        for (const InPlaceFallback fallback : {InPlaceFallback::No, InPlaceFallback::WhenRenameRefused}) {
            ASSERT_TRUE(unheld::write_file_atomic(target_, "old settings, whole"));
            const AtomicWriteResult result = unheld::replace_file(target_, "new settings", steps, fallback);
            EXPECT_EQ(result.outcome, AtomicWriteOutcome::Failed);
            EXPECT_EQ(result.error, std::errc::operation_canceled);
            EXPECT_EQ(entry_kind(target_), EntryKind::regular);
            EXPECT_EQ(read_file_bytes(target_), "old settings, whole");
            EXPECT_EQ(read_file_bytes(victim), "another file");
            // Clears the moved file so that the next pass starts without one.
            std::filesystem::remove(elsewhere / "moved.tmp");
        }
    }
}

TEST(AtomicWriteTemporaryName, TellsTheFreshTemporaryNamesFromOtherNames)
{
    // A fresh name is a stem, a dot, exactly 16 lower-case hexadecimal digits, at most one
    // extension, then ".tmp". The stem may hold dots itself, as "config.json" does before ".bak".
    const std::pair<const char*, bool> names[] = {
        {"config.0123456789abcdef.json.tmp", true},     {"device_api_token.fedcba9876543210.json.tmp", true},
        {"config.json.0123456789abcdef.bak.tmp", true}, {"cache.0123456789abcdef.tmp", true},
        {"Fiche_X.00000000ffffffff.pdf.tmp", true},     {"config.json.tmp", false}, // the old fixed name
        {"config.0123456789ABCDEF.json.tmp", false}, // upper case: not the write's
        {"config.0123456789abcde.json.tmp", false}, // 15 digits
        {"config.0123456789abcdefa.json.tmp", false}, // 17 digits
        {"config.0123456789abcdef.json", false},        {".0123456789abcdef.json.tmp", false}, // no stem
        {"config.0123456789abcdef.tar.gz.tmp", false}, // two extensions: not one the write makes
        {"config_0123456789abcdef.json.tmp", false},    {"", false},
    };
    for (const auto& [name, fresh] : names) {
        EXPECT_EQ(is_fresh_temporary_name(name), fresh) << name;
    }
    // What a write names, whatever its random part.
    for (const char* target : {"/d/config.json", "/d/cache", "/d/config.json.bak", "/d/hds_api_key.txt"}) {
        const std::string name = fresh_temporary_path_for(target, "a1b2c3d4e5f60718").filename().string();
        EXPECT_TRUE(is_fresh_temporary_name(name)) << name;
    }
}

TEST(AtomicWriteTemporaryName, KeepsTheExtensionBeforeItsSuffix)
{
    // The random part goes in as given, whatever its length, and the path is only computed:
    // nothing needs to exist under /d.
    EXPECT_EQ(fresh_temporary_path_for("/d/Fiche_X.pdf", "0123"), std::filesystem::path("/d/Fiche_X.0123.pdf.tmp"));
    EXPECT_EQ(fresh_temporary_path_for("/d/cache", "ab"), std::filesystem::path("/d/cache.ab.tmp"));
}

} // namespace atomic_write_test
} // namespace velmora::core
