#include "platform/file_signature.h"

#include <chrono>
#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora::platform {
namespace file_signature_test {

namespace fs = std::filesystem;

TEST(FileSignatureTest, TellsTimeSizeAndIdentityApart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = dir.path().toStdString();
    const auto log = folder / "pml.log";
    std::ofstream(log) << "abc";
    const auto stamp = fs::file_time_type(std::chrono::seconds(1'700'000'000)) + std::chrono::nanoseconds(123);
    fs::last_write_time(log, stamp);

    const auto first = file_signature(log);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 3u);
    EXPECT_EQ(file_signature(log), first) << "unchanged file, same signature";
    EXPECT_EQ(file_status(log)->signature, *first);

    fs::create_hard_link(log, folder / "same.log");
    EXPECT_EQ(file_signature(folder / "same.log"), first) << "another name of the same file";

    std::ofstream(log, std::ios::app) << "d";
    fs::last_write_time(log, stamp);
    const auto grown = file_signature(log);
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->size, 4u);
    EXPECT_EQ(grown->modified_ns, first->modified_ns);

    fs::last_write_time(log, stamp + std::chrono::nanoseconds(1000));
    EXPECT_EQ(file_signature(log)->modified_ns, first->modified_ns + 1000);

    fs::copy_file(folder / "same.log", folder / "copy.log");
    fs::last_write_time(folder / "copy.log", stamp);
    EXPECT_NE(file_signature(folder / "copy.log")->file_id, first->file_id);

    EXPECT_EQ(file_signature(folder / "missing.log"), std::nullopt);
    EXPECT_EQ(file_status(folder / "missing.log"), std::nullopt);
}

TEST(FileStatusTest, AnEqualStatusVouchesOnlyForAFileSettledWhenRead)
{
    constexpr std::int64_t SECOND = 1'000'000'000;
    const FileStatus read {.signature = {.modified_ns = 100 * SECOND, .size = 7, .file_id = 42},
                           .changed_ns = 100 * SECOND};
    const auto with = [&read](auto change) {
        FileStatus status = read;
        change(status);
        return status;
    };
    struct Case {
        const char* what;
        FileStatus read;
        double read_wall_s;
        FileStatus now;
        bool unchanged;
    };
    const FileStatus stamped_ahead = with([](FileStatus& s) { s.signature.modified_ns = 500 * SECOND; });
    for (const Case& c : {
             Case {"unchanged, last changed long before the read", read, 200.0, read, true},
             Case {"unchanged, but changed within the settling time of the read", read, 101.0, read, false},
             Case {"unchanged, but stamped ahead of the read", stamped_ahead, 200.0, stamped_ahead, false},
             Case {"rewritten in place, same size and modification time", read, 200.0,
                   with([](FileStatus& s) { s.changed_ns += 1; }), false},
             Case {"replaced by another file", read, 200.0, with([](FileStatus& s) { s.signature.file_id = 43; }),
                   false},
             Case {"grown", read, 200.0, with([](FileStatus& s) { s.signature.size = 8; }), false},
             Case {"modified", read, 200.0, with([](FileStatus& s) { s.signature.modified_ns += 1; }), false},
         }) {
        EXPECT_EQ(unchanged_since_read(c.read, c.read_wall_s, c.now), c.unchanged) << c.what;
    }
}

} // namespace file_signature_test
} // namespace velmora::platform
