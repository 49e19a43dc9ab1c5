#include "counter/panel/lanczos_resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

namespace velmora::counter {
namespace lanczos_resample_test {

QImage grey_image(int width, int height, const std::vector<int>& values)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.scanLine(y)[x] = static_cast<uchar>(values[static_cast<std::size_t>(y * width + x)]);
        }
    }
    return image;
}

std::vector<int> values_of(const QImage& image)
{
    std::vector<int> values;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            values.push_back(image.constScanLine(y)[x]);
        }
    }
    return values;
}

TEST(Lanczos, KernelIsAThreeLobeWindowedSinc)
{
    EXPECT_DOUBLE_EQ(lanczos3(0.0), 1.0);
    // sinc(1/2) × sinc(1/6) = (2 / π) × (3 / π).
    EXPECT_NEAR(lanczos3(0.5), 6.0 / (std::numbers::pi * std::numbers::pi), 1e-12);
    EXPECT_NEAR(lanczos3(-0.5), lanczos3(0.5), 1e-15);
    for (const double zero : {1.0, 2.0, -2.0}) {
        EXPECT_NEAR(lanczos3(zero), 0.0, 1e-15) << zero;
    }
    EXPECT_LT(lanczos3(1.5), 0.0) << "the first side lobe is negative";
    EXPECT_EQ(lanczos3(3.0), 0.0);
    EXPECT_EQ(lanczos3(-3.5), 0.0);
}

// Two pixels 0 and 255 doubled: output centres at 0.25 and 0.75 of a source pixel. The first takes
// 255 × L(1.25) / (L(0.25) + L(1.25)) = 255 × -0.1755, clipped to 0; the second
// 255 × L(0.75) / (L(0.25) + L(0.75)) = 255 × 0.2329 = 59.4, so 59; the other two mirror them.
TEST(Lanczos, DoublingTwoPixelsGivesTheWorkedValues)
{
    EXPECT_EQ(values_of(lanczos_resize(grey_image(2, 1, {0, 255}), QSize(4, 1))), (std::vector<int>{0, 59, 196, 255}));
    EXPECT_EQ(values_of(lanczos_resize(grey_image(1, 2, {0, 255}), QSize(1, 4))), (std::vector<int>{0, 59, 196, 255}))
        << "columns as rows";
    // An axis whose size does not change is not resampled: the rows stay apart.
    EXPECT_EQ(values_of(lanczos_resize(grey_image(2, 2, {0, 255, 255, 0}), QSize(4, 2))),
              (std::vector<int>{0, 59, 196, 255, 255, 196, 59, 0}));
}

// A step from 100 to 200: the Lanczos filter rings on both sides of the edge, where a bilinear enlargement
// (Qt's smooth transformation) stays between the two levels.
TEST(Lanczos, EnlargedEdgeRingsWhereBilinearDoesNot)
{
    std::vector<int> step(5, 100);
    step.resize(10, 200);
    const QImage source = grey_image(10, 1, step);
    const std::vector<int> lanczos = values_of(lanczos_resize(source, QSize(40, 1)));
    const std::vector<int> bilinear =
        values_of(source.scaled(QSize(40, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    EXPECT_LT(*std::min_element(lanczos.begin(), lanczos.end()), 95) << "undershoot on the dark side";
    EXPECT_GT(*std::max_element(lanczos.begin(), lanczos.end()), 205) << "overshoot on the bright side";
    EXPECT_GE(*std::min_element(bilinear.begin(), bilinear.end()), 100);
    EXPECT_LE(*std::max_element(bilinear.begin(), bilinear.end()), 200);
    for (std::size_t i = 0; i < lanczos.size(); ++i) {
        EXPECT_NEAR(lanczos[i] + lanczos[lanczos.size() - 1 - i], 300, 1) << "an edge symmetric about its middle, at " << i;
    }
    EXPECT_EQ(lanczos.front(), 100);
    EXPECT_EQ(lanczos.back(), 200);
}

TEST(Lanczos, FlatImageStaysFlatAndEmptyGivesEmpty)
{
    QImage flat(7, 3, QImage::Format_Grayscale8);
    flat.fill(124);
    const QImage enlarged = lanczos_resize(flat, QSize(25, 11));
    ASSERT_EQ(enlarged.size(), QSize(25, 11));
    EXPECT_EQ(enlarged.format(), QImage::Format_Grayscale8);
    const std::vector<int> values = values_of(enlarged);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](int v) { return v == 124; }));

    EXPECT_TRUE(lanczos_resize(QImage(), QSize(4, 4)).isNull());
    EXPECT_TRUE(lanczos_resize(flat, QSize(0, 4)).isNull());
}

} // namespace
} // namespace velmora::counter
