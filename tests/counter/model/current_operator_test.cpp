// The operator logged in at the workstation: which integration-log lines are operator events, seeding from the
// last event of a log file, and the code's form for usage reports.

#include "counter/model/current_operator.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "support/log_capture.h"
#include "support/small_stack.h"

namespace velmora::counter {
namespace current_operator_test {

using nlohmann::json;
using velmora::testing::LogCapture;

struct LineCase {
    const char* name;
    std::string line;
    std::optional<OperatorEvent> expected;
};

OperatorEvent login(std::optional<json> code, std::optional<json> wpl_id)
{
    return OperatorLogin{.code = std::move(code), .wpl_id = std::move(wpl_id)};
}

TEST(ParseOperatorFromLine, TellsLoginsLogoutsAndForeignLines)
{
    const std::vector<LineCase> cases{
        {"wrapped login after a time stamp",
         R"(2025-02-14 09:41:07 INFO {"request": {"command": "setOperator", "parameters": {"employee": )"
         R"({"code": "12", "wplUserID": 34, "name": "X"}}}})",
         login(json("12"), json(34))},
        {"bare command", R"({"command": "setOperator", "parameters": {"employee": {"code": "12", "wplUserID": 34}}})",
         login(json("12"), json(34))},
        {"line end after the object",
         "{\"command\":\"setOperator\",\"parameters\":{\"employee\":{\"code\":7,\"wplUserID\":\"u7\"}}} \r\n",
         login(json(7), json("u7"))},
        {"missing and null values", R"({"command": "setOperator", "parameters": {"employee": {"code": null, "x": 1}}})",
         login(std::nullopt, std::nullopt)},
        {"parameters null", R"(t {"request": {"command": "setOperator", "parameters": null}})", OperatorLogout{}},
        {"parameters absent", R"({"command": "setOperator"})", OperatorLogout{}},
        {"empty request: the object is the command", R"({"request": {}, "command": "setOperator"})",
         OperatorLogout{}},
        {"empty employee", R"({"command": "setOperator", "parameters": {"employee": {}}})", std::nullopt},
        {"employee false", R"({"command": "setOperator", "parameters": {"employee": false}})", std::nullopt},
        {"employee absent", R"({"command": "setOperator", "parameters": {"other": 1}})", std::nullopt},
        {"parameters not an object", R"({"command": "setOperator", "parameters": "x"})", std::nullopt},
        {"request not an object", R"({"request": "setOperator", "command": "setOperator"})", std::nullopt},
        {"setOperator inside another command's value", R"({"command": "getStock", "note": "setOperator"})",
         std::nullopt},
        {"setOperator command nested in another command",
         R"({"command": "batch", "payload": {"command": "setOperator", "parameters": null}})", std::nullopt},
        {"command in another case", R"({"command": "setoperator", "parameters": null})", std::nullopt},
        {"cut in the middle", R"({"command": "setOperator", "parameters": {"employee": {"code": "1)", std::nullopt},
        {"text after the object", R"({"command": "setOperator", "parameters": null} done)", std::nullopt},
        {"no brace", R"(INFO "command": "setOperator")", std::nullopt},
        {"empty line", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_operator_from_line(c.line), c.expected);
    }
}

TEST(OperatorCodeForReports, KeepsPositiveWholeNumbersOnly)
{
    const std::vector<std::pair<std::optional<json>, std::optional<long long>>> cases{
        {json("42"), 42},       {json(" 42 "), 42},      {json(42), 42},         {json(42.9), 42},
        {json("+42"), 42},      {json("0"), std::nullopt}, {json("-3"), std::nullopt}, {json(0), std::nullopt},
        {json("4a"), std::nullopt}, {json("42.0"), std::nullopt}, {json(""), std::nullopt},
        {std::nullopt, std::nullopt}, {json::array({42}), std::nullopt},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code ? code->dump() : "none");
        EXPECT_EQ(operator_code_for_reports(code), expected);
    }
}

TEST(CurrentOperatorHolder, EventsSetOrClearBothValuesTogether)
{
    CurrentOperatorHolder holder;
    EXPECT_EQ(holder.get_current_operator(), CurrentOperator{});

    holder.apply(OperatorLogin{.code = json(" 42 "), .wpl_id = json(7)});
    EXPECT_EQ(holder.get_current_operator(), (CurrentOperator{.code = json(" 42 "), .wpl_id = json(7)}));
    EXPECT_EQ(holder.operateur_courant_code(), json(" 42 "));
    EXPECT_EQ(holder.operateur_pour_envoi(), 42);

    holder.apply(OperatorLogout{});
    EXPECT_EQ(holder.get_current_operator(), CurrentOperator{});
    EXPECT_EQ(holder.operateur_pour_envoi(), std::nullopt);
}

class SeedFromLog : public ::testing::Test {
protected:
    std::filesystem::path write_log(const std::string& bytes)
    {
        const std::filesystem::path path = dir_.filePath("integration.log").toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    QTemporaryDir dir_;
    LogCapture log_{APP_LOGGER_NAME};
    CurrentOperatorHolder holder_;
};

const std::string LOGIN_12 =
    R"(09:00 {"request": {"command": "setOperator", "parameters": {"employee": {"code": "12", "wplUserID": 34}}}})";
const std::string LOGOUT = R"(09:05 {"request": {"command": "setOperator", "parameters": null}})";

TEST_F(SeedFromLog, LastEventIsALogoutSoNoOperatorAndNoLine)
{
    holder_.set_current_operator(json("99"), json(1));
    holder_.init_operator_from_log(write_log(LOGIN_12 + "\n" + LOGOUT + "\n"));

    EXPECT_EQ(holder_.get_current_operator(), CurrentOperator{});
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SeedFromLog, SkipsMalformedAndForeignLinesBackToTheLastLogin)
{
    const std::string log = "{\"command\": \"setOperator\", \"parameters\": {\"employee\": {\"code\": 1}}}\r\n"
                            + LOGIN_12 + "\r\n"
                            + "09:01 \xff\xfe {\"command\": \"printTicket\"}\r\n"
                            + "09:02 {\"command\": \"setOperator\", \"parameters\": {\"employ";
    holder_.init_operator_from_log(write_log(log));

    EXPECT_EQ(holder_.get_current_operator(), (CurrentOperator{.code = json("12"), .wpl_id = json(34)}));
    EXPECT_EQ(log_.messages(spdlog::level::info),
              std::vector<std::string>{"[OPERATOR] Init from log: code=12 wpl=34"});
}

TEST_F(SeedFromLog, DeeplyNestedOperatorLineIsSkippedOnASmallStack)
{
    // An operator line of a few kilobytes whose code nests thousands of lists, read as at start-up on a thread
    // with the counter machines' 1 MB stack.
    const std::string deep_login = R"(09:03 {"command": "setOperator", "parameters": {"employee": {"code": )"
                                   + std::string(4'000, '[') + std::string(4'000, ']') + R"(, "wplUserID": 1}}})";
    const auto path = write_log(LOGIN_12 + "\n" + deep_login + "\n");
    velmora::testing::run_on_small_stack([&] { holder_.init_operator_from_log(path); });

    EXPECT_EQ(parse_operator_from_line(deep_login), std::nullopt);
    EXPECT_EQ(holder_.get_current_operator(), (CurrentOperator{.code = json("12"), .wpl_id = json(34)}));
}

TEST_F(SeedFromLog, LargeLogIsReadOnlyBackToItsLastOperatorLine)
{
    // Megabytes of other commands before the last login and a few lines after it: only the tail is read.
    std::string log;
    const std::string other = R"(08:59 {"command": "printTicket", "parameters": {"lines": ["x"]}})";
    while (log.size() < 8U * 1024U * 1024U) {
        log += other + "\r\n";
    }
    log += LOGOUT + "\r\n" + LOGIN_12 + "\r\n" + other + "\r\n" + other + "\r\n";
    core::LinesFromEnd lines(write_log(log));

    EXPECT_EQ(last_operator_event(lines), login(json("12"), json(34)));
    EXPECT_LE(lines.bytes_read(), core::LinesFromEnd::DEFAULT_BLOCK_BYTES);
}

TEST_F(SeedFromLog, TheSearchStopsAtItsBoundEvenWithoutLineEnds)
{
    // A login followed by more than the bound of bytes without a line end (a sparse file of zeros): the login is
    // past the bound, so the search gives up there instead of reading the whole log.
    holder_.set_current_operator(json(5), json(6));
    const std::filesystem::path path = write_log(LOGIN_12 + "\n");
    std::filesystem::resize_file(path, LOGIN_12.size() + 1 + OPERATOR_SEARCH_MAX_BYTES);
    holder_.init_operator_from_log(path);
    EXPECT_EQ(holder_.get_current_operator(), (CurrentOperator {.code = json(5), .wpl_id = json(6)}));

    // Within the bound, megabytes without a line end after the login are passed over.
    const std::filesystem::path within = write_log(LOGIN_12 + "\n");
    std::filesystem::resize_file(within, OPERATOR_SEARCH_MAX_BYTES);
    holder_.init_operator_from_log(within);
    EXPECT_EQ(holder_.get_current_operator(), (CurrentOperator {.code = json("12"), .wpl_id = json(34)}));
}

TEST_F(SeedFromLog, UnreadableOrEventlessLogChangesNothing)
{
    holder_.set_current_operator(json(5), json(6));
    holder_.init_operator_from_log(dir_.filePath("missing.log").toStdString());
    holder_.init_operator_from_log(dir_.path().toStdString());
    holder_.init_operator_from_log(write_log("09:00 {\"command\": \"other\"}\n\n"));

    EXPECT_EQ(holder_.get_current_operator(), (CurrentOperator{.code = json(5), .wpl_id = json(6)}));
    EXPECT_TRUE(log_.lines().empty());
}

} // namespace
} // namespace velmora::counter
