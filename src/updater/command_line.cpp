#include "updater/command_line.h"

#include <array>
#include <string_view>

#include "core/values.h"
#include "updater/updater_frame.h"

namespace velmora::updater {

namespace {

constexpr std::array<std::string_view, 5> LONG_OPTIONS = {"--help", "--app", "--server", "--config", "--self-test"};

std::string choices_text()
{
    std::string text = "{";
    const auto keys = application_keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        text += (i == 0 ? "" : ",") + keys[i];
    }
    return text + "}";
}

CommandLineExit refusal(const std::string& message)
{
    return CommandLineExit{.status = 2,
                           .standard_output = {},
                           .standard_error = usage_text() + PROGRAM_NAME + ": error: " + message + "\n"};
}

bool looks_like_option(std::string_view text)
{
    return text.size() > 1 && text.front() == '-' && !(text[1] >= '0' && text[1] <= '9');
}

// The option a (possibly abbreviated) name stands for; empty with `error` set when unknown or ambiguous.
std::string_view resolve(std::string_view name, std::string& error)
{
    if (name == "-h") {
        return "--help";
    }
    std::vector<std::string_view> matches;
    for (const auto option : LONG_OPTIONS) {
        if (option == name) {
            return option;
        }
        if (name.size() > 2 && option.starts_with(name)) {
            matches.push_back(option);
        }
    }
    if (matches.size() == 1) {
        return matches.front();
    }
    if (matches.size() > 1) {
        error = "ambiguous option: " + std::string(name) + " could match ";
        for (std::size_t i = 0; i < matches.size(); ++i) {
            error += (i == 0 ? "" : ", ") + std::string(matches[i]);
        }
    }
    return {};
}

} // namespace

std::string usage_text()
{
    return std::string("usage: ") + PROGRAM_NAME + " [-h] --app " + choices_text()
        + " [--server SERVER] [--config CONFIG] [--self-test]\n";
}

std::string help_text()
{
    const std::string app = "--app " + choices_text();
    constexpr std::size_t COLUMN = 19;
    const auto row = [](const std::string& name, const std::string& help) {
        std::string line = "  " + name;
        if (!help.empty()) {
            line += std::string(line.size() < COLUMN ? COLUMN - line.size() : 2, ' ') + help;
        }
        return line + "\n";
    };
    return usage_text() + "\n" + PROGRAM_DESCRIPTION + "\n\noptions:\n" + row("-h, --help", "show this help message and exit")
        + row(app, "") + row("--server SERVER", "") + row("--config CONFIG", "") + row("--self-test", SELF_TEST_HELP);
}

std::variant<UpdaterOptions, CommandLineExit> parse_command_line(const std::vector<std::string>& arguments)
{
    UpdaterOptions options{.app = {}, .server = default_server(), .config = std::nullopt, .self_test = false};
    bool app_given = false;
    std::vector<std::string> unrecognized;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!looks_like_option(argument) || argument == "--") {
            unrecognized.push_back(argument);
            continue;
        }
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        std::string error;
        const std::string_view option = resolve(name, error);
        if (!error.empty()) {
            return refusal(error);
        }
        if (option.empty()) {
            unrecognized.push_back(argument);
            continue;
        }
        if (option == "--help" || option == "--self-test") {
            if (equals != std::string::npos) {
                return refusal("argument " + std::string(option == "--help" ? "-h/--help" : "--self-test")
                                       + ": ignored explicit argument " + core::py_repr_text(argument.substr(equals + 1)));
            }
            if (option == "--help") {
                return CommandLineExit{.status = 0, .standard_output = help_text(), .standard_error = {}};
            }
            options.self_test = true;
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size() && !looks_like_option(arguments[i + 1])) {
            value = arguments[++i];
        } else {
            return refusal("argument " + std::string(option) + ": expected one argument");
        }
        if (option == "--app") {
            if (!application(value)) {
                std::string choices;
                for (const auto& key : application_keys()) {
                    choices += (choices.empty() ? "" : ", ") + core::py_repr_text(key);
                }
                return refusal("argument --app: invalid choice: " + core::py_repr_text(value) + " (choose from "
                                       + choices + ")");
            }
            options.app = value;
            app_given = true;
        } else if (option == "--server") {
            options.server = value;
        } else {
            options.config = value;
        }
    }
    if (!app_given) {
        return refusal("the following arguments are required: --app");
    }
    if (!unrecognized.empty()) {
        std::string listed;
        for (const auto& extra : unrecognized) {
            listed += (listed.empty() ? "" : " ") + extra;
        }
        return refusal("unrecognized arguments: " + listed);
    }
    return options;
}

} // namespace velmora::updater
