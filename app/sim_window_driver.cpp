/*
 * Plays scripted clicks, typing and choices into the running program's windows and saves numbered
 * PNG pictures of them. A timer polls a command file in the picture folder, holds at most one
 * action and retries it until its target is found or its attempts run out. An application-wide
 * event filter notes shown windows and pictures them after a delay; after an action, every visible
 * window not awaiting that first picture is compared with its last one and saved again if it
 * differs. Delayed pictures carry the step name copied when they were scheduled, not the one
 * current when they are taken.
 */
#include "app/sim_window_driver.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>

#include "core/exception_barrier.h"
#include "core/utf8_path.h"

namespace velmora::app {

// Joins the sequence number, the step and the class name without its namespaces: 7,
// "a::b::MainPanel" and "2.b ok" give "007-2bok-MainPanel.png".
std::string sim_picture_name(int sequence, std::string_view class_name, std::string_view step)
{
    const auto cut = class_name.rfind("::");
    std::string name(cut == std::string_view::npos ? class_name : class_name.substr(cut + 2));
    // A class name that is empty or ends in "::" leaves nothing after the cut.
    if (name.empty()) {
        name = "Window";
    }
    std::string number = std::to_string(sequence);
    // Padding to three digits keeps the files in picture order when sorted by name; 1000 and above
    // are written whole.
    if (number.size() < 3) {
        number.insert(0, 3 - number.size(), '0');
    }
    // Only ASCII letters, digits and hyphens of the step survive, so a separator or an accent in
    // it cannot end up in the file name. A step with none of these drops out together with its
    // hyphen.
    std::string step_part;
    for (const char c : step) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
            step_part += c;
        }
    }
    return number + "-" + (step_part.empty() ? "" : step_part + "-") + name + ".png";
}

// Gives the text as the screen shows it, without Qt's mnemonic marks: "&Oui" becomes "Oui" and "A
// && B" becomes "A & B". The character after an ampersand is copied unread, which is what keeps
// the second of a pair; an ampersand at the very end stays.
QString sim_readable_text(const QString& text)
{
    QString readable;
    readable.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        readable += text.at(i);
    }
    return readable;
}

namespace {

// Whether the widget answers to that name: its object name or its accessible name.
bool named(const QWidget& widget, const QString& name)
{
    // Widgets without an object or accessible name return empty strings, so an empty name asked
    // for would otherwise match nearly all of them.
    return !name.isEmpty() && (widget.objectName() == name || widget.accessibleName() == name);
}

// The name of a message box's standard button ("Yes", "No", "Ok", ...), whatever language it is shown in.
QString standard_button_name(QAbstractButton& button)
{
    const auto* box = qobject_cast<const QDialogButtonBox*>(button.parentWidget());
    if (box == nullptr) {
        return {};
    }
    const QDialogButtonBox::StandardButton which = box->standardButton(&button);
    const QMetaObject& meta = QDialogButtonBox::staticMetaObject;
    const int names = meta.indexOfEnumerator("StandardButtons");
    // A button added to the box without a standard role reports NoButton and therefore has no name
    // here.
    if (which == QDialogButtonBox::NoButton || names < 0) {
        return {};
    }
    return QString::fromLatin1(meta.enumerator(names).valueToKey(which));
}

// Accepts the button by its shown text, its object or accessible name, its standard-button key, or
// the exact text of a label laid inside it, for buttons that draw their caption with child labels.
bool button_reads(QAbstractButton& button, const QString& text)
{
    if (sim_readable_text(button.text()) == text || named(button, text) || standard_button_name(button) == text) {
        return true;
    }
    const QList<QLabel*> labels = button.findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) { return label->text() == text; });
}

// The visible labels of the window that contain `label_text`.
QList<const QLabel*> labels_containing(const QWidget& window, const QString& label_text)
{
    QList<const QLabel*> found;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().contains(label_text)) {
            found.push_back(label);
        }
    }
    return found;
}

// How far `widget` is from the nearest of the labels, as a form reads: on the label's row, or below it (never
// above); INT_MAX when it is above them all.
int distance_from_labels(const QWidget& widget, const QList<const QLabel*>& labels)
{
    // Both rectangles are brought into the window's coordinates, since the widget and the labels
    // may have different parents.
    const QWidget* window = widget.window();
    const QRect place(widget.mapTo(window, QPoint(0, 0)), widget.size());
    int best = std::numeric_limits<int>::max();
    for (const QLabel* label : labels) {
        const QRect at(label->mapTo(window, QPoint(0, 0)), label->size());
        if (place.bottom() < at.top()) {
            continue;
        }
        const bool same_row = place.top() <= at.bottom() && place.bottom() >= at.top();
        // Only heights count, not the horizontal place. For a label with top 100 and height 20
        // (bottom 119), a widget centred on the same row scores 0 and one whose top is 130 scores
        // 130 - 119 + 20 = 31. Adding the label's height puts anything below at no less than 21,
        // behind a widget of the label's size or smaller on its row.
        const int distance
            = same_row ? std::abs(place.center().y() - at.center().y()) : place.top() - at.bottom() + at.height();
        best = std::min(best, distance);
    }
    return best;
}

// Scrolls the scroll areas that hold the widget so that it shows, as the pharmacist scrolls to reach it.
void bring_into_view(QWidget* widget)
{
    for (QWidget* ancestor = widget->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
            area->ensureWidgetVisible(widget);
        }
    }
}

// A press and a release on the spot, as a mouse click that does not move.
void click_at(QWidget* widget, const QPointF& where)
{
    // The release reports no button still held, as Qt does for a real one. sendEvent delivers both
    // events before this returns, so callers that must not block run it from a timer.
    const QPointF global = widget->mapToGlobal(where);
    QMouseEvent press(QEvent::MouseButtonPress, where, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, where, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// Presses the button from an event of its own: a modal box it opens then runs its loop outside the poll.
void press_later(QAbstractButton* button)
{
    bring_into_view(button);
    // With the button as context, the click is dropped if the button is destroyed before the event
    // runs. Callers therefore report that a button was found, not that its click has taken effect.
    QTimer::singleShot(0, button, [button] { button->click(); });
}

} // namespace

SimWindowDriver::SimWindowDriver(std::filesystem::path folder, std::shared_ptr<spdlog::logger> log)
    : folder_(std::move(folder)), log_(std::move(log))
{
    // Installed on the application object, the filter sees the events of every widget in the GUI
    // thread, so the QApplication must exist before the driver is created.
    qApp->installEventFilter(this);
    // A blinking cursor would make a focused input look changed at every other picture.
    QApplication::setCursorFlashTime(0);
    click_timer_.setInterval(SIM_CLICK_POLL_MS);
    QObject::connect(&click_timer_, &QTimer::timeout, this, [this] {
        core::run_guarded("SimWindowDriver.poll_clicks", [this] { poll_clicks(); }, log_);
    });
    click_timer_.start();
    // From here on, QDesktopServices::openUrl hands web links to open_link by its method name
    // instead of starting a browser; renaming that method breaks the link without a compile error.
    for (const char* const scheme : {"http", "https"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open_link");
    }
    log_->info("[SIM] Pictures of shown windows go to {}", core::utf8_of_path(folder_));
}

SimWindowDriver::~SimWindowDriver()
{
    // The application object may already be gone when the driver is destroyed late.
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
    for (const char* const scheme : {"http", "https"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

void SimWindowDriver::open_link(const QUrl& url)
{
    // Only the host is logged, so the path and query of the link stay out of the log.
    log_->info("[SIM] Link opened on {}", url.host().toStdString());
}

std::unique_ptr<SimWindowDriver> SimWindowDriver::from_environment(const platform::EnvironmentLookup& environment,
                                                                   std::shared_ptr<spdlog::logger> log)
{
    const auto value = environment ? environment(SIM_WINDOWS_DIR_ENV) : std::nullopt;
    // No lookup, no variable and an empty value all mean the same: no driver, and the program runs
    // undisturbed.
    if (!value || value->empty()) {
        return nullptr;
    }
    std::error_code error;
    // A folder that cannot be created does not stop the driver; the failure shows later, as a
    // warning for each picture that cannot be saved.
    std::filesystem::create_directories(core::path_from_utf8(*value), error);
    return std::make_unique<SimWindowDriver>(core::path_from_utf8(*value), std::move(log));
}

bool SimWindowDriver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        // Tooltips and popups, menus among them, are neither pictured nor ranked; visible_windows
        // still finds them among the top-level widgets.
        if (widget->isWindow() && type != Qt::ToolTip && type != Qt::Popup) {
            // A window shown again moves to the end of the list, which makes it the most recent
            // one, and entries of destroyed windows are swept out on the way.
            std::erase_if(shown_order_, [widget](const QPointer<QWidget>& shown) {
                return shown.isNull() || shown.data() == widget;
            });
            shown_order_.emplace_back(widget);
            std::erase_if(awaiting_picture_, [widget](const QPointer<QWidget>& awaiting) {
                return awaiting.isNull() || awaiting.data() == widget;
            });
            // While a window is in this list, picture_changed leaves it alone, so its first
            // picture is taken by save_picture under the step in which it showed.
            awaiting_picture_.emplace_back(widget);
            // Named by the step during which it showed, whichever comes by the time it is pictured.
            QTimer::singleShot(SIM_GRAB_DELAY_MS, this,
                               [this, window = QPointer<QWidget>(widget), step = step_] {
                                   core::run_guarded(
                                       "SimWindowDriver.save_picture", [&] { save_picture(window, step); }, log_);
                               });
        }
    }
    // The event is only watched: the base class returns false and it goes on to its widget.
    return QObject::eventFilter(watched, event);
}

void SimWindowDriver::save_picture(const QPointer<QWidget>& window, const std::string& step)
{
    // Taken off the list before the visibility check, so that a window hidden during the delay is
    // not left waiting and picture_changed can handle it when it is visible again.
    std::erase_if(awaiting_picture_,
                  [&window](const QPointer<QWidget>& awaiting) { return awaiting.isNull() || awaiting == window; });
    if (window.isNull() || !window->isVisible()) {
        return;
    }
    save_image(window.data(), window->grab().toImage(), step, SIM_SHOWN_LINE);
}

const QImage* SimWindowDriver::last_picture(const QWidget* window) const
{
    // The pointer returned points into the stored list and holds only until save_image next
    // changes it.
    for (const auto& [pictured, image] : last_pictures_) {
        if (pictured.data() == window) {
            return &image;
        }
    }
    return nullptr;
}

void SimWindowDriver::save_image(QWidget* window, const QImage& image, const std::string& step, const char* line)
{
    const char* const class_name = window->metaObject()->className();
    // The counter advances even when saving fails: if picture 5 cannot be written, the next one is
    // 6.
    const std::string name = sim_picture_name(++pictures_, class_name, step);
    const std::filesystem::path file = folder_ / core::path_from_utf8(name);
    // The last two characters of the line's constant are cut because the warning below writes its
    // own ": " after it.
    const std::string_view kind = std::string_view(line).substr(0, std::string_view(line).size() - 2);
    if (!image.save(QString::fromStdString(core::utf8_of_path(file)), "PNG")) {
        log_->warn("{}: {}, picture not saved", kind, class_name);
        return;
    }
    log_->info("{}{} -> {}", line, class_name, name);
    // The stored image is replaced only after a successful save, so a picture that failed still
    // counts as changed at the next comparison.
    std::erase_if(last_pictures_,
                  [window](const auto& entry) { return entry.first.isNull() || entry.first.data() == window; });
    last_pictures_.emplace_back(window, image);
}

void SimWindowDriver::picture_changed(const std::string& step)
{
    for (QWidget* window : visible_windows()) {
        const Qt::WindowType type = window->windowType();
        const bool awaiting = std::any_of(awaiting_picture_.begin(), awaiting_picture_.end(),
                                          [window](const QPointer<QWidget>& shown) { return shown.data() == window; });
        if (type == Qt::ToolTip || type == Qt::Popup || awaiting) {
            continue;
        }
        const QImage image = window->grab().toImage();
        const QImage* last = last_picture(window);
        // A window never pictured is saved too, such as one that was already open when the driver
        // started.
        if (last == nullptr || *last != image) {
            save_image(window, image, step, SIM_CHANGED_LINE);
        }
    }
}

void SimWindowDriver::poll_clicks()
{
    // One action is worked on at a time, and no further line is read until it succeeds or is given
    // up, which keeps the script in order. A failed attempt simply waits for the next poll, giving
    // the program time to show the window.
    if (pending_click_) {
        if (perform(*pending_click_)) {
            pending_click_.reset();
        } else if (++pending_attempts_ >= SIM_CLICK_ATTEMPTS) {
            log_->warn("[SIM] No visible button \"{}\"", pending_click_->toStdString());
            pending_click_.reset();
            // The step is played all the same: what comes next is its.
            if (pending_step_) {
                begin_step(*pending_step_);
            }
        }
        // Whether done or given up, the action takes its step with it; otherwise the step could be
        // begun by the following line.
        if (!pending_click_) {
            pending_step_.reset();
        }
        return;
    }
    std::ifstream in(folder_ / core::path_from_utf8(SIM_CLICKS_FILE));
    std::string line;
    std::size_t index = 0;
    const std::string picture_prefix = std::string("\t") + SIM_PICTURE_COMMAND + "\t";
    const std::string step_prefix = std::string("\t") + SIM_STEP_COMMAND + "\t";
    while (std::getline(in, line)) {
        // The file is read from its start at every poll and lines_done_ skips what was handled, so
        // lines may be appended while the program runs but not inserted or removed earlier. With
        // lines_done_ at 3, the fourth line is the first one looked at and sets it to 4.
        if (index++ < lines_done_ || line.empty()) {
            continue;
        }
        lines_done_ = index;
        // The pictures asked at the end of a step are taken at once: the next line need not wait for a poll.
        if (line.starts_with(picture_prefix)) {
            perform(QString::fromStdString(line));
            continue;
        }
        if (line.starts_with(step_prefix)) {
            const std::string rest = line.substr(step_prefix.size());
            const auto tab = rest.find('\t');
            // A step alone starts at once; a step followed by an action waits in pending_step_
            // until that action is performed. After the prefix, "12<tab>Valider" gives step "12"
            // and the button text "Valider"; with two tabs after "12", the remaining line keeps a
            // leading tab and is read as a command.
            if (tab == std::string::npos) {
                begin_step(rest);
                continue;
            }
            pending_step_ = rest.substr(0, tab);
            line = rest.substr(tab + 1);
        }
        pending_click_ = QString::fromStdString(line);
        pending_attempts_ = 0;
        return;
    }
}

void SimWindowDriver::begin_step(std::string step)
{
    // Pictures scheduled earlier hold their own copy of the previous name, so changing it here
    // does not relabel them.
    step_ = std::move(step);
    log_->info("{}{}", SIM_STEP_LINE, step_);
}

// The order matters: the searches that stop at the first match take it from the earliest window in
// this list.
QList<QWidget*> SimWindowDriver::visible_windows() const
{
    QList<QWidget*> windows;
    // The modal box first, then the windows shown last: a panel just opened wins over an older one with the
    // same buttons.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
        windows.push_back(modal);
    }
    for (auto shown = shown_order_.rbegin(); shown != shown_order_.rend(); ++shown) {
        if (!shown->isNull() && (*shown)->isVisible() && !windows.contains(shown->data())) {
            windows.push_back(shown->data());
        }
    }
    // Adds what the event filter did not record: popups such as open menus, and windows shown
    // before the driver existed.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !windows.contains(window)) {
            windows.push_back(window);
        }
    }
    return windows;
}

// Returns true when the line needs no further attempt, which includes an unknown command, and
// false when poll_clicks should try it again.
bool SimWindowDriver::perform(const QString& line)
{
    const bool done = perform_now(line);
    // A picture command only looks at the windows, so it neither begins the pending step nor
    // schedules a comparison.
    const bool acts = !line.startsWith(QLatin1Char('\t'))
        || !line.mid(1).startsWith(QLatin1String(SIM_PICTURE_COMMAND) + QLatin1Char('\t'));
    if (done && acts && pending_step_) {
        // The action's own press comes from an event of its own, after this: all it causes carries its step.
        begin_step(*pending_step_);
        pending_step_.reset();
    }
    if (done && acts) {
        // What the action changed, once the program has drawn it, under the step of the action.
        QTimer::singleShot(SIM_GRAB_DELAY_MS, this, [this, step = step_] {
            core::run_guarded(
                "SimWindowDriver.picture_changed", [&] { picture_changed(step); }, log_);
        });
    }
    return done;
}

bool SimWindowDriver::perform_now(const QString& line)
{
    // A line without a leading tab is the text of a button to click; with one, it is a command and
    // its words, separated by tabs.
    if (!line.startsWith(QLatin1Char('\t'))) {
        if (!click_button(line, {})) {
            return false;
        }
        log_->info("[SIM] Clicked \"{}\"", line.toStdString());
        return true;
    }
    // The word count includes the command itself, so a command with two arguments has three words.
    // A wrong count falls through to the warning at the end and is not retried.
    const QStringList words = line.mid(1).split(QLatin1Char('\t'));
    const QString command = words.value(0);
    if (command == QLatin1String(SIM_FAULT_COMMAND)) {
        log_->info("[SIM] Fault raised in the event loop");
        // Outside the driver's own barrier: what the program does with a fault of its own is what is played.
        QTimer::singleShot(0, qApp, [] { throw std::runtime_error(SIM_FAULT_MESSAGE); });
        return true;
    }
    if (command == QLatin1String(SIM_PICTURE_COMMAND) && words.size() == 2) {
        const std::string step = words.at(1).toStdString();
        picture_changed(step);
        log_->info("{}{}", SIM_PICTURED_LINE, step);
        return true;
    }
    if (command == QLatin1String(SIM_CLICK_COMMAND) && words.size() == 3) {
        if (!click_button(words.at(1), words.at(2))) {
            return false;
        }
        log_->info("[SIM] Clicked \"{}\" near \"{}\"", words.at(1).toStdString(), words.at(2).toStdString());
        return true;
    }
    const bool fill = command == QLatin1String(SIM_FILL_COMMAND);
    if ((command == QLatin1String(SIM_TYPE_COMMAND) || fill) && words.size() == 3) {
        if (!type_into(words.at(1), words.at(2), !fill)) {
            return false;
        }
        log_->info("[SIM] Typed into \"{}\"", words.at(1).toStdString());
        return true;
    }
    if (command == QLatin1String(SIM_CHOOSE_COMMAND) && words.size() == 3) {
        if (!choose_in(words.at(1), words.at(2))) {
            return false;
        }
        log_->info("[SIM] Chose \"{}\"", words.at(2).toStdString());
        return true;
    }
    log_->warn("[SIM] Unknown command \"{}\"", command.toStdString());
    return true;
}

// Without a label, the first button that reads the text wins, then come the fallbacks: a box
// beside a label, a menu entry, a button's tooltip, a window's tooltip. With a label, only the
// nearest button on its row or below it will do, compared across all windows, and the first found
// wins a tie.
bool SimWindowDriver::click_button(const QString& text, const QString& label_text)
{
    const QList<QWidget*> windows = visible_windows();
    QAbstractButton* best = nullptr;
    int best_distance = std::numeric_limits<int>::max();
    for (QWidget* window : windows) {
        const QList<const QLabel*> labels
            = label_text.isEmpty() ? QList<const QLabel*>() : labels_containing(*window, label_text);
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->isEnabled() || !button_reads(*button, text)) {
                continue;
            }
            if (label_text.isEmpty()) {
                press_later(button);
                return true;
            }
            const int distance = distance_from_labels(*button, labels);
            if (distance < best_distance) {
                best = button;
                best_distance = distance;
            }
        }
    }
    if (best != nullptr) {
        press_later(best);
        return true;
    }
    // A click tied to a label never uses the fallbacks, as they do not look at the label and could
    // press another row's control.
    if (!label_text.isEmpty()) {
        return false;
    }
    // A check box drawn apart from its text: the box on the row of the label that reads it.
    for (QWidget* window : windows) {
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().trimmed() != text || label->parentWidget() == nullptr) {
                continue;
            }
            QAbstractButton* box = nullptr;
            int box_distance = std::numeric_limits<int>::max();
            for (QAbstractButton* button : label->parentWidget()->findChildren<QAbstractButton*>()) {
                // The limit keeps the search to the label's own row: for a label 20 high, a box
                // entirely below it scores at least 1 + 20 = 21 and is refused.
                const int distance = distance_from_labels(*button, {label});
                if (button->isVisible() && button->isEnabled() && button->isCheckable() && distance < box_distance
                    && distance <= label->height()) {
                    box = button;
                    box_distance = distance;
                }
            }
            if (box != nullptr) {
                press_later(box);
                return true;
            }
        }
    }
    // An entry of an open menu (a header button's drop-down).
    for (QWidget* window : windows) {
        auto* menu = qobject_cast<QMenu*>(window);
        if (menu == nullptr) {
            continue;
        }
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && action->isEnabled() && sim_readable_text(action->text()) == text) {
                // Triggering an action does not close its menu, so the menu is hidden first;
                // otherwise it would stay open over whatever the entry opens. The entry is held
                // weakly because hiding the menu may destroy it.
                QTimer::singleShot(0, menu, [menu, entry = QPointer<QAction>(action)] {
                    menu->hide();
                    if (!entry.isNull()) {
                        entry->trigger();
                    }
                });
                return true;
            }
        }
    }
    // A button that shows only an icon, known by its tooltip (a panel header's gear).
    for (QWidget* window : windows) {
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->isEnabled() && button->toolTip() == text) {
                press_later(button);
                return true;
            }
        }
    }
    // Last resort: a top-level widget that is not a button but carries the tooltip itself gets a
    // mouse click at its centre.
    for (QWidget* window : windows) {
        if (window->isEnabled() && window->toolTip() == text) {
            QTimer::singleShot(0, window, [window] { click_at(window, QRectF(window->rect()).center()); });
            return true;
        }
    }
    return false;
}

// Replaces the whole content of the field. Windows are tried in order, and within each a match by
// name goes before a match by label, so a labelled input in a newer window wins over a named one
// in an older window.
bool SimWindowDriver::type_into(const QString& field, const QString& text, bool enter)
{
    const auto usable = [](const QWidget* input) { return input->isVisible() && input->isEnabled(); };
    // The input named so (placeholder, object or accessible name), else the one a label reading so introduces.
    QWidget* target = nullptr;
    for (QWidget* window : visible_windows()) {
        for (QWidget* input : window->findChildren<QWidget*>()) {
            const auto* line = qobject_cast<QLineEdit*>(input);
            const auto* plain = qobject_cast<QPlainTextEdit*>(input);
            const auto* rich = qobject_cast<QTextEdit*>(input);
            const QString placeholder = line != nullptr ? line->placeholderText()
                : plain != nullptr                      ? plain->placeholderText()
                : rich != nullptr                       ? rich->placeholderText()
                                                        : QString();
            if ((line != nullptr || plain != nullptr || rich != nullptr) && usable(input)
                && (placeholder == field || named(*input, field))) {
                target = input;
                break;
            }
        }
        if (target != nullptr) {
            break;
        }
        QList<const QLabel*> labels;
        for (const QLabel* label : labels_containing(*window, field)) {
            // The label must read exactly the field's name here, apart from outer spaces, whereas
            // click_button accepts a label that merely contains the text.
            if (label->text().trimmed() == field) {
                labels.push_back(label);
            }
        }
        if (labels.isEmpty()) {
            continue;
        }
        int best = std::numeric_limits<int>::max();
        for (QWidget* input : window->findChildren<QWidget*>()) {
            const bool editable = qobject_cast<QLineEdit*>(input) != nullptr
                || qobject_cast<QPlainTextEdit*>(input) != nullptr || qobject_cast<QTextEdit*>(input) != nullptr;
            // The line edit inside an editable combo box is passed over here, though it can still
            // be reached by name.
            if (!editable || !usable(input) || qobject_cast<QComboBox*>(input->parentWidget()) != nullptr) {
                continue;
            }
            const int distance = distance_from_labels(*input, labels);
            if (distance < best) {
                best = distance;
                target = input;
            }
        }
        if (target != nullptr) {
            break;
        }
    }
    if (target == nullptr) {
        return false;
    }
    bring_into_view(target);
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        line->setFocus();
        // setText emits textChanged but not textEdited, so code listening only to the latter does
        // not react.
        line->setText(text);
        if (!enter) {
            return true;
        }
        // Return is sent from an event of its own, since its handler may open a modal box. Only
        // line edits get it; in the multi-line editors it would just add a line.
        QTimer::singleShot(0, line, [line] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(line, &press);
        });
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        plain->setPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(target)) {
        rich->setPlainText(text);
    }
    return true;
}

bool SimWindowDriver::choose_in(const QString& field, const QString& item)
{
    // An empty field name accepts any list, so the first one that holds the item is used.
    const auto fits = [&field](const QWidget& widget, const QString& placeholder) {
        return field.isEmpty() || placeholder == field || named(widget, field);
    };
    for (QWidget* window : visible_windows()) {
        for (QComboBox* combo : window->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || !combo->isEnabled() || !fits(*combo, combo->placeholderText())) {
                continue;
            }
            // The item of that text, else the one that shows it among marks (a star before a suggested one).
            int index = combo->findText(item);
            if (index < 0) {
                // The second search ignores case and accepts the text anywhere: "Standard" finds
                // "* Standard" when no item reads exactly that.
                index = combo->findText(item, Qt::MatchContains);
            }
            if (index >= 0) {
                QTimer::singleShot(0, combo, [combo, index] {
                    combo->setCurrentIndex(index);
                    // setCurrentIndex does not emit activated, which Qt reserves for a choice made
                    // by the user, so it is emitted by hand for the code that listens to it.
                    Q_EMIT combo->activated(index);
                });
                return true;
            }
        }
        for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || !view->isEnabled() || view->model() == nullptr || !fits(*view, {})) {
                continue;
            }
            // Searches the first column through all levels of a tree and stops at the first hit;
            // unlike for combo boxes, the text must match exactly.
            const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, item, 1,
                                                               Qt::MatchExactly | Qt::MatchRecursive);
            if (found.isEmpty()) {
                continue;
            }
            // The model may change before the event runs; a persistent index follows its row, and
            // turns invalid if the row is removed.
            const QPersistentModelIndex index(found.front());
            QTimer::singleShot(0, view, [view, index] {
                if (!index.isValid()) {
                    return;
                }
                // Scrolling comes first because visualRect gives the place in the viewport, and an
                // item out of view would be clicked outside it.
                view->scrollTo(index);
                view->setCurrentIndex(index);
                // A click on the item, as the mouse makes it: the views that act on a click act.
                click_at(view->viewport(), QRectF(view->visualRect(index)).center());
            });
            return true;
        }
    }
    return false;
}

} // namespace velmora::app
