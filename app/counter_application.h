#pragma once
// The counter's Qt application: every event-loop callback of the main thread runs behind the crash barrier, so
// an exception escaping a slot or an event handler is reported and never ends the process.
#include <functional>
#include <memory>

#include <QApplication>

#include "counter/reports/crash_reports.h"

namespace velmora::app {

class CounterApplication final : public QApplication {
public:
    CounterApplication(int& argc, char** argv);

    // From then on, what escapes a callback is reported through `reporter`; before, it is logged.
    void set_crash_reporter(std::shared_ptr<const counter::CrashReporter> reporter);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::shared_ptr<const counter::CrashReporter> reporter_{};
};

} // namespace velmora::app
