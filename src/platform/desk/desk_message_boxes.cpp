#include "platform/desk/desk_message_boxes.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/utf8_path.h"
#include "platform/start_stop_notice.h"

namespace velmora::platform {

std::optional<std::filesystem::path> message_box_record(const Desk& desk)
{
    const nlohmann::json section = desk.section("message_boxes");
    if (!section.is_object() || !section.contains("record") || !section["record"].is_string()) {
        return std::nullopt;
    }
    std::filesystem::path record = core::path_from_utf8(section["record"].get<std::string>());
    if (record.is_relative() && desk.file) {
        record = desk.file->parent_path() / record;
    }
    return record;
}

bool record_message_box(const Desk& desk, const RecordedMessageBox& box)
{
    const auto record = message_box_record(desk);
    if (!record) {
        return false;
    }
    const nlohmann::json line = {{"title", box.title}, {"text", box.text}};
    std::ofstream out(*record, std::ios::binary | std::ios::app);
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    out.flush();
    return static_cast<bool>(out);
}

std::vector<RecordedMessageBox> recorded_message_boxes(const Desk& desk)
{
    std::vector<RecordedMessageBox> boxes;
    const auto record = message_box_record(desk);
    if (!record) {
        return boxes;
    }
    std::ifstream in(*record, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        const nlohmann::json line = core::parse_json(text);
        if (line.is_object() && line.contains("title") && line["title"].is_string() && line.contains("text")
            && line["text"].is_string()) {
            boxes.push_back({line["title"].get<std::string>(), line["text"].get<std::string>()});
        }
    }
    return boxes;
}

void show_start_stopped(const std::string& title, const std::string& text) noexcept
{
    try {
        const DeskSource desk;
        record_message_box(*desk.current(), {title, text});
    } catch (...) {
        // Nowhere to show it: the start's error stream still tells.
    }
}

} // namespace velmora::platform
