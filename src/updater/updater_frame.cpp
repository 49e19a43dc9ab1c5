/*
 * Supplies the fixed values and small lookups the updater's steps share. Server and signer subject
 * come from build macros, applications from a constant table, and file paths from one data folder,
 * so paths_under can lay out the same tree under any folder given to it.
 */
#include "updater/updater_frame.h"

#include <algorithm>

#include "core/log.h"
#include "platform/folders.h"

#ifndef VELMORA_UPDATER_DEFAULT_SERVER
// Applies only when the build has not defined the macro itself.
#define VELMORA_UPDATER_DEFAULT_SERVER "https://api.velmora.fr"
#endif
#ifndef VELMORA_UPDATER_EXPECTED_CERT_SUBJECT
#define VELMORA_UPDATER_EXPECTED_CERT_SUBJECT "VELMORA"
#endif

namespace velmora::updater {

std::string default_server()
{
    return VELMORA_UPDATER_DEFAULT_SERVER;
}

std::string expected_cert_subject()
{
    return VELMORA_UPDATER_EXPECTED_CERT_SUBJECT;
}

std::optional<Application> application(std::string_view key)
{
    for (const auto& row : APPLICATIONS) {
        if (row.key == key) {
            // Returns a copy of the row; its string_view members still point at the literals of
            // the constant table.
            return row;
        }
    }
    return std::nullopt;
}

std::vector<std::string> application_keys()
{
    std::vector<std::string> keys;
    for (const auto& row : APPLICATIONS) {
        keys.emplace_back(row.key);
    }
    // Sorted here so that the result does not depend on the order of the table's rows.
    std::sort(keys.begin(), keys.end());
    return keys;
}

UpdaterPaths paths_under(const std::filesystem::path& data_dir)
{
    return UpdaterPaths{.data_dir = data_dir,
                        .config_path = data_dir / "config.json",
                        .log_path = data_dir / "logs" / "updater.log"};
}

UpdaterPaths updater_paths()
{
    return paths_under(platform::data_dir());
}

std::filesystem::path app_config_file(std::string_view /*key*/, const UpdaterPaths& paths)
{
    // The key is ignored: every application shares the one settings file.
    return paths.config_path;
}

std::shared_ptr<spdlog::logger> updater_log()
{
    return core::logger(LOGGER_NAME);
}

std::string text_or_none(const std::optional<std::string>& text)
{
    return text ? *text : std::string("None");
}

std::string number_or_none(const std::optional<unsigned long long>& number)
{
    return number ? std::to_string(*number) : std::string("None");
}

} // namespace velmora::updater
