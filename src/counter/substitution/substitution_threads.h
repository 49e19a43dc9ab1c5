#pragma once

// The two background threads of the substitution rules store that the program starts once the cache is
// loaded: the start-up pull of every channel, which ends by itself, and the version heartbeat every 300 s.
// Both are named threads behind the exception barrier; destroying the returned thread requests its stop and
// joins it (a request on the wire is cut short: what was not pulled is pulled at the next start). Each thread
// shares ownership of the store.

#include <memory>
#include <thread>

#include "core/threads.h"
#include "counter/substitution/substitution_store.h"

namespace velmora::counter {

inline constexpr const char* SUBSTITUTION_SYNC_THREAD = "substitution-sync";
inline constexpr const char* SUBSTITUTION_POLL_THREAD = "substitution-poll";

// `sync_all` once.
[[nodiscard]] std::jthread start_substitution_sync(
    std::shared_ptr<SubstitutionRulesStore> store, core::ThreadOptions options = {});

// `poll_loop` until stopped.
[[nodiscard]] std::jthread start_substitution_poll(
    std::shared_ptr<SubstitutionRulesStore> store, core::ThreadOptions options = {});

} // namespace velmora::counter
