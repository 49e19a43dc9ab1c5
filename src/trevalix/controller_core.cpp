#include "trevalix/controller_core.h"

#include "core/exception_barrier.h"
#include "core/gui_handoff.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

EnvironmentReader environment_of(const TrevalixOptions& options)
{
    return options.env ? options.env : process_environment();
}

std::shared_ptr<const core::Clock> clock_of(const TrevalixOptions& options)
{
    return options.facilities.clock ? options.facilities.clock : std::make_shared<const core::SystemClock>();
}

} // namespace

nlohmann::ordered_json TrevalixStats::to_json() const
{
    return {{"captured", captured.load()}, {"missed", missed.load()},     {"results", results.load()},
            {"alerts", alerts.load()},     {"observed", observed.load()}, {"matched", matched.load()}};
}

TrevalixCore::TrevalixCore(TrevalixOptions options)
    : options_(std::move(options))
    , clock_(clock_of(options_))
    , spool_dir_(options_.spool_dir.value_or(default_spool_dir(environment_of(options_))))
    , watch_dir_(options_.watch_dir.value_or(default_watch_dir(environment_of(options_))))
    , identity_(std::make_shared<IdentityStore>(IDENTITY_TTL_S, clock_))
    , sale_(std::make_shared<SaleWindow>(SaleWindowOptions{.clock = clock_}))
    , flags_(std::make_shared<const TrevalixFlags>())
{
}

void TrevalixCore::attach(QObject* context, TrevalixGuiSink* sink)
{
    const std::lock_guard lock(gui_mutex_);
    gui_context_ = context;
    gui_sink_ = sink;
}

void TrevalixCore::post(std::function<void(TrevalixGuiSink&)> message) const
{
    const std::lock_guard lock(gui_mutex_);
    if (gui_context_ == nullptr || gui_sink_ == nullptr) {
        return;
    }
    TrevalixGuiSink* sink = gui_sink_;
    core::post_to_gui(gui_context_, [sink, message = std::move(message)] {
        core::run_fail_open(trevalix_log(), spdlog::level::warn, [&] { message(*sink); },
                            "[TREVALIX] message ignoré : {}");
    });
}

void TrevalixCore::event(const std::string& name, const nlohmann::json& payload) const
{
    if (!options_.on_event) {
        return;
    }
    try {
        options_.on_event(name, payload);
    } catch (...) {
        // The host's statistics never reach the counter's flow.
    }
}

TrevalixFlags TrevalixCore::flags() const
{
    const std::lock_guard lock(flags_mutex_);
    return *flags_;
}

void TrevalixCore::set_flags(const TrevalixFlags& flags)
{
    auto snapshot = std::make_shared<const TrevalixFlags>(flags);
    const std::lock_guard lock(flags_mutex_);
    flags_ = std::move(snapshot);
}

TrevalixCore::Services TrevalixCore::services() const
{
    const std::lock_guard lock(services_mutex_);
    return services_;
}

std::shared_ptr<const ApiClient> TrevalixCore::api() const
{
    return services().api;
}

std::shared_ptr<BasketMonitor> TrevalixCore::basket() const
{
    return services().basket;
}

bool TrevalixCore::capture_running() const
{
    const std::lock_guard lock(services_mutex_);
    return services_.spool || services_.watcher;
}

} // namespace velmora::trevalix
