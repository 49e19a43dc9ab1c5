#pragma once

// The two display settings of the counter's windows that the server may change while the program runs: the
// font scale every widget size goes through, and how long the eligibility bubble stays on screen.

#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

namespace velmora::counter {

inline constexpr double FONT_SCALE_DEFAULT = 0.9;
inline constexpr double FONT_SCALE_MIN = 0.7;
inline constexpr double FONT_SCALE_MAX = 1.2;
inline constexpr int NOTIF_DISPLAY_SECONDS_DEFAULT = 30;
inline constexpr int NOTIF_DISPLAY_SECONDS_MIN = 5;
inline constexpr int NOTIF_DISPLAY_SECONDS_MAX = 90;

// A pixel size at scale 1 under `font_scale`: the product rounded half to even, at least 1.
int scaled_size(double val, double font_scale);

// A served font scale clamped to 0.7-1.2; nothing when it is not a number.
std::optional<double> served_font_scale(const nlohmann::json& value);

// The bubble's display time in milliseconds for a served number of seconds: the value read as an integer (a
// decimal number truncated toward zero, a text holding an integer literal with blanks around it allowed, a
// flag as 1 or 0), clamped to 5..90 seconds, times 1000. Nothing when it cannot be read as an integer (null,
// the empty text, "12.5", letters, a non-finite number, a list ...).
std::optional<int> notif_display_ms_for(const nlohmann::json& seconds);

// The process's display settings, shared between the GUI thread (sizes, bubbles), the settings poll and the
// basket workers. Thread-safe; every read is a copy.
class DisplayScale {
public:
    DisplayScale() = default;
    DisplayScale(const DisplayScale&) = delete;
    DisplayScale& operator=(const DisplayScale&) = delete;

    double font_scale() const;
    // Replaces the scale with the served value clamped to 0.7-1.2; a value that is not a number changes nothing.
    // Answers whether the scale changed.
    bool set_font_scale(const nlohmann::json& served);

    // A size in pixels at scale 1 under the current scale.
    int s(double val) const;

    int notif_display_ms() const;
    // Stores the clamped served display time; a value that cannot be read leaves the current one. Answers
    // whether the stored value changed. Never throws.
    bool set_notif_display_seconds(const nlohmann::json& val);

private:
    mutable std::mutex mutex_;
    double font_scale_ = FONT_SCALE_DEFAULT;
    int notif_display_ms_ = NOTIF_DISPLAY_SECONDS_DEFAULT * 1000;
};

} // namespace velmora::counter
