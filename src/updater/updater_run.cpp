#include "updater/updater_run.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <variant>

#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "platform/registry.h"
#include "updater/command_line.h"
#include "updater/private_temp_dir.h"
#include "updater/station_identity.h"
#include "updater/updater_log.h"
#include "updater/updater_task.h"

namespace velmora::updater {

int tls_self_test(std::string_view app, std::string_view server, const std::optional<std::string>& current_version,
                  const std::optional<std::string>& num_pharma, std::optional<unsigned long long> num_comptoir,
                  const SelfTestHooks& hooks)
{
    const auto log = updater_log();
    const auto bundle = hooks.bundle_finder ? hooks.bundle_finder() : ca_bundle_path();
    log->info("[self-test] paquet de racines livré : {}", bundle ? core::utf8_of_path(*bundle) : std::string("ABSENT"));
    const auto answer =
        check_update(server, app, text_or_none(current_version), num_pharma, num_comptoir, hooks.http_get);
    if (!answer || answer->is_null()) {
        log->error("[self-test] serveur {} INJOIGNABLE.", server);
        return 1;
    }
    if (!answer->is_object()) {
        throw std::invalid_argument("check-update answer is not an object: "
                                    + core::capped_for_log(core::py_value_text(*answer)));
    }
    log->info("[self-test] serveur OK (update_available={}).",
              core::capped_for_log(core::py_value_text(core::member_or_null(*answer, "update_available"))));
    const nlohmann::json& url = core::member_or_null(*answer, "download_url");
    if (!core::truthy(url)) {
        log->info("[self-test] pas d'URL de téléchargement à tester (poste à jour) — relancer depuis un poste en "
                  "retard pour couvrir S3.");
        return 0;
    }
    try {
        const std::string address = core::py_value_text(url);
        const auto response = hooks.opener
            ? hooks.opener(address)
            : urlopen_trusted(OpenRequest{.url = address, .headers = {}},
                              TrustedOpenOptions{.timeout = SELF_TEST_READ_TIMEOUT_SECONDS, .opener = {},
                                                 .bundle_finder = hooks.bundle_finder,
                                                 .deadline_seconds = SELF_TEST_READ_TIMEOUT_SECONDS});
        response->read(1);
        response->close();
    } catch (const std::exception& error) {
        log->error("[self-test] téléchargement S3 KO : {}", core::capped_for_log(error.what()));
        return 1;
    }
    log->info("[self-test] téléchargement S3 OK.");
    return 0;
}

int exit_status_for(std::string_view state)
{
    return state == RESULT_UP_TO_DATE || state == RESULT_INSTALLED || state == RESULT_NO_VERSION ? 0 : 1;
}

RunEnvironment system_run_environment()
{
    return RunEnvironment {.paths = updater_paths(), .registry = platform::make_registry()};
}

namespace {

int run_parsed(const UpdaterOptions& options, const RunEnvironment& environment)
{
    const auto log = updater_log();
    const auto row = application(options.app);
    const auto current_version = installed_version(row->display_name, iter_uninstall_entries(*environment.registry));
    const std::optional<std::filesystem::path> explicit_config
        = options.config ? std::optional(core::path_from_utf8(*options.config)) : std::nullopt;
    const PharmacyNumber pharmacy = resolve_num_pharma(options.app, explicit_config, environment.paths);
    const auto num_comptoir = read_num_comptoir(pharmacy.config_used);

    std::error_code error;
    const auto cwd = std::filesystem::current_path(error);
    const bool config_exists = std::filesystem::is_regular_file(pharmacy.config_used, error);
    log->info("Updater runtime: exe={} cwd={} config={} (existe={})", own_exe_path(), core::utf8_of_path(cwd),
              core::utf8_of_path(pharmacy.config_used), core::py_bool(config_exists));
    log->info("Updater app={} installée={} num_pharma={} num_comptoir={}", options.app, text_or_none(current_version),
              text_or_none(pharmacy.num_pharma), number_or_none(num_comptoir));

    if (options.self_test) {
        return tls_self_test(options.app, options.server, current_version, pharmacy.num_pharma, num_comptoir);
    }
    const std::string state
        = update_once(options.app, options.server, current_version, pharmacy.num_pharma, num_comptoir);
    log->info("Résultat : {}", state);
    const std::string task = ensure_updater_task(options.app);
    if (task != TASK_PRESENT) {
        log->info("Tâche updater : {}", task);
    }
    return exit_status_for(state);
}

} // namespace

int run_updater(const std::vector<std::string>& arguments, const RunEnvironment& environment)
{
    const auto parsed = parse_command_line(arguments);
    if (const auto* exit = std::get_if<CommandLineExit>(&parsed)) {
        std::cout << exit->standard_output << std::flush;
        std::cerr << exit->standard_error << std::flush;
        return exit->status;
    }
    std::unique_ptr<AttachedLog> attached_log;
    try {
        attached_log = configure_logging(environment.paths.log_path, updater_temp_dir);
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    try {
        return run_parsed(std::get<UpdaterOptions>(parsed), environment);
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
    } catch (...) {
        std::cerr << "unknown error" << std::endl;
    }
    return 1;
}

} // namespace velmora::updater
