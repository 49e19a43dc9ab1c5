// The readings of the identity check take work in proportion to what they read: a line of thousands of QSettings
// marks is read once, not once from each mark.
#include <string>

#include <gtest/gtest.h>

#include "sim/text_readings.h"

namespace text_readings_test {

using velmora::sim::SettingsValue;

std::string line_of(const std::string& mark, std::size_t bytes)
{
    std::string line = "key=";
    while (line.size() + mark.size() < bytes) {
        line += mark;
    }
    return line + "\n";
}

TEST(TextReadings, ALineOfSettingsMarksIsReadOnceWhateverItsLength)
{
    // One line of 64 KiB made of one mark repeated: the values' bytes (and so what the readings make of them) are at
    // most the line's, where reading each mark to the line's end would make thousands of times more.
    for (const char* mark : {"@ByteArray(", "@Variant(", "@DateTime("}) {
        SCOPED_TRACE(mark);
        const std::string line = line_of(mark, std::size_t {64} << 10U);
        const std::vector<SettingsValue> values = velmora::sim::settings_values(line);
        ASSERT_FALSE(values.empty());
        std::size_t made = 0;
        for (const SettingsValue& value : values) {
            made += value.bytes.size();
        }
        ASSERT_LE(made, line.size());

        std::size_t read = 0;
        for (const auto& reading :
             velmora::sim::text_readings(line, std::size_t {64} << 20U, velmora::sim::ReadingEngines::none)) {
            read += reading.text.size();
        }
        EXPECT_LE(read, 64 * line.size()) << "the readings of a 64 KiB line";
    }
}

TEST(TextReadings, ATextOfOnePieceRepeatedIsReadInProportionToItsSize)
{
    // Pieces that each begin a reading again and again (a gzip header whose name runs on, a zip member's header whose
    // data holds the next ones, an HTML reference that never closes): megabytes of them read in a moment, what the
    // readings make a small multiple of the text, where a reading from every place would take hours.
    struct Case {
        const char* what;
        std::string piece;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"gzip headers", std::string("\x1F\x8B\x08", 3), std::size_t {4} << 20U},
        {"zip members' headers", std::string("PK\x03\x04", 4), std::size_t {1} << 20U},
        {"HTML references never closed", "&#", std::size_t {4} << 20U},
        {"QSettings variants", "@Variant(", std::size_t {4} << 20U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        while (text.size() + c.piece.size() <= c.bytes) {
            text += c.piece;
        }
        std::size_t read = 0;
        for (const auto& reading :
             velmora::sim::text_readings(text, std::size_t {64} << 20U, velmora::sim::ReadingEngines::none)) {
            read += reading.text.size();
        }
        EXPECT_LE(read, 16 * text.size());
    }
}

TEST(TextReadings, EachValueOfASettingsTextIsReadToItsOwnEnd)
{
    // Values side by side on one line (quoted, as in a JSON text) and on lines of their own, escapes undone.
    const std::string text = "a=\"@ByteArray(one)\",\"@ByteArray(t\\x77o)\"\r\n"
                             "b=@Variant(\\0\\0\\0\\n)\n"
                             "c=@DateTime(x)";
    const std::vector<SettingsValue> values = velmora::sim::settings_values(text);
    ASSERT_EQ(values.size(), 4U);
    EXPECT_EQ(values[0].bytes, "one)");
    EXPECT_EQ(values[1].bytes, "two)");
    EXPECT_EQ(values[2].kind, SettingsValue::Kind::variant);
    EXPECT_EQ(values[2].bytes, std::string("\0\0\0\n)", 5));
    EXPECT_EQ(values[3].kind, SettingsValue::Kind::date_time);
    EXPECT_EQ(values[3].bytes, "x)");
}

} // namespace text_readings_test
