#pragma once

// What Enter presses in a dialog. Qt makes every push button of a dialog an automatic default, so Enter typed in a
// field presses the first button in the focus order, or the last one that had the focus, whatever it does. A
// workstation dialog names its default button, if it has one; Enter presses no other.

class QPushButton;
class QWidget;

namespace velmora::ui {

// Every push button inside `root` stops being a default or an automatic default; `default_button`, when given,
// becomes the one button Enter presses. Call it once the buttons exist, and again for a button made later.
void declare_enter_default(QWidget& root, QPushButton* default_button = nullptr);

} // namespace velmora::ui
