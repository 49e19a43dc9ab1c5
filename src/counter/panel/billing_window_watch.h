#pragma once

// A diagnostic observer of RarAzuvuv's billing window: at every monitoring step it is told which billing window
// was found (or none) and who was read in its patient panel, counts how the window and its title behave
// (opened, closed, replaced, retitled) and how patient changes line up with them, and answers one log line per
// notable change plus a summary of all counts every SUMMARY_EVERY_S. It exists to learn from the log whether
// RarAzuvuv opens a new billing window or retitles the same one when the patient changes; nothing else reads it.
//
// No title, name or patient data ever reaches a line: titles are reduced to salted signatures and patients to
// their salted visit key, both kept in memory only with the salt. Counters live for the whole process.
//
// Used by the monitoring thread only: no lock, not to be shared between threads.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/desk/desk.h"
#include "platform/windows.h"

namespace velmora::counter {

struct FacturationWatcherOptions {
    // Bytes prefixed to every title before hashing; empty: 16 bytes from the system's secure random source.
    std::string salt{};
    // Read for its monotonic time; the system's clock when empty.
    std::shared_ptr<const core::Clock> clock{};
};

class FacturationWatcher {
public:
    // Minimum seconds between two summary lines; the first comes this long after construction.
    static constexpr double SUMMARY_EVERY_S = 1800.0;

    explicit FacturationWatcher(FacturationWatcherOptions options = {});

    // The first 8 lower-case hexadecimal digits of SHA-256(salt + UTF-8 title); nothing for no title.
    std::optional<std::string> title_signature(const std::optional<std::string>& title) const;

    // One observation: the billing window's handle (nothing when none was found), its title (nothing when it
    // could not be read) and the visit key of the patient read (nothing or empty when none). Answers the lines
    // to log, in the order they arose, possibly none.
    std::vector<std::string> observe(std::optional<platform::WindowHandle> hwnd,
                                     const std::optional<std::string>& title,
                                     const std::optional<std::string>& patient_key);

    // Counter name -> count; a counter appears once it was first incremented.
    const std::map<std::string, long long>& counters() const { return counters_; }

private:
    struct LastIdentity {
        std::string patient_key;
        platform::WindowHandle hwnd;
        std::optional<std::string> title_sig;
    };

    void count(const std::string& name);

    const std::string salt_;
    const std::shared_ptr<const core::Clock> clock_;
    std::optional<platform::WindowHandle> hwnd_{};
    std::optional<std::string> title_sig_{};
    std::optional<LastIdentity> last_ident_{};
    double last_summary_;
    std::map<std::string, long long> counters_{};
};

// The visit key of a name and first name (the visit marks' salted key), or nothing.
using PassageKeyFn = std::function<std::optional<std::string>(const std::string& nom, const std::string& prenom)>;

struct FactWatchFacilities {
    // Reads the billing window's title; empty on a workstation without the window functions (every title is
    // then nothing).
    std::shared_ptr<const platform::WindowSystem> windows{};
    // Empty: no patient key.
    PassageKeyFn passage_key{};
};

// One monitoring step: the title of `hwnd`, the visit key of the name and first name as read (nothing unless
// both are given), one observation, and each answered line logged at INFO as "[FACT-WATCH] <line>". Called with
// nothing when no billing window was found. Never throws: a title that cannot be read, or any failure, ends the
// step in one DEBUG line "[FACT-WATCH] observation impossible : <reason>" with nothing observed.
void fact_watch(FacturationWatcher& watcher, const FactWatchFacilities& facilities,
                std::optional<platform::WindowHandle> hwnd, const std::optional<std::string>& nom = std::nullopt,
                const std::optional<std::string>& prenom = std::nullopt);

} // namespace velmora::counter
