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
}

} // namespace file_signature_test
} // namespace velmora::platform
