#pragma once

// How a print thread asks the pharmacist for a new printer set-up. The print service, on a configuration
// failure, calls request_printer_reconfiguration on its printing thread; the bridge, a Qt object living on the
// GUI thread, runs the modal printer settings dialog there and hands back whether it was accepted. The printing
// thread waits at most 180 s. Called on the GUI thread itself, the dialog runs at once and nothing waits.
//
// The dialog is supplied by the program (the printer settings dialog, opened with the station's printer name and
// scale, whose save button writes the new printer values before it accepts); the bridge only carries the call.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

#include "core/threads.h"

namespace velmora::counter {

// How long a print thread waits for the pharmacist's answer (seconds).
inline constexpr double RECONFIG_WAIT_SECONDS = 180.0;

// Runs the printer settings dialog modally on the GUI thread; true when it ended accepted. May throw.
using PrinterSettingsDialog = std::function<bool()>;

class PrinterReconfigBridge final : public QObject {
    Q_OBJECT

public:
    // Create on the GUI thread, after the application object.
    explicit PrinterReconfigBridge(PrinterSettingsDialog dialog, double wait_seconds = RECONFIG_WAIT_SECONDS,
                                   QObject* parent = nullptr);

    // Emits ask and waits for the answer: the dialog's, or false when it did not come within the wait. An answer
    // given after its request timed out is not used. One request at a time (the print service's lock sees to it).
    bool request();

Q_SIGNALS:
    // Connected automatically to the dialog: queued from another thread, direct on the GUI thread.
    void ask();

private:
    // Runs on the GUI thread; releases the waiting thread in every case, also when the dialog fails.
    void on_ask();

    const PrinterSettingsDialog dialog_;
    const double wait_seconds_;
    core::Event evt_;
    std::atomic<bool> accepted_{false};
};

// A bridge owned by shared pointers; the last owner deletes it on its own thread, or through the event loop
// when that owner is another thread.
std::shared_ptr<PrinterReconfigBridge> make_printer_reconfig_bridge(
    PrinterSettingsDialog dialog, double wait_seconds = RECONFIG_WAIT_SECONDS);

// Where print threads find the bridge: empty until the program creates it at start-up. Thread-safe.
class ReconfigBridgeSlot {
public:
    void install(std::shared_ptr<PrinterReconfigBridge> bridge);
    std::shared_ptr<PrinterReconfigBridge> bridge() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<PrinterReconfigBridge> bridge_;
};

// The print service's reconfiguration callback: false at once while no bridge exists, else the bridge's answer.
bool request_printer_reconfiguration(const ReconfigBridgeSlot& slot);

} // namespace velmora::counter
