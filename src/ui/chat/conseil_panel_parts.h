#pragma once

// What the advice chat panel borrows of the assistant chat: its message bubble, its icon painter and its AI
// disclosure label. The program hands the assistant chat's own; until those are given, the panel uses the
// plain forms below, drawn from the same palette and sizes.

#include <functional>

#include <QIcon>
#include <QString>

#include "ui/chat/conseil_palette.h"

class QLabel;
class QWidget;

namespace velmora::ui {

struct ConseilPanelParts {
    // A chat bubble without sources: plain white text on `accent` for the user, the light markdown (double
    // asterisks in bold) on white otherwise. The caller fixes its width.
    std::function<QWidget*(const QString& text, bool is_user)> bulle{};
    // An icon of `size` x `size` logical pixels of that kind ("refresh", "close", "plane", "printer", ...) in
    // `color`; transparent for a kind it does not draw.
    std::function<QIcon(const QString& kind, int size, const QString& color)> icone{};
    // The word-wrapped "MentionIA" label with the two AI disclosure sentences in the palette's `muted`.
    std::function<QLabel*(const ChatPalette& palette)> mention{};
};

// The plain forms, each filling a member left empty.
ConseilPanelParts completer_parts(ConseilPanelParts parts, const ChatScale& scale);

// The text of an assistant bubble as rich text: & < > " ' escaped first, then **text** in bold and line breaks
// kept; nothing of the text can add markup.
QString markdown_leger(const QString& text);

} // namespace velmora::ui
