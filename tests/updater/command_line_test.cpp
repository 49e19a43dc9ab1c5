/*
 * Checks how the updater's arguments become either an UpdaterOptions or a CommandLineExit, the two
 * results parse_command_line can hold here. A good line gives options, with defaults for what was
 * left out. A bad line or a request for help gives an exit status and the exact text for one
 * output stream, the other staying empty, so the parser can be tested without ending the process.
 */
#include "updater/command_line.h"

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "updater/updater_frame.h"

namespace command_line_test {

using velmora::updater::CommandLineExit;
using velmora::updater::parse_command_line;
using velmora::updater::UpdaterOptions;

TEST(UpdaterCommandLine, ReadsTheOptions)
{
    // Covers both ways to give a value: joined by an equals sign, as for --server, and as the next
    // argument, as for --app and --config.
    const auto parsed = parse_command_line({"--app", "wp", "--server=https://s.example/", "--config", "C:\\c.json",
                                            "--self-test"});
    ASSERT_TRUE(std::holds_alternative<UpdaterOptions>(parsed));
    const auto& options = std::get<UpdaterOptions>(parsed);
    EXPECT_EQ(options.app, "wp");
    EXPECT_EQ(options.server, "https://s.example/");
    EXPECT_EQ(options.config, "C:\\c.json");
    EXPECT_TRUE(options.self_test);

    // std::get throws if the parse gave an exit instead, so a refused line fails the test here.
    const auto defaults = std::get<UpdaterOptions>(parse_command_line({"--app", "wp"}));
    EXPECT_EQ(defaults.server, velmora::updater::default_server());
    EXPECT_FALSE(defaults.config.has_value());
    EXPECT_FALSE(defaults.self_test);
}

TEST(UpdaterCommandLine, RefusesABadLineWithStatusTwo)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // An option may be shortened as long as one name matches: --s fits both --server and
    // --self-test and is refused, while --he in the help test fits --help alone.
    const Case cases[] = {
        {{}, "the following arguments are required: --app"},
        {{"--server", "https://x"}, "the following arguments are required: --app"},
        {{"--app", "zz"}, "argument --app: invalid choice: 'zz' (choose from 'wp')"},
        {{"--app"}, "argument --app: expected one argument"},
        {{"--app", "wp", "--server"}, "argument --server: expected one argument"},
        {{"--app", "wp", "--verbose"}, "unrecognized arguments: --verbose"},
        {{"--app", "wp", "extra"}, "unrecognized arguments: extra"},
        {{"--app", "wp", "--s", "x"}, "ambiguous option: --s could match --server, --self-test"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_command_line(c.arguments);
        ASSERT_TRUE(std::holds_alternative<CommandLineExit>(parsed)) << c.error;
        const auto& exit = std::get<CommandLineExit>(parsed);
        EXPECT_EQ(exit.status, 2);
        EXPECT_TRUE(exit.standard_output.empty());
        // Compared whole: the usage line comes first, then the program name with the error, each
        // ended by a newline.
        EXPECT_EQ(exit.standard_error,
                  "usage: velmora_updater_wp [-h] --app {wp} [--server SERVER] [--config CONFIG] [--self-test]\n"
                  "velmora_updater_wp: error: "
                      + c.error + "\n");
    }
}

TEST(UpdaterCommandLine, HelpGoesToTheStandardOutputWithStatusZero)
{
    // None of these lines has --app, so help must be answered before the required arguments are
    // checked.
    for (const auto& flag : {"-h", "--help", "--he"}) {
        const auto parsed = parse_command_line({flag});
        ASSERT_TRUE(std::holds_alternative<CommandLineExit>(parsed)) << flag;
        const auto& exit = std::get<CommandLineExit>(parsed);
        EXPECT_EQ(exit.status, 0);
        EXPECT_TRUE(exit.standard_error.empty());
        EXPECT_NE(exit.standard_output.find("Velmora desktop updater"), std::string::npos);
        // The run of spaces is part of the expected text, so a change in the help's column width
        // fails here.
        EXPECT_NE(exit.standard_output.find(
                      "--self-test      Vérifie la connexion TLS (serveur + S3) et sort, sans rien installer."),
                  std::string::npos);
    }
}

} // namespace command_line_test
