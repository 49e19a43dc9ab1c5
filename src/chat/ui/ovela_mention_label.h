#pragma once

// The AI-use notice placed under the welcome bubble of a chat conversation (the assistant's and the advice
// chat's): MENTION_IA_USAGE and MENTION_IA_ERREURS in the palette's muted colour. GUI thread only.

#include "chat/ui/conseil_palette.h"

class QLabel;

namespace velmora::ui {

// A new label "MentionIA", word-wrapped, in the palette's "muted" at s(10) pixels, padded s(4) left and right.
QLabel* _mention_ia_label(const ChatPalette& palette, const ChatScale& scale = {});

} // namespace velmora::ui
