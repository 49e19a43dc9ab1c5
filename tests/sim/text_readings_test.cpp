// The readings of the identity check take work in proportion to what they read: a line of thousands of QSettings
// marks is read once, not once from each mark; a PDF of kilobytes whose streams would decode to gigabytes is decoded
// to the budget only, its object streams and cross-reference streams too.
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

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

std::string corpus_file(const std::string& name)
{
    std::ifstream file(std::string(VELMORA_TEXT_READINGS_CORPUS) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// This process's peak resident memory (VmHWM) in bytes, after the kernel was asked to forget the peak so far; nothing
// when it cannot forget it.
std::optional<std::size_t> peak_resident_bytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stoul(line.substr(6)) * 1024;
        }
    }
    return std::nullopt;
}

bool forget_peak_resident_bytes()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

TEST(TextReadings, APdfStreamThatWouldDecodeToGigabytesHoldsMemoryInProportionToTheBudget)
{
    // PDFs of a few hundred bytes to a few kilobytes (scripts/make_expanding_stream_pdfs.py): the bytes held while one
    // is read stay a small multiple of the budget (the sanitizers' own bookkeeping of them included), where decoding
    // their streams whole would hold gigabytes. Zeros deflated twice are read as far as the budget goes.
    struct Case {
        const char* file;
        std::size_t least_zeros;
    };
    constexpr std::size_t BUDGET = std::size_t {4} << 20U;
    const Case cases[] = {
        {"pdf_stream_of_2_gib_of_zeros_deflated_twice_run_length_encoded", BUDGET / 4},
        {"pdf_predictor_row_of_a_billion_columns", 0},
        {"pdf_progressive_jpeg_of_20000_by_20000_pixels", 0},
        // Streams a reader decodes as it opens the file: the object stream that holds one of its objects, and its
        // cross-reference stream.
        {"pdf_object_stream_of_2_gib_of_zeros_deflated_twice_run_length_encoded", BUDGET / 4},
        {"pdf_cross_reference_stream_of_2_gib_of_zeros_deflated_twice_run_length_encoded", BUDGET / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string pdf = corpus_file(c.file);
        ASSERT_FALSE(pdf.empty()) << "the corpus file is not there";
        if (!forget_peak_resident_bytes()) {
            GTEST_SKIP() << "the kernel does not forget this process's peak memory (/proc/self/clear_refs)";
        }
        const std::optional<std::size_t> before = peak_resident_bytes();
        ASSERT_TRUE(before.has_value());

        const std::vector<std::string> texts = velmora::sim::pdf_texts(pdf, BUDGET);

        const std::optional<std::size_t> peak = peak_resident_bytes();
        ASSERT_TRUE(peak.has_value());
        EXPECT_LT(*peak - *before, 64 * BUDGET) << "bytes held above the peak before";
        std::size_t zeros = 0;
        for (const std::string& text : texts) {
            if (!text.empty() && std::all_of(text.begin(), text.end(), [](char byte) { return byte == '\0'; })) {
                zeros += text.size();
            }
        }
        EXPECT_GE(zeros, c.least_zeros);
        EXPECT_LE(zeros, BUDGET);
    }
}

TEST(TextReadings, WhatEachFilterOfAPdfStreamMakesCountsAgainstTheBudget)
{
    // 2 GiB of blanks between the stream's filters, which its last filter (ASCIIHexDecode) drops: making them costs
    // the budget, so that reading them costs time in proportion to it. The stream before is read, not the one after.
    const std::string pdf = corpus_file("pdf_stream_of_2_gib_of_blanks_dropped_by_its_last_filter");
    ASSERT_FALSE(pdf.empty()) << "the corpus file is not there";
    const std::vector<std::string> texts = velmora::sim::pdf_texts(pdf, std::size_t {1} << 20U);
    const auto read
        = [&texts](const std::string& said) { return std::find(texts.begin(), texts.end(), said) != texts.end(); };
    EXPECT_TRUE(read("before the blanks"));
    EXPECT_FALSE(read("after the blanks"));
}

// A PDF whose catalogue holds `name` in an object of its own, as qpdf writes it with object streams (and so a
// cross-reference stream, and no trailer), encrypted with an empty user password where `encrypted`.
std::string pdf_with_compressed_objects(const std::string& name, bool encrypted)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle patient = QPDFObjectHandle::newDictionary();
    patient.replaceKey("/Name", QPDFObjectHandle::newUnicodeString(name));
    pdf.getRoot().replaceKey("/Patient", pdf.makeIndirectObject(patient));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setStaticID(true);
    if (encrypted) {
        writer.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    }
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

TEST(TextReadings, TheStringsOfAPdfsCompressedObjectsAreRead)
{
    // The objects an object stream holds are parsed from what it decodes to: their strings are read as qpdf reads any
    // string (in UTF-8, a line of their own), in a file whose only cross-reference is a stream, and in one encrypted.
    struct Case {
        const char* what;
        std::string pdf;
        std::string name;
    };
    const Case cases[] = {
        {"a file of the corpus", corpus_file("pdf_object_stream_holding_a_string"), "Dupont Jean"},
        {"written by qpdf", pdf_with_compressed_objects("Hélène Dupont", false), "Hélène Dupont"},
        {"written by qpdf, encrypted", pdf_with_compressed_objects("Hélène Dupont", true), "Hélène Dupont"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.pdf.find("/ObjStm"), std::string::npos);
        const std::vector<std::string> texts = velmora::sim::pdf_texts(c.pdf, std::size_t {1} << 20U);
        const std::string line = "\n" + c.name + "\n";
        const bool read = std::any_of(texts.begin(), texts.end(), [&line](const std::string& text) {
            return ("\n" + text).find(line) != std::string::npos;
        });
        EXPECT_TRUE(read);
    }
}

} // namespace text_readings_test
