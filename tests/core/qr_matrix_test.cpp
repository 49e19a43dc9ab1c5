#include "core/qr_matrix.h"

#include <string>

#include <gtest/gtest.h>

namespace velmora::core {
namespace qr_matrix_test {

// The 7 x 7 finder pattern whose top-left module is at (x0, y0): dark ring, light ring, dark 3 x 3 centre.
void expect_finder(const QrMatrix& m, int x0, int y0) {
    for (int dy = 0; dy < 7; ++dy) {
        for (int dx = 0; dx < 7; ++dx) {
            const bool ring = dx == 0 || dy == 0 || dx == 6 || dy == 6;
            const bool centre = dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4;
            EXPECT_EQ(m.dark(x0 + dx, y0 + dy), ring || centre) << "finder at " << x0 << "," << y0;
        }
    }
}

TEST(QrMatrix, QuietZoneSurroundsTheSymbolAndFindersSitInItsCorners) {
    for (const int quiet : {0, 2, 4}) {
        const QrMatrix m = encode_qr("https://example.org/velmora-test", quiet);
        EXPECT_EQ(m.version(), 3);
        const int symbol = 4 * m.version() + 17;
        ASSERT_EQ(m.size(), symbol + 2 * quiet);
        for (int i = 0; i < m.size(); ++i) {
            for (int q = 0; q < quiet; ++q) {
                EXPECT_FALSE(m.dark(i, q));
                EXPECT_FALSE(m.dark(i, m.size() - 1 - q));
                EXPECT_FALSE(m.dark(q, i));
                EXPECT_FALSE(m.dark(m.size() - 1 - q, i));
            }
        }
        expect_finder(m, quiet, quiet);
        expect_finder(m, quiet + symbol - 7, quiet);
        expect_finder(m, quiet, quiet + symbol - 7);
        // The dark module beside the bottom-left finder, present in every symbol.
        EXPECT_TRUE(m.dark(quiet + 8, quiet + symbol - 8));
    }
}

TEST(QrMatrix, OutsideTheMatrixIsLight) {
    const QrMatrix m = encode_qr("x", 0);
    EXPECT_TRUE(m.dark(0, 0));
    EXPECT_FALSE(m.dark(-1, 0));
    EXPECT_FALSE(m.dark(0, -1));
    EXPECT_FALSE(m.dark(m.size(), 0));
    EXPECT_FALSE(m.dark(0, m.size()));
}

TEST(QrMatrix, SmallestVersionAtLevelM) {
    // Byte-mode capacities at level M: 14 bytes in version 1, 26 in version 2, 2331 in version 40.
    EXPECT_EQ(encode_qr(std::string(14, 'a'), 0).version(), 1);
    EXPECT_EQ(encode_qr(std::string(15, 'a'), 0).version(), 2);
    EXPECT_EQ(encode_qr(std::string(26, 'a'), 0).version(), 2);
    EXPECT_EQ(encode_qr(std::string(27, 'a'), 0).version(), 3);
    EXPECT_EQ(encode_qr(std::string(2331, 'a'), 0).version(), 40);
    // A run of digits goes in numeric mode: 16 bytes + 40 digits fit version 3, where 56 bytes would need 4.
    EXPECT_EQ(encode_qr("https://x.fr/?n=" + std::string(40, '7'), 0).version(), 3);
}

TEST(QrMatrix, DataWithNulByteIsEncoded) {
    const QrMatrix m = encode_qr(std::string("a\0b", 3), 1);
    EXPECT_EQ(m.version(), 1);
    EXPECT_EQ(m.size(), 23);
}

TEST(QrMatrix, EmptyOrTooLongDataIsRefused) {
    EXPECT_THROW(encode_qr("", 2), QrEncodeError);
    EXPECT_THROW(encode_qr(std::string(2332, 'a'), 2), QrEncodeError);
    EXPECT_THROW(encode_qr(std::string(5000, '\0'), 2), QrEncodeError);
}

} // namespace
} // namespace velmora::core
