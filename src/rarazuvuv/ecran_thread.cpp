#include "rarazuvuv/ecran_thread.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <typeinfo>

#include <QString>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "platform/thread_cpu.h"

namespace velmora::rarazuvuv {
namespace {

struct Tranche {
    double borne;
    const char* label;
};

// The label of the first bucket whose (exclusive) upper bound is above the value, else `dessus`.
std::string tranche(double secondes, const std::array<Tranche, 4>& tranches, const char* dessus)
{
    for (const auto& t : tranches) {
        if (secondes < t.borne) {
            return t.label;
        }
    }
    return dessus;
}

// Seconds as whole microseconds, truncated towards zero.
std::int64_t microsecondes(double secondes)
{
    return static_cast<std::int64_t>(secondes * 1'000'000.0);
}

// The type name of the exception in flight (demangled), or "unknown" for what is not a standard exception.
std::string nom_type_erreur()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return core::demangled_type_name(&typeid(error));
    } catch (...) {
        return "unknown";
    }
}

std::string liste_ids(const std::vector<int>& ids)
{
    std::string text = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
    }
    return text + "]";
}

const TrackerFeed& feed_complet(const TrackerFeed& feed)
{
    if (!feed.complet()) {
        throw std::invalid_argument("LectureEcran: the tracker feed lacks a member");
    }
    return feed;
}

} // namespace

bool env_autorise(const std::optional<Environnement>& env)
{
    QString value;
    if (env) {
        if (const auto it = env->find(std::string(ENV_KILL)); it != env->end()) {
            value = QString::fromStdString(it->second);
        }
    } else {
        value = qEnvironmentVariable(std::string(ENV_KILL).c_str());
    }
    static constexpr std::array<const char*, 5> REFUS = {"0", "false", "off", "non", "no"};
    const QString normalised = value.trimmed().toLower();
    return std::none_of(REFUS.begin(), REFUS.end(), [&](const char* no) { return normalised == QLatin1String(no); });
}

std::string tranche_delai(double secondes)
{
    return tranche(secondes, {{{2.0, "moins_2s"}, {5.0, "2_5s"}, {15.0, "5_15s"}, {60.0, "15_60s"}}}, "plus_60s");
}

std::string tranche_releve(double secondes)
{
    return tranche(secondes, {{{0.005, "moins_5ms"}, {0.02, "5_20ms"}, {0.05, "20_50ms"}, {0.15, "50_150ms"}}},
                   "plus_150ms");
}

std::string tranche_ping(double secondes)
{
    return tranche(secondes, {{{0.001, "moins_1ms"}, {0.005, "1_5ms"}, {0.02, "5_20ms"}, {0.1, "20_100ms"}}},
                   "plus_100ms");
}

Journal journal_ecran(std::shared_ptr<spdlog::logger> log)
{
    if (!log) {
        log = core::logger("velmora");
    }
    return [log](const std::string& texte) { log->info("[ECRAN] {}", texte); };
}

LectureEcran::LectureEcran(LectureEcranOptions options)
    : _suivi(feed_complet(options.suivi))
    , _lecteur(std::move(options.lecteur))
    , _fabrique(std::move(options.fabrique))
    , _actif(options.actif ? std::move(options.actif) : std::function<bool()>([] { return true; }))
    , _compteur(std::move(options.compteur))
    , _journal(std::move(options.journal))
    , _clock(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
    , _cpu(options.cpu ? std::move(options.cpu) : std::function<double()>(platform::thread_cpu_seconds))
    , _pause_toutes_s(options.pause_toutes_s)
{
    const double now = maintenant();
    _prochain_ping = now;
    _prochaine_pause = now + _pause_toutes_s;
    _bilan_t = now;
}

void LectureEcran::run()
{
    if (!preparer()) {
        return;
    }
    while (!_stop.is_set()) {
        _stop.wait(cycle());
    }
    vider_mesures();
}

void LectureEcran::stop()
{
    _stop.set();
}

bool LectureEcran::preparer()
{
    if (!_lecteur) {
        try {
            _lecteur = _fabrique ? _fabrique() : std::make_unique<LecteurFenetres>();
            if (!_lecteur) {
                throw std::runtime_error("no reader");
            }
        } catch (...) {
            _dire("lecture de l'écran impossible sur ce poste : " + nom_type_erreur());
            return false;
        }
    }
    _dire("lecture de l'écran RarAzuvuv démarrée (en parallèle, mesure seule)");
    return true;
}

double LectureEcran::cycle()
{
    const double debut = maintenant();
    if (!_actif()) {
        // Switched off: any pause in progress is abandoned, nothing is read and nothing is pinged.
        if (_suivi.en_pause()) {
            _suivi.reprendre();
        }
        _fin_pause.reset();
        vider_mesures();
        return ATTENTE_ERREUR_S;
    }
    bool en_pause = false;
    try {
        en_pause = pas(debut);
    } catch (...) {
        _c("ecran_releve_erreur");
        return ATTENTE_ERREUR_S;
    }
    const double now = maintenant();
    // Cycles start one interval apart whatever the step cost; a pause waits for its next pulse.
    const double attente = en_pause ? std::min(ATTENTE_PAUSE_MAX_S, _prochain_ping - now)
                                    : intervalle() - core::elapsed_seconds(debut, now);
    return std::max(ATTENTE_MIN_S, attente);
}

bool LectureEcran::pas(std::optional<double> maintenant_s)
{
    const double now = maintenant_s.value_or(maintenant());
    if (!_lecteur) {
        throw std::logic_error("LectureEcran: no reader");
    }
    const bool en_pause = _phase(now);
    if (!en_pause) {
        tour();
    }
    if (now >= _prochain_ping) {
        // The read of this cycle is already applied: the phase says what the screen shows now.
        _pinger(en_pause ? "pause" : (_suivi.au_repos() ? "lecture" : "vente"));
        _prochain_ping = now + (en_pause ? PING_PAUSE_S : PING_LECTURE_S);
    }
    if (core::elapsed_seconds(_bilan_t, now) >= BILAN_S) {
        _bilan_t = now;
        vider_mesures();
    }
    return en_pause;
}

double LectureEcran::intervalle() const
{
    return _suivi.au_repos() ? INTERVALLE_REPOS_S : INTERVALLE_S;
}

bool LectureEcran::_phase(double now)
{
    if (_fin_pause) {
        if (now < *_fin_pause) {
            return true;
        }
        _fin_pause.reset();
        _prochaine_pause = now + _pause_toutes_s;
        _suivi.reprendre();
        return false; // this same cycle reads
    }
    // A pause due while something is on screen waits for the first cycle at rest.
    if (_pause_toutes_s > 0.0 && now >= _prochaine_pause && _suivi.au_repos()) {
        _fin_pause = now + PAUSE_DUREE_S;
        _suivi.suspendre();
        accumuler("ecran_pause_mesure", 1);
        _prochain_ping = now + PREMIER_PING_PAUSE_S;
        return true;
    }
    return false;
}

void LectureEcran::_pinger(std::string_view phase)
{
    const Pouls pouls = _lecteur->pinger(PING_TIMEOUT_MS);
    if (pouls.statut == Pouls::Statut::SansFenetre) {
        return;
    }
    const std::string prefixe = "ecran_ping_" + std::string(phase) + "_";
    accumuler(prefixe + "n", 1);
    if (pouls.statut == Pouls::Statut::Perdu) {
        accumuler(prefixe + "perdu", 1);
        return;
    }
    const double secondes = pouls.secondes.value_or(0.0);
    accumuler(prefixe + "us", microsecondes(secondes));
    accumuler(prefixe + tranche_ping(secondes), 1);
}

void LectureEcran::tour()
{
    const double mur0 = maintenant();
    const double cpu0 = _cpu();

    const ScreenRead lecture = _lecteur->relever();
    if (_lecteur->refus() != 0) {
        _c("ecran_releve_refus");
    }
    if (_lecteur->duree() > LENT_S) {
        _c("ecran_releve_lent");
    }
    if (_lecteur->incomplet()) {
        _c("ecran_releve_incomplet");
        return; // an incomplete read never reaches the tracker
    }
    _suivi.appliquer(lecture);

    const double mur = core::elapsed_seconds(mur0, maintenant());
    const double cpu = std::max(0.0, _cpu() - cpu0);
    accumuler("ecran_releves", 1);
    if (!lecture) {
        accumuler("ecran_releves_sans_wp", 1);
    }
    accumuler("ecran_releve_us", microsecondes(mur));
    accumuler("ecran_releve_cpu_us", microsecondes(cpu));
    accumuler("ecran_releve_duree_" + tranche_releve(mur), 1);
    nouveaux_champs(lecture);
}

void LectureEcran::nouveaux_champs(const ScreenRead& lecture)
{
    if (!lecture) {
        return;
    }
    std::vector<int> nouveaux; // increasing, as the map is ordered
    for (const auto& [id, texte] : *lecture) {
        if (!_champs_vus.contains(id)) {
            nouveaux.push_back(id);
        }
    }
    if (nouveaux.empty()) {
        return;
    }
    const bool premiers = _champs_vus.empty();
    _champs_vus.insert(nouveaux.begin(), nouveaux.end());
    for (const int id : nouveaux) {
        _c("ecran_champ_vu_" + std::to_string(id));
    }
    if (premiers) {
        _dire("champs RarAzuvuv lus : " + core::capped_for_log(liste_ids(nouveaux)));
    }
}

void LectureEcran::accumuler(const std::string& nom, std::int64_t n)
{
    const auto it = std::find_if(_mesures.begin(), _mesures.end(), [&](const auto& m) { return m.first == nom; });
    if (it == _mesures.end()) {
        _mesures.emplace_back(nom, n);
    } else {
        it->second += n;
    }
}

void LectureEcran::vider_mesures()
{
    const auto mesures = std::exchange(_mesures, {});
    if (!_compteur) {
        return;
    }
    for (const auto& [nom, n] : mesures) {
        if (n <= 0) {
            continue;
        }
        try {
            _compteur(nom, n);
        } catch (...) {
            // The count is lost; the other names still go.
        }
    }
}

void LectureEcran::_c(const std::string& nom) const
{
    if (!_compteur) {
        return;
    }
    try {
        _compteur(nom, 1);
    } catch (...) {
    }
}

void LectureEcran::_dire(const std::string& texte) const
{
    if (!_journal) {
        return;
    }
    try {
        _journal(texte);
    } catch (...) {
    }
}

LectureEcranThread::LectureEcranThread(std::shared_ptr<LectureEcran> lecture)
    : _lecture(std::move(lecture))
{
    if (!_lecture) {
        throw std::invalid_argument("LectureEcranThread: no loop");
    }
}

LectureEcranThread::~LectureEcranThread()
{
    stop();
}

void LectureEcranThread::start()
{
    if (_thread.joinable()) {
        return;
    }
    _thread = core::start_thread(NOM, [lecture = _lecture](std::stop_token) { lecture->run(); });
}

void LectureEcranThread::stop()
{
    _lecture->stop();
    if (!_thread.joinable()) {
        return;
    }
    if (_thread.get_id() == std::this_thread::get_id()) {
        _thread.detach(); // stopped from its own thread: it ends on its shared loop
        return;
    }
    _thread.join();
}

} // namespace velmora::rarazuvuv
