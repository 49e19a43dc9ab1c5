/*
 * Checks the raster QR codes byte by byte and whole tickets against the ordinary ESC/POS renderer.
 * URLs are built to land on a chosen symbol version, passed to qr_block, and the command is
 * unpacked into a Raster whose dots are compared with the matrix from core::encode_qr. Ticket
 * tests take escpos::render at 42 columns as reference and expect a difference only where a QR
 * code is drawn.
 */
#include "ticket_printer/legacy_escpos.h"

#include <string>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include "core/qr_matrix.h"

namespace velmora::ticket_printer::legacy_escpos {
namespace legacy_escpos_test {

// Fixed, so that both renderers get the same moment and their outputs can match byte for byte.
const QDateTime NOW(QDate(2024, 3, 5), QTime(9, 7));

// The shortest URL of the form https://aaa... that needs the given symbol version (versions grow with the length).
std::string url_for_version(int version) {
    const auto url = [](std::size_t n) { return "https://" + std::string(n, 'a'); };
    const auto version_of = [&](std::size_t n) { return core::encode_qr(url(n), QUIET_ZONE_MODULES).version(); };
    std::size_t lo = 0; // version_of(lo) < version, or lo == 0
    std::size_t hi = 1;
    // Doubling stops at the first length tried that reaches the version, so the answer lies in
    // (lo, hi]. The bisection keeps that bracket until the two are adjacent; for version 1, hi = 1
    // already passes and neither loop runs.
    while (version_of(hi) < version) {
        lo = hi;
        hi *= 2;
    }
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        (version_of(mid) < version ? lo : hi) = mid;
    }
    EXPECT_EQ(version_of(hi), version);
    return url(hi);
}

struct Raster {
    int row_bytes = 0;
    int rows = 0;
    std::string image;

    bool dot(int x, int y) const {
        const auto byte = static_cast<unsigned char>(image[static_cast<std::size_t>(y * row_bytes + x / 8)]);
        return (byte & (0x80 >> (x % 8))) != 0;
    }
};

Raster parse(const std::string& command) {
    EXPECT_EQ(command.substr(0, 4), std::string("\x1d\x76\x30\x03", 4));
    Raster r;
    // Both counts are 16-bit, low byte first. Without the unsigned casts, the 255 rows of version
    // 15 (0xFF) would read as -1 where char is signed.
    r.row_bytes = static_cast<unsigned char>(command[4]) | (static_cast<unsigned char>(command[5]) << 8);
    r.rows = static_cast<unsigned char>(command[6]) | (static_cast<unsigned char>(command[7]) << 8);
    r.image = command.substr(8);
    EXPECT_EQ(r.image.size(), static_cast<std::size_t>(r.row_bytes * r.rows));
    return r;
}

TEST(LegacyQrBlock, VersionTwoAtThreeDotsPerModule) {
    const std::string url = url_for_version(2);
    const std::string command = qr_block(url);
    // 33 modules at 3 dots make 99 rows (0x63) and, rounded up to whole bytes, 13 bytes per row
    // (0x0d). The explicit length 8 keeps the zero bytes in the expected string.
    EXPECT_EQ(command.substr(0, 8), std::string("\x1d\x76\x30\x03\x0d\x00\x63\x00", 8));
    ASSERT_EQ(command.size(), 8u + 1287u);

    const Raster r = parse(command);
    const core::QrMatrix matrix = core::encode_qr(url, QUIET_ZONE_MODULES);
    ASSERT_EQ(matrix.size(), 33);
    for (int y = 0; y < r.rows; ++y) {
        for (int x = 0; x < r.row_bytes * 8; ++x) {
            const bool quiet = x < 12 || y < 12 || x >= 99 - 12 || y >= 99 - 12;
            if (quiet || x >= 99) {
                ASSERT_FALSE(r.dot(x, y)) << x << "," << y; // quiet zone and white fill of the last byte
            } else {
                ASSERT_EQ(r.dot(x, y), matrix.dark(x / 3, y / 3)) << x << "," << y;
            }
        }
    }
    // The top-left finder: its first module row is dark over 7 modules = 21 dots, bit 7 being the leftmost dot.
    for (int x = 12; x < 33; ++x) {
        EXPECT_TRUE(r.dot(x, 12));
    }
    EXPECT_EQ(static_cast<unsigned char>(r.image[12 * 13 + 1]), 0x0F); // dots 8..15: 4 quiet, then 4 dark
}

TEST(LegacyQrBlock, ScaleFollowsTheSymbolVersion) {
    struct Case {
        int version;
        int rows;
        int row_bytes;
    };
    // Version 15 is 85 modules wide with its quiet zone: 255 dots, 32 bytes. Version 16 has 89; 3
    // dots each would need 34 bytes, or 544 dots once doubled, over the 512 allowed, so it drops
    // to 2.
    for (const Case c : {Case{1, 87, 11}, Case{15, 255, 32}, Case{16, 178, 23}, Case{25, 250, 32}}) {
        const Raster r = parse(qr_block(url_for_version(c.version)));
        EXPECT_EQ(r.rows, c.rows) << "version " << c.version;
        EXPECT_EQ(r.row_bytes, c.row_bytes) << "version " << c.version;
        EXPECT_LE(r.row_bytes * 8 * 2, PRINTABLE_DOTS);
    }
}

TEST(LegacyQrBlock, ModuleSizeSetsTheRequestedScale) {
    const std::string url = url_for_version(2);
    const Raster r = parse(qr_block(url, 4)); // 2 dots per module
    EXPECT_EQ(r.rows, 66);
    EXPECT_EQ(r.row_bytes, 9);
    EXPECT_EQ(parse(qr_block(url, 40)).rows, 99); // never above 3 dots per module
    // Sizes below 4 are refused with the message for a too long URL, not rounded up to a scale
    // that would print.
    for (const int too_small : {3, 2, 0, -4}) {
        try {
            qr_block(url, too_small);
            ADD_FAILURE() << "module size " << too_small << " accepted";
        } catch (const escpos::RenderError& e) {
            EXPECT_EQ(std::string(e.what()), QR_TOO_LONG_MESSAGE);
        }
    }
}

TEST(LegacyQrBlock, VersionTwentySixAndBeyondAreRefused) {
    try {
        // 129 modules at 2 dots need 33 bytes, or 528 doubled dots: just over 512.
        qr_block(url_for_version(26));
        ADD_FAILURE() << "version 26 accepted";
    } catch (const escpos::RenderError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Adresse QR trop longue pour le mode Epson compatible (largeur 512 points).");
    }
    // 3000 bytes exceed the largest QR symbol, so the encoder's own exception comes out instead of
    // RenderError.
    EXPECT_THROW(qr_block(std::string(3000, 'a')), core::QrEncodeError);
}

TEST(LegacyRender, TextAsTheEscposRendererAtFortyTwoColumns) {
    Ticket ticket;
    ticket.branding = {{"ticket_pharmacy_name", "Pharmacie"}};
    ticket.mentions = {std::string(60, 'm')};
    ticket.qr = QrBlock{.url = "", .title = "Bilan", .subtitle = "", .message = "QR indisponible"};
    EXPECT_EQ(render(ticket, NOW), escpos::render(ticket, 42, NOW));
}

TEST(LegacyRender, QrCodesAreRasterImages) {
    Ticket ticket;
    const std::string url = "https://example.org/bilan?id=42";
    ticket.qr = QrBlock{.url = url, .title = "Bilan", .subtitle = "Scannez", .message = ""};
    const std::string printer_drawn = escpos::render(ticket, 42, NOW);
    const std::string gs_k = escpos::qr_block(url, 6);
    std::string expected = printer_drawn;
    // If the printer-drawn command were absent, find would give npos and replace would throw, so
    // the test cannot pass on unchanged output.
    expected.replace(printer_drawn.find(gs_k), gs_k.size(), qr_block(url, 6));
    EXPECT_EQ(render(ticket, NOW), expected);
}

TEST(LegacyRender, TooLongUrlFailsTheWholeTicket) {
    Ticket ticket;
    ticket.qr = QrBlock{.url = url_for_version(26), .title = "", .subtitle = "", .message = ""};
    EXPECT_THROW(render(ticket, NOW), escpos::RenderError);
}

} // namespace
} // namespace velmora::ticket_printer::legacy_escpos
