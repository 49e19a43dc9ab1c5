#include "platform/shared_file.h"

#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora::platform {
namespace shared_file_test {

TEST(ReadSharedFile, ReadsTheFileUpToTheCapAndNothingForAFolderOrAMissingFile)
{
    const QTemporaryDir temporary;
    const std::filesystem::path dir(temporary.path().toStdString());
    const auto file = dir / "scan.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "0123456789";
    }
    const struct {
        std::size_t cap;
        const char* expected;
    } cases[] = {{100, "0123456789"}, {10, "0123456789"}, {4, "0123"}, {0, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(read_shared_file(file, c.cap), c.expected) << c.cap;
    }
    EXPECT_EQ(read_shared_file(dir, 100), std::nullopt);
    EXPECT_EQ(read_shared_file(dir / "missing.txt", 100), std::nullopt);
}

} // namespace shared_file_test
} // namespace velmora::platform
