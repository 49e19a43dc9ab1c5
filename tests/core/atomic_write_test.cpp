#include "core/atomic_write.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/log.h"
#include "support/log_capture.h"

namespace velmora::core {
namespace atomic_write_test {

constexpr const char* LOGGER = "atomic_write_test";

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(write_file_atomic(target_, "old settings, whole")); }

    // The real steps, with the rename answering `error` instead of renaming.
    static AtomicWriteSteps rename_failing_with(std::errc error)
    {
        AtomicWriteSteps steps = system_write_steps();
        steps.rename_over = [error](const std::filesystem::path&, const std::filesystem::path&) {
            return std::make_error_code(error);
        };
        return steps;
    }

    QTemporaryDir dir_;
    const std::filesystem::path target_ = std::filesystem::path(dir_.path().toStdString()) / "config.json";
};

TEST_F(AtomicWrite, AWriteCutOffBeforeTheRenameLeavesTheOldFileWhole)
{
    // A disk that fills up half-way through the temporary file: what was written stays on disk, then the write
    // fails.
    AtomicWriteSteps steps = system_write_steps();
    const auto real_write = steps.write_synced;
    steps.write_synced = [real_write](const std::filesystem::path& file, std::string_view bytes) {
        static_cast<void>(real_write(file, bytes.substr(0, bytes.size() / 2)));
        return std::make_error_code(std::errc::no_space_on_device);
    };

    for (const InPlaceFallback fallback : {InPlaceFallback::No, InPlaceFallback::WhenRenameRefused}) {
        const AtomicWriteResult result = replace_file(target_, "new settings that never fit", steps, fallback);
        EXPECT_EQ(result.outcome, AtomicWriteOutcome::Failed);
        EXPECT_EQ(result.error, std::errc::no_space_on_device);
        EXPECT_EQ(read_file_bytes(target_), "old settings, whole");
        EXPECT_FALSE(std::filesystem::exists(temporary_path_for(target_)));
    }
}

TEST_F(AtomicWrite, ARefusedRenameFallsBackToTheInPlaceWriteOnlyWhenAllowed)
{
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
        ASSERT_TRUE(write_file_atomic(target_, "old settings, whole"));

        const AtomicWriteResult result = replace_file(target_, "new", rename_failing_with(c.rename_error), c.fallback);

        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.error, c.rename_error);
        EXPECT_EQ(read_file_bytes(target_), c.left);
        EXPECT_FALSE(std::filesystem::exists(temporary_path_for(target_)));
    }
}

TEST_F(AtomicWrite, TheWriterLogsTheFallbackOnceAndNothingWhenTheRenamePasses)
{
    const testing::LogCapture log(LOGGER);
    const FileReplacer renaming(system_write_steps(), logger(LOGGER));
    EXPECT_EQ(renaming.write(target_, "renamed").outcome, AtomicWriteOutcome::Replaced);
    EXPECT_TRUE(log.lines().empty());

    const FileReplacer refused(rename_failing_with(std::errc::permission_denied), logger(LOGGER));
    EXPECT_EQ(refused.write(target_, "first in place").outcome, AtomicWriteOutcome::WrittenInPlace);
    EXPECT_EQ(refused.write(target_, "second in place").outcome, AtomicWriteOutcome::WrittenInPlace);

    EXPECT_EQ(read_file_bytes(target_), "second in place");
    const auto warnings = log.messages(spdlog::level::warn);
    ASSERT_EQ(log.lines().size(), 1U);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_NE(warnings[0].find(target_.string() + " rewritten in place"), std::string::npos) << warnings[0];
}

} // namespace atomic_write_test
} // namespace velmora::core
