#include "support/sim_desk.h"

#include <cstdlib>
#include <stdexcept>

#include <QString>

#include "core/files.h"

namespace velmora::testing {

namespace {

nlohmann::json* find_in(nlohmann::json& nodes, platform::WindowHandle handle)
{
    if (!nodes.is_array()) {
        return nullptr;
    }
    for (auto& node : nodes) {
        if (node["handle"] == handle) {
            return &node;
        }
        if (auto* found = find_in(node["children"], handle)) {
            return found;
        }
    }
    return nullptr;
}

bool remove_from(nlohmann::json& nodes, platform::WindowHandle handle)
{
    if (!nodes.is_array()) {
        return false;
    }
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        if ((*it)["handle"] == handle) {
            nodes.erase(it);
            return true;
        }
        if (remove_from((*it)["children"], handle)) {
            return true;
        }
    }
    return false;
}

} // namespace

SimDesk::SimDesk()
{
    if (!dir_.isValid()) {
        throw std::runtime_error("no temporary folder for the simulated desk");
    }
    if (const char* previous = std::getenv(platform::SIM_DESK_VARIABLE)) {
        previous_variable_ = previous;
    }
    document_["windows"] = nlohmann::json::array();
    document_["processes"] = nlohmann::json::array();
    if (!write()) {
        throw std::runtime_error("simulated desk cannot be written");
    }
    setenv(platform::SIM_DESK_VARIABLE, file().c_str(), 1);
}

SimDesk::~SimDesk()
{
    if (previous_variable_) {
        setenv(platform::SIM_DESK_VARIABLE, previous_variable_->c_str(), 1);
    } else {
        unsetenv(platform::SIM_DESK_VARIABLE);
    }
}

std::filesystem::path SimDesk::folder() const
{
    return dir_.path().toStdString();
}

std::filesystem::path SimDesk::file() const
{
    return folder() / "desk.json";
}

platform::WindowHandle SimDesk::add_window(const WindowSpec& spec)
{
    const auto handle = next_handle_++;
    document_["windows"].push_back({{"handle", handle},
                                    {"title", spec.title},
                                    {"class", spec.class_name},
                                    {"pid", spec.pid},
                                    {"rect", {spec.rect.left, spec.rect.top, spec.rect.right, spec.rect.bottom}},
                                    {"visible", spec.visible},
                                    {"hung", spec.hung},
                                    {"children", nlohmann::json::array()}});
    return handle;
}

platform::WindowHandle SimDesk::add_child(platform::WindowHandle parent, const ControlSpec& spec)
{
    auto* node = find_node(parent);
    if (node == nullptr) {
        throw std::invalid_argument("no window or control with that handle on the simulated desk");
    }
    const auto handle = next_handle_++;
    (*node)["children"].push_back({{"handle", handle},
                                   {"control_id", spec.control_id},
                                   {"class", spec.class_name},
                                   {"text", spec.text},
                                   {"visible", spec.visible},
                                   {"readable", spec.readable},
                                   {"children", nlohmann::json::array()}});
    return handle;
}

void SimDesk::set_text(platform::WindowHandle handle, const std::string& text)
{
    auto* node = find_node(handle);
    if (node == nullptr) {
        throw std::invalid_argument("no window or control with that handle on the simulated desk");
    }
    (*node)[node->contains("title") ? "title" : "text"] = text;
}

void SimDesk::remove(platform::WindowHandle handle)
{
    if (!remove_from(document_["windows"], handle)) {
        throw std::invalid_argument("no window or control with that handle on the simulated desk");
    }
}

void SimDesk::add_process(platform::ProcessId pid, const std::string& name,
                          const std::optional<std::string>& image_path)
{
    nlohmann::json entry = {{"pid", pid}, {"name", name}};
    if (image_path) {
        entry["image_path"] = *image_path;
    } else {
        entry["queryable"] = false;
    }
    document_["processes"].push_back(std::move(entry));
}

std::filesystem::path SimDesk::set_drive(const std::string& drive, std::optional<std::filesystem::path> folder)
{
    if (!folder) {
        folder = this->folder() / "drives" / drive.substr(0, 1);
    }
    std::filesystem::create_directories(*folder);
    document_["drives"][drive] = folder->string();
    return *folder;
}

void SimDesk::set_known_folder(const std::string& name, const std::filesystem::path& folder)
{
    document_["known_folders"][name] = folder.string();
}

void SimDesk::set_screen_image(const QImage& image)
{
    // A new file each time, so that a change of image is also a change of the desk file.
    const std::string name = "screen-" + std::to_string(++screen_images_) + ".png";
    if (!image.save(QString::fromStdString((folder() / name).string()), "PNG")) {
        throw std::runtime_error("screen image cannot be saved");
    }
    document_["screen"] = {{"image", name}, {"width", image.width()}, {"height", image.height()}};
}

void SimDesk::set_section(const std::string& key, nlohmann::json value)
{
    document_[key] = std::move(value);
}

bool SimDesk::write() const
{
    return core::unheld::write_file_atomic(file(), document_.dump(2));
}

nlohmann::json* SimDesk::find_node(platform::WindowHandle handle)
{
    return find_in(document_["windows"], handle);
}

} // namespace velmora::testing
