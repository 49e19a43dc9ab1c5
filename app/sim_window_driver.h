#pragma once
// The simulated counter's view into the running program, off unless VELMORA_SIM_WINDOWS_DIR names a folder:
// every top-level window shown is saved there as a picture ("NNN-<step>-<class>.png", taken from the widget itself
// a moment after it shows; <step> is the step being played, see "step" below), and so is every
// window whose look changed a moment after each press, typing or choice below, and when the simulated counter asks
// for it at the end of a step: a window is pictured again only when it no longer looks as in its last picture
// (the text cursor does not blink, so that a focused input alone changes nothing). Each line appended to
// "clicks.txt" in that folder does what the pharmacist would:
//   <text>                        presses the visible button of that text (its mnemonic '&' aside; or whose label,
//                                 object name or accessible name reads it; a message box's standard button also
//                                 by its name, "Yes", "No", "Ok", in whatever language it shows), else the entry
//                                 of that text of an open menu, else the button whose tooltip reads it (the
//                                 buttons that carry only an icon), else clicks the visible window whose tooltip
//                                 reads it (the edge tabs);
//   \tclick\t<text>\t<near>       the same, among the buttons the one closest to a label containing <near>, on its
//                                 row or below it (the answers "OUI" / "NON" of one question among several);
//   \ttype\t<field>\t<text>        types the text into the visible input whose placeholder, object name or
//                                 accessible name is <field>, else the one beside or below the label reading
//                                 <field>: a one-line input then gets Enter, a multi-line one only the text;
//   \tfill\t<field>\t<text>        the same without the Enter: the text only, as typed before a click elsewhere;
//   \tchoose\t<field>\t<item>      chooses the item of that text in the visible drop-down list or list whose
//                                 placeholder, object name or accessible name is <field> (any, when empty);
//   \tfault                       throws from a callback of the event loop, as a fault of the program would;
//   \tpicture\t<step>             pictures at once, under <step>, every window that changed since its last
//                                 picture, then logs "[SIM] Pictured after <step>";
//   \tstep\t<step>                what shows or changes from now on was caused by the step <step> (an action of
//                                 the desk the simulated counter plays next), logged "[SIM] Step <step>";
//   \tstep\t<step>\t<line>        the same from the moment the action of <line> (any line above) is done: what the
//                                 step before caused while that action waited for its button keeps that step's name.
// A widget reached is scrolled into view first. Every press is made from an event of its own, never from inside the
// poll: a press that opens a modal box runs the box's own loop, where the next lines of the file (the box's answer
// among them) are still read and done. The simulated desk has no web browser: the links the program opens are noted
// instead, by their host. Each is logged with the tag "[SIM]"; none of the lines logged holds any patient text.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <spdlog/logger.h>

#include "platform/folders.h"

class QString;
class QUrl;
class QWidget;

namespace velmora::app {

inline constexpr const char* SIM_WINDOWS_DIR_ENV = "VELMORA_SIM_WINDOWS_DIR";
inline constexpr const char* SIM_CLICKS_FILE = "clicks.txt";
// The first word of a command line of the clicks file, after its leading tab.
inline constexpr const char* SIM_CLICK_COMMAND = "click";
inline constexpr const char* SIM_TYPE_COMMAND = "type";
inline constexpr const char* SIM_FILL_COMMAND = "fill";
inline constexpr const char* SIM_CHOOSE_COMMAND = "choose";
inline constexpr const char* SIM_FAULT_COMMAND = "fault";
inline constexpr const char* SIM_PICTURE_COMMAND = "picture";
inline constexpr const char* SIM_STEP_COMMAND = "step";
// The log lines of the pictures: a window when it shows, a window whose look changed, the end of a picture command.
inline constexpr const char* SIM_SHOWN_LINE = "[SIM] Window shown: ";
inline constexpr const char* SIM_CHANGED_LINE = "[SIM] Window changed: ";
inline constexpr const char* SIM_PICTURED_LINE = "[SIM] Pictured after ";
// The log line of a step begun (see "step" above).
inline constexpr const char* SIM_STEP_LINE = "[SIM] Step ";
// What the fault thrown on request says.
inline constexpr const char* SIM_FAULT_MESSAGE = "simulated fault asked by the simulated counter";
// Delay between a window's show event and its picture, so that its layout and style have settled.
inline constexpr int SIM_GRAB_DELAY_MS = 400;
// Poll of the clicks file, and how many polls a requested button may take to appear.
inline constexpr int SIM_CLICK_POLL_MS = 250;
inline constexpr int SIM_CLICK_ATTEMPTS = 40;

// The picture's file name: a three-digit sequence number, the step's name when there is one (letters, digits and
// '-' kept, the rest dropped) and the widget's class without namespace.
std::string sim_picture_name(int sequence, std::string_view class_name, std::string_view step = {});
// A button's text as the pharmacist reads it: its mnemonic marks ("&&" reads '&') left out.
QString sim_readable_text(const QString& text);

class SimWindowDriver final : public QObject {
    Q_OBJECT

public:
    SimWindowDriver(std::filesystem::path folder, std::shared_ptr<spdlog::logger> log);
    ~SimWindowDriver() override;
    SimWindowDriver(const SimWindowDriver&) = delete;
    SimWindowDriver& operator=(const SimWindowDriver&) = delete;

    // Built only when the variable names a folder (created when missing); nothing otherwise.
    static std::unique_ptr<SimWindowDriver> from_environment(const platform::EnvironmentLookup& environment,
                                                             std::shared_ptr<spdlog::logger> log);

public Q_SLOTS:
    // The handler of the http and https links.
    void open_link(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save_picture(const QPointer<QWidget>& window, const std::string& step);
    // Pictures under `step` each visible window that looks other than in its last picture (those whose first
    // picture is still to come aside).
    void picture_changed(const std::string& step);
    // Saves `image` of `window` under `step`, logged as `line` ("shown" or "changed"); remembered as its last look.
    void save_image(QWidget* window, const QImage& image, const std::string& step, const char* line);
    const QImage* last_picture(const QWidget* window) const;
    void poll_clicks();
    // One line of the clicks file; true when done (false: try again at the next poll). What an action changed is
    // pictured a moment later.
    bool perform(const QString& line);
    // Begins the step of that name: what shows or changes from now on carries it.
    void begin_step(std::string step);
    bool perform_now(const QString& line);
    bool click_button(const QString& text, const QString& label_text);
    // Enter follows the text in a one-line input when `enter`.
    bool type_into(const QString& field, const QString& text, bool enter);
    bool choose_in(const QString& field, const QString& item);
    QList<QWidget*> visible_windows() const;

    const std::filesystem::path folder_;
    const std::shared_ptr<spdlog::logger> log_;
    int pictures_ = 0;
    std::size_t lines_done_ = 0;
    // The step being played, and the one the pending action begins once done.
    std::string step_ {};
    std::optional<QString> pending_click_{};
    std::optional<std::string> pending_step_ {};
    int pending_attempts_ = 0;
    QTimer click_timer_{};
    // The windows in the order they were last shown.
    std::vector<QPointer<QWidget>> shown_order_ {};
    // Each window's last picture, and the windows shown whose picture is still to be taken.
    std::vector<std::pair<QPointer<QWidget>, QImage>> last_pictures_ {};
    std::vector<QPointer<QWidget>> awaiting_picture_ {};
};

} // namespace velmora::app
