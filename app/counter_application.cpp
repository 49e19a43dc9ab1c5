#include "app/counter_application.h"

#include <utility>

#include "core/exception_barrier.h"

namespace velmora::app {

CounterApplication::CounterApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void CounterApplication::set_crash_reporter(std::shared_ptr<const counter::CrashReporter> reporter)
{
    reporter_ = std::move(reporter);
}

bool CounterApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    const auto deliver = [&] { handled = QApplication::notify(receiver, event); };
    if (reporter_) {
        reporter_->run_on_main_thread(deliver);
    } else {
        core::run_guarded("MainThread", deliver);
    }
    return handled;
}

} // namespace velmora::app
