#pragma once

// The message boxes of the simulated desk: each one the program shows is appended to the desk's record, one JSON
// object a line, {"title": "...", "text": "..."}. Nothing is recorded when the desk names no record.
//
// Desk section (relative paths are relative to the desk file's folder):
//   "message_boxes": {"record": "message_boxes.jsonl"}

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/desk/desk.h"

namespace velmora::platform {

struct RecordedMessageBox {
    std::string title;
    std::string text;
    bool operator==(const RecordedMessageBox&) const = default;
};

// The record file the desk names, or nothing.
std::optional<std::filesystem::path> message_box_record(const Desk& desk);

// Appends one box to the desk's record; false when the desk names none or it cannot be written.
bool record_message_box(const Desk& desk, const RecordedMessageBox& box);

// The boxes recorded so far, oldest first; lines that are no such object are left out.
std::vector<RecordedMessageBox> recorded_message_boxes(const Desk& desk);

} // namespace velmora::platform
