#include "platform/shared_file.h"
#include "platform/shared_file_read.h"

#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/named_pipe.h"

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

TEST(SharedReadFile, ReadsAtMostItsCapAcrossPiecesEvenOnceDeletedAndEndsAtAStop)
{
    const QTemporaryDir temporary;
    const auto file = std::filesystem::path(temporary.path().toStdString()) / "wph1.pdf";
    std::string content(5U << 19U, '\0'); // 2.5 MiB: three pieces
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>('a' + i % 26);
    }
    std::ofstream(file, std::ios::binary) << content;
    const SharedReadFile opened(file);
    std::filesystem::remove(file);
    EXPECT_EQ(opened.size(), content.size());
    const std::uint64_t over_a_piece = (3U << 19U) + 1;
    for (const std::uint64_t cap : {std::uint64_t {0}, std::uint64_t {7}, over_a_piece, std::uint64_t {content.size()},
                                    std::uint64_t {1} << 40U}) {
        EXPECT_EQ(opened.read_at_most(cap), content.substr(0, cap)) << cap;
    }
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(opened.read_at_most(content.size(), stop.get_token()), "");
}

TEST(SharedReadFile, APipeOrADeviceIsRefusedAtOnceWithoutWaitingForAWriter)
{
    // A pipe named as RarAzuvuv names its scans: an open that waited for a writer would hold the capture for good.
    const QTemporaryDir temporary;
    const auto pipe = std::filesystem::path(temporary.path().toStdString()) / "wph0009.pdf";
    if (!velmora::test::make_named_pipe(pipe)) {
        GTEST_SKIP() << "cannot make a named pipe here";
    }
    std::string call;
    std::optional<std::string> shared = "not read";
    EXPECT_TRUE(velmora::test::returns_without_a_writer(pipe, [&] {
        shared = read_shared_file(pipe, 100);
        try {
            const SharedReadFile opened(pipe);
        } catch (const FileCallError& error) {
            call = error.call();
        }
    }));
    EXPECT_EQ(shared, std::nullopt);
    EXPECT_EQ(call, "CreateFileW");
    if (std::filesystem::exists("/dev/zero")) {
        EXPECT_EQ(read_shared_file("/dev/zero", 100), std::nullopt);
        EXPECT_THROW(SharedReadFile("/dev/zero"), FileCallError);
    }
}

} // namespace shared_file_test
} // namespace velmora::platform
