#pragma once
// The date and time of a session: the machine's own, or a fixed start chosen by the scenario from which the
// clock runs on (the counter is started with it, see scenario_run). The desk stamps RarAzuvuv's log lines and
// draws the patient's age with it, so that the counter and RarAzuvuv agree on the day.
#include <filesystem>
#include <optional>
#include <string>

#include <QDateTime>
#include <QElapsedTimer>

namespace velmora::sim {

class SessionClock {
public:
    // `start`: the local date and time the session starts at; nothing: the machine's clock.
    explicit SessionClock(std::optional<QDateTime> start = std::nullopt);

    // Starts the fixed clock again from its start (when the counter starts).
    void restart();
    QDateTime now() const;
    std::optional<QDateTime> start() const { return start_; }

private:
    const std::optional<QDateTime> start_;
    QElapsedTimer elapsed_ {};
};

// "AAAA-MM-JJTHH:MM:SS" (local time) read as a date and time; nothing when it does not read so.
std::optional<QDateTime> session_start_of(const std::string& text);

// libfaketime's library for threaded programs as Debian installs it (package libfaketime); nothing when absent.
std::optional<std::filesystem::path> faketime_library();

// libfaketime's FAKETIME for a program that starts at `start` and whose clock runs on from there: "@AAAA-MM-JJ
// HH:MM:SS".
std::string faketime_start(const QDateTime& start);

} // namespace velmora::sim
