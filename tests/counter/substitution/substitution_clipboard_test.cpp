// The barcode a substitution notice copies: the 13-digit normalisation, the candidate chosen in the contract and
// podium regimes, and the clipboard left alone for a doubtful code or a failing clipboard.

#include <stdexcept>
#include <string>
#include <thread>

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "counter/substitution/substitution_clipboard.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace substitution_clipboard_test {

using nlohmann::json;
using velmora::testing::LogCapture;

TEST(SubstitutionBarcode, NormalisesToExactlyThirteenDigits)
{
    struct Case {
        json code;
        std::string expected;
    };
    const Case cases[] = {
        {"3400912345678", "3400912345678"},
        {"3400 912 345 678", "3400912345678"},
        {3400912345678LL, "3400912345678"},
        {"CIP: 3400-912345678.", "3400912345678"},
        {"340091234567", ""},
        {"34009123456789", ""},
        {nullptr, ""},
        {0, ""},
        {"", ""},
        {3400912345678.0, ""},
        // Digits of another script count as digits and are kept as they are.
        {"\u0663\u0664\u0660\u0660 912345678", "\u0663\u0664\u0660\u0660912345678"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_normalize_barcode(c.code), c.expected) << c.code.dump();
    }
}

TEST(SubstitutionBarcode, ChoosesTheCandidateOfEachRegime)
{
    const json reminder = {{"brand", "A"}, {"action", "order_reminder"}, {"cip13", "3400900000001"}};
    const json propose = {{"brand", "B"}, {"action", "propose"}, {"cip13", "3400912345678"}};
    const json plain_a = {{"brand", "A"}};
    const json preferred_b = {{"brand", "B"}, {"preferred", true}};
    const json plain_b = {{"brand", "B"}, {"preferred", false}};
    struct Case {
        json candidates;
        json expected;
    };
    const Case cases[] = {
        {json::array({reminder, propose}), propose},
        {json::array({reminder}), json::object()},
        {json::array({plain_a, preferred_b}), preferred_b},
        {json::array({plain_a, plain_b}), plain_a},
        {json::array({"text", plain_b}), plain_b},
        {json::array(), json::object()},
        {"not a list", json::object()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_substitution_copy_target({{"candidates", c.candidates}}), c.expected) << c.candidates.dump();
    }
    EXPECT_EQ(_substitution_copy_target({{"category", "rappel"}}), json::object());
    EXPECT_EQ(_substitution_copy_target("not a trigger"), json::object());
}

TEST(SubstitutionBarcode, CopiesOnlyUsableCodesToTheClipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    clipboard->setText("before");

    EXPECT_EQ(_copy_barcode_to_clipboard(""), "");
    EXPECT_EQ(_copy_barcode_to_clipboard("34009"), "");
    EXPECT_EQ(clipboard->text(), "before");

    EXPECT_EQ(_copy_barcode_to_clipboard("3400 912 345 678"), "3400912345678");
    EXPECT_EQ(clipboard->text(), "3400912345678");
}

TEST(SubstitutionBarcode, ClipboardFailureIsLoggedAndCopiesNothing)
{
    const LogCapture log(APP_LOGGER_NAME);
    const ClipboardWriter failing = [](const QString&) { throw std::runtime_error("clipboard busy"); };
    EXPECT_EQ(_copy_barcode_to_clipboard("3400912345678", failing), "");

    // Off the GUI thread the application clipboard refuses instead of being touched.
    std::string from_worker = "unset";
    std::thread worker([&] { from_worker = _copy_barcode_to_clipboard("3400912345678"); });
    worker.join();
    EXPECT_EQ(from_worker, "");

    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string>{"[SUBSTITUTION] Copie presse-papiers impossible: clipboard busy",
                                        "[SUBSTITUTION] Copie presse-papiers impossible: not on the GUI thread"}));
}

} // namespace substitution_clipboard_test
} // namespace velmora::counter
