#pragma once

// The product picture of an advice card, downloaded and decoded on a worker thread (no widget, no QPixmap there)
// and turned into a QImage that the card scales on the GUI thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

namespace velmora::core {
class HttpClient;
}

namespace velmora::counter {

// Connect and read time-out of a picture download, in seconds.
inline constexpr double IMAGE_FETCH_TIMEOUT = 4.0;
// A picture answer is refused past these bounds, before decoding.
inline constexpr std::size_t IMAGE_MAX_BYTES = 8 * 1024 * 1024;
inline constexpr int IMAGE_MAX_SIDE = 4096;
inline constexpr int IMAGE_MAX_REDIRECTS = 3;

// A decoded picture: 8-bit RGBA, row after row, no padding (4 × width × height bytes).
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// GETs `url` (http or https only, at most IMAGE_MAX_REDIRECTS redirects) with IMAGE_FETCH_TIMEOUT as connect
// and read time-out, and decodes the body in any format Qt reads into RGBA (a picture without alpha becomes
// opaque). Nothing on a status of 400 or above (no log line), and nothing with the debug line
// "[IMG] Download error: ..." on any other failure: no connection, time-out, another scheme, an oversized or
// undecodable body. A body longer than `max_bytes` ends the transfer as soon as it passes the bound, nothing of
// it kept. Never throws. Safe on a worker thread.
std::optional<RgbaPicture> download_image_sync(const core::HttpClient& http, const std::string& url,
                                               std::size_t max_bytes = IMAGE_MAX_BYTES);

// The QImage of those pixels (Format_RGBA8888, alpha kept). A null QImage when the byte count does not match
// the size. Safe on a worker thread.
QImage pil_to_qimage(const RgbaPicture& img);

} // namespace velmora::counter
