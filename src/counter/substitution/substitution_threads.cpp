#include "counter/substitution/substitution_threads.h"

#include <utility>

#include "counter/process/app_log.h"

namespace velmora::counter {

namespace substitution_threads {

core::ThreadOptions on_app_log(core::ThreadOptions options)
{
    if (!options.logger) {
        options.logger = app_log();
    }
    return options;
}

} // namespace substitution_threads

std::jthread start_substitution_sync(std::shared_ptr<SubstitutionRulesStore> store, core::ThreadOptions options)
{
    return core::start_thread(
        SUBSTITUTION_SYNC_THREAD,
        [store = std::move(store)](std::stop_token stop) {
            if (store) {
                store->sync_all(stop);
            }
        },
        substitution_threads::on_app_log(std::move(options)));
}

std::jthread start_substitution_poll(std::shared_ptr<SubstitutionRulesStore> store, core::ThreadOptions options)
{
    return core::start_thread(
        SUBSTITUTION_POLL_THREAD,
        [store = std::move(store)](std::stop_token stop) {
            if (store) {
                store->poll_loop(stop);
            }
        },
        substitution_threads::on_app_log(std::move(options)));
}

} // namespace velmora::counter
