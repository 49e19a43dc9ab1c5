// The desktop link opener: which links reach the desktop session, whole and as one parsed address, and how a
// refusal or a desktop failure is reported.

#include "platform/qt/desktop_url_opener.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <QUrl>
#include <gtest/gtest.h>

namespace velmora::platform {
namespace desktop_url_opener_test {

TEST(DesktopUrlOpener, OpensOnlyHttpAndHttpsLinksWithAHost)
{
    struct Case {
        std::string url;
        bool opened;
    };
    const std::vector<Case> cases{
        {"https://example.org/fiche?cip=3400930000000&x=a%20b", true},
        {"HTTP://example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/x", false},
        {"https:///no-host", false},
        {"mailto:someone@example.org", false},
        {"", false},
        {"not a link", false},
    };
    for (const auto& c : cases) {
        std::vector<QUrl> handed;
        DesktopUrlOpener opener([&](const QUrl& url) {
            handed.push_back(url);
            return true;
        });
        if (c.opened) {
            EXPECT_NO_THROW(opener.open_url(c.url)) << c.url;
            ASSERT_EQ(handed.size(), 1u) << c.url;
            EXPECT_EQ(handed.front(), QUrl(QString::fromStdString(c.url), QUrl::StrictMode)) << c.url;
        } else {
            EXPECT_THROW(opener.open_url(c.url), std::runtime_error) << c.url;
            EXPECT_TRUE(handed.empty()) << c.url;
        }
    }
}

TEST(DesktopUrlOpener, ADesktopThatCannotOpenTheLinkIsAnError)
{
    DesktopUrlOpener opener([](const QUrl&) { return false; });
    EXPECT_THROW(opener.open_url("https://example.org/"), std::runtime_error);
}

} // namespace desktop_url_opener_test
} // namespace velmora::platform
