#include "rarazuvuv/windows_paths.h"

#include <optional>

#include "core/ascii.h"

namespace velmora::rarazuvuv {
namespace {

bool is_path_separator(char c)
{
    return c == '\\' || c == '/';
}

bool is_drive_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Length of the drive part: "C:" (2), "\\server\share" (up to the separator after the share), else 0.
std::size_t drive_length(std::string_view path)
{
    if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':') {
        return 2;
    }
    const bool unc = path.size() >= 3 && is_path_separator(path[0]) && is_path_separator(path[1])
        && !is_path_separator(path[2]);
    if (!unc) {
        return 0;
    }
    std::size_t index = 2;
    while (index < path.size() && !is_path_separator(path[index])) {
        ++index; // server
    }
    if (index + 1 >= path.size() || is_path_separator(path[index + 1])) {
        return 0; // no share name
    }
    ++index;
    while (index < path.size() && !is_path_separator(path[index])) {
        ++index; // share
    }
    return index;
}

bool is_variable_char(char c)
{
    return is_drive_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::optional<std::string> variable_value(const platform::EnvironmentLookup& environment, const std::string& name)
{
    if (!environment || name.empty()) {
        return std::nullopt;
    }
    if (auto value = environment(name)) {
        return value;
    }
    const auto upper = core::ascii_upper(name);
    return upper == name ? std::nullopt : environment(upper);
}

} // namespace

std::string parent_folder_text(std::string_view file_path)
{
    const auto drive = drive_length(file_path);
    const std::string_view rest = file_path.substr(drive);
    std::size_t end = rest.size();
    while (end > 0 && !is_path_separator(rest[end - 1])) {
        --end;
    }
    std::string_view head = rest.substr(0, end);
    const auto last_kept = head.find_last_not_of("\\/");
    if (last_kept != std::string_view::npos) {
        head = head.substr(0, last_kept + 1);
    }
    return std::string(file_path.substr(0, drive)) + std::string(head);
}

std::string join_windows_path(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    const bool bare_drive = folder.size() == 2 && drive_length(folder) == 2;
    if (!joined.empty() && !is_path_separator(joined.back()) && !bare_drive) {
        joined += '\\';
    }
    joined += name;
    return joined;
}

std::string expand_environment_variables(std::string_view text, const platform::EnvironmentLookup& environment)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'') {
            // Quoted: copied as it is, up to and with the closing quote (or to the end).
            const auto close = text.find('\'', i + 1);
            const auto stop = close == std::string_view::npos ? text.size() : close + 1;
            out.append(text.substr(i, stop - i));
            i = stop;
        } else if (c == '%') {
            if (i + 1 < text.size() && text[i + 1] == '%') {
                out += '%';
                i += 2;
                continue;
            }
            const auto close = text.find('%', i + 1);
            if (close == std::string_view::npos) {
                out.append(text.substr(i));
                break;
            }
            const std::string name(text.substr(i + 1, close - i - 1));
            const auto value = variable_value(environment, name);
            out += value ? *value : "%" + name + "%";
            i = close + 1;
        } else if (c == '$') {
            if (i + 1 < text.size() && text[i + 1] == '$') {
                out += '$';
                i += 2;
            } else if (i + 1 < text.size() && text[i + 1] == '{') {
                const auto close = text.find('}', i + 2);
                if (close == std::string_view::npos) {
                    out.append(text.substr(i));
                    break;
                }
                const std::string name(text.substr(i + 2, close - i - 2));
                const auto value = variable_value(environment, name);
                out += value ? *value : "${" + name + "}";
                i = close + 1;
            } else {
                std::size_t end = i + 1;
                while (end < text.size() && is_variable_char(text[end])) {
                    ++end;
                }
                const std::string name(text.substr(i + 1, end - i - 1));
                const auto value = variable_value(environment, name);
                out += value ? *value : "$" + name;
                i = end;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace velmora::rarazuvuv
