#include "counter/panel/lanczos_resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace velmora::counter {
namespace {

// Fixed-point weights: 22 fraction bits leave room for 8-bit pixels and for the sum of a kernel's weights.
constexpr int PRECISION_BITS = 22;
constexpr std::int64_t ONE = std::int64_t{1} << PRECISION_BITS;

double sinc(double x)
{
    if (x == 0.0) {
        return 1.0;
    }
    const double angle = x * std::numbers::pi;
    return std::sin(angle) / angle;
}

// The weights that make one output pixel from the source pixels first .. first + weights.size() - 1.
struct Kernel {
    int first = 0;
    std::vector<std::int64_t> weights{};
};

// One kernel per output pixel along an axis of `in_size` source pixels resampled to `out_size`.
std::vector<Kernel> axis_kernels(int in_size, int out_size)
{
    const double scale = static_cast<double>(in_size) / out_size;
    const double filter_scale = std::max(scale, 1.0);
    const double support = LANCZOS_SUPPORT * filter_scale;
    std::vector<Kernel> kernels(static_cast<std::size_t>(out_size));
    for (int out = 0; out < out_size; ++out) {
        // The output pixel's centre in source coordinates; source pixel x covers [x, x + 1).
        const double centre = (out + 0.5) * scale;
        const int first = std::max(0, static_cast<int>(centre - support + 0.5));
        const int end = std::min(in_size, static_cast<int>(centre + support + 0.5));
        std::vector<double> weights;
        double total = 0.0;
        for (int x = first; x < end; ++x) {
            weights.push_back(lanczos3((x - centre + 0.5) / filter_scale));
            total += weights.back();
        }
        Kernel& kernel = kernels[static_cast<std::size_t>(out)];
        kernel.first = first;
        for (const double weight : weights) {
            const double normalised = total != 0.0 ? weight / total : weight;
            // Rounded half away from zero.
            kernel.weights.push_back(static_cast<std::int64_t>(normalised * ONE + (normalised < 0.0 ? -0.5 : 0.5)));
        }
    }
    return kernels;
}

uchar to_pixel(std::int64_t sum)
{
    return static_cast<uchar>(std::clamp<std::int64_t>(sum >> PRECISION_BITS, 0, 255));
}

QImage resize_rows(const QImage& in, int width)
{
    const std::vector<Kernel> kernels = axis_kernels(in.width(), width);
    QImage out(width, in.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < in.height(); ++y) {
        const uchar* source = in.constScanLine(y);
        uchar* target = out.scanLine(y);
        for (std::size_t x = 0; x < kernels.size(); ++x) {
            const Kernel& kernel = kernels[x];
            const uchar* first = source + kernel.first;
            std::int64_t sum = ONE / 2;
            for (std::size_t i = 0; i < kernel.weights.size(); ++i) {
                sum += static_cast<std::int64_t>(first[i]) * kernel.weights[i];
            }
            target[x] = to_pixel(sum);
        }
    }
    return out;
}

// Each output row is the weighted sum of whole source rows, accumulated row after row (the same integer sums
// as one column at a time, read in memory order).
QImage resize_columns(const QImage& in, int height)
{
    const std::vector<Kernel> kernels = axis_kernels(in.height(), height);
    const auto width = static_cast<std::size_t>(in.width());
    QImage out(in.width(), height, QImage::Format_Grayscale8);
    std::vector<std::int64_t> sums(width);
    for (int y = 0; y < height; ++y) {
        const Kernel& kernel = kernels[static_cast<std::size_t>(y)];
        std::fill(sums.begin(), sums.end(), ONE / 2);
        for (std::size_t i = 0; i < kernel.weights.size(); ++i) {
            const uchar* source = in.constScanLine(kernel.first + static_cast<int>(i));
            const std::int64_t weight = kernel.weights[i];
            for (std::size_t x = 0; x < width; ++x) {
                sums[x] += static_cast<std::int64_t>(source[x]) * weight;
            }
        }
        uchar* target = out.scanLine(y);
        for (std::size_t x = 0; x < width; ++x) {
            target[x] = to_pixel(sums[x]);
        }
    }
    return out;
}

} // namespace

double lanczos3(double x)
{
    if (-LANCZOS_SUPPORT <= x && x < LANCZOS_SUPPORT) {
        return sinc(x) * sinc(x / LANCZOS_SUPPORT);
    }
    return 0.0;
}

QImage lanczos_resize(const QImage& grey, QSize size)
{
    if (grey.isNull() || size.isEmpty()) {
        return {};
    }
    QImage image = grey.format() == QImage::Format_Grayscale8 ? grey : grey.convertToFormat(QImage::Format_Grayscale8);
    if (size.width() != image.width()) {
        image = resize_rows(image, size.width());
    }
    if (size.height() != image.height()) {
        image = resize_columns(image, size.height());
    }
    return image;
}

} // namespace velmora::counter
