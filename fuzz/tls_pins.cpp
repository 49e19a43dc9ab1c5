// tls_pins.json read from any bytes, then one pin updated. Properties:
// - loading never throws; the table is kept: a second load gives the same table;
// - the table's file text is ASCII, one member per line, and reads back to the same table, order included;
// - an update tells the fingerprint pinned before and whether a different, non-empty one was replaced; it
//   installs a new table (the one a reader holds is unchanged) with the key's new fingerprint, every other pin
//   as it was and in its place, a new key last; the file then reads back to that table;
// - pinning the same fingerprint again writes nothing.
// The key and the fingerprint are JSON texts (as the announcement that carries them is read), or stand-ins made
// from the input when they are not.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/json_read.h"
#include "fuzz_support.h"
#include "infra/tls_pins.h"

namespace {

namespace fs = std::filesystem;
namespace infra = velmora::infra;
using velmora::fuzz::check;

const velmora::fuzz::ScratchFolder scratch("tls_pins");

std::string text_or(std::string_view json_text, std::string fallback)
{
    const nlohmann::json value = velmora::core::parse_json(json_text);
    return value.is_string() ? value.get<std::string>() : fallback;
}

std::string hex_of(std::string_view bytes)
{
    constexpr std::string_view DIGITS = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes.substr(0, 32)) {
        const auto b = static_cast<unsigned char>(c);
        out += DIGITS[b >> 4U];
        out += DIGITS[b & 15U];
    }
    return out;
}

bool is_ascii_lines(const std::string& text, std::size_t members)
{
    std::size_t lines = 0;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
        lines += c == '\n' ? 1 : 0;
    }
    // "{}" alone, or the braces and one member per line.
    return members == 0 ? lines <= 1 : lines + (text.ends_with('\n') ? 0 : 1) == members + 2;
}

infra::PinsTable reread(const fs::path& path)
{
    infra::TlsPins fresh(path);
    return *fresh.load_pins();
}

void silence_the_log()
{
    static const bool silenced = [] {
        infra::tls_log()->set_level(spdlog::level::off);
        return true;
    }();
    (void)silenced;
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    silence_the_log();
    const velmora::fuzz::TextInput text_input(given, given_size);
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    const std::size_t port = input.number(65535);
    const std::string key = text_or(input.field(), "192.0.2.7:" + std::to_string(port));
    const std::string_view fingerprint_field = input.field();
    const std::string fingerprint = text_or(fingerprint_field, hex_of(fingerprint_field));
    const std::string_view file_bytes = input.rest();

    const fs::path folder = scratch.path() / "config";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path path = folder / infra::PIN_FILE_NAME;
    velmora::fuzz::write_bytes(path, file_bytes);

    infra::TlsPins pins(path);
    const std::shared_ptr<const infra::PinsTable> loaded = pins.load_pins();
    check(loaded != nullptr && pins.load_pins() == loaded, "the table is loaded once and kept");
    const infra::PinsTable before = *loaded;

    const std::string text = infra::pins_file_text(before);
    check(is_ascii_lines(text, before.size()), "the file text is ASCII, one member per line");
    const fs::path copy = folder / "copy.json";
    velmora::fuzz::write_bytes(copy, text);
    check(reread(copy) == before, "the file text reads back to the same table, order included");

    const auto previous = before.find(key);
    const infra::PinUpdate update = pins.update_pin(key, fingerprint);
    check(update.previous == (previous == before.end() ? std::nullopt : std::optional<std::string>(previous->second)),
          "an update tells the fingerprint pinned before");
    check(update.changed == (update.previous && !update.previous->empty() && *update.previous != fingerprint),
          "an update tells whether a different, non-empty fingerprint was replaced");
    check(*loaded == before, "the table a reader holds is never changed in place");
    const infra::PinsTable after = *pins.load_pins();
    infra::PinsTable expected = before;
    expected[key] = fingerprint;
    check(after == expected, "the new table holds the new pin, every other pin in its place, a new key last");
    check(reread(path) == after, "the file reads back to the updated table");

    fs::remove(path);
    const infra::PinUpdate again = pins.update_pin(key, fingerprint);
    check(again.previous == fingerprint && !again.changed, "the same fingerprint again changes nothing");
    check(!fs::exists(path), "the same fingerprint again writes nothing");
    return 0;
}
