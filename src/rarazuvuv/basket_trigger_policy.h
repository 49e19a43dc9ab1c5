#pragma once

// The rules the basket session applies to the three ways a basket can leave: RarAzuvuv's delivery-control
// dialog (F7), the patient leaving or changing in the billing window, and an idle delay after the last box.
// Pure functions without state; safe from any thread.

#include <optional>
#include <string_view>

namespace velmora::rarazuvuv {

// Long idle delay, used while a patient is detected at billing (a prescription in progress).
inline constexpr double IDLE_PATIENT_SECONDS = 90.0;

// Trigger names reported to the server in the `trigger` field of a basket analysis.
inline constexpr std::string_view API_TRIGGER_F7 = "f7";
inline constexpr std::string_view API_TRIGGER_PATIENT_GONE = "patient_gone";
inline constexpr std::string_view API_TRIGGER_IDLE = "idle";
inline constexpr std::string_view API_TRIGGER_IDLE_PATIENT = "idle_patient";

// Reasons of a forced send.
inline constexpr std::string_view REASON_F7_DELIVERY_CONTROL = "rarazuvuv_f7_delivery_control";
inline constexpr std::string_view REASON_PATIENT_WINDOW_CLOSED = "patient_window_closed";
inline constexpr std::string_view REASON_PATIENT_CHANGED = "patient_changed";

// Session states the policy judges.
inline constexpr std::string_view SESSION_STATE_COLLECTING = "COLLECTING";

// Whether a forced send may go now: only a basket being collected ("COLLECTING", exact) with at least one
// product. A basket already sent and an empty session are left alone.
bool should_force_send(std::string_view state, long long n_products);

// The idle delay: the long one while a patient is present, else the short one.
double choose_idle_seconds(bool patient_present, double short_s, double long_s);

// The trigger of a forced send: the reason, trimmed of white space, looked up exactly (case included);
// an unknown or missing reason gives the empty text, never a made-up trigger.
std::string_view trigger_from_reason(std::optional<std::string_view> reason);

// The trigger of a send on the idle delay: "idle_patient" from the long delay on (inclusive), else "idle".
std::string_view idle_trigger_name(double idle_s, double long_s = IDLE_PATIENT_SECONDS);

// Sticky presence: a reading at `ts` still counts at `now` when it is less than `ttl` seconds old.
// A `ts` of 0 or below means nothing was read yet.
bool is_recent(double ts, double now, double ttl);

} // namespace velmora::rarazuvuv
