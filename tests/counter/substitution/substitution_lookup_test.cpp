// Lookup of scanned codes in the substitution rules: channel order, trimming, CIP7 keys, the anti-repeat
// window on the test clock, and how a trigger's own durations and switches go before the served settings.

#include <atomic>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "counter/substitution/substitution_cache.h"
#include "counter/substitution/substitution_lookup.h"
#include "counter/substitution/substitution_store.h"

namespace velmora::counter {
namespace substitution_lookup_test {

using nlohmann::json;
using nlohmann::ordered_json;

// Assembles one channel's cache object. ordered_json keeps insertion order, so the triggers reach
// the file in the order a test adds them. Leaving out the settings gives an empty object, not
// null, and the version is fixed because no lookup here depends on it.
ordered_json cache_of(const ordered_json& triggers, const ordered_json& settings = ordered_json::object())
{
    ordered_json answer = ordered_json::object();
    answer["version"] = "v1";
    answer["settings"] = settings;
    answer["triggers"] = triggers;
    return answer;
}

// These three fields also form the anti-repeat key of a rule that has no dedup_key of its own, so
// two codes given the same arguments share one window.
ordered_json rule(const char* category, const char* molecule, const char* brand)
{
    ordered_json trig = ordered_json::object();
    trig["category"] = category;
    trig["molecule"] = molecule;
    trig["scanned_brand"] = brand;
    return trig;
}

// A store loaded from cache files written into a temporary data folder, on a clock the test moves.
class SubstitutionLookupTest : public ::testing::Test {
protected:
    // Both channel files must be on disk before load_cache runs. The store is rebuilt on each call
    // but keeps the fixture's clock, so a test can go on moving time after loading.
    void load(const ordered_json& general, const ordered_json& generique = cache_of(ordered_json::object()))
    {
        write_substitution_cache(
            dir_path() / substitution_cache_file_name("general"), substitution_cache_text(general), core::FileReplacer());
        write_substitution_cache(
            dir_path() / substitution_cache_file_name("generique"), substitution_cache_text(generique), core::FileReplacer());
        // No server address or HTTP client is given: the rules under test come from the two files.
        store = std::make_unique<SubstitutionRulesStore>(
            SubstitutionStoreOptions{.data_dir = dir_path(), .clock = clock});
        store->load_cache();
    }

    std::filesystem::path dir_path() const { return std::filesystem::path(dir.path().toStdString()); }

    // Not a plain query: a check that returns a notice also opens that rule's window, so the
    // number and order of calls matter in a test.
    bool fires(const std::string& code) { return store->check(code).has_value(); }

    // Members are destroyed in reverse order, so the store is gone before its folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    // Null until load() is called; fires() dereferences it without a check.
    std::unique_ptr<SubstitutionRulesStore> store;
};

TEST_F(SubstitutionLookupTest, FindsTrimmedCodesGeneralFirstAndCip7OnlyAsServed)
{
    ordered_json general = ordered_json::object();
    general["3400912345678"] = rule("biosimilaire", "adalimumab", "Humira");
    // The same code sits in both channels under different categories, so the category returned
    // tells which channel answered.
    general["5555555"] = rule("hybride", "x", "both");
    ordered_json generique = ordered_json::object();
    generique["5555555"] = rule("generique", "x", "generic side");
    // These seven digits are also the ones inside 3400976543210, scanned below. That scan would
    // find this rule if it were cut to its CIP7, and 180 s have passed by then, so the window
    // cannot explain the refusal.
    generique["7654321"] = rule("generique", "paracetamol", "Doliprane");
    load(cache_of(general), cache_of(generique));

    const std::optional<json> trimmed = store->check("  3400912345678\t");
    ASSERT_TRUE(trimmed.has_value());
    EXPECT_EQ((*trimmed)["scanned_brand"], "Humira");
    EXPECT_EQ((*store->check("5555555"))["category"], "hybride");
    EXPECT_EQ((*store->check("7654321"))["molecule"], "paracetamol");
    // The CIP7 inside a served CIP13 answers a scanned CIP7 (the first notice of that rule already fired).
    clock->advance(180.0);
    EXPECT_TRUE(fires("1234567"));
    // A scanned CIP13 is not reduced to its CIP7.
    EXPECT_FALSE(fires("3400976543210"));
    EXPECT_FALSE(fires("0000000"));
}

// Neither the rule nor the settings carry dedup_ttl_s, so the default of 180 s applies. Had the
// refusal at t = 179 restarted the window, the check at t = 180 would be refused as well.
TEST_F(SubstitutionLookupTest, NoticeWindowRunsFromTheLastNoticeReturned)
{
    ordered_json general = ordered_json::object();
    general["3400912345678"] = rule("biosimilaire", "adalimumab", "Humira");
    load(cache_of(general));

    EXPECT_TRUE(fires("3400912345678"));  // t = 0
    clock->advance(10.0);
    EXPECT_FALSE(fires("3400912345678")); // t = 10
    clock->advance(169.0);
    EXPECT_FALSE(fires("3400912345678")); // t = 179: refused, the window does not move
    clock->advance(1.0);
    EXPECT_TRUE(fires("3400912345678"));  // t = 180: exactly the window
    // t = 359. Counted from the first notice the window would be long over, so a refusal here
    // shows that the notice at t = 180 opened a new one.
    clock->advance(179.0);
    EXPECT_FALSE(fires("3400912345678")); // counted from t = 180 now
}

// Windows belong to the anti-repeat key, not to the scanned code: two codes may share one, and
// rules with identical fields may be kept apart by dedup_key.
TEST_F(SubstitutionLookupTest, DeduplicationKeysShareOrSeparateWindows)
{
    ordered_json general = ordered_json::object();
    general["1111111"] = rule("biosimilaire", "adalimumab", "Humira");
    general["2222222"] = rule("biosimilaire", "adalimumab", "Humira");
    ordered_json keyed_a = rule("rappel", "m", "b");
    keyed_a["dedup_key"] = "a";
    // A copy, so category, molecule and brand stay equal and the dedup_key is the one difference
    // between the two rules.
    ordered_json keyed_b = keyed_a;
    keyed_b["dedup_key"] = "b";
    general["3333333"] = keyed_a;
    general["4444444"] = keyed_b;
    ordered_json short_window = rule("rappel", "short", "b");
    short_window["dedup_ttl_s"] = 1;
    general["5555555"] = short_window;
    load(cache_of(general));

    EXPECT_TRUE(fires("1111111"));
    EXPECT_FALSE(fires("2222222")) << "same category, molecule and brand: one window";
    EXPECT_TRUE(fires("3333333"));
    EXPECT_TRUE(fires("4444444")) << "different dedup_key values never block each other";
    EXPECT_TRUE(fires("5555555"));
    clock->advance(4.9);
    EXPECT_FALSE(fires("5555555")) << "a window of 1 s is raised to 5 s";
    // 4.9 + 0.1 = 5.0 s, the raised window exactly; as with the default window, the bound itself
    // lets the notice through.
    clock->advance(0.1);
    EXPECT_TRUE(fires("5555555"));
}

// A string or an empty object in place of a rule gives no notice and does not spoil its
// neighbours: 3333333, in the same file, still fires.
TEST_F(SubstitutionLookupTest, TriggerThatIsNoRuleLeavesTheOtherChannelAnswering)
{
    ordered_json general = ordered_json::object();
    general["1111111"] = "not a rule";
    general["2222222"] = ordered_json::object();
    general["3333333"] = rule("a", "b", "c");
    ordered_json generique = ordered_json::object();
    generique["1111111"] = rule("generique", "x", "from generique");
    load(cache_of(general), cache_of(generique));

    EXPECT_EQ((*store->check("1111111"))["scanned_brand"], "from generique");
    EXPECT_FALSE(fires("2222222"));
    EXPECT_TRUE(fires("3333333"));
}

// 8 threads with 50 rounds make 400 checks on two codes that share one key. The clock stands
// still, so the window cannot run out, and a second notice would mean that testing and opening the
// window are not one atomic step.
TEST_F(SubstitutionLookupTest, SimultaneousScansOfOneRuleGiveOneNotice)
{
    ordered_json general = ordered_json::object();
    general["1111111"] = rule("biosimilaire", "adalimumab", "Humira");
    general["2222222"] = rule("biosimilaire", "adalimumab", "Humira");
    load(cache_of(general));

    std::atomic<int> notices = 0;
    {
        // The inner scope ends by destroying the threads, which joins them, so the count is read
        // after the last check.
        std::vector<std::jthread> scanners;
        for (int i = 0; i < 8; ++i) {
            // i is captured by value because the loop changes it while the threads run; notices
            // outlives them and can be held by reference.
            scanners.emplace_back([this, &notices, i] {
                for (int round = 0; round < 50; ++round) {
                    if (fires(i % 2 == 0 ? "1111111" : "2222222")) {
                        ++notices;
                    }
                }
            });
        }
    }
    EXPECT_EQ(notices.load(), 1);
}

// The key being present in the trigger is what decides, not its value being usable: null or "abc"
// gives the default of 180 s, not the 60 s of the settings.
TEST(SubstitutionDurations, DedupWindowTriggerKeyBeatsSetting)
{
    const json sixty = {{"dedup_ttl_s", 60}};
    struct Case {
        json trig;
        json settings;
        double expected;
    };
    // The inner double braces build a one-key JSON object. Numbers and numeric text are held
    // between 5 and 3600 s, so 1 gives 5 and 99999 gives 3600; settings that are not an object
    // count as having no value.
    const Case cases[] = {
        {json::object(), json::object(), 180.0},
        {json::object(), sixty, 60.0},
        {{{"dedup_ttl_s", 1}}, sixty, 5.0},
        {{{"dedup_ttl_s", 99999}}, sixty, 3600.0},
        {{{"dedup_ttl_s", nullptr}}, sixty, 180.0},
        {{{"dedup_ttl_s", "60"}}, json::object(), 60.0},
        {{{"dedup_ttl_s", " 42.5 "}}, json::object(), 42.5},
        {{{"dedup_ttl_s", "abc"}}, sixty, 180.0},
        {json::object(), json::array({1}), 180.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(dedup_ttl_of(c.trig, c.settings), c.expected) << c.trig.dump() << " / " << c.settings.dump();
    }
}

TEST(SubstitutionDurations, DisplayTimeIsBoundedAndTruncated)
{
    struct Case {
        json trig;
        json settings;
        int expected;
    };
    // The value is bounded to 5..90 s and cut to whole seconds before it becomes milliseconds:
    // 8.001 gives 8000, not 8001. true counts as 1 and is raised to 5 s, while a null in the
    // trigger hides the 20 s of the settings.
    const Case cases[] = {
        {json::object(), json::object(), 15000},
        {{{"display_seconds", 2}}, json::object(), 5000},
        {{{"display_seconds", 300}}, json::object(), 90000},
        {{{"display_seconds", 8.001}}, json::object(), 8000},
        {{{"display_seconds", "abc"}}, json::object(), 15000},
        {{{"display_seconds", true}}, json::object(), 5000},
        {json::object(), {{"display_seconds", 20}}, 20000},
        {{{"display_seconds", nullptr}}, {{"display_seconds", 20}}, 15000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_ms_of(c.trig, c.settings), c.expected) << c.trig.dump() << " / " << c.settings.dump();
    }
    // An unreadable value gives the default as it is, unbounded.
    EXPECT_DOUBLE_EQ(SubstitutionRulesStore::_as_seconds(json::array(), 1000.0, 5.0, 90.0), 1000.0);
}

// A served value that is a number but not a finite one reads as too long: the high bound, never the low one.
TEST(SubstitutionDurations, ANumberThatIsNotFiniteGivesTheHighBound)
{
    struct Case {
        json value;
        double expected;
    };
    // Text must be a number from end to end: "nanx", "1e999x" and "e999" fall back to the default
    // of 15. Overflow follows its sign, so "1e999" gives 90 and "-1e999" gives 5, and "1e-999" is
    // too small and is raised to 5.
    const Case cases[] = {
        {"nan", 90.0},
        {" NaN ", 90.0},
        {"inf", 90.0},
        {"+Infinity", 90.0},
        {"1e999", 90.0},
        {std::numeric_limits<double>::infinity(), 90.0},
        {std::numeric_limits<double>::quiet_NaN(), 90.0},
        {"-inf", 5.0},
        {"-1e999", 5.0},
        {"1e-999", 5.0},
        {"nanx", 15.0},
        {"1e999x", 15.0},
        {"e999", 15.0},
    };
    for (const Case& c : cases) {
        // dump() writes a non-finite number as null, so a failure in one of those two rows is
        // reported as null.
        EXPECT_DOUBLE_EQ(SubstitutionRulesStore::_as_seconds(c.value, 15.0, 5.0, 90.0), c.expected) << c.value.dump();
    }
    // The same reading seen through the two public functions, with their own high bounds: 90 s as
    // 90000 ms, and 3600 s.
    EXPECT_EQ(display_ms_of({{"display_seconds", "nan"}}, json::object()), 90000);
    EXPECT_DOUBLE_EQ(dedup_ttl_of(json::object(), {{"dedup_ttl_s", "inf"}}), 3600.0);
}

TEST(SubstitutionDurations, ClipboardSwitchReadsServedWords)
{
    struct Case {
        json trig;
        json settings;
        bool expected;
    };
    // Off unless something turns it on. The trigger's key wins even when it is false or null, and
    // the text forms of "no" are matched without regard to case or surrounding blanks: " Non " is
    // off, "oui" and 1 are on.
    const Case cases[] = {
        {json::object(), json::object(), false},
        {{{"copy_cip_to_clipboard", false}}, {{"copy_cip_to_clipboard", true}}, false},
        {json::object(), {{"copy_cip_to_clipboard", "false"}}, false},
        {json::object(), {{"copy_cip_to_clipboard", " Non "}}, false},
        {{{"copy_cip_to_clipboard", "0"}}, {{"copy_cip_to_clipboard", true}}, false},
        {{{"copy_cip_to_clipboard", "oui"}}, json::object(), true},
        {json::object(), {{"copy_cip_to_clipboard", true}}, true},
        {{{"copy_cip_to_clipboard", 1}}, json::object(), true},
        {{{"copy_cip_to_clipboard", nullptr}}, {{"copy_cip_to_clipboard", true}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clipboard_enabled_of(c.trig, c.settings), c.expected) << c.trig.dump() << " / " << c.settings.dump();
    }
}

// The key is category, molecule and brand joined by colons, with None for a field that is missing
// or null. A dedup_key replaces it whole, but an empty one counts as absent; otherwise unrelated
// rules with empty keys would share one window.
TEST(SubstitutionDurations, DedupKeyFromFieldsOrOwnKey)
{
    EXPECT_EQ(dedup_key_of({{"category", "biosimilaire"}, {"molecule", nullptr}}), "biosimilaire:None:None");
    EXPECT_EQ(dedup_key_of({{"category", "c"}, {"molecule", "m"}, {"scanned_brand", "b"}}), "c:m:b");
    EXPECT_EQ(dedup_key_of({{"dedup_key", "k"}, {"category", "c"}}), "k");
    EXPECT_EQ(dedup_key_of({{"dedup_key", ""}, {"category", "c"}}), "c:None:None");
}

} // namespace substitution_lookup_test
} // namespace velmora::counter
