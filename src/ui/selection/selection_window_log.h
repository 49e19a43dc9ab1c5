#pragma once

// Shared by the ticket window's source files: the program's logger, and the guard every slot of the window runs
// behind so that no exception reaches the event loop.

#include <exception>
#include <memory>
#include <utility>

#include <spdlog/logger.h>

#include "core/log.h"
#include "counter/process/app_log.h"

namespace velmora::ui {

inline std::shared_ptr<spdlog::logger> selection_log()
{
    return core::logger(counter::APP_LOGGER_NAME);
}

// `body` wrapped so that an exception it throws is logged at error level and goes no further. Arguments of the
// signal are dropped.
template <typename Body>
auto guarded_slot(const char* what, Body body)
{
    return [what, body = std::move(body)](auto&&...) {
        try {
            body();
        } catch (const std::exception& error) {
            selection_log()->error("[UI] erreur fen\u00eatre s\u00e9lection ({}): {}", what, error.what());
        } catch (...) {
            selection_log()->error("[UI] erreur fen\u00eatre s\u00e9lection ({}): erreur inconnue", what);
        }
    };
}

} // namespace velmora::ui
