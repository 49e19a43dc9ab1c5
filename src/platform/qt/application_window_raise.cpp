// Whether the running Qt application's windowing platform can bring a window to the front.

#include "platform/window_raise.h"

#include <QByteArray>
#include <QGuiApplication>

namespace velmora::platform {

bool can_raise_windows()
{
    if (QGuiApplication::instance() == nullptr) {
        return false;
    }
    const QByteArray name = QGuiApplication::platformName().toUtf8();
    return platform_raises_windows(std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
}

} // namespace velmora::platform
