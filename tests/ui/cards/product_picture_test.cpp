#include <QPixmap>

#include <gtest/gtest.h>

#include "ui/cards/product_picture.h"

namespace velmora::ui {
namespace product_picture_test {

TEST(PixmapThumbnail, FitsTheLongerSideIntoTheSquareEnlargingSmallPictures)
{
    struct Case {
        QSize source;
        int max_side;
        QSize expected;
    };
    const Case cases[] = {
        {{300, 150}, 135, {135, 67}},
        {{150, 300}, 135, {67, 135}},
        {{50, 50}, 135, {135, 135}},
        {{135, 135}, 135, {135, 135}},
    };
    for (const Case& c : cases) {
        QPixmap source(c.source);
        source.fill(Qt::red);
        EXPECT_EQ(pixmap_thumbnail(source, c.max_side).size(), c.expected) << c.source.width() << "x"
                                                                          << c.source.height();
    }
}

TEST(PixmapThumbnail, NothingAndNullPixmapComeBackUnchanged)
{
    EXPECT_TRUE(pixmap_thumbnail(QPixmap(), 135).isNull());
    EXPECT_FALSE(pixmap_thumbnail(std::optional<QPixmap>{}, 135).has_value());
    const auto null_kept = pixmap_thumbnail(std::optional<QPixmap>{QPixmap()}, 135);
    ASSERT_TRUE(null_kept.has_value());
    EXPECT_TRUE(null_kept->isNull());
}

} // namespace
} // namespace velmora::ui
