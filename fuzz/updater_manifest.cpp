// The main server's answer to the updater's question, run through one update cycle whose download, signature
// check and installation are stand-ins. Properties:
// - an answer that is set but not an object is refused with std::invalid_argument, and only such an answer;
// - a cycle ends on one of its result texts, and downloads only when the answer offers an update with an
//   address, which it opens as served;
// - the package is written in the package folder under "Velmora_<app>_<version>.msi", the installer's log in
//   the log folder, whatever the served version: nothing lands outside them;
// - an installation runs only on a package whose signature was accepted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/json_read.h"
#include "core/values.h"
#include "fuzz_support.h"
#include "updater/update_cycle.h"

namespace {

namespace fs = std::filesystem;
namespace updater = velmora::updater;

const velmora::fuzz::ScratchFolder scratch("updater_manifest");

class PackageBody final : public updater::Response {
public:
    std::string read(std::size_t max_bytes) override
    {
        std::string block = body_.substr(0, max_bytes);
        body_.erase(0, block.size());
        return block;
    }
    void close() override { body_.clear(); }

private:
    std::string body_ = "MSI package";
};

bool is_result(const std::string& result)
{
    constexpr std::array results = {updater::RESULT_NO_VERSION,         updater::RESULT_UP_TO_DATE,
                                    updater::RESULT_DOWNLOAD_FAILED,     updater::RESULT_REJECTED_SIGNATURE,
                                    updater::RESULT_INSTALL_FAILED,      updater::RESULT_INSTALLED};
    for (const auto known : results) {
        if (result == known) {
            return true;
        }
    }
    return false;
}

// Every file under `root` lies in one of the two folders.
bool everything_inside(const fs::path& root, const fs::path& packages, const fs::path& logs)
{
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().parent_path() != packages && entry.path().parent_path() != logs) {
            return false;
        }
    }
    return true;
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    using velmora::fuzz::check;
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    const bool signature_accepted = input.flag();
    const nlohmann::json answer = velmora::core::parse_json(input.rest());

    const fs::path root = scratch.path() / "cycle";
    fs::remove_all(root);
    const fs::path packages = root / "packages";
    const fs::path logs = root / "logs";
    fs::create_directories(packages);
    std::optional<std::string> opened;
    std::optional<fs::path> installed;
    std::optional<fs::path> install_log;
    const updater::CycleHooks hooks{
        .http_get = [&](const std::string&) {
            if (answer.is_discarded()) {
                throw std::runtime_error("not JSON");
            }
            return answer;
        },
        .opener = [&](const std::string& url) -> std::unique_ptr<updater::Response> {
            opened = url;
            return std::make_unique<PackageBody>();
        },
        .verifier = [&](const fs::path&) { return signature_accepted; },
        .installer = [&](const fs::path& package, const std::optional<fs::path>& log) {
            installed = package;
            install_log = log;
            return 0;
        },
        .tmp_dir = packages,
        .msi_log_dir = logs,
    };

    std::string result;
    try {
        result = updater::update_once("wp", "https://api.test", std::string("1.0.0"), "77", 2, hooks);
    } catch (const std::invalid_argument&) {
        check(!answer.is_discarded() && velmora::core::truthy(answer) && !answer.is_object(),
              "only an answer that is not an object is refused");
        return 0;
    }
    check(is_result(result), "a cycle ends on one of its result texts");
    const bool offered = answer.is_object() &&
                         velmora::core::truthy(velmora::core::member_or_null(answer, "update_available")) &&
                         velmora::core::truthy(velmora::core::member_or_null(answer, "download_url"));
    if (!offered) {
        check(!opened && result == updater::RESULT_UP_TO_DATE, "no offer downloads nothing");
        return 0;
    }
    if (opened) {
        check(*opened == velmora::core::py_value_text(answer["download_url"]), "the address opened is the served one");
    }
    check(everything_inside(root, packages, logs), "nothing lands outside the package and log folders");
    if (installed) {
        check(signature_accepted, "only an accepted package is installed");
        check(installed->parent_path() == packages && installed->filename().string().starts_with("Velmora_wp_") &&
                  installed->extension() == ".msi",
              "the package is named after the app and the version");
        check(!install_log || install_log->parent_path() == logs, "the installer's log lies in the log folder");
        check(result == updater::RESULT_INSTALLED, "a successful installation is reported");
    }
    return 0;
}
