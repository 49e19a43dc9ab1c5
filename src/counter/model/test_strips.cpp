#include "counter/model/test_strips.h"

#include "core/ascii.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include <QCryptographicHash>
#include <QString>

#include "core/clock.h"
#include "core/log.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "settings/config_values.h"

namespace velmora::counter {

namespace {

const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it != object.end() ? &*it : nullptr;
}

nlohmann::json member_or_null(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* found = member(object, key);
    return found ? *found : nlohmann::json(nullptr);
}

// An integer the way a strict conversion reads it (an integer, a real truncated, a text of a decimal integer),
// or nothing.
std::optional<long long> strict_int(const nlohmann::json& value)
{
    try {
        return settings::settings_int(value);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

void replace_all(std::string& text, std::string_view placeholder, const std::string& value)
{
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

// a + b kept within the range of long long: past it, its nearest end.
long long saturated_sum(long long a, long long b)
{
    constexpr long long MAX = std::numeric_limits<long long>::max();
    constexpr long long MIN = std::numeric_limits<long long>::min();
    if (b > 0 && a > MAX - b) {
        return MAX;
    }
    if (b < 0 && a < MIN - b) {
        return MIN;
    }
    return a + b;
}

// a × b for positive factors, or nothing when the product goes past the range of long long.
std::optional<long long> exact_positive_product(long long a, long long b)
{
    if (a > std::numeric_limits<long long>::max() / b) {
        return std::nullopt;
    }
    return a * b;
}

} // namespace

std::string strips_identity_key(std::string_view nom, std::string_view prenom)
{
    using core::python_trimmed;
    using core::qstring;
    const QString text = python_trimmed(qstring(nom)).toUpper() + u'|' + python_trimmed(qstring(prenom)).toUpper();
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return digest.left(16).toStdString();
}

std::optional<long long> strips_units_for_code(const nlohmann::json& boxes, const nlohmann::json& code)
{
    const std::string text = core::python_trimmed_utf8(core::py_text_if_truthy(code));
    if (text.empty() || !boxes.is_object()) {
        return std::nullopt;
    }
    const nlohmann::json* found = member(boxes, text.c_str());
    if ((!found || found->is_null()) && text.size() == 13 && core::is_ascii_digits(text) && text.starts_with("340")) {
        const std::string cip7 = text.substr(5, 7);
        const auto significant = cip7.find_first_not_of('0');
        found = member(boxes, significant == std::string::npos ? "" : cip7.c_str() + significant);
    }
    if (!found) {
        return std::nullopt;
    }
    const std::optional<long long> units = strict_int(*found);
    if (!units || *units <= 0) {
        return std::nullopt;
    }
    return units;
}

void to_json(nlohmann::json& out, const StripsVerdict& verdict)
{
    out = {{"scanned_units", verdict.scanned_units},
           {"boxes", verdict.boxes},
           {"total", verdict.total},
           {"cap", verdict.cap},
           {"rationale", verdict.rationale}};
}

std::optional<StripsVerdict> strips_scan_verdict(const nlohmann::json& counter, const nlohmann::json& code,
                                                 const nlohmann::json& qty)
{
    if (!counter.is_object()) {
        return std::nullopt;
    }
    const nlohmann::json* boxes = member(counter, "boxes");
    const std::optional<long long> units =
        strips_units_for_code(boxes ? *boxes : nlohmann::json::object(), code);
    const long long quantity = strict_int(qty).value_or(1);
    if (!units || quantity <= 0) {
        return std::nullopt;
    }
    // Both factors are positive: a product past the range of long long is beyond any headroom.
    const std::optional<long long> exact = exact_positive_product(*units, quantity);
    const long long scanned = exact.value_or(std::numeric_limits<long long>::max());
    const nlohmann::json headroom = member_or_null(counter, "headroom");
    const std::optional<long long> room = headroom.is_number_integer() ? core::to_int(headroom) : std::nullopt;
    if (!room || (exact && scanned <= *room)) {
        return std::nullopt;
    }
    StripsVerdict verdict;
    verdict.scanned_units = scanned;
    verdict.boxes = quantity;
    verdict.total = saturated_sum(strict_int(member_or_null(counter, "consumed")).value_or(0), scanned);
    verdict.cap = member_or_null(counter, "cap");
    const nlohmann::json tpl = member_or_null(counter, "template");
    if (tpl.is_string()) {
        verdict.rationale = tpl.get<std::string>();
        replace_all(verdict.rationale, "{scanned}", std::to_string(verdict.scanned_units));
        replace_all(verdict.rationale, "{total}", std::to_string(verdict.total));
        replace_all(verdict.rationale, "{boxes}", std::to_string(verdict.boxes));
    }
    return verdict;
}

// ---- TestStrips --------------------------------------------------------------------------------------------

TestStrips::TestStrips(const core::Clock& clock)
    : clock_(clock)
{
}

void TestStrips::note_pending_strips(std::string_view nom, std::string_view prenom,
                                     const std::vector<nlohmann::json>& items)
{
    std::optional<PendingStrips> armed;
    for (const nlohmann::json& item : items) {
        const nlohmann::json* counter = member(item, "strips_counter");
        if (!counter || !counter->is_object() || !core::truthy(member_or_null(*counter, "boxes"))) {
            continue;
        }
        armed = PendingStrips{.counter = *counter,
                              .item = item,
                              .ts = clock_.monotonic(),
                              .key = strips_identity_key(nom, prenom),
                              .fired = false};
        break;
    }
    const std::lock_guard lock(pending_mutex_);
    pending_ = std::move(armed);
}

void TestStrips::reset_pending_strips()
{
    const std::lock_guard lock(pending_mutex_);
    pending_.reset();
}

std::optional<PendingStrips> TestStrips::pending_strips() const
{
    const std::lock_guard lock(pending_mutex_);
    return pending_;
}

std::optional<StripsFiring> TestStrips::fire_for_scan(const nlohmann::json& code, const nlohmann::json& qty,
                                                      double armed_max_age_s)
{
    const double now = clock_.monotonic();
    const std::lock_guard lock(pending_mutex_);
    if (!pending_ || pending_->fired || core::elapsed_seconds(pending_->ts, now) > armed_max_age_s) {
        return std::nullopt;
    }
    std::optional<StripsVerdict> verdict = strips_scan_verdict(pending_->counter, code, qty);
    if (!verdict) {
        return std::nullopt;
    }
    pending_->fired = true;
    return StripsFiring{.item = pending_->item, .verdict = std::move(*verdict)};
}

std::vector<nlohmann::json> TestStrips::filtrer_constat_bandelettes(const std::vector<nlohmann::json>& eligibilities,
                                                                    std::string_view nom, std::string_view prenom)
{
    const std::string key = strips_identity_key(nom, prenom);
    std::vector<nlohmann::json> kept;
    for (const nlohmann::json& item : eligibilities) {
        if (!core::py_text_if_truthy(item, "category").starts_with(STRIPS_CATEGORY_PREFIX)) {
            kept.push_back(item);
            continue;
        }
        nlohmann::json cooldown = STRIPS_CONSTAT_COOLDOWN_DAYS;
        if (const nlohmann::json* counter = member(item, "strips_counter")) {
            if (const nlohmann::json* days = member(*counter, "cooldown_days")) {
                cooldown = *days;
            }
        }
        if (strips_constat_a_afficher(key, cooldown)) {
            kept.push_back(item);
        } else {
            core::logger(APP_LOGGER_NAME)->info("[STRIPS] constat déjà montré à ce patient — non réaffiché");
        }
    }
    return kept;
}

bool TestStrips::strips_constat_a_afficher(const std::string& key, const nlohmann::json& cooldown_days,
                                           std::optional<double> now)
{
    const double at = now.value_or(clock_.wall());
    const double cooldown = core::to_float(cooldown_days).value_or(0.0);
    if (!(cooldown > 0.0)) {
        return true;
    }
    const std::lock_guard lock(seen_mutex_);
    // Signed on purpose: a wall clock set back before the last showing keeps the finding quiet until the
    // cool-down has passed again.
    if (const auto it = constat_seen_.find(key);
        it != constat_seen_.end() && at - it->second < cooldown * core::SECONDS_PER_DAY) {
        return false;
    }
    if (constat_seen_.size() >= STRIPS_CONSTAT_MAX_KEYS) {
        constat_seen_.clear();
    }
    constat_seen_[key] = at;
    return true;
}

} // namespace velmora::counter
