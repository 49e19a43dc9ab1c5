// The updater's command line from any arguments. Properties:
// - parsing never throws; it gives options or an exit, never both;
// - an exit is the help (status 0, the help text on the standard output alone), asked by "-h" or a prefix of
//   "--help", or a refusal (status 2, the usage and one "velmora_updater_wp: error: " line on the standard
//   error alone);
// - options name one of the applications, a server and a configuration that were given (or the default
//   server), and the same options written back as a command line read back to themselves.
// The input is the arguments, separated by NUL bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_support.h"
#include "updater/command_line.h"
#include "updater/updater_frame.h"

namespace {

namespace updater = velmora::updater;
using velmora::fuzz::check;

constexpr std::size_t MAX_ARGUMENTS = 32;

bool asks_help(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        const std::string_view name = std::string_view(argument).substr(0, argument.find('='));
        if (name == "-h" || (name.size() > 2 && std::string_view("--help").starts_with(name))) {
            return true;
        }
    }
    return false;
}

// The value given to an option in the arguments, in either form.
bool given_as_value(const std::vector<std::string>& arguments, const std::string& value)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::size_t equals = argument.find('=');
        if ((equals != std::string::npos && argument.substr(equals + 1) == value) || (i > 0 && argument == value)) {
            return true;
        }
    }
    return false;
}

bool is_application(const std::string& app)
{
    for (const std::string& key : updater::application_keys()) {
        if (key == app) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> written_back(const updater::UpdaterOptions& options)
{
    std::vector<std::string> line = {"--app=" + options.app, "--server=" + options.server};
    if (options.config) {
        line.push_back("--config=" + *options.config);
    }
    if (options.self_test) {
        line.emplace_back("--self-test");
    }
    return line;
}

bool same(const updater::UpdaterOptions& a, const updater::UpdaterOptions& b)
{
    return a.app == b.app && a.server == b.server && a.config == b.config && a.self_test == b.self_test;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmora::fuzz::FuzzInput input(data, size);
    std::vector<std::string> arguments;
    while (!input.empty() && arguments.size() < MAX_ARGUMENTS) {
        arguments.emplace_back(input.field());
    }

    std::variant<updater::UpdaterOptions, updater::CommandLineExit> parsed;
    try {
        parsed = updater::parse_command_line(arguments);
    } catch (...) {
        velmora::fuzz::property_broken("parsing a command line never throws");
    }

    if (const auto* exit = std::get_if<updater::CommandLineExit>(&parsed)) {
        if (exit->status == 0) {
            check(asks_help(arguments), "only an argument asking for it gives the help");
            check(exit->standard_output == updater::help_text() && exit->standard_error.empty(),
                  "the help goes alone to the standard output");
            return 0;
        }
        check(exit->status == 2, "a refusal ends with status 2");
        check(exit->standard_output.empty(), "a refusal writes nothing on the standard output");
        const std::string& error = exit->standard_error;
        const std::string usage = updater::usage_text();
        const std::string lead = std::string(updater::PROGRAM_NAME) + ": error: ";
        check(error.starts_with(usage) && error.substr(usage.size()).starts_with(lead) && error.ends_with("\n"),
              "a refusal writes the usage and one error line on the standard error");
        return 0;
    }

    const auto& options = std::get<updater::UpdaterOptions>(parsed);
    check(!asks_help(arguments), "an argument asking for the help never gives options");
    check(is_application(options.app), "the options name one of the applications");
    check(options.server == updater::default_server() || given_as_value(arguments, options.server),
          "the server is the default or one given");
    check(!options.config || given_as_value(arguments, *options.config), "the configuration is one given");
    const auto again = updater::parse_command_line(written_back(options));
    const auto* reread = std::get_if<updater::UpdaterOptions>(&again);
    check(reread != nullptr && same(*reread, options), "the options written back read back to themselves");
    return 0;
}
