// Writers of one store on different threads never undo each other's change, and readers never see a file
// half rewritten.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "settings/config_fixture.h"
#include "settings/config_util.h"

namespace velmora::settings {
namespace config_concurrency_test {

using ConfigConcurrency = testing::ConfigFileFixture;

// Two writers with separate keys and one reader work through store() at once. A save built on an
// outdated map would bring back an older value of the other writer's key, which the reader and the
// final checks look for.
TEST_F(ConfigConcurrency, TwoWritersOfDifferentKeysNeverLoseAChange)
{
    constexpr int ROUNDS = 300;
    put_bytes(R"({"num_pharma": "123", "garde": "x"})");

    std::atomic<bool> stop{false};
    std::atomic<int> torn_reads{0};
    std::atomic<int> regressions{0};
    std::thread reader([&] {
        long long last_seen = -1;
        while (!stop.load()) {
            const Settings s = store().read();
            if (s["num_pharma"] != "123") {
                ++torn_reads; // the defaults: the file was read while being rewritten
                continue;
            }
            if (s["ovela_handle_y"].is_number()) {
                const long long y = s["ovela_handle_y"].get<long long>();
                // The saved value only grows, so a smaller one means that an older state came
                // back. Equal values are normal, as the reader may read twice between two saves.
                if (y < last_seen) {
                    ++regressions;
                }
                last_seen = y;
            }
        }
    });
    std::thread ovela([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            store().save_ovela_handle_y(i);
        }
    });
    std::thread labels([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            // Sizes cycle from 6 to 14. The last round, i = 299, gives 299 % 9 = 2, so 8 is
            // expected at the end.
            EXPECT_TRUE(store().update_label_printer_settings({.font_pt = nlohmann::ordered_json(6 + i % 9)}));
            store().save_conseil_handle_y(i);
        }
    });
    // The writers are joined before stop is set, so the reader keeps checking until they finish.
    ovela.join();
    labels.join();
    stop = true;
    reader.join();

    const Settings s = stored();
    EXPECT_EQ(s["ovela_handle_y"], ROUNDS - 1);
    EXPECT_EQ(s["conseil_handle_y"], ROUNDS - 1);
    EXPECT_EQ(s["label_font_pt"], 6 + (ROUNDS - 1) % 9);
    EXPECT_EQ(s["num_pharma"], "123");
    EXPECT_EQ(s["garde"], "x");
    EXPECT_EQ(torn_reads.load(), 0);
    EXPECT_EQ(regressions.load(), 0);
    EXPECT_TRUE(error_lines().empty());
}

} // namespace
} // namespace velmora::settings
