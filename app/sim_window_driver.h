#pragma once
// The simulated counter's view into the running program, off unless VELMORA_SIM_WINDOWS_DIR names a folder:
// every top-level window shown is saved there as a picture ("NNN-<class>.png", taken from the widget itself a
// moment after it shows), and each line appended to "clicks.txt" in that folder does what the pharmacist would:
//   <text>                        presses the visible button of that text (or whose label reads it), else clicks
//                                 the visible widget whose tooltip reads it (the edge tabs);
//   \ttype\t<placeholder>\t<text>  types the text into the visible input showing that placeholder, then Enter;
//   \tfault                       throws from a callback of the event loop, as a fault of the program would.
// The simulated desk has no web browser: the links the program opens are noted instead, by their host.
// Each is logged with the tag "[SIM]"; none of the lines logged holds any patient text.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <spdlog/logger.h>

#include "platform/folders.h"

class QUrl;
class QWidget;

namespace velmora::app {

inline constexpr const char* SIM_WINDOWS_DIR_ENV = "VELMORA_SIM_WINDOWS_DIR";
inline constexpr const char* SIM_CLICKS_FILE = "clicks.txt";
// The first word of a command line of the clicks file, after its leading tab.
inline constexpr const char* SIM_TYPE_COMMAND = "type";
inline constexpr const char* SIM_FAULT_COMMAND = "fault";
// What the fault thrown on request says.
inline constexpr const char* SIM_FAULT_MESSAGE = "simulated fault asked by the simulated counter";
// Delay between a window's show event and its picture, so that its layout and style have settled.
inline constexpr int SIM_GRAB_DELAY_MS = 400;
// Poll of the clicks file, and how many polls a requested button may take to appear.
inline constexpr int SIM_CLICK_POLL_MS = 250;
inline constexpr int SIM_CLICK_ATTEMPTS = 40;

// The picture's file name: a three-digit sequence number and the widget's class without namespace.
std::string sim_picture_name(int sequence, std::string_view class_name);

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
    void save_picture(const QPointer<QWidget>& window);
    void poll_clicks();
    // One line of the clicks file; true when done (false: try again at the next poll).
    bool perform(const QString& line);
    bool click_button(const QString& text);
    bool type_into(const QString& placeholder, const QString& text);

    const std::filesystem::path folder_;
    const std::shared_ptr<spdlog::logger> log_;
    int pictures_ = 0;
    std::size_t lines_done_ = 0;
    std::optional<QString> pending_click_{};
    int pending_attempts_ = 0;
    QTimer click_timer_{};
};

} // namespace velmora::app
