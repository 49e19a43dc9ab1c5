#pragma once

// The certificate fingerprints pinned for the pharmacy eligibility servers, kept in tls_pins.json so that they
// outlive a restart: one member "host:port" (the TLS port) per server, holding the fingerprint text as the
// server announced it, in the order the servers were first pinned.
//
// The table is loaded on first use and then kept for the life of the object. It is never changed in place: an
// update builds a new table, installs it and rewrites the whole file, so a reader may keep the table it got.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "core/files.h"

namespace velmora::infra {

using PinsTable = nlohmann::ordered_map<std::string, std::string>;

inline constexpr const char* PIN_FILE_NAME = "tls_pins.json";

// <ProgramData>\Velmora\config\tls_pins.json, resolved on this machine.
// The "tls_client" logger, which the pins and the client write to.
std::shared_ptr<spdlog::logger> tls_log();

std::filesystem::path default_pins_path();

// The file's text: one space of indentation per level, one member per line, non-ASCII as \u escapes.
std::string pins_file_text(const PinsTable& pins);
// The table held by a file's JSON value: the members whose value is text. Anything but an object, and any
// member whose value is not text, holds no pin.
PinsTable pins_from_json(const nlohmann::ordered_json& value);

struct PinUpdate {
    // The fingerprint pinned for the key before the update; nothing when there was none.
    std::optional<std::string> previous;
    // A different, non-empty fingerprint was pinned before.
    bool changed = false;
};

class TlsPins {
public:
    explicit TlsPins(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // The current table; read from the file on first use (missing, unreadable or invalid: empty) and never
    // read again.
    std::shared_ptr<const PinsTable> load_pins();
    // Writes a whole table to the file atomically (a ".tmp" beside it, then renamed over it). A failure is
    // logged at debug level and leaves the file as it was; it is never reported to the caller.
    void save_pins(const PinsTable& pins);
    // Pins `fingerprint` (exact text) under `key`. Under the pins lock: takes the current table, and when the
    // key's fingerprint differs (absent included) installs a copy holding the new one and writes it. The same
    // fingerprint again writes nothing.
    PinUpdate update_pin(const std::string& key, const std::string& fingerprint);

private:
    std::shared_ptr<const PinsTable> load_locked();

    const std::filesystem::path path_;
    std::mutex lock_; // serialises the first load and every update, file write included
    std::atomic<std::shared_ptr<const PinsTable>> current_;
};

} // namespace velmora::infra
