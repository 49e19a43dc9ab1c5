#pragma once

// The worker that drives the reading of RarAzuvuv's billing screen: cycle after cycle it takes one read
// through the reader and hands it to the screen tracker, every 0.7 s while a patient or a sale is on screen
// and every 1.5 s at rest. It measures as it runs: every read is timed (wall and CPU time of this thread),
// RarAzuvuv's pulse is taken every 5 s, and every 10 minutes at rest the reading stops for 30 s while the pulse
// is taken every 2 s, so that RarAzuvuv's responsiveness with and without the reading can be compared. The
// measures reach the anonymous counters ("ecran_...") at most once a minute. Nothing here writes a patient's
// identity: the journal lines name control ids only.
//
// LectureEcran holds the loop's logic and state, each step callable directly on an injected clock;
// LectureEcranThread runs it on the named thread "lecture-ecran-wp".

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <spdlog/logger.h>

#include "core/clock.h"
#include "core/threads.h"
#include "rarazuvuv/ecran_reader.h"
#include "rarazuvuv/lecture_ecran_wp.h"

namespace velmora::rarazuvuv {

// The local kill switch: a workstation where it says no never starts the reading thread.
inline constexpr std::string_view ENV_KILL = "VELMORA_LECTURE_ECRAN";

using Environnement = std::map<std::string, std::string>;

// False when VELMORA_LECTURE_ECRAN, trimmed and lower-cased, is "0", "false", "off", "non" or "no"; true
// otherwise, also when absent or empty. Nothing: the process environment.
bool env_autorise(const std::optional<Environnement>& env = std::nullopt);

// Bucket labels of a duration in seconds; a value equal to a bound falls in the upper bucket.
// tranche_delai: bounds 2, 5, 15, 60 ("moins_2s", "2_5s", "5_15s", "15_60s", "plus_60s").
std::string tranche_delai(double secondes);
// tranche_releve: bounds 0.005, 0.02, 0.05, 0.15 ("moins_5ms", "5_20ms", "20_50ms", "50_150ms", "plus_150ms").
std::string tranche_releve(double secondes);
// tranche_ping: bounds 0.001, 0.005, 0.02, 0.1 ("moins_1ms", "1_5ms", "5_20ms", "20_100ms", "plus_100ms").
std::string tranche_ping(double secondes);

// Adds n to the anonymous counter of that name.
using Compteur = std::function<void(const std::string& nom, std::int64_t n)>;
// Writes one journal line.
using Journal = std::function<void(const std::string& texte)>;
using FabriqueLecteur = std::function<std::unique_ptr<LecteurEcran>()>;

// A journal writing each line at info level as "[ECRAN] <text>"; the "velmora" logger when none is given.
Journal journal_ecran(std::shared_ptr<spdlog::logger> log = {});

struct LectureEcranOptions {
    // The screen tracker; every member must be set.
    TrackerFeed suivi{};
    // A reader ready for use; none: run() builds one with `fabrique`.
    std::unique_ptr<LecteurEcran> lecteur{};
    // Builds the reader on the reading thread; empty: a LecteurFenetres with every default.
    FabriqueLecteur fabrique{};
    // The server switch, re-read at every cycle; empty: always active.
    std::function<bool()> actif{};
    Compteur compteur{};
    Journal journal{};
    // Monotonic time; null: the system's clock.
    std::shared_ptr<const core::Clock> clock{};
    // CPU seconds consumed so far by the calling thread; empty: this thread's CPU clock.
    std::function<double()> cpu{};
    // Seconds from the end of one measuring pause to the next being due; zero disables the pauses.
    double pause_toutes_s = 600.0;
};

class LectureEcran {
public:
    static constexpr double INTERVALLE_S = 0.7;       // period while a patient or a sale is on screen
    static constexpr double INTERVALLE_REPOS_S = 1.5; // period at rest
    static constexpr double LENT_S = 0.3;             // a read slower than this is counted
    static constexpr double PING_LECTURE_S = 5.0;     // pulse period while reading
    static constexpr double PING_PAUSE_S = 2.0;       // pulse period during a measuring pause
    static constexpr int PING_TIMEOUT_MS = 1000;
    static constexpr double PAUSE_TOUTES_S = 600.0;
    static constexpr double PAUSE_DUREE_S = 30.0;
    static constexpr double BILAN_S = 60.0;           // least time between two pourings by the step
    static constexpr double ATTENTE_ERREUR_S = 5.0;   // wait after a failed step, and while switched off
    static constexpr double ATTENTE_PAUSE_MAX_S = 2.0;
    static constexpr double ATTENTE_MIN_S = 0.05;
    static constexpr double PREMIER_PING_PAUSE_S = 1.0;

    // Reads the clock once to set the pulse, pause and pouring schedules. Throws std::invalid_argument when a
    // member of the tracker feed is missing.
    explicit LectureEcran(LectureEcranOptions options);

    LectureEcran(const LectureEcran&) = delete;
    LectureEcran& operator=(const LectureEcran&) = delete;

    // The thread body: builds the reader when none was given (on failure, one journal line naming the error's
    // type, and the end), then cycles until stop() and pours the measures once more.
    void run();
    // Sets the stop event: the loop ends at its next check and any wait returns at once. Any thread.
    void stop();

    // Builds the reader when none is held and writes the start line; false when the reader cannot be built.
    bool preparer();
    // One cycle of the loop at the clock's present time; returns the seconds to wait before the next.
    double cycle();
    // One step: measuring phase, read, pulse, pouring. True while a measuring pause is in progress.
    bool pas(std::optional<double> maintenant = std::nullopt);
    // The period of the cycles: at rest or with something on screen.
    double intervalle() const;
    // One timed read, handed to the tracker unless incomplete.
    void tour();
    // Pours the accumulated measures into the counter, in the order the names were first accumulated.
    void vider_mesures();

    // Every control id present in at least one applied read.
    const std::set<int>& champs_vus() const { return _champs_vus; }
    // The accumulated measures, in the order of pouring.
    const std::vector<std::pair<std::string, std::int64_t>>& mesures() const { return _mesures; }
    std::optional<double> fin_pause() const { return _fin_pause; }
    double prochaine_pause() const { return _prochaine_pause; }
    double prochain_ping() const { return _prochain_ping; }

private:
    double maintenant() const { return _clock->monotonic(); }
    // Adds 1 at once to the counter of that name; errors of the counter are swallowed.
    void _c(const std::string& nom) const;
    // Writes a journal line; errors of the journal are swallowed.
    void _dire(const std::string& texte) const;
    void accumuler(const std::string& nom, std::int64_t n);
    bool _phase(double maintenant);
    void _pinger(std::string_view phase);
    void nouveaux_champs(const ScreenRead& lecture);

    const TrackerFeed _suivi;
    std::unique_ptr<LecteurEcran> _lecteur;
    const FabriqueLecteur _fabrique;
    const std::function<bool()> _actif;
    const Compteur _compteur;
    const Journal _journal;
    const std::shared_ptr<const core::Clock> _clock;
    const std::function<double()> _cpu;
    const double _pause_toutes_s;

    core::Event _stop;
    std::set<int> _champs_vus{};
    std::vector<std::pair<std::string, std::int64_t>> _mesures{};
    double _prochain_ping = 0.0;
    double _prochaine_pause = 0.0;
    std::optional<double> _fin_pause{};
    double _bilan_t = 0.0;
};

// Runs a LectureEcran on the thread "lecture-ecran-wp", behind the exception barrier. The thread shares the
// ownership of the loop, so it never depends on this object's life. Destroying it stops and joins the thread.
class LectureEcranThread {
public:
    static constexpr const char* NOM = "lecture-ecran-wp";

    explicit LectureEcranThread(std::shared_ptr<LectureEcran> lecture);
    ~LectureEcranThread();

    LectureEcranThread(const LectureEcranThread&) = delete;
    LectureEcranThread& operator=(const LectureEcranThread&) = delete;

    // Starts the thread; does nothing when it was already started.
    void start();
    // Sets the stop event and joins the thread (the measures are poured before it ends).
    void stop();

    LectureEcran& lecture() { return *_lecture; }

private:
    const std::shared_ptr<LectureEcran> _lecture;
    std::jthread _thread{};
};

} // namespace velmora::rarazuvuv
