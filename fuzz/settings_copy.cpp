// The choice between the settings file config.json and its last good copy config.json.bak, and when the copy is
// refreshed, from any two files. The first byte lays them: bit 0 a file, bit 1 a folder in the file's place, bit 2
// a copy; then the file's bytes up to a NUL, then the copy's. Properties:
// - the choice (settings::choose_config): a file holding the pharmacy's identity wins; else a good copy; else the
//   usable file as it is or the defaults; the settings hold the identity exactly when the file or copy chosen
//   does, and the copy is read only when it holds it;
// - on disk, a program starting on these files (its settings store's read, then a write of what it read): the copy
//   is never replaced by bytes without the identity, a good copy changes only for a file holding the identity,
//   and a file restored from the copy holds the copy's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/files.h"
#include "core/log.h"
#include "core/unicode_text.h"
#include "fuzz_support.h"
#include "settings/config_util.h"

namespace {

namespace fs = std::filesystem;
namespace settings = velmora::settings;
using velmora::fuzz::check;

const velmora::fuzz::ScratchFolder& scratch()
{
    static const velmora::fuzz::ScratchFolder folder("settings_copy");
    return folder;
}

// The pharmacy's identity, told here on its own: `pharmacy_id` a text that shows something once trimmed of what
// shows nothing, `num_pharma` such a text of the digits 0-9 alone or a whole number above zero.
bool identity_of(const settings::Settings& read)
{
    const auto shown = [](const settings::Settings& value) {
        return value.is_string() ? velmora::core::visibly_trimmed_utf8(value.get<std::string>()) : std::string();
    };
    const auto digits = [&shown](const settings::Settings& value) {
        const std::string text = shown(value);
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto id = read.find("pharmacy_id");
    const auto number = read.find("num_pharma");
    return id != read.end() && !shown(*id).empty() && number != read.end()
        && (digits(*number) || (number->is_number_unsigned() && number->get<unsigned long long>() > 0)
            || (number->is_number_integer() && !number->is_number_unsigned() && number->get<long long>() > 0));
}

bool holds_identity(const std::optional<std::string>& bytes)
{
    if (!bytes) {
        return false;
    }
    const auto usable = settings::usable_settings(*bytes);
    return usable && identity_of(*usable);
}

void check_choice(const settings::ConfigFileState& file, const std::optional<std::string>& copy)
{
    const settings::ConfigRead read = settings::choose_config(file, copy);
    const bool file_configured = file.present && holds_identity(file.bytes);
    const bool copy_good = holds_identity(copy);
    check(read.settings.is_object(), "the settings are an object");
    if (file_configured) {
        check(read.source == settings::ConfigSource::file && read.bytes == *file.bytes,
              "a file holding the identity wins");
        check(read.fault == settings::ConfigFault::none, "a file holding the identity has no fault");
    } else if (copy_good) {
        check(read.source == settings::ConfigSource::last_good_copy && read.bytes == *copy,
              "a good copy stands in for a file without the identity");
        check(read.fault != settings::ConfigFault::none, "the copy is read only for a fault of the file");
    } else {
        check(read.source != settings::ConfigSource::last_good_copy, "a copy without the identity is never read");
        check(read.fault == settings::ConfigFault::none, "without a good copy the file is read as it is");
        const bool usable = file.present && file.bytes && settings::usable_settings(*file.bytes).has_value();
        check((read.source == settings::ConfigSource::file) == usable, "a usable file is read as it is");
    }
    check(settings::has_workstation_identity(read.settings) == identity_of(read.settings),
          "the identity is a non-blank pharmacy and pharmacy number");
    check(identity_of(read.settings) == (file_configured || copy_good),
          "the settings hold the identity exactly when what was chosen does");
}

void check_store(bool file_present, bool file_folder, const std::string& file_bytes,
                 const std::optional<std::string>& copy_bytes)
{
    const fs::path dir = scratch().path() / "station";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    const fs::path file = dir / std::string(settings::CONFIG_FILE_NAME);
    const fs::path copy = settings::last_good_copy_path(file);
    if (file_present && file_folder) {
        fs::create_directories(file / "inside");
    } else if (file_present) {
        velmora::fuzz::write_bytes(file, file_bytes);
    }
    if (copy_bytes) {
        velmora::fuzz::write_bytes(copy, *copy_bytes);
    }
    const std::optional<std::string> copy_before = velmora::core::read_file_bytes(copy);
    const bool file_configured = file_present && !file_folder && holds_identity(file_bytes);

    settings::ConfigStore store(file, [](const std::string&) {});
    const settings::Settings read = store.read();
    const std::optional<std::string> copy_after_read = velmora::core::read_file_bytes(copy);
    if (copy_after_read != copy_before) {
        check(holds_identity(copy_after_read), "the copy is never replaced by a file without the identity");
        check(file_configured && copy_after_read == file_bytes, "the copy is refreshed from a configured file only");
    }
    if (!file_configured && holds_identity(copy_before)) {
        check(identity_of(read), "a good copy keeps the identity");
        if (!file_folder) {
            check(velmora::core::read_file_bytes(file) == copy_before, "the file is restored from the good copy");
        }
    }

    store.write(read);
    const std::optional<std::string> copy_after_write = velmora::core::read_file_bytes(copy);
    if (copy_after_write != copy_after_read) {
        check(holds_identity(copy_after_write), "a write never leaves a copy without the identity");
    }
    if (holds_identity(copy_after_read) && !identity_of(read)) {
        check(copy_after_write == copy_after_read, "a write without the identity leaves the good copy");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        velmora::core::logger("velmora")->set_level(spdlog::level::off);
        return true;
    }();
    static_cast<void>(quiet);
    velmora::fuzz::FuzzInput input(data, size);
    const std::uint8_t layout = input.byte();
    const bool file_present = (layout & 1U) != 0;
    const bool file_folder = (layout & 2U) != 0;
    const bool has_copy = (layout & 4U) != 0;
    const std::string file_bytes(input.field());
    const std::optional<std::string> copy_bytes
        = has_copy ? std::optional<std::string>(std::string(input.rest())) : std::nullopt;

    const settings::ConfigFileState file {.present = file_present,
                                          .bytes = file_present && !file_folder ? std::optional<std::string>(file_bytes)
                                                                                : std::nullopt};
    check_choice(file, copy_bytes);
    check_store(file_present, file_folder, file_bytes, copy_bytes);
    return 0;
}
