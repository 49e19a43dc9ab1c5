// The pins file: reading (missing, empty, BOM, invalid), the exact written form, the atomic rewrite, and a
// failed write that leaves the previous file in place.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/files.h"
#include "infra/tls_pins.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/temporary_files.h"

namespace velmora::infra {
namespace tls_pins_test {

void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class TlsPinsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "config" / "tls_pins.json";

    std::string file_text() const { return core::read_file_bytes(path).value_or("<missing>"); }
};

TEST_F(TlsPinsTest, UnusableFilesGiveAnEmptyTable)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no file", ""},
        {"empty object", "{}"},
        {"invalid JSON", "{\"a\": "},
        {"not an object", "[\"127.0.0.1:8443\", \"ab\"]"},
        {"empty file", ""},
    };
    bool first = true;
    for (const auto& [label, content] : cases) {
        std::filesystem::remove_all(path.parent_path());
        if (!first) {
            std::filesystem::create_directories(path.parent_path());
            write_bytes(path, content);
        }
        first = false;
        TlsPins pins(path);
        EXPECT_TRUE(pins.load_pins()->empty()) << label;
    }
}

TEST_F(TlsPinsTest, ReadsAFileWithAByteOrderMarkAndKeepsOnlyTextMembers)
{
    std::filesystem::create_directories(path.parent_path());
    write_bytes(path, "\xEF\xBB\xBF{\"10.0.0.2:8443\": \"AB:CD\", \"10.0.0.3:8443\": 12, \"10.0.0.1:443\": \"ef01\"}");
    TlsPins pins(path);
    const PinsTable expected{{"10.0.0.2:8443", "AB:CD"}, {"10.0.0.1:443", "ef01"}};
    EXPECT_EQ(*pins.load_pins(), expected);
}

TEST_F(TlsPinsTest, TheFileIsReadOnceAndThenKeptInMemory)
{
    std::filesystem::create_directories(path.parent_path());
    write_bytes(path, R"({"h:1": "aa"})");
    TlsPins pins(path);
    const auto first = pins.load_pins();
    write_bytes(path, R"({"h:1": "bb"})");
    EXPECT_EQ(pins.load_pins()->at("h:1"), "aa");
    EXPECT_EQ(pins.load_pins(), first);
}

TEST_F(TlsPinsTest, UpdatesWriteTheWholeTableInFirstPinOrderAndSurviveARestart)
{
    {
        TlsPins pins(path); // the folder does not exist yet: the first save creates it
        const auto first = pins.update_pin("192.168.1.20:8443", "aa11");
        EXPECT_FALSE(first.previous);
        EXPECT_FALSE(first.changed);
        EXPECT_EQ(file_text(), "{\n \"192.168.1.20:8443\": \"aa11\"\n}");

        pins.update_pin("10.0.0.9:9443", "Caf\xC3\xA9"); // non-ASCII is escaped
        const auto renewed = pins.update_pin("192.168.1.20:8443", "BB:22");
        EXPECT_EQ(renewed.previous, "aa11");
        EXPECT_TRUE(renewed.changed);
        EXPECT_EQ(file_text(), "{\n \"192.168.1.20:8443\": \"BB:22\",\n \"10.0.0.9:9443\": \"Caf\\u00e9\"\n}");
        EXPECT_EQ(velmora::testing::temporary_files_beside(path), std::vector<std::string> {});
    }
    TlsPins restarted(path);
    const PinsTable expected{{"192.168.1.20:8443", "BB:22"}, {"10.0.0.9:9443", "Caf\xC3\xA9"}};
    EXPECT_EQ(*restarted.load_pins(), expected);
}

TEST_F(TlsPinsTest, TheSameFingerprintAgainWritesNothing)
{
    TlsPins pins(path);
    pins.update_pin("h:1", "aa");
    std::filesystem::remove(path);
    const auto again = pins.update_pin("h:1", "aa");
    EXPECT_EQ(again.previous, "aa");
    EXPECT_FALSE(again.changed);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TlsPinsTest, AnEmptyPreviousFingerprintIsReplacedWithoutCountingAsAChange)
{
    std::filesystem::create_directories(path.parent_path());
    write_bytes(path, R"({"h:1": ""})");
    TlsPins pins(path);
    const auto update = pins.update_pin("h:1", "aa");
    EXPECT_EQ(update.previous, "");
    EXPECT_FALSE(update.changed);
    EXPECT_EQ(pins.load_pins()->at("h:1"), "aa");
}

TEST_F(TlsPinsTest, AFailedWriteIsLoggedKeepsTheFileAndTheNewTableStaysInForce)
{
    TlsPins pins(path);
    pins.update_pin("h:1", "aa");
    const std::string before = file_text();

    const velmora::testing::LogCapture log("tls_client");
    {
        const velmora::testing::RefusedFileBytes full_disk;
        const auto update = pins.update_pin("h:2", "bb");
        EXPECT_FALSE(update.changed);
    }
    EXPECT_EQ(file_text(), before);
    EXPECT_EQ(pins.load_pins()->size(), 2U);
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[TLS] écriture des épinglages impossible (").size(), 1U);

    pins.update_pin("h:3", "cc"); // the next update writes the whole table again
    EXPECT_EQ(file_text(), "{\n \"h:1\": \"aa\",\n \"h:2\": \"bb\",\n \"h:3\": \"cc\"\n}");
}

} // namespace
} // namespace velmora::infra
