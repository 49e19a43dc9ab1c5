#pragma once

// The updater's frame: the values every step of a run reads (server path, data folder and files, the table of
// applications, installer codes, the expected publisher, the root bundle's name) and its one logger.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

namespace velmora::updater {

// Base URL of the main server (https, no trailing slash) and the word the package signer's subject must hold:
// both are settings of the build.
std::string default_server();
std::string expected_cert_subject();

inline constexpr std::string_view CHECK_PATH = "/chat/api/check-update/";
inline constexpr std::array<int, 3> MSI_SUCCESS_CODES = {0, 3010, 1641};
inline constexpr int MSIEXEC_LOGS_KEPT = 3;
inline constexpr std::string_view CA_BUNDLE_NAME = "cacert.pem";
inline constexpr const char* LOGGER_NAME = "velmora_updater";

// One product the updater knows, selected by its application key (`--app`).
struct Application {
    std::string_view key;
    // Its name in the Windows Uninstall entries.
    std::string_view display_name;
    // Its updater's scheduled task and the expected file name of the updater's executable.
    std::string_view task_name;
    std::string_view updater_exe_name;
};

inline constexpr std::array<Application, 1> APPLICATIONS = {
    Application{.key = "wp",
                .display_name = "Velmora",
                .task_name = "VelmoraUpdater",
                .updater_exe_name = "velmora_updater_wp.exe"},
};

// The row of that key; nothing for an unknown key.
std::optional<Application> application(std::string_view key);
// Every key, sorted.
std::vector<std::string> application_keys();

// The folders and files of the data folder the updater uses.
struct UpdaterPaths {
    // The Velmora folder under ProgramData.
    std::filesystem::path data_dir;
    std::filesystem::path config_path;
    std::filesystem::path log_path;
};

UpdaterPaths paths_under(const std::filesystem::path& data_dir);
// The paths of this machine (the ProgramData variable, the simulated desk's folders).
UpdaterPaths updater_paths();

// The settings file read for the pharmacy number of application `key` (every row reads the one config.json).
std::filesystem::path app_config_file(std::string_view key, const UpdaterPaths& paths);

// The logger of every updater step.
std::shared_ptr<spdlog::logger> updater_log();

// Texts of absent values and switches as the log lines write them.
std::string text_or_none(const std::optional<std::string>& text);
std::string number_or_none(const std::optional<unsigned long long>& number);

} // namespace velmora::updater
