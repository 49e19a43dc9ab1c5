// The substitution rules store against a fake main server: the index built from the served triggers, the pulls
// and what each kind of answer leaves in memory, in the log and in the cache file, the cache read back at the
// next start, the version heartbeat, and the two background threads.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/files.h"
#include "core/http.h"
#include "core/threads.h"
#include "counter/process/app_log.h"
#include "counter/substitution/substitution_cache.h"
#include "counter/substitution/substitution_store.h"
#include "counter/substitution/substitution_threads.h"
#include "support/fake_substitution_rules.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace substitution_store_test {

using nlohmann::json;
using nlohmann::ordered_json;
using velmora::testing::FakeSubstitutionRules;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

// A port nothing listens on.
constexpr const char* CLOSED_BASE_URL = "http://127.0.0.1:1";

// Keeps the order of the list, which matters because the index lets later entries win. A code
// listed twice would keep its last trigger.
ordered_json triggers_of(std::initializer_list<std::pair<const char*, ordered_json>> entries)
{
    ordered_json triggers = ordered_json::object();
    for (const auto& [code, trig] : entries) {
        triggers[code] = trig;
    }
    return triggers;
}

// The smallest trigger that still tells which entry answered.
ordered_json named(const char* brand)
{
    return {{"scanned_brand", brand}};
}

std::string brand_under(const SubstitutionIndex& index, const std::string& key)
{
    const auto found = index.find(key);
    return found == index.end() ? std::string("<none>") : found->second->value("scanned_brand", "");
}

// A code of 13 characters starting with 3400 is indexed twice: under itself and under characters 6
// to 12. 3400912345678 therefore also answers to 1234567.
TEST(SubstitutionIndexBuild, IndexesCip7InsideCip13AndLaterEntriesWin)
{
    // Letters are accepted, since length and prefix are what count. 3401912345678 has the wrong
    // prefix and 340091234567 is one character short, so neither gets a second key. The last entry
    // yields 1234567 again and takes it over from the first.
    const SubstitutionIndex index = SubstitutionRulesStore::_build_index(triggers_of({
        {"3400912345678", named("first")},
        {"3400ABCDEFGHI", named("letters")},
        {"3401912345678", named("not 3400")},
        {"340091234567", named("twelve")},
        {"3400812345679", named("same cip7, later")},
    }));
    EXPECT_EQ(brand_under(index, "3400912345678"), "first");
    EXPECT_EQ(brand_under(index, "1234567"), "same cip7, later");
    EXPECT_EQ(brand_under(index, "BCDEFGH"), "letters");
    EXPECT_EQ(brand_under(index, "3401912345678"), "not 3400");
    EXPECT_EQ(index.size(), 7U) << "5 codes, 2 CIP7 keys of their own (one shared by two CIP13)";

    // The same rule between a derived key and a served one: a CIP7 served after the CIP13 replaces
    // the key taken from it.
    const SubstitutionIndex seven_last = SubstitutionRulesStore::_build_index(triggers_of({
        {"3400912345678", named("cip13")},
        {"1234567", named("cip7 served later")},
    }));
    EXPECT_EQ(brand_under(seven_last, "1234567"), "cip7 served later");

    // Null and an empty array both mean no triggers; an array with something in it is refused,
    // because its elements have no codes to be indexed under.
    EXPECT_TRUE(SubstitutionRulesStore::_build_index(nullptr).empty());
    EXPECT_TRUE(SubstitutionRulesStore::_build_index(ordered_json::array()).empty());
    EXPECT_THROW(SubstitutionRulesStore::_build_index(ordered_json::array({1})), std::invalid_argument);
}

// Each make() builds a store with empty memory on the same data folder and clock, so a second one
// in a test stands for a restart of the program. What the first store wrote is then all that the
// second can know before it pulls.
class SubstitutionStoreTest : public ::testing::Test {
protected:
    // The client, folder and clock are taken as they are at the time of the call, so a test that
    // swaps the client must do it before calling make. The pointer is shared because the
    // background threads are started with it.
    std::shared_ptr<SubstitutionRulesStore> make(const std::string& base_url)
    {
        return std::make_shared<SubstitutionRulesStore>(SubstitutionStoreOptions{
            .base_url = base_url, .num_pharma = "0420", .data_dir = data_dir, .http = http, .clock = clock});
    }
    std::shared_ptr<SubstitutionRulesStore> make() { return make(server.base_url()); }

    std::filesystem::path cache_file(const char* channel) const
    {
        return data_dir / substitution_cache_file_name(channel);
    }
    // The placeholder makes a comparison with a missing file fail on readable text instead of on
    // an empty optional.
    std::string cache_text(const char* channel) const
    {
        return core::read_file_bytes(cache_file(channel)).value_or("<missing>");
    }
    // The text goes to disk as given, so a test can plant a damaged cache as easily as a good one.
    // The folder is created here because the fixture leaves it absent.
    void write_cache(const char* channel, const std::string& text) const
    {
        std::filesystem::create_directories(data_dir);
        write_substitution_cache(cache_file(channel), text, core::FileReplacer());
    }

    // Filtering on the prefix keeps other lines of the application log out of the exact counts and
    // positions the tests check.
    std::vector<std::string> lines(spdlog::level::level_enum level) const
    {
        return log.messages_starting(level, "[SUBSTITUTION]");
    }

    // Must stay ahead of data_dir: members are initialised in declaration order, and the
    // initialiser of data_dir reads this path.
    QTemporaryDir dir;
    // Not created yet: the first write creates it.
    std::filesystem::path data_dir = std::filesystem::path(dir.path().toStdString()) / "Velmora";
    // Const through this pointer, so hooks have to be added to a client before it is assigned
    // here.
    std::shared_ptr<const core::HttpClient> http = std::make_shared<core::HttpClient>();
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    FakeSubstitutionRules server;
    LogCapture log{APP_LOGGER_NAME};
};

// Follows one pull from end to end: the request sent, the rules in memory, the exact bytes of the
// cache file, the log line, and then a second store that starts from that file.
TEST_F(SubstitutionStoreTest, SuccessfulPullReplacesTheChannelAndWritesItsCacheLine)
{
    ordered_json settings = {{"display_seconds", 20}, {"copy_cip_to_clipboard", true}};
    ordered_json trig = ordered_json::object();
    trig["scanned_brand"] = "Lévothyrox";
    trig["category"] = "générique";
    // Two triggers make three keys, as 3400912345678 also adds 1234567. The counts in memory and
    // in the log line are counts of keys, not of triggers.
    server.serve_channel_json("general", FakeSubstitutionRules::success(
        "g7", triggers_of({{"3400912345678", trig}, {"7654321", named("B")}}), settings));
    auto store = make();

    store->sync("general");

    const std::vector<velmora::testing::RecordedRequest> pulls = server.pulls();
    ASSERT_EQ(pulls.size(), 1U);
    // A store that holds nothing yet sends an empty version and does not leave the parameter out.
    EXPECT_EQ(pulls[0].query,
              (velmora::testing::NameValues{{"num_pharma", "0420"}, {"channel", "general"}, {"version", ""}}));
    EXPECT_EQ(store->version("general"), "g7");
    EXPECT_EQ(store->key_count("general"), 3U);
    // The trigger passed is empty, so the 20 s come from the settings just pulled.
    EXPECT_EQ(store->display_ms(json::object()), 20000);
    EXPECT_EQ((*store->check("1234567"))["scanned_brand"], "Lévothyrox");
    // Compared byte for byte: fields keep the order they were served in, accented letters are not
    // escaped, and the status of the answer is not stored.
    EXPECT_EQ(cache_text("general"),
              R"({"version": "g7", "enabled": {"violet": true}, "settings": {"display_seconds": 20, )"
              R"("copy_cip_to_clipboard": true}, "triggers": {"3400912345678": {"scanned_brand": "Lévothyrox", )"
              R"("category": "générique"}, "7654321": {"scanned_brand": "B"}}})");
    EXPECT_EQ(lines(spdlog::level::info), (std::vector<std::string>{
        "[SUBSTITUTION] Canal general synchronisé: 3 clés, enabled={'violet': True}, version=g7"}));

    // The next start reads the same rules and settings back from the file.
    clock->advance(600.0);
    // The closed port rules out a pull, so what this store knows comes from the file.
    auto restarted = make(CLOSED_BASE_URL);
    restarted->load_cache();
    EXPECT_EQ(restarted->version("general"), "g7");
    EXPECT_EQ(restarted->key_count("general"), 3U);
    EXPECT_TRUE(restarted->clipboard_enabled(json::object()));
    EXPECT_EQ((*restarted->check("1234567"))["category"], "générique");
    // The generique channel was not pulled, so it has no file. That is reported as a first start
    // at info level, not as a warning.
    EXPECT_EQ(restarted->version("generique"), "");
    EXPECT_EQ(lines(spdlog::level::info).back(), "[SUBSTITUTION] Pas de cache generique (premier lancement)");
}

// The rows run one after another on the same store, so each also shows that the rows before it
// left version, keys and file untouched.
TEST_F(SubstitutionStoreTest, AnswersOtherThanSuccessChangeNothing)
{
    write_cache("general", R"({"version": "A", "enabled": {}, "settings": {}, "triggers": {"1111111": {"x": 1}}})");
    auto store = make();
    store->load_cache();
    // Taken before the first pull, so a rewrite with different content would show.
    const std::string cached = cache_text("general");

    struct Case {
        ScriptedAnswer answer;
        std::string warning; // empty: an info line instead
    };
    // Two kinds of failure are told apart. An object with another status is "refusé", followed by
    // its message, else its status, else None. An answer that cannot be used at all, such as HTML,
    // an array or triggers of the wrong type, is "impossible", with the reason in brackets.
    const Case cases[] = {
        {ScriptedAnswer::text(R"({"status": "not_modified"})", 200, "application/json"), ""},
        {ScriptedAnswer::text(R"({"status": "error", "message": "x"})", 500, "application/json"),
         "[SUBSTITUTION] Sync general refusé: x"},
        {ScriptedAnswer::text(R"({"status": "denied"})", 403, "application/json"),
         "[SUBSTITUTION] Sync general refusé: denied"},
        {ScriptedAnswer::text(R"({"triggers": {}})", 200, "application/json"),
         "[SUBSTITUTION] Sync general refusé: None"},
        {ScriptedAnswer::text("<html>Internal error</html>", 500, "text/html"),
         "[SUBSTITUTION] Sync general impossible (HTTP 500, syntax error at byte 1) — cache local conservé"},
        {ScriptedAnswer::text(R"(["success"])", 200, "application/json"),
         "[SUBSTITUTION] Sync general impossible (the answer is not a JSON object) — cache local conservé"},
        {ScriptedAnswer::text(R"({"status": "success", "version": "B", "triggers": [1]})", 200, "application/json"),
         "[SUBSTITUTION] Sync general impossible (triggers is not a JSON object) — cache local conservé"},
    };
    for (const Case& c : cases) {
        // Counted before the pull, so the check below proves that this row added exactly one
        // warning and is not matching an older one.
        const std::size_t warnings_before = lines(spdlog::level::warn).size();
        server.serve_channel("general", c.answer);
        store->sync("general");
        EXPECT_EQ(store->version("general"), "A") << c.answer.body;
        EXPECT_EQ(store->key_count("general"), 1U) << c.answer.body;
        EXPECT_EQ(cache_text("general"), cached) << c.answer.body;
        if (c.warning.empty()) {
            EXPECT_EQ(lines(spdlog::level::info).back(), "[SUBSTITUTION] Canal general inchangé (version A)");
        } else {
            ASSERT_EQ(lines(spdlog::level::warn).size(), warnings_before + 1) << c.answer.body;
            EXPECT_EQ(lines(spdlog::level::warn).back(), c.warning);
        }
    }
    // The last answer carried version B with unusable triggers. Sending A afterwards shows that
    // the version is not taken from an answer whose rules are rejected; otherwise the server could
    // reply not_modified for rules the store does not have.
    EXPECT_EQ(server.pulls().back().query_value("version"), "A");
}

// With no cache and no network, load_cache, sync_all and check must all return normally, and the
// later recovery comes from the heartbeat alone.
TEST_F(SubstitutionStoreTest, FirstStartOfflineThenTheHeartbeatPullsBothChannels)
{
    auto offline = make(CLOSED_BASE_URL);
    offline->load_cache();
    // A failure on the first channel does not stop the second: one warning is expected for each.
    offline->sync_all();
    EXPECT_FALSE(offline->check("3400912345678").has_value());
    EXPECT_EQ(lines(spdlog::level::info), (std::vector<std::string>{
        "[SUBSTITUTION] Pas de cache general (premier lancement)",
        "[SUBSTITUTION] Pas de cache generique (premier lancement)"}));
    const std::vector<std::string> warnings = lines(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 2U);
    // Only the start is compared, because the rest of a connection error depends on the platform.
    EXPECT_TRUE(warnings[0].starts_with("[SUBSTITUTION] Sync general impossible (connect")) << warnings[0];
    // No cache was loaded: the line says there is none to keep.
    for (const std::string& warning : warnings) {
        EXPECT_TRUE(warning.ends_with(") — aucun cache local")) << warning;
    }

    offline->heartbeat();
    // A failed heartbeat is logged at debug level, below the warnings used for a failed pull.
    EXPECT_EQ(lines(spdlog::level::debug).back().rfind("[SUBSTITUTION] Heartbeat échoué: connect", 0), 0U);

    // The network is back: a heartbeat that reports versions pulls what is missing.
    auto store = make();
    // The new store holds empty versions, so g1 and q1 both count as changes and both channels are
    // pulled, general first.
    server.serve_versions_json({{"versions", {{"general", "g1"}, {"generique", "q1"}}}});
    server.serve_channel_json("general", FakeSubstitutionRules::success("g1", triggers_of({{"1111111", named("G")}})));
    server.serve_channel_json(
        "generique", FakeSubstitutionRules::success("q1", triggers_of({{"2222222", named("Q")}})));
    store->heartbeat();
    EXPECT_EQ(server.pulled_channels(), (std::vector<std::string>{"general", "generique"}));
    EXPECT_EQ(server.heartbeats().at(0).query, (velmora::testing::NameValues{{"num_pharma", "0420"}}));
    EXPECT_TRUE(store->check("1111111").has_value());
    EXPECT_TRUE(store->check("2222222").has_value());
    // Position 2 follows the two first-start lines of the offline store. Nothing stands before the
    // arrow because the version held is empty.
    EXPECT_EQ(lines(spdlog::level::info).at(2), "[SUBSTITUTION] Canal general modifié ( → g1) — pull");
}

// A channel is pulled when the heartbeat names a version that is not empty and differs from the
// one held. A missing, null or empty version says nothing about the channel and must not cause a
// pull.
TEST_F(SubstitutionStoreTest, HeartbeatPullsOnlyChannelsWhoseServedVersionChanged)
{
    write_cache("general", R"({"version": "A", "enabled": {}, "settings": {}, "triggers": {}})");
    write_cache("generique", R"({"version": "Q", "enabled": {}, "settings": {}, "triggers": {}})");
    auto store = make();
    store->load_cache();
    server.serve_channel_json("general", FakeSubstitutionRules::success("B", triggers_of({{"1111111", named("G")}})));

    struct Case {
        ordered_json body;
        std::vector<std::string> pulled;
    };
    // The order of the rows matters. The fifth reports B while A is held and pulls general; the
    // sixth repeats the same body and pulls nothing, because the store now holds B.
    const Case cases[] = {
        {{{"versions", {{"general", "A"}, {"generique", ""}}}}, {}},
        {{{"versions", {{"generique", nullptr}}}}, {}},
        {{{"versions", nullptr}}, {}},
        {nullptr, {}},
        {{{"versions", {{"general", "B"}, {"generique", "Q"}}}}, {"general"}},
        {{{"versions", {{"general", "B"}, {"generique", "Q"}}}}, {}},
    };
    for (const Case& c : cases) {
        // Clears the record so that the channels compared below belong to this heartbeat alone.
        server.clear_requests();
        server.serve_versions_json(c.body);
        store->heartbeat();
        EXPECT_EQ(server.pulled_channels(), c.pulled) << c.body.dump();
    }
    EXPECT_EQ(store->version("general"), "B");

    // Unlike null, an array under versions counts as a malformed answer and ends the heartbeat
    // with a debug line.
    server.serve_versions_json({{"versions", ordered_json::array({"B"})}});
    store->heartbeat();
    EXPECT_EQ(lines(spdlog::level::debug).back(), "[SUBSTITUTION] Heartbeat échoué: versions is not a JSON object");
}

// The settings are shared by both channels: the last block that is not empty replaces them,
// whichever channel it comes from.
TEST_F(SubstitutionStoreTest, ServedSettingsAreNeverClearedByAnEmptyBlock)
{
    write_cache("general", R"({"version": "A", "enabled": {}, "settings": {"dedup_ttl_s": 60}, "triggers": {}})");
    write_cache("generique", R"({"version": "Q", "enabled": {}, "settings": {"dedup_ttl_s": 90}, "triggers": {}})");
    auto store = make();
    store->load_cache();
    EXPECT_EQ(store->settings(), (json{{"dedup_ttl_s", 90}})) << "generique is loaded last";

    // A success with empty settings and no triggers: the settings stay, the channel empties, the file says so.
    write_cache("generique", R"({"version": "Q", "enabled": {}, "settings": {}, "triggers": {}})");
    // No triggers key at all, which a success treats the same as an empty set.
    ordered_json bare = {{"status", "success"}, {"version", "B"}, {"settings", ordered_json::object()}};
    server.serve_channel_json("general", bare);
    store->sync("general");
    // The file of general now has empty settings while memory still holds the 90 from generique:
    // the cache records what its channel served, not what is in force.
    EXPECT_EQ(store->settings(), (json{{"dedup_ttl_s", 90}}));
    EXPECT_EQ(store->key_count("general"), 0U);
    EXPECT_EQ(cache_text("general"), R"({"version": "B", "enabled": {}, "settings": {}, "triggers": {}})");

    server.serve_channel_json(
        "general", FakeSubstitutionRules::success("C", ordered_json::object(), {{"dedup_ttl_s", 30}}));
    store->sync("general");
    EXPECT_EQ(store->settings(), (json{{"dedup_ttl_s", 30}})) << "a re-pull of general with settings wins";

    // A restart: the empty settings of the generique cache leave those of the general cache in force.
    auto restarted = make();
    // general is loaded first and gives 30; the generique file, rewritten above with empty
    // settings, then changes nothing. Without that rewrite its 90 would win again.
    restarted->load_cache();
    EXPECT_EQ(restarted->settings(), (json{{"dedup_ttl_s", 30}}));
}

// A damaged file is not used in part: version and keys stay empty, so the next pull asks for the
// whole channel.
TEST_F(SubstitutionStoreTest, UnreadableCacheLeavesTheChannelEmptyAndIsReported)
{
    // The byte-order mark is a separate literal because escapes are not processed inside a raw
    // string. The JSON after it is valid, so the mark alone causes the refusal.
    write_cache("general",
                "\xEF\xBB\xBF" R"({"version": "A", "enabled": {}, "settings": {}, "triggers": {"1111111": {"x": 1}}})");
    // Cut off inside a key, after a complete trigger. The text is 57 bytes long, so the error at
    // byte 58 is the end of the input.
    write_cache("generique", R"({"version": "Q", "triggers": {"2222222": {"x": 1}}, "sett)");
    auto store = make();
    store->load_cache();
    EXPECT_EQ(store->key_count("general"), 0U);
    EXPECT_EQ(store->version("general"), "");
    EXPECT_EQ(store->key_count("generique"), 0U);
    EXPECT_EQ(lines(spdlog::level::warn), (std::vector<std::string>{
        "[SUBSTITUTION] Cache general illisible: unexpected UTF-8 byte-order mark at byte 0",
        "[SUBSTITUTION] Cache generique illisible: syntax error at byte 58"}));

    write_cache("general", R"({"version": "A", "triggers": ["1111111"]})");
    store->load_cache();
    // Both files are read again, and generique fails a second time after general, so the new line
    // for general is third and not last.
    EXPECT_EQ(lines(spdlog::level::warn).at(2),
              "[SUBSTITUTION] Cache general illisible: triggers is not a JSON object");
}

// The cap is inclusive: a file of exactly that size loads, and with a cap one byte lower it is
// refused. The error names the cap, not the size of the file.
TEST_F(SubstitutionStoreTest, ACacheFileOverItsCapIsUnreadableAndNotReadWhole)
{
    const std::string cache = R"({"version": "A", "triggers": {"1111111": {"x": 1}}})";
    write_cache("general", cache);
    EXPECT_EQ(read_substitution_cache(cache_file("general"), cache.size()).outcome,
              SubstitutionCacheRead::Outcome::Loaded);
    const SubstitutionCacheRead over = read_substitution_cache(cache_file("general"), cache.size() - 1);
    EXPECT_EQ(over.outcome, SubstitutionCacheRead::Outcome::Unreadable);
    EXPECT_EQ(over.error, "larger than " + std::to_string(cache.size() - 1) + " bytes");
}

// Failing to save costs the next start its cache, not this session its rules: the pull still takes
// effect and one warning is logged.
TEST_F(SubstitutionStoreTest, CacheThatCannotBeWrittenKeepsThePulledRules)
{
    std::filesystem::create_directories(data_dir.parent_path());
    // A regular file under the folder's name makes creating the folder fail. The temporary stream
    // is closed at the end of the statement, before the store gets to it.
    std::ofstream(data_dir) << "a file where the data folder should be";
    server.serve_channel_json("general", FakeSubstitutionRules::success("g1", triggers_of({{"1111111", named("G")}})));
    auto store = make();
    store->sync("general");
    EXPECT_TRUE(store->check("1111111").has_value());
    EXPECT_EQ(store->version("general"), "g1");
    const std::vector<std::string> warnings = lines(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1U);
    // The reason after the colon comes from the system, so it is not compared.
    EXPECT_TRUE(warnings[0].starts_with("[SUBSTITUTION] Écriture cache general impossible: ")) << warnings[0];
}

// The new text goes to a file of its own and is renamed over the cache at the end, so an error
// during the write leaves the old cache in place.
TEST_F(SubstitutionStoreTest, ACacheWriteCutOffBeforeItsRenameLeavesThePreviousCacheWhole)
{
    const std::string previous = substitution_cache_text(
        FakeSubstitutionRules::success("g1", triggers_of({{"1111111", named("kept")}})));
    write_cache("general", previous);
    // A disk that fills up half-way through the new cache.
    core::AtomicWriteSteps steps = core::system_write_steps();
    // The capture copies the real step before the assignment replaces it; a reference would make
    // the lambda call itself. It really writes the first half and then reports a full disk, so
    // partial bytes do exist when the error is raised.
    steps.write_synced = [real_write = steps.write_synced](const core::FileInFolder& file, std::string_view bytes,
                                                           core::NativeFile& written) {
        static_cast<void>(real_write(file, bytes.substr(0, bytes.size() / 2), written));
        return std::make_error_code(std::errc::no_space_on_device);
    };
    const std::string next = substitution_cache_text(
        FakeSubstitutionRules::success("g2", triggers_of({{"2222222", named("never saved")}})));

    // Called directly, the function throws; turning the failure into a warning is left to the
    // store.
    EXPECT_THROW(write_substitution_cache(cache_file("general"), next, core::FileReplacer(steps)), std::runtime_error);

    EXPECT_EQ(cache_text("general"), previous);
    auto restarted = make();
    restarted->load_cache();
    EXPECT_EQ(restarted->version("general"), "g1");
    EXPECT_TRUE(restarted->check("1111111").has_value());
}

// The text is compared with what is on disk and an equal one is skipped, which spares a synced
// write each time a pull brings nothing new.
TEST_F(SubstitutionStoreTest, ACacheIsRewrittenOnlyWhenItsBytesChange)
{
    const std::string text
        = substitution_cache_text(FakeSubstitutionRules::success("g1", triggers_of({{"1111111", named("same")}})));
    int writes = 0;
    core::AtomicWriteSteps steps = core::system_write_steps();
    // Wraps the real step, so the files are truly written and the count is of the writes that
    // reached the disk step.
    steps.write_synced = [&writes, real_write = steps.write_synced](const core::FileInFolder& file,
                                                                    std::string_view bytes, core::NativeFile& written) {
        ++writes;
        return real_write(file, bytes, written);
    };
    const core::FileReplacer writer(steps);
    std::filesystem::create_directories(cache_file("general").parent_path());
    write_substitution_cache(cache_file("general"), text, writer);
    write_substitution_cache(cache_file("general"), text, writer);
    EXPECT_EQ(writes, 1);
    // One trailing space is enough to count as a change, although the JSON means the same. Going
    // back to the first text is a change again, which makes 1 + 1 + 1 = 3 writes.
    write_substitution_cache(cache_file("general"), text + " ", writer);
    write_substitution_cache(cache_file("general"), text, writer);
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(cache_text("general"), text);
}

// The store adds no token itself. Whoever builds the client must install the hook, or its calls go
// out without one.
TEST_F(SubstitutionStoreTest, CallsCarryOnlyWhatTheClientHooksAdd)
{
    auto store = make();
    store->sync("general");
    ASSERT_EQ(server.pulls().size(), 1U);
    EXPECT_FALSE(server.pulls()[0].header("X-Api-Token").has_value());

    // The program's main-server hook on the client is what adds the workstation token.
    auto hooked = std::make_shared<core::HttpClient>();
    // The hook is registered for the server's base address, and both the pull and the heartbeat
    // below pass through it.
    hooked->add_hook(server.base_url(),
                     {.before = [](core::HttpRequest& request) { request.headers.set("X-Api-Token", "tok"); },
                                        .after = {}});
    // Has to come before make(), which hands the store the client held at that moment.
    http = hooked;
    server.clear_requests();
    auto with_token = make();
    with_token->sync("generique");
    with_token->heartbeat();
    EXPECT_EQ(server.pulls().at(0).header("X-Api-Token"), "tok");
    EXPECT_EQ(server.heartbeats().at(0).header("X-Api-Token"), "tok");
}

// The two threads behave differently: the sync thread pulls both channels once and ends by itself,
// while the poll thread runs until it is stopped.
TEST_F(SubstitutionStoreTest, BackgroundThreadsPullAtStartAndStopOnRequest)
{
    server.serve_channel_json("general", FakeSubstitutionRules::success("g1", triggers_of({{"1111111", named("G")}})));
    auto store = make();
    std::jthread sync = start_substitution_sync(store);
    // Returns once the pulls are over, so the checks below need no waiting.
    sync.join();
    EXPECT_EQ(server.pulled_channels(), (std::vector<std::string>{"general", "generique"}));
    EXPECT_TRUE(store->check("1111111").has_value());

    // The heartbeat waits its interval first: stopped at once, it never asked anything.
    {
        // Leaving the scope requests the stop and joins, so the test would hang here if the wait
        // between heartbeats could not be interrupted.
        std::jthread poll = start_substitution_poll(store);
        EXPECT_TRUE(poll.joinable());
    }
    EXPECT_TRUE(server.heartbeats().empty());
}

// Closing the program must not wait for a slow server: both the start-up pull and the heartbeat
// have to give up in the middle of an answer.
TEST_F(SubstitutionStoreTest, AStopCutsShortARequestThatTrickles)
{
    struct Case {
        const char* name;
        const char* route;
        std::function<void(SubstitutionRulesStore&, std::stop_token)> run;
    };
    const Case cases[] = {
        {"start-up pull", SUBSTITUTION_RULES_API_PATH,
         [](SubstitutionRulesStore& store, std::stop_token stop) { store.sync_all(std::move(stop)); }},
        {"heartbeat", SUBSTITUTION_VERSION_API_PATH,
         [](SubstitutionRulesStore& store, std::stop_token stop) { store.heartbeat(std::move(stop)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A byte every 20 ms: no read time-out fires, and the whole answer would take ten seconds.
        velmora::testing::FakeServer slow;
        // Set when the request reaches the server, so the stop below comes while the answer is
        // being sent and not before the call has begun.
        core::Event asked;
        slow.handle("GET", c.route, [&asked](const velmora::testing::RecordedRequest&) {
            asked.set();
            return ScriptedAnswer::text(std::string(500, ' '), 200, "application/json")
                .trickling(std::chrono::milliseconds(20));
        });
        const auto store = make(slow.base_url());
        // Declared outside the inner scope because it is read after the thread has been joined.
        std::chrono::steady_clock::time_point stopping;
        {
            // jthread passes its own stop token to the lambda, so the stop requested by its
            // destructor reaches the running request.
            const std::jthread pulling([&c, &store](std::stop_token stop) { c.run(*store, std::move(stop)); });
            // If the request does not arrive within 30 s the test returns here, and the thread is
            // still stopped and joined on the way out.
            ASSERT_TRUE(asked.wait(30.0));
            stopping = std::chrono::steady_clock::now();
        } // requests the stop and joins
        // Taken after the join, so it covers the time the thread needed to finish. The limit of 5
        // s is half of what the full answer takes: 500 bytes at 20 ms each is 10 s.
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
        // Nothing further was asked, and nothing held changed: the next start pulls again.
        EXPECT_EQ(slow.request_count(), 1U);
        // Two channels would mean two requests from the start-up pull; the single one counted
        // above shows that generique was not tried after the stop.
        EXPECT_EQ(store->version("general"), "");
        EXPECT_FALSE(std::filesystem::exists(cache_file("general")));
    }
}

} // namespace substitution_store_test
} // namespace velmora::counter
