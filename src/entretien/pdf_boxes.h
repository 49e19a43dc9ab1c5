#pragma once

// The framed blocks of the A4 sheets, drawn on a document's current page at its `y`, each asking the document
// for room first and leaving `y` below what it drew: tick boxes, the title box, the identity box, the titled
// box (header bar and body), the notice box (coloured accent bar) and an open question's answer line.

#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QString>

#include "entretien/pdf_doc.h"

namespace velmora::entretien {

using IdentityRows = std::vector<std::pair<QString, QString>>;

// A tick box (GREEN by default, GREY when unticked) and its label wrapped beside it (body font by default).
void checkbox(PdfDoc& doc, bool checked, const QString& txt, const std::optional<QColor>& color = std::nullopt,
              const std::optional<QFont>& font = std::nullopt);

// An open question's line in the tick boxes' label column, without a box: the label, " : " (a label ending in a
// colon keeps its own) and the text typed, "—" when nothing was.
void open_answer(PdfDoc& doc, const QString& label, const QString& typed);

// The framed title centred on one line (BLUE by default).
void title_box(PdfDoc& doc, const QString& title, const std::optional<QColor>& color = std::nullopt);

// One row per (label, value): "label : " in bold and the box colour, the value right after it ("—" when
// empty), inside a frame (BLUE by default).
void identity_box(PdfDoc& doc, const IdentityRows& rows, const std::optional<QColor>& color = std::nullopt);

// A SLATE header bar with the title and a framed body with the content's lines ("—" in GREY when empty).
void titled_box(PdfDoc& doc, const QString& title_txt, const QString& content);

// A framed notice with a coloured accent bar on its left edge, its title and its wrapped message.
void notice_box(PdfDoc& doc, const QString& title, const QString& message, const QColor& color);

} // namespace velmora::entretien
