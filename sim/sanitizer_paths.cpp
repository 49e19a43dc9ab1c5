#include "sim/sanitizer_paths.h"

#include <algorithm>
#include <string>
#include <utility>

namespace velmora::sim {

namespace {

// The options whose value is a path, and whether the runtime's entry is the path's folder (a prefix it adds to).
constexpr std::array<std::pair<std::string_view, bool>, 6> PATH_OPTIONS = {{{"suppressions", false},
                                                                            {"include", false},
                                                                            {"include_if_exists", false},
                                                                            {"external_symbolizer_path", false},
                                                                            {"coverage_dir", false},
                                                                            {"log_path", true}}};

bool separates(char c)
{
    return c == ' ' || c == ',' || c == ':' || c == '\n' || c == '\t' || c == '\r';
}

} // namespace

std::vector<std::filesystem::path> sanitizer_option_paths(std::string_view options)
{
    std::vector<std::filesystem::path> paths;
    std::size_t at = 0;
    while (at < options.size()) {
        while (at < options.size() && separates(options[at])) {
            ++at;
        }
        const std::size_t name_start = at;
        while (at < options.size() && options[at] != '=' && !separates(options[at])) {
            ++at;
        }
        const std::string_view name = options.substr(name_start, at - name_start);
        if (at >= options.size() || options[at] != '=') {
            // The runtime stops at a word without a value.
            break;
        }
        ++at;
        std::string_view value;
        if (at < options.size() && (options[at] == '\'' || options[at] == '"')) {
            const char quote = options[at++];
            const std::size_t end = options.find(quote, at);
            if (end == std::string_view::npos) {
                break;
            }
            value = options.substr(at, end - at);
            at = end + 1;
        } else {
            const std::size_t value_start = at;
            while (at < options.size() && !separates(options[at])) {
                ++at;
            }
            value = options.substr(value_start, at - value_start);
        }
        const auto* option = std::find_if(PATH_OPTIONS.begin(), PATH_OPTIONS.end(),
                                          [name](const auto& known) { return known.first == name; });
        const std::filesystem::path path(value);
        if (option == PATH_OPTIONS.end() || !path.is_absolute()) {
            continue;
        }
        paths.push_back(option->second ? path.lexically_normal().parent_path() : path.lexically_normal());
    }
    return paths;
}

std::vector<std::filesystem::path> sanitizer_paths(const platform::EnvironmentLookup& environment)
{
    std::vector<std::filesystem::path> paths;
    for (const char* variable : SANITIZER_OPTION_VARIABLES) {
        if (const std::optional<std::string> options = environment(variable)) {
            for (auto& path : sanitizer_option_paths(*options)) {
                paths.push_back(std::move(path));
            }
        }
    }
    return paths;
}

} // namespace velmora::sim
