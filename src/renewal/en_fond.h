#pragma once

// The outcome of a call to the renewal service, and the running of such a call on a short-lived background
// thread "renouvellement-comptoir" (one per call: no pool, no queue).

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/threads.h"

namespace velmora::renewal {

inline constexpr const char* THREAD_RENOUV = "renouvellement-comptoir";

// A record on success with an empty error key; no record and a non-empty key on failure.
struct Resultat {
    std::optional<nlohmann::json> data;
    std::string erreur;

    static Resultat echec(std::string erreur) { return {std::nullopt, std::move(erreur)}; }
};

// Runs `appel` on a new thread started by `starter` (core::start_detached when empty), then hands its result to
// `fin` on that thread. An exception of `appel` is logged with its kind only and `fin` receives
// (no record, "injoignable"); an exception of `fin` is caught by the thread's barrier. Everything both callables
// touch must be owned by them (values or shared ownership). A thread that cannot start is logged and dropped.
void en_fond(std::function<Resultat()> appel, std::function<void(const Resultat&)> fin = {},
             const core::DetachedStarter& starter = {});

} // namespace velmora::renewal
