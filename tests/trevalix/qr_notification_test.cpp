#include "trevalix/qr_notification.h"

#include <gtest/gtest.h>

namespace velmora::trevalix::qr_notification_test {

using nlohmann::json;

TEST(QrNotification, FirstQrNoticeOfTheResultWithBoundedTexts)
{
    struct Case {
        json result;
        std::optional<QrNotice> notice;
    };
    const json qr{{"type", TYPE_QR}, {"titre", "Premier"}, {"texte", 12}};
    const Case cases[] = {
        {json::object(), std::nullopt},
        {{{"notifications", nullptr}}, std::nullopt},
        {{{"notifications", "texte"}}, std::nullopt},
        {{{"notifications", json::array({{{"type", "autre"}}})}}, std::nullopt},
        {{{"notifications", json::array({"x", 3, {{"type", "autre"}}, qr, {{"type", TYPE_QR}, {"titre", "Second"}}})}},
         QrNotice{"Premier", "12"}},
        {{{"notifications", json::array({{{"type", TYPE_QR}, {"titre", ""}}})}}, QrNotice{QR_DEFAULT_TITLE, ""}},
        {{{"notifications", json::array({{{"type", TYPE_QR}, {"titre", std::string(81, 'e') + "é"},
                                          {"texte", std::string(299, 't') + "éé"}}})}},
         QrNotice{std::string(80, 'e'), std::string(299, 't') + "é"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.dump());
        EXPECT_EQ(qr_notification(c.result), c.notice);
    }
    EXPECT_THROW(qr_notification({{"notifications", 5}}), std::invalid_argument);
    EXPECT_THROW(qr_notification(json::array({1})), std::invalid_argument);
}

} // namespace velmora::trevalix::qr_notification_test
