// The stepped cool-down of HTTPS attempts, driven on a manual monotonic clock.

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "infra/tls_cooldown.h"

namespace velmora::infra {
namespace tls_cooldown_test {

const CooldownKey SERVER{.host = "192.168.1.20", .tls_port = 8443, .fingerprint = "ab12"};

class TlsCooldownTest : public ::testing::Test {
protected:
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    TlsCooldowns cooldowns{clock};

    // Seconds the key stays suspended from now: the first whole second at which it is free again.
    std::optional<double> suspension_left(const CooldownKey& key)
    {
        if (!cooldowns.cooldown_active(key)) {
            return std::nullopt;
        }
        const auto state = cooldowns.cooldown_state();
        for (const auto& [name, seconds] : state) {
            if (name == pin_key(key.host, key.tls_port)) {
                return static_cast<double>(seconds);
            }
        }
        return std::nullopt;
    }
};

TEST(TlsCooldownDelay, StepsByFailureCountAndKind)
{
    struct Case {
        int failures;
        bool connect;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {1, true, 60.0}, {2, true, 300.0}, {3, true, 900.0}, {4, true, 3600.0}, {5, true, 3600.0},
        {40, true, 3600.0}, {1, false, std::nullopt}, {2, false, std::nullopt}, {3, false, 60.0},
        {4, false, 300.0}, {5, false, 900.0}, {6, false, 3600.0}, {9, false, 3600.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cooldown_delay(c.failures, c.connect), c.expected)
            << c.failures << (c.connect ? " connection" : " other") << " failures";
    }
}

TEST_F(TlsCooldownTest, ConnectionFailuresSuspendForSteppedDelaysThatEndOnTime)
{
    EXPECT_FALSE(cooldowns.cooldown_active(SERVER));
    for (const double step : {60.0, 300.0, 900.0, 3600.0, 3600.0, 3600.0}) {
        cooldowns.record_tls_failure(SERVER, true);
        EXPECT_EQ(suspension_left(SERVER), step);
        clock->advance(step - 0.001);
        EXPECT_TRUE(cooldowns.cooldown_active(SERVER)) << step;
        clock->advance(0.001);
        EXPECT_FALSE(cooldowns.cooldown_active(SERVER)) << "still suspended at the end of " << step << " s";
    }
}

TEST_F(TlsCooldownTest, OtherFailuresSuspendFromTheThirdOn)
{
    cooldowns.record_tls_failure(SERVER, false);
    cooldowns.record_tls_failure(SERVER, false);
    EXPECT_FALSE(cooldowns.cooldown_active(SERVER));
    EXPECT_TRUE(cooldowns.cooldown_state().empty());
    cooldowns.record_tls_failure(SERVER, false);
    EXPECT_EQ(suspension_left(SERVER), 60.0);
}

TEST_F(TlsCooldownTest, BothKindsAddToOneCountAndTheRecordedKindPicksTheLimit)
{
    cooldowns.record_tls_failure(SERVER, false);
    cooldowns.record_tls_failure(SERVER, false);
    cooldowns.record_tls_failure(SERVER, true); // count 3, limit 1: third step
    EXPECT_EQ(suspension_left(SERVER), 900.0);
}

TEST_F(TlsCooldownTest, ALaterFailureSetsTheSuspensionAfreshEvenWhenShorter)
{
    for (int i = 0; i < 4; ++i) {
        cooldowns.record_tls_failure(SERVER, true);
    }
    EXPECT_EQ(suspension_left(SERVER), 3600.0);
    clock->advance(10.0);
    cooldowns.record_tls_failure(SERVER, false); // count 5, limit 3: 900 s from now
    EXPECT_EQ(suspension_left(SERVER), 900.0);
    clock->advance(900.0);
    EXPECT_FALSE(cooldowns.cooldown_active(SERVER));
}

TEST_F(TlsCooldownTest, ClearingStartsTheCountAgain)
{
    for (int i = 0; i < 3; ++i) {
        cooldowns.record_tls_failure(SERVER, true);
    }
    cooldowns.clear_cooldown(SERVER);
    EXPECT_FALSE(cooldowns.cooldown_active(SERVER));
    cooldowns.record_tls_failure(SERVER, true);
    EXPECT_EQ(suspension_left(SERVER), 60.0);

    cooldowns.clear_cooldown(SERVER);
    cooldowns.record_tls_failure(SERVER, false);
    cooldowns.record_tls_failure(SERVER, false);
    EXPECT_FALSE(cooldowns.cooldown_active(SERVER));

    cooldowns.clear_cooldown(CooldownKey{.host = "unknown", .tls_port = 1, .fingerprint = "x"}); // no entry: no-op
}

TEST_F(TlsCooldownTest, KeysAreExactTriples)
{
    cooldowns.record_tls_failure(SERVER, true);
    for (const auto& other : {CooldownKey{"192.168.1.20", 8443, "AB12"}, CooldownKey{"192.168.1.20", 8444, "ab12"},
             CooldownKey{"192.168.1.21", 8443, "ab12"}}) {
        EXPECT_FALSE(cooldowns.cooldown_active(other)) << other.host << ":" << other.tls_port << " " << other.fingerprint;
    }
}

TEST_F(TlsCooldownTest, StateListsSuspendedServersInCreationOrderWithWholeSecondsHalvesToEven)
{
    EXPECT_TRUE(cooldowns.cooldown_state().empty());

    const CooldownKey second_server{.host = "10.0.0.5", .tls_port = 443, .fingerprint = "cd34"};
    const CooldownKey renewed{.host = SERVER.host, .tls_port = SERVER.tls_port, .fingerprint = "ef56"};
    cooldowns.record_tls_failure(SERVER, true);        // 60 s
    cooldowns.record_tls_failure(second_server, true); // 60 s
    cooldowns.record_tls_failure(second_server, true); // 300 s
    clock->advance(0.5);
    EXPECT_EQ(cooldowns.cooldown_state(), (CooldownState{{"192.168.1.20:8443", 60}, {"10.0.0.5:443", 300}}));
    clock->advance(1.0);
    EXPECT_EQ(cooldowns.cooldown_state(), (CooldownState{{"192.168.1.20:8443", 58}, {"10.0.0.5:443", 298}}));

    // The same server under a new fingerprint: its later entry gives the value, in the first entry's place.
    cooldowns.record_tls_failure(renewed, true);
    EXPECT_EQ(cooldowns.cooldown_state(), (CooldownState{{"192.168.1.20:8443", 60}, {"10.0.0.5:443", 298}}));

    clock->advance(100.0); // both entries of the first server have passed
    EXPECT_EQ(cooldowns.cooldown_state(), (CooldownState{{"10.0.0.5:443", 198}}));
}

TEST_F(TlsCooldownTest, APassedSuspensionKeepsItsFailureCount)
{
    cooldowns.record_tls_failure(SERVER, false);
    cooldowns.record_tls_failure(SERVER, false);
    cooldowns.record_tls_failure(SERVER, false);
    clock->advance(61.0);
    EXPECT_FALSE(cooldowns.cooldown_active(SERVER));
    cooldowns.record_tls_failure(SERVER, false);
    EXPECT_EQ(suspension_left(SERVER), 300.0);
}

} // namespace
} // namespace velmora::infra
