#pragma once

// The updater's command line: `--app` (required, one of the application keys), `--server`, `--config`,
// `--self-test`, `-h`/`--help`. A refused line ends the process with status 2 before anything is logged.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora::updater {

inline constexpr const char* PROGRAM_NAME = "velmora_updater_wp";
inline constexpr const char* PROGRAM_DESCRIPTION = "Velmora desktop updater";
inline constexpr const char* SELF_TEST_HELP = "Vérifie la connexion TLS (serveur + S3) et sort, sans rien installer.";

struct UpdaterOptions {
    std::string app;
    std::string server;
    std::optional<std::string> config{};
    bool self_test = false;
};

// The line ends the process instead: help (status 0, standard output) or a refusal (status 2, standard error).
struct CommandLineExit {
    int status = 0;
    std::string standard_output{};
    std::string standard_error{};
};

std::string usage_text();
std::string help_text();

// `arguments`: the process's arguments without the program name. Options may be abbreviated to any unique
// prefix and given as "--name value" or "--name=value"; the last occurrence wins.
std::variant<UpdaterOptions, CommandLineExit> parse_command_line(const std::vector<std::string>& arguments);

} // namespace velmora::updater
