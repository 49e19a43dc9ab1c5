#include "infra/tls_pins.h"

#include <cerrno>
#include <system_error>

#include "core/error_text.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "platform/folders.h"

namespace velmora::infra {

namespace {

constexpr int PINS_FILE_INDENT = 1;

} // namespace

std::shared_ptr<spdlog::logger> tls_log()
{
    return core::logger("tls_client");
}

std::filesystem::path default_pins_path()
{
    return platform::data_dir() / "config" / core::path_from_utf8(PIN_FILE_NAME);
}

std::string pins_file_text(const PinsTable& pins)
{
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    for (const auto& [key, fingerprint] : pins) {
        value[key] = fingerprint;
    }
    return core::dump_json(value, core::file_text(PINS_FILE_INDENT, true));
}

PinsTable pins_from_json(const nlohmann::ordered_json& value)
{
    PinsTable pins;
    if (!value.is_object()) {
        return pins;
    }
    for (const auto& [key, fingerprint] : value.items()) {
        if (fingerprint.is_string()) {
            pins[key] = fingerprint.get<std::string>();
        }
    }
    return pins;
}

TlsPins::TlsPins(std::filesystem::path path)
    : path_(std::move(path))
{
}

std::shared_ptr<const PinsTable> TlsPins::load_pins()
{
    if (auto current = current_.load()) {
        return current;
    }
    const std::lock_guard lock(lock_);
    return load_locked();
}

std::shared_ptr<const PinsTable> TlsPins::load_locked()
{
    if (auto current = current_.load()) {
        return current;
    }
    const auto value = core::read_json_file(path_);
    auto loaded = std::make_shared<const PinsTable>(value ? pins_from_json(*value) : PinsTable{});
    current_.store(loaded);
    return loaded;
}

void TlsPins::save_pins(const PinsTable& pins)
{
    errno = 0;
    // In <data>/config, held from the data folder.
    if (!core::write_file_atomic(core::file_below(path_, 1), pins_file_text(pins))) {
        const int error = errno;
        const std::string reason = error != 0 ? core::errno_text(error) : "échec d'écriture";
        tls_log()->debug("[TLS] écriture des épinglages impossible ({})",
                         reason + ": '" + core::utf8_of_path(path_) + "'");
    }
}

PinUpdate TlsPins::update_pin(const std::string& key, const std::string& fingerprint)
{
    const std::lock_guard lock(lock_);
    const auto current = load_locked();
    PinUpdate update;
    if (const auto found = current->find(key); found != current->end()) {
        update.previous = found->second;
    }
    update.changed = update.previous && !update.previous->empty() && *update.previous != fingerprint;
    if (update.previous != fingerprint) {
        auto replaced = std::make_shared<PinsTable>(*current);
        (*replaced)[key] = fingerprint;
        current_.store(replaced);
        save_pins(*replaced);
    }
    return update;
}

} // namespace velmora::infra
