/*
 * Turns bytes into a square grid of dark and light modules through libqrencode. encode_qr copies
 * the library's symbol into a bit vector and frees it on return. The margin is never stored:
 * QrMatrix works it out at each lookup.
 */
#include "core/qr_matrix.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include <qrencode.h>

#include "core/error_text.h"

namespace velmora::core {

namespace {

struct QrcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
using QrcodePtr = std::unique_ptr<QRcode, QrcodeDeleter>;

QrcodePtr encode_symbol(std::string_view data) {
    // The string call would stop at the first NUL and drop the rest, so such data goes in by
    // length.
    if (data.find('\0') != std::string_view::npos) {
        return QrcodePtr(QRcode_encodeData(static_cast<int>(data.size()),
                                           reinterpret_cast<const unsigned char*>(data.data()), 0, QR_ECLEVEL_M));
    }
    const std::string text(data); // NUL-terminated copy
    return QrcodePtr(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
}

} // namespace

QrMatrix::QrMatrix(int version, int quiet_zone, int symbol_size, std::vector<bool> symbol_dark)
    : version_(version),
      quiet_zone_(std::max(0, quiet_zone)),
      symbol_size_(symbol_size),
      size_(symbol_size + 2 * quiet_zone_),
      symbol_dark_(std::move(symbol_dark)) {}

bool QrMatrix::dark(int x, int y) const {
    const int sx = x - quiet_zone_;
    const int sy = y - quiet_zone_;
    if (sx < 0 || sy < 0 || sx >= symbol_size_ || sy >= symbol_size_) {
        return false;
    }
    // With zone 4 and symbol 21, (5, 6) becomes (1, 2), index 2 x 21 + 1 = 43.
    return symbol_dark_[static_cast<std::size_t>(sy) * static_cast<std::size_t>(symbol_size_) +
                        static_cast<std::size_t>(sx)];
}

QrMatrix encode_qr(std::string_view data, int quiet_zone) {
    if (data.empty()) {
        throw QrEncodeError("QR code: nothing to encode");
    }
    errno = 0;
    const QrcodePtr code = encode_symbol(data);
    if (!code) {
        // Saved before building the message, which could change errno.
        const int err = errno;
        if (err == ERANGE) {
            throw QrEncodeError("QR code: data too long (" + std::to_string(data.size()) + " bytes)");
        }
        throw QrEncodeError("QR code: encoding failed: " + errno_text(err));
    }
    const int width = code->width;
    std::vector<bool> dark(static_cast<std::size_t>(width) * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < dark.size(); ++i) {
        dark[i] = (code->data[i] & 0x01) != 0; // bit 0: dark module
    }
    return QrMatrix(code->version, quiet_zone, width, std::move(dark));
}

} // namespace velmora::core
