// GoogleTest entry point shared by every test executable: a Qt application on the offscreen platform, so
// widgets, images, fonts and queued signals work in any test.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "core/thread_sanitizer.h"

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    velmora::core::keep_qt_pool_threads();
    return RUN_ALL_TESTS();
}
