#include "infra/tls_cooldown.h"

#include <algorithm>

#include "core/values.h"

namespace velmora::infra {

std::string pin_key(const std::string& host, int port)
{
    return host + ":" + std::to_string(port);
}

std::optional<double> cooldown_delay(int failures, bool is_connect_error)
{
    const int limit = is_connect_error ? MAX_CONNECT_FAILURES : MAX_TLS_FAILURES;
    if (failures < limit) {
        return std::nullopt;
    }
    const auto last_step = static_cast<int>(COOLDOWN_STEPS_S.size()) - 1;
    return COOLDOWN_STEPS_S[static_cast<std::size_t>(std::min(failures - limit, last_step))];
}

TlsCooldowns::TlsCooldowns(std::shared_ptr<const core::Clock> clock)
    : clock_(std::move(clock))
{
}

bool TlsCooldowns::cooldown_active(const CooldownKey& key) const
{
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(entries_, key, &Entry::key);
    return found != entries_.end() && clock_->monotonic() < found->until;
}

void TlsCooldowns::record_tls_failure(const CooldownKey& key, bool is_connect_error)
{
    const std::lock_guard lock(mutex_);
    auto found = std::ranges::find(entries_, key, &Entry::key);
    if (found == entries_.end()) {
        entries_.push_back(Entry{.key = key});
        found = std::prev(entries_.end());
    }
    found->failures += 1;
    if (const auto delay = cooldown_delay(found->failures, is_connect_error)) {
        found->until = clock_->monotonic() + *delay;
    }
}

void TlsCooldowns::clear_cooldown(const CooldownKey& key)
{
    const std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&key](const Entry& entry) { return entry.key == key; });
}

CooldownState TlsCooldowns::cooldown_state() const
{
    const double now = clock_->monotonic();
    CooldownState state;
    const std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
        if (entry.until <= now) {
            continue;
        }
        const auto name = pin_key(entry.key.host, entry.key.tls_port);
        const auto seconds_left = core::round_half_even_int(entry.until - now);
        const auto same_name = std::ranges::find(state, name, &CooldownState::value_type::first);
        if (same_name != state.end()) {
            same_name->second = seconds_left;
        } else {
            state.emplace_back(name, seconds_left);
        }
    }
    return state;
}

} // namespace velmora::infra
