// Reading a spooled ESC/POS job back into the ticket a customer holds, from the bytes the ticket printing library
// itself sends.
#include <gtest/gtest.h>

#include "sim/printed_ticket.h"
#include "ticket_printer/escpos.h"

namespace printed_ticket_test {

using velmora::sim::read_escpos;

// The job is put together by hand from the library's command constants, so each flag can be traced
// to the command before it: centring and double height hold for the heading until NORMAL and
// ALIGN_L, and bold holds for one line between BOLD_ON and BOLD_OFF.
TEST(PrintedTicket, ReadsTextWeightSizeJustificationAndCodePage850)
{
    namespace escpos = velmora::ticket_printer::escpos;
    std::string bytes;
    bytes += escpos::INIT;
    bytes += escpos::CP850;
    bytes += escpos::ALIGN_C;
    bytes += escpos::DBL_H;
    bytes += "PHARMACIE\n";
    bytes += escpos::NORMAL;
    bytes += escpos::ALIGN_L;
    bytes += escpos::BOLD_ON;
    bytes += "Vaccination antigrippale\n";
    bytes += escpos::BOLD_OFF;
    // A hex escape runs on over every hex digit that follows, so these two end only because "r"
    // and a space come next; a letter from a to f there would be taken into the escape.
    bytes += "Rappel dipht\x82rie \x85 faire\n"; // "é" and "à" in code page 850
    bytes += escpos::FEED;
    bytes += escpos::CUT;

    const auto ticket = read_escpos(bytes);
    // Stops the test here if the count is wrong, as the lines are indexed below. FEED and CUT must
    // add no line of their own.
    ASSERT_EQ(ticket.lines.size(), 3U) << ticket.text();
    EXPECT_EQ(ticket.lines[0], (velmora::sim::PrintedLine{.text = "PHARMACIE", .big = true, .centered = true}));
    EXPECT_EQ(ticket.lines[1], (velmora::sim::PrintedLine{.text = "Vaccination antigrippale", .bold = true}));
    EXPECT_EQ(ticket.lines[2].text, "Rappel diphtérie à faire");
    EXPECT_FALSE(ticket.lines[2].bold);
    EXPECT_TRUE(ticket.qr_codes.empty());
}

TEST(PrintedTicket, KeepsTheAddressOfAPrinterDrawnQrCodeOutOfTheText)
{
    namespace escpos = velmora::ticket_printer::escpos;
    const std::string url = "https://example.org/bilan?t=abc";
    std::string bytes = std::string(escpos::INIT) + "Avant\n" + escpos::qr_block(url, 6) + "Apres\n";

    const auto ticket = read_escpos(bytes);
    EXPECT_EQ(ticket.qr_codes, std::vector<std::string>{url});
    // The comparison is exact: a byte of the QR block kept as text, or a following line swallowed
    // with it, would fail here.
    EXPECT_EQ(ticket.text(), "Avant\nApres\n");
}

TEST(PrintedTicket, AWholeTicketOfTheLibraryReadsBackWithItsWordsInOrder)
{
    velmora::ticket_printer::Ticket ticket;
    ticket.branding = {{"ticket_pharmacy_name", "PHARMACIE DES TILLEULS"}};
    ticket.eligibilities = {{{"category", "VACCINE_FLU"}, {"label", "Vaccination antigrippale"}},
                            {{"category", "VACCINE_DTP"}, {"label", "Rappel diphtérie-tétanos-polio"}}};
    ticket.qr = velmora::ticket_printer::QrBlock{.url = "https://example.org/q", .title = "Bilan", .subtitle = "", .message = ""};

    // The layout is render's to choose, so only the presence and order of the words are checked,
    // not whole lines.
    const auto printed = read_escpos(velmora::ticket_printer::escpos::render(ticket));
    const std::string text = printed.text();
    const auto pharmacy = text.find("PHARMACIE DES TILLEULS");
    const auto flu = text.find("Vaccination antigrippale");
    const auto dtp = text.find("Rappel diphtérie-tétanos-polio");
    // These must stop the test: npos is the largest value of its type, so a missing last label
    // would still pass the "less than" checks below.
    ASSERT_NE(pharmacy, std::string::npos) << text;
    ASSERT_NE(flu, std::string::npos) << text;
    ASSERT_NE(dtp, std::string::npos) << text;
    EXPECT_LT(pharmacy, flu);
    EXPECT_LT(flu, dtp);
    EXPECT_EQ(printed.qr_codes, std::vector<std::string>{"https://example.org/q"});
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no printer command left in the text";
}

TEST(PrintedTicket, ItsPictureIsDrawnByTheImageBackEnd)
{
    velmora::sim::PrintedTicket ticket;
    ticket.lines = {{.text = "PHARMACIE", .big = true, .centered = true}, {.text = "------------------------"},
                    {.text = "Vaccination antigrippale", .bold = true}};
    ticket.qr_codes = {"https://example.org/x"};
    const QImage picture = velmora::sim::ticket_picture(ticket);
    EXPECT_EQ(picture.width(), 576);
    EXPECT_GT(picture.height(), 200) << "three lines and a QR code";
    // Ink on paper: some black pixels on a white ground.
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            dark += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    // A low bar that leaves room for other fonts: over 200 rows of 576 pixels make at least
    // 115,776, of which 500 is under half a percent.
    EXPECT_GT(dark, 500);
    EXPECT_EQ(qGray(picture.pixel(1, 1)), 255);
}

} // namespace printed_ticket_test
