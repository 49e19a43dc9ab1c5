#include "vouchers/voucher_fixtures.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/Buffer.hh>

#include "support/shipped_data.h"

namespace velmora::vouchers::fixtures {

std::filesystem::path shipped_ameli()
{
    return testing::shipped_data_dir() / "ameli";
}

std::string last_page_stream(const std::filesystem::path& pdf)
{
    QPDF document;
    document.processFile(pdf.string().c_str());
    QPDFObjectHandle page = document.getAllPages().front();
    QPDFObjectHandle contents = page.getKey("/Contents");
    QPDFObjectHandle last = contents.isArray() ? contents.getArrayItem(contents.getArrayNItems() - 1) : contents;
    const auto data = last.getRawStreamData();
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

int dark_pixels(const QImage& image, double x0, double y0, double x1, double y1)
{
    const double k = 150.0 / 72.0;
    int dark = 0;
    for (int y = static_cast<int>((842 - y1) * k); y < static_cast<int>((842 - y0) * k); ++y) {
        for (int x = static_cast<int>(x0 * k); x < static_cast<int>(x1 * k); ++x) {
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 100) {
                ++dark;
            }
        }
    }
    return dark;
}

} // namespace velmora::vouchers::fixtures
