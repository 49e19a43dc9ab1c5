#pragma once

// A value the program writes into a one-line field. QLineEdit::setText leaves the cursor after the last character,
// so a value longer than the field shows its end (":hé, 26000 Valence — Tél…"); a value the pharmacist is to read
// shows its start.

class QLineEdit;
class QString;

namespace velmora::ui {

// Sets `text` in `field` with the cursor, hence the view, at its start.
void show_from_start(QLineEdit& field, const QString& text);

} // namespace velmora::ui
