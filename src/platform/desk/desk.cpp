#include "platform/desk/desk.h"

#include "core/ascii.h"

#include <cstdlib>

#include "core/files.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"

namespace velmora::platform {

namespace {

bool flag_of(const nlohmann::json& object, const char* key, bool fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

template <typename Integer>
std::optional<Integer> integer_of(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return static_cast<Integer>(it->get<std::int64_t>());
}

std::optional<WindowHandle> handle_of(const nlohmann::json& object)
{
    const auto it = object.find("handle");
    if (it == object.end() || !it->is_number_integer() || it->get<std::int64_t>() <= 0) {
        return std::nullopt;
    }
    return static_cast<WindowHandle>(it->get<std::int64_t>());
}

ScreenRect rect_of(const nlohmann::json& object)
{
    const auto it = object.find("rect");
    if (it == object.end() || !it->is_array() || it->size() != 4) {
        return {};
    }
    for (const auto& v : *it) {
        if (!v.is_number_integer()) {
            return {};
        }
    }
    return {(*it)[0].get<int>(), (*it)[1].get<int>(), (*it)[2].get<int>(), (*it)[3].get<int>()};
}

std::filesystem::path anchored(const std::string& value, const std::filesystem::path& base)
{
    const std::filesystem::path path(value);
    return path.is_absolute() ? path : base / path;
}

std::vector<DeskControl> controls_of(const nlohmann::json& object)
{
    std::vector<DeskControl> controls;
    const auto it = object.find("children");
    if (it == object.end() || !it->is_array()) {
        return controls;
    }
    for (const auto& entry : *it) {
        if (!entry.is_object()) {
            continue;
        }
        const auto handle = handle_of(entry);
        if (!handle) {
            continue;
        }
        controls.push_back({.handle = *handle,
                            .control_id = integer_of<int>(entry, "control_id").value_or(0),
                            .class_name = core::string_or_empty(entry, "class"),
                            .text = core::string_or_empty(entry, "text"),
                            .visible = flag_of(entry, "visible", true),
                            .readable = flag_of(entry, "readable", true),
                            .children = controls_of(entry)});
    }
    return controls;
}

std::vector<DeskWindow> windows_of(const nlohmann::json& document)
{
    std::vector<DeskWindow> windows;
    const auto it = document.find("windows");
    if (it == document.end() || !it->is_array()) {
        return windows;
    }
    for (const auto& entry : *it) {
        if (!entry.is_object()) {
            continue;
        }
        const auto handle = handle_of(entry);
        if (!handle) {
            continue;
        }
        windows.push_back({.handle = *handle,
                           .title = core::string_or_empty(entry, "title"),
                           .class_name = core::string_or_empty(entry, "class"),
                           .pid = integer_of<ProcessId>(entry, "pid").value_or(0),
                           .rect = rect_of(entry),
                           .visible = flag_of(entry, "visible", true),
                           .hung = flag_of(entry, "hung", false),
                           .children = controls_of(entry)});
    }
    return windows;
}

std::vector<DeskProcess> processes_of(const nlohmann::json& document)
{
    std::vector<DeskProcess> processes;
    const auto it = document.find("processes");
    if (it == document.end() || !it->is_array()) {
        return processes;
    }
    for (const auto& entry : *it) {
        const auto pid = entry.is_object() ? integer_of<ProcessId>(entry, "pid") : std::nullopt;
        if (!pid) {
            continue;
        }
        DeskProcess process{.pid = *pid, .name = core::string_or_empty(entry, "name"), .image_path = std::nullopt};
        const auto path = entry.find("image_path");
        if (flag_of(entry, "queryable", true) && path != entry.end() && path->is_string()) {
            process.image_path = path->get<std::string>();
        }
        if (process.name.empty() && process.image_path) {
            // Windows names a process after its image file.
            const auto& image = *process.image_path;
            process.name = image.substr(image.find_last_of("\\/") + 1);
        }
        processes.push_back(std::move(process));
    }
    return processes;
}

// Folder maps of the desk ("drives", "known_folders"), keys upper-cased, paths anchored at the desk's folder.
std::map<std::string, std::filesystem::path> folders_of(const nlohmann::json& document, const char* key,
                                                        const std::filesystem::path& base, bool drive_keys)
{
    std::map<std::string, std::filesystem::path> folders;
    const auto it = document.find(key);
    if (it == document.end() || !it->is_object()) {
        return folders;
    }
    for (const auto& [name, value] : it->items()) {
        if (!value.is_string() || value.get<std::string>().empty()) {
            continue;
        }
        std::string normalised = core::ascii_upper(name);
        if (drive_keys) {
            // "c", "C:" and "C:\" all name drive C:.
            if (normalised.empty() || normalised[0] < 'A' || normalised[0] > 'Z') {
                continue;
            }
            normalised = normalised.substr(0, 1) + ":";
        }
        folders[normalised] = anchored(value.get<std::string>(), base);
    }
    return folders;
}

DeskScreen screen_of(const nlohmann::json& document, const std::filesystem::path& base)
{
    DeskScreen screen;
    const auto it = document.find("screen");
    if (it == document.end() || !it->is_object()) {
        return screen;
    }
    const std::string image = core::string_or_empty(*it, "image");
    if (!image.empty()) {
        screen.image = anchored(image, base);
    }
    screen.width = integer_of<int>(*it, "width");
    screen.height = integer_of<int>(*it, "height");
    return screen;
}

std::shared_ptr<const Desk> empty_desk(const std::optional<std::filesystem::path>& file)
{
    auto desk = std::make_shared<Desk>();
    desk->file = file;
    return desk;
}

std::shared_ptr<const Desk> desk_from_bytes(std::string_view bytes, const std::filesystem::path& file)
{
    bytes = core::without_utf8_bom(bytes);
    const auto document = core::parse_json(bytes);
    if (document.is_discarded() || !document.is_object()) {
        core::logger("platform")->warn("simulated desk {} is not a JSON object: empty desk", file.string());
        return empty_desk(file);
    }
    return std::make_shared<const Desk>(parse_desk(document, file));
}

} // namespace

nlohmann::json Desk::section(std::string_view key) const
{
    if (!raw.is_object()) {
        return nullptr;
    }
    const auto it = raw.find(key);
    return it == raw.end() ? nlohmann::json() : *it;
}

Desk parse_desk(const nlohmann::json& document, const std::filesystem::path& desk_file)
{
    Desk desk;
    desk.file = desk_file;
    if (!document.is_object()) {
        return desk;
    }
    try {
        const auto base = desk_file.parent_path();
        desk.windows = windows_of(document);
        desk.processes = processes_of(document);
        desk.drives = folders_of(document, "drives", base, /*drive_keys=*/true);
        desk.known_folders = folders_of(document, "known_folders", base, /*drive_keys=*/false);
        desk.screen = screen_of(document, base);
        desk.raw = document;
    } catch (const std::exception& error) {
        // Out-of-range numbers and the like: the whole desk counts as broken.
        core::logger("platform")
            ->warn("simulated desk {} unusable: {}", desk_file.string(), core::capped_for_log(error.what()));
        desk = Desk{};
        desk.file = desk_file;
    }
    return desk;
}

std::optional<std::filesystem::path> desk_path_from_environment()
{
    const char* value = std::getenv(SIM_DESK_VARIABLE);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

DeskSource::DeskSource() : DeskSource(PathProvider(desk_path_from_environment)) {}

DeskSource::DeskSource(PathProvider provider, std::shared_ptr<const core::Clock> clock)
    : provider_(std::move(provider)), clock_(clock ? std::move(clock) : std::make_shared<const core::SystemClock>())
{ }

std::shared_ptr<const Desk> DeskSource::current() const
{
    std::optional<std::filesystem::path> path;
    try {
        path = provider_ ? provider_() : std::nullopt;
    } catch (const std::exception& error) {
        core::logger("platform")->warn("simulated desk path unavailable: {}", error.what());
    }
    // The status is taken before the bytes are read: a write in between shows at the next look.
    const double wall_s = clock_->wall();
    const auto status = path ? file_status(*path) : std::nullopt;
    {
        const std::lock_guard lock(mutex_);
        if (cached_.desk && cached_.path == path
            && (!path
                || (status && cached_.status && unchanged_since_read(*cached_.status, cached_.read_wall_s, *status)))) {
            return cached_.desk;
        }
    }
    // Read outside the lock: a slow disk must not hold other readers.
    const auto bytes = path ? core::read_file_bytes(*path) : std::nullopt;

    const std::lock_guard lock(mutex_);
    if (path) {
        ++file_reads_;
    }
    const bool same_bytes = cached_.desk && cached_.path == path && cached_.bytes == bytes;
    cached_.status = bytes ? status : std::nullopt;
    cached_.read_wall_s = wall_s;
    if (same_bytes) {
        return cached_.desk;
    }
    cached_.path = path;
    cached_.bytes = bytes;
    if (!path) {
        cached_.desk = empty_desk(std::nullopt);
    } else if (!bytes) {
        core::logger("platform")->warn("simulated desk {} cannot be read: empty desk", path->string());
        cached_.desk = empty_desk(path);
    } else {
        cached_.desk = desk_from_bytes(*bytes, *path);
    }
    return cached_.desk;
}

int DeskSource::file_reads() const
{
    const std::lock_guard lock(mutex_);
    return file_reads_;
}

} // namespace velmora::platform
