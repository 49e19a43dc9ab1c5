#include "counter/model/checkup_gate.h"

#include <stdexcept>
#include <utility>

#include <QRegularExpression>
#include <QString>

#include "core/unicode_text.h"
#include "core/values.h"
#include "settings/config_values.h"

namespace velmora::counter {

AgeRanges default_age_ranges()
{
    return {{18, 25}, {45, 50}, {60, 65}, {70, 75}};
}

AgeRangesReading read_age_ranges_setting(const nlohmann::json& value)
{
    if (!core::truthy(value)) {
        return {};
    }
    if (!value.is_array()) {
        return {.error = "not a list of pairs: " + core::py_value_text(value)};
    }
    AgeRanges ranges;
    for (const nlohmann::json& pair : value) {
        if (!pair.is_array() || pair.size() != 2) {
            return {.error = "not a pair: " + core::py_value_text(pair)};
        }
        try {
            const long long low = settings::settings_int(pair[0]);
            const long long high = settings::settings_int(pair[1]);
            if (low <= high) {
                ranges.push_back({low, high});
            }
        } catch (const std::invalid_argument& error) {
            return {.error = error.what()};
        }
    }
    if (ranges.empty()) {
        return {};
    }
    return {.ranges = std::move(ranges)};
}

std::string age_ranges_text(const AgeRanges& ranges)
{
    std::string text = "[";
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += "(" + std::to_string(ranges[i].low) + ", " + std::to_string(ranges[i].high) + ")";
    }
    return text + "]";
}

// ---- CheckupSettings ---------------------------------------------------------------------------------------

AgeRanges CheckupSettings::age_ranges() const
{
    const std::lock_guard lock(mutex_);
    return age_ranges_;
}

void CheckupSettings::set_age_ranges(AgeRanges ranges)
{
    if (ranges.empty()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    age_ranges_ = std::move(ranges);
}

bool CheckupSettings::followup_enabled() const
{
    const std::lock_guard lock(mutex_);
    return followup_enabled_;
}

void CheckupSettings::set_followup_enabled(bool enabled)
{
    const std::lock_guard lock(mutex_);
    followup_enabled_ = enabled;
}

long long CheckupSettings::followup_days() const
{
    const std::lock_guard lock(mutex_);
    return followup_days_;
}

void CheckupSettings::set_followup_days(long long days)
{
    const std::lock_guard lock(mutex_);
    followup_days_ = days;
}

long long CheckupSettings::followup_block_days() const
{
    const std::lock_guard lock(mutex_);
    return followup_block_days_;
}

void CheckupSettings::set_followup_block_days(long long days)
{
    const std::lock_guard lock(mutex_);
    followup_block_days_ = days;
}

// ---- pure helpers ------------------------------------------------------------------------------------------

std::string_view age_source_text(AgeSource source)
{
    return source == AgeSource::Server ? "server" : "ocr";
}

std::optional<long long> patient_age_for_bilan(std::optional<long long> age_ocr,
                                               const nlohmann::json& eligibility_result)
{
    if (eligibility_result.is_object()) {
        const auto it = eligibility_result.find("patient_age");
        if (it != eligibility_result.end() && it->is_number_integer()) {
            if (const std::optional<long long> age = core::to_int(*it)) {
                return age;
            }
        }
    }
    return age_ocr;
}

std::string format_billed_date(const nlohmann::json& raw)
{
    // Digits in the Unicode sense, as the server's text may hold them.
    static const QRegularExpression DATE_AT_START(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2}))"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    const QString text = core::python_trimmed(QString::fromStdString(core::py_text_if_truthy(raw)));
    const QRegularExpressionMatch match = DATE_AT_START.match(text);
    if (!match.hasMatch()) {
        return {};
    }
    return (match.captured(3) + u'/' + match.captured(2) + u'/' + match.captured(1)).toStdString();
}

nlohmann::json bilan_prevention_item(long long age)
{
    return {{"category", BILAN_PREVENTION_STAT_CATEGORY},
            {"label", BILAN_PREVENTION_STAT_LABEL},
            {"rationale", BILAN_PREVENTION_RATIONALE},
            {"age", age},
            {"is_self", true}};
}

// ---- CheckupGate -------------------------------------------------------------------------------------------

CheckupGate::CheckupGate(const core::Clock& clock, const CheckupSettings& settings)
    : clock_(clock)
    , settings_(settings)
{
}

void CheckupGate::note_patient_age(std::optional<long long> age, AgeSource source)
{
    if (!age) {
        return;
    }
    const PatientAgeEntry entry{.age = *age, .noted_at = clock_.monotonic(), .source = source};
    const std::lock_guard lock(mutex_);
    const auto& current = memory_.last_patient_age;
    if (current && current->source == AgeSource::Server && source == AgeSource::Ocr) {
        return;
    }
    memory_.last_patient_age = entry;
}

void CheckupGate::reset_patient_age()
{
    const std::lock_guard lock(mutex_);
    memory_ = CheckupMemory{};
}

void CheckupGate::note_bilan_already_billed(bool billed, const nlohmann::json& days_since)
{
    std::optional<long long> days = days_since.is_number_integer() ? core::to_int(days_since) : std::nullopt;
    if (days && *days < 0) {
        days.reset();
    }
    const std::lock_guard lock(mutex_);
    memory_.already_billed = billed;
    memory_.days_since_billed = days;
}

std::optional<long long> CheckupGate::bilan_prevention_eligible_age(bool ignore_billed) const
{
    const CheckupMemory held = memory();
    if (held.already_billed && !ignore_billed) {
        return std::nullopt;
    }
    if (!held.last_patient_age) {
        return std::nullopt;
    }
    const PatientAgeEntry& entry = *held.last_patient_age;
    if (core::elapsed_seconds(entry.noted_at, clock_.monotonic()) > PATIENT_AGE_TTL_S) {
        return std::nullopt;
    }
    for (const AgeRange& range : settings_.age_ranges()) {
        if (range.low <= entry.age && entry.age <= range.high) {
            return entry.age;
        }
    }
    return std::nullopt;
}

std::optional<nlohmann::json> CheckupGate::bilan_prevention_eligibility(std::string_view bilan_url) const
{
    if (bilan_url.empty()) {
        return std::nullopt;
    }
    const std::optional<long long> age = bilan_prevention_eligible_age();
    if (!age) {
        return std::nullopt;
    }
    return bilan_prevention_item(*age);
}

std::optional<long long> CheckupGate::bilan_age_fallback(bool has_bilan_line, bool holds_eligibilities,
                                                         const std::function<bool()>& already_proposed_in_visit) const
{
    if (has_bilan_line || holds_eligibilities) {
        return std::nullopt;
    }
    if (already_proposed_in_visit && already_proposed_in_visit()) {
        return std::nullopt;
    }
    return bilan_prevention_eligible_age();
}

bool CheckupGate::bilan_followup_due(const FollowupQuery& query) const
{
    const bool enabled = query.enabled.value_or(settings_.followup_enabled());
    const long long window = query.window_days.value_or(settings_.followup_days());
    std::optional<long long> days = query.days_since;
    if (!days) {
        const std::lock_guard lock(mutex_);
        days = memory_.days_since_billed;
    }
    if (!enabled || !days || *days < 0) {
        return false;
    }
    return *days <= window;
}

CheckupMemory CheckupGate::memory() const
{
    const std::lock_guard lock(mutex_);
    return memory_;
}

} // namespace velmora::counter
