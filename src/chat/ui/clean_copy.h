#pragma once

// What is copied out of an answer's label. The answer shows its long runs with invisible break points (U+200B,
// ovela_markup's breakable_runs) so that a URL or a code wraps in the bubble; a copy hands out the text without
// them, as the server sent it. The label's own copy (Ctrl+C, its context menu) would carry them along.

#include <QString>

class QLabel;

namespace velmora::ui {

// `shown` without the break points breakable_runs put in.
QString without_break_points(const QString& shown);

// Ctrl+C and the context menu ("Copier", "Tout sélectionner") of `label` copy its selection without the break
// points. The filter is a child of the label.
void copy_without_break_points(QLabel& label);

} // namespace velmora::ui
