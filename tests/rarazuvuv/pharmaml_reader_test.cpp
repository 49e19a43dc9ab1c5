#include "rarazuvuv/pharmaml_telecom_reader.h"

#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "rarazuvuv/pharmaml_log_fixture.h"
#include "support/named_pipe.h"

namespace velmora::rarazuvuv {
namespace pharmaml_reader_test {

using namespace pharmaml_fixture;

constexpr std::int64_t AT_11H = 1704103200; // 01/01/2024 11:00:00 in Paris
constexpr std::int64_t OPEN_START = 0;
constexpr std::int64_t OPEN_END = 4'294'967'296;

std::vector<PharmaMLRecord> read(const std::string& text, std::int64_t start = OPEN_START,
                                 std::int64_t end = OPEN_END)
{
    return detail::_records(QString::fromStdString(text), start, end);
}

std::string one_request(const std::string& when = "01/01/2024 11:00:00")
{
    return request_message(when, {.lines = request_line("3400930000000", "3")});
}

class PharmaMLReaderTest : public ::testing::Test {
protected:
    PinnedTimeZone paris;
};

TEST_F(PharmaMLReaderTest, RequestAndReplyLinesBecomeRecordsWithMatchingKeys)
{
    const std::string log = "09:59 session ouverte\n"
        + request_message("01/01/2024 11:00:00",
                          {.lines = request_line("3400930000000", "003", "0012") + request_line("3400930000017", "4", "x")})
        + "divers\n"
        + reply_message("01/01/2024 11:00:05",
                        {.lines = reply_line("3400930000000", "3", "<msg:DISPO Code_Reponse=\" OK1 \"/>")
                             + reply_line("3400930000017", "4",
                                          "<msg:NON_DISPO Code_Reponse=\"R2\"><msg:PRODUIT_REMPLACANT_ND "
                                          "Code_Produit=\"3400930000024\"/></msg:NON_DISPO>")});
    const auto records = read(log);
    ASSERT_EQ(records.size(), 4u);
    const PharmaMLKey key3{"W12", "D1", "REQ.0001", "3", "3400930000000"};
    EXPECT_EQ(records[0], (PharmaMLRecord{key3, true, AT_11H, {.quantity = 12}}));
    EXPECT_EQ(records[1].key.line_number, "4");
    EXPECT_EQ(records[1].fields.quantity, std::nullopt);
    EXPECT_EQ(records[2], (PharmaMLRecord{key3, false, AT_11H + 5, {.status = "available", .return_code = "OK1"}}));
    EXPECT_EQ(records[3].fields,
              (PharmaMLFields{.status = "unavailable", .return_code = "R2", .replacement_ean = "3400930000024"}));
}

TEST_F(PharmaMLReaderTest, HeaderDateIsLocalTime)
{
    EXPECT_EQ(read(one_request()).at(0).stamp, AT_11H);
    {
        const PinnedTimeZone utc("UTC0");
        EXPECT_EQ(read(one_request()).at(0).stamp, AT_11H + 3600);
    }
    // Summer time: Paris is two hours ahead.
    EXPECT_EQ(read(one_request("01/07/2024 12:00:00")).at(0).stamp, 1719828000);
}

TEST_F(PharmaMLReaderTest, HeadersThatAreSkipped)
{
    EXPECT_TRUE(read("").empty());
    EXPECT_TRUE(read("<env:CSRP_ENVELOPPE/>\nno header here\n").empty());
    EXPECT_TRUE(read(one_request("31/02/2024 11:00:00")).empty());
    EXPECT_TRUE(read(one_request("01/01/2024 24:00:00")).empty());
    // The window is [start, end).
    EXPECT_EQ(read(one_request(), AT_11H, AT_11H + 1).size(), 1u);
    EXPECT_TRUE(read(one_request(), AT_11H + 1, OPEN_END).empty());
    EXPECT_TRUE(read(one_request(), OPEN_START, AT_11H).empty());
    // "Request" must start a word.
    EXPECT_TRUE(read("== x == 01/01/2024 11:00:00 BadRequest XML-body:\n" + request_xml({.lines = request_line("1", "1")}))
                    .empty());
}

TEST_F(PharmaMLReaderTest, EnvelopeSearchWindow)
{
    const std::string xml = request_xml({.lines = request_line("3400930000000", "1")});
    const std::string head = header("01/01/2024 11:00:00", "Request");
    // Blank lines between the header and its envelope.
    EXPECT_EQ(read(head + "\n  \n\n" + xml).size(), 1u);
    // The envelope after the next header (even a skipped one) belongs to nobody.
    EXPECT_TRUE(read(head + header("31/02/2024 11:00:00", "Request") + xml).empty());
    // Two envelopes after one header: only the first is read; a message logged twice counts twice.
    const std::string second = request_xml({.lines = request_line("3400930000017", "1")});
    const auto records = read(head + xml + second + head + xml);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].key, records[1].key);
    // An envelope ending beyond MAX_XML characters after its header is not found.
    const std::string padding(MAX_XML - xml.size() + 1, ' ');
    EXPECT_TRUE(read(head + padding + xml).empty());
    EXPECT_EQ(read(head + padding.substr(2) + xml).size(), 1u);
}

TEST_F(PharmaMLReaderTest, EnvelopesThatAreRefusedWhole)
{
    const std::string line = request_line("3400930000000", "1");
    const std::string two_lines = line + request_line("3400930000017", "2");
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"ERREUR in a foreign namespace",
         request_message("01/01/2024 11:00:00",
                         {.lines = two_lines + "<x:ERREUR xmlns:x=\"urn:autre\" Code=\"1\"/>"})},
        {"ERREUR without namespace", request_message("01/01/2024 11:00:00", {.lines = "<ERREUR/>" + two_lines})},
        {"Id_Logiciel with more", request_message("01/01/2024 11:00:00",
                                                  {.lines = line,
                                                   .root_attributes =
                                                       "Id_Logiciel=\"RarAzuvuv2\" Nature_Action=\"REQ_EMISSION\""})},
        {"no Id_Logiciel", request_message("01/01/2024 11:00:00",
                                           {.lines = line, .root_attributes = "Nature_Action=\"REQ_EMISSION\""})},
        {"request nature on a reply",
         reply_message("01/01/2024 11:00:00",
                       {.lines = reply_line("3400930000000", "1", "<msg:DISPO/>"),
                        .root_attributes = "Nature_Action=\"REQ_EMISSION\""})},
        {"root in no namespace",
         header("01/01/2024 11:00:00", "Request") + "<CSRP_ENVELOPPE " + REQUEST_ROOT + "></CSRP_ENVELOPPE>\n"},
        {"undeclared prefix", header("01/01/2024 11:00:00", "Request")
                                  + "<env:CSRP_ENVELOPPE " + REQUEST_ROOT + "></env:CSRP_ENVELOPPE>\n"},
        {"unknown entity", request_message("01/01/2024 11:00:00", {.lines = line, .envelope_reference = "&ref;"})},
        {"operator code of 33 characters",
         request_message("01/01/2024 11:00:00", {.lines = line, .partner = "Code=\"" + std::string(33, 'W') + "\""})},
        {"reference with a trailing blank", request_message("01/01/2024 11:00:00",
                                                            {.reference = "REQ.0001 ", .lines = line,
                                                             .envelope_reference = "REQ.0001"})},
        {"reference differing from the header's",
         request_message("01/01/2024 11:00:00", {.lines = line, .envelope_reference = "REQ.0002"})},
    };
    for (const auto& [what, text] : refused) {
        EXPECT_TRUE(read(text).empty()) << what;
    }
    // The same log with one refused message keeps the others.
    EXPECT_EQ(read(refused[0].second + one_request()).size(), 1u);
}

TEST_F(PharmaMLReaderTest, DocumentTypeDeclarationIsNeverExpanded)
{
    // A block can only carry a declaration inside its root, where XML forbids it; an internal subset before the
    // root is outside the block, so its entity stays undeclared for the parser.
    const std::string text = header("01/01/2024 11:00:00", "Request")
        + "<!DOCTYPE env:CSRP_ENVELOPPE [<!ENTITY ref \"REQ.0001\">]>\n"
        + request_xml({.lines = request_line("3400930000000", "1"), .envelope_reference = "&ref;"});
    EXPECT_TRUE(read(text).empty());
    const std::string inside = header("01/01/2024 11:00:00", "Request") + "<env:CSRP_ENVELOPPE " + NAMESPACES + " "
        + REQUEST_ROOT + "><!DOCTYPE x [<!ENTITY e \"y\">]></env:CSRP_ENVELOPPE>\n";
    EXPECT_TRUE(read(inside).empty());
}

TEST_F(PharmaMLReaderTest, AcceptedVariantsOfTheEnvelope)
{
    const std::string line = request_line("3400930000000", "1");
    EXPECT_EQ(read(request_message("01/01/2024 11:00:00",
                                   {.lines = line,
                                    .root_attributes = "Id_Logiciel=\"RARAZUVUV\" Nature_Action=\"REQ_EMISSION\""}))
                  .size(),
              1u);
    // A reply is read whatever its software id; the envelope reference is compared once trimmed.
    const auto reply = read(reply_message(
        "01/01/2024 11:00:00", {.lines = reply_line("3400930000000", "1", "<msg:AUTRE/>"),
                                .root_attributes = "Nature_Action=\"REP_EMISSION\"",
                                .partner = "Code=\" W 12 \" Id=\"D/1\"",
                                .envelope_reference = "\n   REQ.0001  "}));
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].key.operator_code, "W 12");
    EXPECT_EQ(reply[0].key.depot, "");
    EXPECT_EQ(reply[0].fields.status, "inconclusive");
}

TEST_F(PharmaMLReaderTest, ReplyLineStatus)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"<msg:DISPO/>", "available"},
        {"<msg:DISPO><msg:INFOS_DISPO_ND/></msg:DISPO>", "available"},
        {"<msg:NON_DISPO/>", "unavailable"},
        {"<msg:NON_DISPO><msg:X><msg:INFOS_DISPO_AU/></msg:X></msg:NON_DISPO>", "deferred_or_promised"},
        {"<msg:NON_DISPO><msg:INFOS_DISPO_ND/></msg:NON_DISPO>", "deferred_or_promised"},
        {"<msg:NON_DISPO><other:INFOS_DISPO_ND xmlns:other=\"urn:o\"/></msg:NON_DISPO>", "unavailable"},
        {"<msg:AUTRE/>", "inconclusive"},
        {"<msg:DISPO/><msg:NON_DISPO/>", std::nullopt},
        {"<msg:X><msg:DISPO/></msg:X>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [availability, status] : cases) {
        const auto records =
            read(reply_message("01/01/2024 11:00:00", {.lines = reply_line("3400930000000", "1", availability)}));
        if (status) {
            ASSERT_EQ(records.size(), 1u) << availability;
            EXPECT_EQ(records[0].fields.status, *status) << availability;
        } else {
            EXPECT_TRUE(records.empty()) << availability;
        }
    }
}

TEST_F(PharmaMLReaderTest, LineValuesThatSkipOnlyTheirLine)
{
    const auto records = read(request_message(
        "01/01/2024 11:00:00",
        {.lines = request_line("34009300000001234", "1") + request_line("3400 93", "2")
             + request_line("3400930000000", "1234567890") + request_line("3400930000000", " 5")
             + request_line("3400930000000", "000", "0")}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].key.line_number, "0");
    EXPECT_EQ(records[0].fields.quantity, 0);

    const auto replies = read(reply_message(
        "01/01/2024 11:00:00",
        {.lines = reply_line("3400930000000", "1",
                             "<msg:NON_DISPO Code_Reponse=\"ABCDEFGHI\"><msg:PRODUIT_REMPLACANT_ND "
                             "Code_Produit=\"34A\"/></msg:NON_DISPO>")}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].fields.return_code, "");
    EXPECT_EQ(replies[0].fields.replacement_ean, "");
}

TEST(PharmaMLValueChecks, CodeEanAndLineNumber)
{
    const auto q = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
    EXPECT_EQ(detail::_code(std::nullopt), "");
    EXPECT_EQ(detail::_code(q("  A-1_b.c  ")), "A-1_b.c");
    EXPECT_EQ(detail::_code(q("a b")), "a b");
    EXPECT_EQ(detail::_code(q("a'b")), "");
    EXPECT_EQ(detail::_code(q("é")), "");
    EXPECT_EQ(detail::_code(q("12345678"), 8), "12345678");
    EXPECT_EQ(detail::_code(q("123456789"), 8), "");
    EXPECT_EQ(detail::_ean(q("1234567890123456")), "1234567890123456");
    EXPECT_EQ(detail::_ean(q(" 123")), "");
    EXPECT_EQ(detail::_ean(q("")), "");
    EXPECT_EQ(detail::_ean(q("١٢٣")), ""); // Arabic-Indic digits are not ASCII digits
    EXPECT_EQ(detail::_line_number(q("007")), "7");
    EXPECT_EQ(detail::_line_number(q("000")), "0");
    EXPECT_EQ(detail::_line_number(q("123456789")), "123456789");
    EXPECT_EQ(detail::_line_number(q("1234567890")), "");
    EXPECT_EQ(detail::_line_number(q("7 ")), "");
    EXPECT_EQ(detail::_line_number(std::nullopt), "");
}

TEST(PharmaMLLogName, WholeNameAnyCase)
{
    for (const char* name : {"pml.log", "PML.LOG", "pml.l01", "Pml.L99", "pml.log.1", "pml.log.20"}) {
        EXPECT_TRUE(is_telecom_log_name(name)) << name;
    }
    for (const char* name : {"pml.l1", "pml.l001", "pml.log.", "pml.log.x", "xpml.log", "pml.log.bak", "pml.txt",
                             "pml.log\n"}) {
        EXPECT_FALSE(is_telecom_log_name(name)) << name;
    }
}

class PharmaMLReadLogTest : public PharmaMLReaderTest {
protected:
    std::filesystem::path file(const std::string& bytes)
    {
        const auto path = std::filesystem::path(dir.path().toStdString()) / "pml.log";
        write_file(path, bytes);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(PharmaMLReadLogTest, EncodingsGiveTheSameRecords)
{
    const std::string log = "Début é\n" + one_request() + reply_message("01/01/2024 11:00:01",
        {.lines = reply_line("3400930000000", "3", "<msg:DISPO/>")});
    for (const auto encoding : {Encoding::utf8, Encoding::utf8_bom, Encoding::utf16le_bom, Encoding::utf16be_bom}) {
        const QString text = detail::_read_log(file(encode(log, encoding)));
        EXPECT_EQ(text, QString::fromStdString(log)) << static_cast<int>(encoding);
        EXPECT_EQ(detail::_records(text, OPEN_START, OPEN_END).size(), 2u) << static_cast<int>(encoding);
    }
}

TEST_F(PharmaMLReadLogTest, OnlyTheTailIsRead)
{
    // UTF-16 one byte longer than the bound: the start rounds down to offset 0, the mark is dropped, and the bound
    // cuts the last character in half.
    const std::string utf16 = encode("abc", Encoding::utf16le_bom); // 8 bytes
    EXPECT_EQ(detail::_read_log(file(utf16), utf16.size() - 1), QStringLiteral("ab\uFFFD"));
    // UTF-8 of the same shape is read from offset 1: the rest of the mark does not decode.
    const std::string utf8 = encode("abcde", Encoding::utf8_bom); // 8 bytes
    EXPECT_EQ(detail::_read_log(file(utf8), utf8.size() - 1), QStringLiteral("\uFFFD\uFFFDabcde"));
    EXPECT_EQ(detail::_read_log(file("0123456789"), 4), QStringLiteral("6789"));
    EXPECT_EQ(detail::_read_log(file("ok\xFF"), 100), QStringLiteral("ok\uFFFD"));
    EXPECT_THROW(detail::_read_log(std::filesystem::path(dir.path().toStdString()) / "absent.log"),
                 std::filesystem::filesystem_error);
}

TEST_F(PharmaMLReadLogTest, APipeInTheLogsPlaceIsRefusedWithoutWaitingForAWriter)
{
    const auto pipe = std::filesystem::path(dir.path().toStdString()) / "pml.l01";
    if (!velmora::test::make_named_pipe(pipe)) {
        GTEST_SKIP() << "cannot make a named pipe here";
    }
    bool refused = false;
    EXPECT_TRUE(velmora::test::returns_without_a_writer(pipe, [&] {
        try {
            detail::_read_log(pipe);
        } catch (const std::filesystem::filesystem_error&) {
            refused = true;
        }
    }));
    EXPECT_TRUE(refused);
}

} // namespace pharmaml_reader_test
} // namespace velmora::rarazuvuv
