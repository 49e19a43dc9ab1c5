#include "platform/exclusive_file.h"

#include <fstream>
#include <system_error>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/files.h"

namespace exclusive_file_test {

using velmora::platform::ExclusiveFile;
using velmora::platform::recreate_exclusive_file;

TEST(ExclusiveFile, NeverFollowsOrReusesWhatStandsAtThePath)
{
    QTemporaryDir dir;
    const std::filesystem::path root(dir.path().toStdString());
    const auto victim = root / "victim.txt";
    const auto path = root / "Velmora_wp_2.4.1.msi";
    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(victim, "keep me"));
    std::filesystem::create_symlink(victim, path);

    EXPECT_THROW(ExclusiveFile::create(path), std::system_error);
    ExclusiveFile file = recreate_exclusive_file(path);
    file.write("package");
    file.close();

    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(velmora::core::read_file_bytes(path), "package");
    EXPECT_EQ(velmora::core::read_file_bytes(victim), "keep me");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777u, 0600u);
}

} // namespace exclusive_file_test
