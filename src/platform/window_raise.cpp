#include "platform/window_raise.h"

#include <array>
#include <algorithm>

#include <QGuiApplication>

namespace velmora::platform {

bool platform_raises_windows(std::string_view platform_name)
{
    constexpr std::array<std::string_view, 3> without_raise = {"offscreen", "minimal", "minimalegl"};
    return !platform_name.empty()
           && std::find(without_raise.begin(), without_raise.end(), platform_name) == without_raise.end();
}

bool can_raise_windows()
{
    if (QGuiApplication::instance() == nullptr) {
        return false;
    }
    const QByteArray name = QGuiApplication::platformName().toUtf8();
    return platform_raises_windows(std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
}

} // namespace velmora::platform
