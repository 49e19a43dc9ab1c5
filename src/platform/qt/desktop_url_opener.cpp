#include "platform/qt/desktop_url_opener.h"

#include <stdexcept>
#include <utility>

#include <QDesktopServices>
#include <QUrl>

namespace velmora::platform {

DesktopUrlOpener::DesktopUrlOpener(DesktopOpen open)
    : open_(open ? std::move(open) : DesktopOpen([](const QUrl& url) { return QDesktopServices::openUrl(url); }))
{
}

void DesktopUrlOpener::open_url(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        || parsed.host().isEmpty()) {
        throw std::runtime_error("only http and https links are opened");
    }
    if (!open_(parsed)) {
        throw std::runtime_error("no web browser could open the link");
    }
}

std::shared_ptr<UrlOpener> make_url_opener()
{
    return std::make_shared<DesktopUrlOpener>();
}

} // namespace velmora::platform
