#pragma once

// QR code module matrices for every QR code the program draws (pop-ups, ticket images, raster receipts).
//
// The symbol is encoded at error-correction level M in the smallest version (1 to 40) that holds the data.
// Segments: the data's bytes go through libqrencode's segment optimiser with 8-bit mode as the fallback and
// case kept (QRcode_encodeString with QR_MODE_8, case-sensitive), so digit runs and upper-case runs may use the
// numeric and alphanumeric modes when that saves bits; the decoded bytes are the same as with pure 8-bit mode
// and the version is never larger (a lower-case URL encodes in 8-bit mode throughout). Data holding a NUL byte
// is encoded in 8-bit mode as a whole.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::core {

// The most bytes a QR symbol holds (version 40, level L, 8-bit mode): longer data is no QR code at any level, so
// every QR text from outside (a served link) is refused above it where it is read.
inline constexpr std::size_t QR_SYMBOL_MAX_BYTES = 2953;

// Whether `data` is no longer than any QR symbol holds (QR_SYMBOL_MAX_BYTES).
inline bool fits_qr_symbol(std::string_view data)
{
    return data.size() <= QR_SYMBOL_MAX_BYTES;
}

// The data cannot be encoded: empty, or too long for a version 40 symbol at level M.
class QrEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A square module matrix, quiet zone included.
class QrMatrix {
public:
    QrMatrix(int version, int quiet_zone, int symbol_size, std::vector<bool> symbol_dark);

    // Symbol version, 1 to 40.
    int version() const { return version_; }
    // Modules on each side, quiet zone included: 4 x version + 17 + 2 x quiet zone.
    int size() const { return size_; }
    // Whether the module at column x and row y (from the top-left corner, quiet zone included) is dark;
    // false outside the matrix.
    bool dark(int x, int y) const;

private:
    int version_;
    int quiet_zone_;
    int symbol_size_;
    int size_;
    std::vector<bool> symbol_dark_; // row by row, without the quiet zone
};

// Encodes `data` (bytes, typically UTF-8 text) with a quiet zone of `quiet_zone` light modules on each side
// (a negative value counts as 0). Throws QrEncodeError when the data is empty or too long.
QrMatrix encode_qr(std::string_view data, int quiet_zone);

} // namespace velmora::core
