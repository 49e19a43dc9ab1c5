#pragma once

// A simulated desk for one test: a temporary folder holding the desk file, VELMORA_SIM_DESK pointing at it for
// the object's lifetime (the previous value comes back in the destructor), and a builder for its contents.
// Changes reach the file only through write(), so a test changes the desk the way the demo does: by rewriting it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <QImage>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "platform/desk/desk.h"

namespace velmora::testing {

struct WindowSpec {
    std::string title{};
    std::string class_name{};
    platform::ProcessId pid = 0;
    platform::ScreenRect rect{};
    bool visible = true;
    bool hung = false;
};

struct ControlSpec {
    int control_id = 0;
    std::string class_name{};
    std::string text{};
    bool visible = true;
    bool readable = true;
};

class SimDesk {
public:
    // Writes an empty desk and points VELMORA_SIM_DESK at it.
    SimDesk();
    ~SimDesk();
    SimDesk(const SimDesk&) = delete;
    SimDesk& operator=(const SimDesk&) = delete;

    // The temporary folder and the desk file inside it.
    std::filesystem::path folder() const;
    std::filesystem::path file() const;

    // Appends a top-level window below the others in z-order; returns its new handle.
    platform::WindowHandle add_window(const WindowSpec& spec);
    // Appends a control as the last child of a window or control; returns its new handle.
    platform::WindowHandle add_child(platform::WindowHandle parent, const ControlSpec& spec);
    // Changes the text of a control (or the title of a window).
    void set_text(platform::WindowHandle handle, const std::string& text);
    // Removes a window or control with its descendants.
    void remove(platform::WindowHandle handle);

    // A process; no image path makes it not queryable.
    void add_process(platform::ProcessId pid, const std::string& name, const std::optional<std::string>& image_path);

    // Maps a drive ("C:") to `folder`, by default a new folder "drives/C" in the temporary folder; returns it.
    std::filesystem::path set_drive(const std::string& drive, std::optional<std::filesystem::path> folder = {});
    void set_known_folder(const std::string& name, const std::filesystem::path& folder);

    // Saves the image as a new PNG in the temporary folder and names it as the screen, of the image's size.
    void set_screen_image(const QImage& image);

    // Any other section of the desk (printers, registry, ...).
    void set_section(const std::string& key, nlohmann::json value);

    // Writes the desk file atomically; false on failure.
    bool write() const;

    const nlohmann::json& document() const { return document_; }

private:
    nlohmann::json* find_node(platform::WindowHandle handle);

    QTemporaryDir dir_;
    std::optional<std::string> previous_variable_;
    nlohmann::json document_ = nlohmann::json::object();
    platform::WindowHandle next_handle_ = 0x10010;
    int screen_images_ = 0;
};

} // namespace velmora::testing
