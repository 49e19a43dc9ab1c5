#include "core/files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora::core {
namespace files_test {

class FilesTest : public ::testing::Test {
protected:
    std::filesystem::path path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

    QTemporaryDir dir_;
};

TEST_F(FilesTest, JsonIsReadWithOrWithoutByteOrderMarkAndKeepsKeyOrder)
{
    const std::string body = R"({"z": 1, "a": "é"})";
    for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
        ASSERT_TRUE(write_file_atomic(path("c.json"), prefix + body));
        const auto value = read_json_file(path("c.json"));
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->begin().key(), "z");
        EXPECT_EQ((*value)["a"], "é");
    }
}

TEST_F(FilesTest, JsonReadGivesNothingForMissingOrBrokenFiles)
{
    EXPECT_FALSE(read_json_file(path("absent.json")).has_value());
    ASSERT_TRUE(write_text_file(path("broken.json"), "{\"a\": "));
    EXPECT_FALSE(read_json_file(path("broken.json")).has_value());
    ASSERT_TRUE(write_text_file(path("deep.json"), "{\"a\": " + std::string(100, '[') + std::string(100, ']') + "}"));
    EXPECT_FALSE(read_json_file(path("deep.json")).has_value());
    std::filesystem::create_directory(path("folder.json"));
    EXPECT_FALSE(read_json_file(path("folder.json")).has_value());
    EXPECT_FALSE(read_file_bytes(path("folder.json")).has_value());
}

TEST_F(FilesTest, AtomicWriteReplacesTargetAndLeavesNoTemporaryFile)
{
    const auto target = path("sub/dir/state.json");
    ASSERT_TRUE(write_text_file(target, "first"));
    ASSERT_TRUE(write_text_file(target, "second"));
    EXPECT_EQ(read_text_file(target), "second");
    EXPECT_FALSE(std::filesystem::exists(temporary_path_for(target)));
    EXPECT_EQ(temporary_path_for(target).filename(), "state.json.tmp");
}

TEST_F(FilesTest, FailedWriteLeavesTargetUntouched)
{
    const auto target = path("keep.txt");
    ASSERT_TRUE(write_text_file(target, "kept"));
    // A folder in the way of the temporary file makes the write fail.
    std::filesystem::create_directory(temporary_path_for(target));
    EXPECT_FALSE(write_text_file(target, "lost"));
    EXPECT_EQ(read_text_file(target), "kept");
}

TEST_F(FilesTest, TextReadDropsByteOrderMarkOnly)
{
    ASSERT_TRUE(write_file_atomic(path("t.txt"), "\xEF\xBB\xBFligne\xEF\xBB\xBF"));
    EXPECT_EQ(read_text_file(path("t.txt")), "ligne\xEF\xBB\xBF");
    EXPECT_EQ(read_file_bytes(path("t.txt"))->size(), 11u);
}

} // namespace
} // namespace velmora::core
