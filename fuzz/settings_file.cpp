// The settings file config.json read from any bytes. Properties:
// - reading never fails: the result is an object holding every built-in key, in the defaults' order first;
// - the written file reads back to the same settings, and the writer's two forms differ only in line ends.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "settings/config_file.h"

namespace {

std::string with_crlf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    namespace settings = velmora::settings;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const settings::Settings read = settings::settings_from_bytes(bytes);
    check(read.is_object(), "the settings are an object");
    const settings::Settings& defaults = settings::default_config();
    auto member = read.begin();
    for (auto expected = defaults.begin(); expected != defaults.end(); ++expected, ++member) {
        check(member != read.end() && member.key() == expected.key(), "every built-in key comes first, in order");
    }

    const std::string text = settings::settings_json_text(read);
    check(text.find('\r') == std::string::npos, "the JSON text has single line feeds");
    const std::string file = settings::config_file_text(read);
    check(file == with_crlf(text), "the file is the JSON text with CR LF line ends");
    check(settings::settings_from_bytes(file) == read, "the written file reads back to the same settings");
    return 0;
}
