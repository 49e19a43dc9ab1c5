#pragma once

// What the voucher tests share: the shipped stand-in templates, the last content stream of a written page as
// text, and the dark pixels of a rendered area.

#include <filesystem>
#include <string>

#include <QImage>

namespace velmora::vouchers::fixtures {

// data/ameli (VELMORA_DATA_DIR when set).
std::filesystem::path shipped_ameli();

// The bytes of the last content stream of page 1 of `pdf`, read back with qpdf.
std::string last_page_stream(const std::filesystem::path& pdf);

// Dark pixels of `image` (rendered at 150 dpi) inside the PDF rectangle (points, y upwards, page 842 pt high).
int dark_pixels(const QImage& image, double x0, double y0, double x1, double y1);

} // namespace velmora::vouchers::fixtures
