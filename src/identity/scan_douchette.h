#pragma once

// Background listener of keyboard-mode barcode scanners. It subscribes to Raw Input as a background sink (no
// keyboard hook: the foreground program keeps its keystrokes), receives a copy of every key event of every
// keyboard with the device that produced it, and hands each to one Decodeur (scan_burst_decoder.h), whose
// inactivity check it runs every 200 ms. Everything happens on its own thread "scan-douchette".
//
// A device is named only by its model ("VID_xxxx&PID_xxxx") or a short digest of its device path: the path,
// which may carry serial numbers and the user's log-on name, is never kept, logged or passed on. Neither keys
// nor codes are logged. The module logs through its own logger "velmora_vaccins", which writes where every
// other logger writes (core::logger: the application log, through the log guard).

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <spdlog/logger.h>

#include "core/clock.h"
#include "core/threads.h"
#include "identity/scan_burst_decoder.h"
#include "platform/raw_input.h"

namespace velmora::identity {

inline constexpr const char* SCAN_THREAD_NAME = "scan-douchette";
inline constexpr const char* SCAN_WINDOW_CLASS = "VelmoraScanDouchette";
inline constexpr const char* SCAN_WINDOW_TITLE = "sonde";
inline constexpr unsigned SCAN_TIMER_ID = 1;
inline constexpr unsigned SCAN_TIMER_MS = 200;
// Failure texts are cut to this many characters.
inline constexpr std::size_t ERREUR_MAX = 200;

// The module's own logger "velmora_vaccins", over the program's shared sink (core::logger).
std::shared_ptr<spdlog::logger> scan_logger();

// The identity of a device from its path: "VID_%s&PID_%s" of the first "VID_xxxx&PID_xxxx" in the path (markers
// in upper case, hexadecimal digits of either case, given back in upper case); otherwise "hid_" and the first 8
// lower-case hexadecimal digits of the SHA-1 digest of the path in UTF-8 (an unpaired surrogate encoded as "?").
std::string nom_appareil(std::u16string_view chemin);

using IndisponibleCallback = std::function<void(const std::string& raison)>;

class EcouteurRawInput {
public:
    // The listener owns its decoder. `on_indisponible` receives the failure text once when the listener fails.
    EcouteurRawInput(std::unique_ptr<Decodeur> decodeur, std::shared_ptr<platform::RawInputSource> source,
                     IndisponibleCallback on_indisponible = {});
    // Stops a started listener and joins its thread.
    ~EcouteurRawInput();

    EcouteurRawInput(const EcouteurRawInput&) = delete;
    EcouteurRawInput& operator=(const EcouteurRawInput&) = delete;

    // Starts the thread "scan-douchette" running run(); returns at once. A listener starts once: a second call
    // does nothing.
    void start();
    // The thread body: set-up, then the message loop until WM_QUIT or a GetMessageW error.
    void run();
    // Asks the listener to stop (posts WM_QUIT to its thread). Any thread; returns at once; raises nothing.
    // Does nothing before the set-up has registered the listener, nor after its loop has ended.
    void arreter();

    // Set once the Raw Input registration has succeeded, and again, in every case, when the listener ends.
    const core::Event& pret() const { return pret_; }
    // The failure text (at most 200 characters) when the listener failed; nothing otherwise.
    std::optional<std::string> erreur() const;
    // Whether the thread was started and its body has not ended yet.
    bool en_vie() const;

    // The two halves of run(), for a caller that drives the listener on its own thread (tests): the set-up,
    // true when the listener listens; then pomper() handles every message waiting now and answers false once
    // the loop has ended (stop, GetMessageW error or failure).
    bool preparer();
    bool pomper();

    const Decodeur& decodeur() const { return *decodeur_; }

private:
    void installer();
    // Handles one message; false when it ends the loop.
    bool traiter(const platform::RawInputMessage& message);
    void traiter_entree(const std::optional<platform::RawInputRecord>& record);
    const std::string& nom(platform::RawDeviceHandle device);
    // Ends the listener: the window goes, a failure is reported, `pret` is set last.
    void finir(std::optional<std::string> echec);

    std::unique_ptr<Decodeur> decodeur_;
    std::shared_ptr<platform::RawInputSource> source_;
    IndisponibleCallback on_indisponible_;
    std::shared_ptr<spdlog::logger> log_;

    bool fenetre_ = false;
    std::atomic<platform::RawInputThreadId> tid_{0};
    std::map<platform::RawDeviceHandle, std::string> noms_;
    core::Event pret_;
    std::atomic<bool> demarre_{false};
    std::atomic<bool> termine_{false};
    mutable std::mutex erreur_mutex_;
    std::optional<std::string> erreur_;
    std::jthread thread_;
};

// ---- stand-alone start for a host program --------------------------------------------------------------------

// What the host's basket probe receives for a scan and for a rejection.
struct ScanSonde {
    std::string appareil{};
    std::string ean13{};
    std::string type_code{};
    long long duree_ms = 0;
    int touches = 0;
    std::optional<bool> vente_visible{};
};
struct RejetSonde {
    std::string appareil{};
    std::string raison{};
    int longueur = 0;
    long long duree_ms = 0;
};

// The host's basket probe (operations `scan` and `scan_rejet`).
class SondePanier {
public:
    virtual ~SondePanier() = default;
    virtual void scan(const ScanSonde& scan) = 0;
    virtual void scan_rejet(const RejetSonde& rejet) = 0;
};

// The counters module's operation `inc`, given a counter name.
using IncrementCompteur = std::function<void(const std::string& nom)>;

// What a host program supplies to the stand-alone start.
struct ModulesHote {
    // Loads the counters module and gives its `inc`; throws (or is empty) when the module is missing.
    std::function<IncrementCompteur()> charger_repere_stats{};
    // Loads the basket probe at each event; null or a throw when it is missing (ignored).
    std::function<std::shared_ptr<SondePanier>()> charger_sonde_panier{};
    // The Raw Input source of each new listener.
    std::function<std::shared_ptr<platform::RawInputSource>()> source{};
    // The decoders' clock (the system's when empty).
    std::shared_ptr<const core::Clock> clock{};
};

// The stand-alone start `demarrer`: keeps the active listener, and replaces it once its thread has ended.
// Called from one thread at a time.
class DemarrageAutonome {
public:
    explicit DemarrageAutonome(ModulesHote hote);

    // The active listener while its thread is alive (the arguments are then not used); otherwise a new
    // listener, started, counting scans and rejections through the host's counters and feeding its probe.
    // `vente_visible_fn` answers whether a sale is on the screen; `on_code` receives each valid code. Throws
    // when the counters module cannot be loaded.
    std::shared_ptr<EcouteurRawInput> demarrer(std::function<bool()> vente_visible_fn = {},
                                               std::function<void(const std::string&)> on_code = {});

private:
    ModulesHote hote_;
    std::shared_ptr<EcouteurRawInput> actif_;
};

} // namespace velmora::identity
