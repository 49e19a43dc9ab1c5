#include "identity/scan_douchette.h"

#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QString>

#include <spdlog/spdlog.h>
#include <unicode/ustring.h>

#include "core/exception_barrier.h"
#include "core/log.h"

namespace velmora::identity {
namespace {

constexpr const char* SCAN_LOGGER_NAME = "velmora_vaccins";

// A set-up step that failed, with the text the listener reports.
class EchecInstallation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text cut to its first `limit` characters (code points of UTF-8, never half of one).
std::string couper(std::string texte, std::size_t limit)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const bool starts_character = (static_cast<unsigned char>(texte[i]) & 0xC0U) != 0x80U;
        if (starts_character && ++characters > limit) {
            texte.resize(i);
            break;
        }
    }
    return texte;
}

// UTF-8 of a UTF-16 text, an unpaired surrogate written as "?".
QByteArray utf8_avec_remplacement(std::u16string_view texte)
{
    if (texte.empty()) {
        return {};
    }
    const auto* source = reinterpret_cast<const UChar*>(texte.data());
    const auto length = static_cast<int32_t>(texte.size());
    int32_t needed = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(nullptr, 0, &needed, source, length, u'?', nullptr, &status);
    QByteArray utf8(needed, '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), needed, &needed, source, length, u'?', nullptr, &status);
    return U_FAILURE(status) ? QByteArray() : utf8;
}

const QRegularExpression& vid_pid()
{
    static const QRegularExpression pattern(QStringLiteral("VID_([0-9A-Fa-f]{4})&PID_([0-9A-Fa-f]{4})"));
    return pattern;
}

} // namespace

std::shared_ptr<spdlog::logger> scan_logger()
{
    return core::logger(SCAN_LOGGER_NAME);
}

std::string nom_appareil(std::u16string_view chemin)
{
    const QString path = QString::fromUtf16(chemin.data(), static_cast<qsizetype>(chemin.size()));
    const QRegularExpressionMatch match = vid_pid().match(path);
    if (match.hasMatch()) {
        return QStringLiteral("VID_%1&PID_%2")
            .arg(match.captured(1).toUpper(), match.captured(2).toUpper())
            .toStdString();
    }
    const QByteArray digest =
        QCryptographicHash::hash(utf8_avec_remplacement(chemin), QCryptographicHash::Sha1).toHex();
    return "hid_" + digest.left(8).toStdString();
}

// ---- listener ------------------------------------------------------------------------------------------------

EcouteurRawInput::EcouteurRawInput(std::unique_ptr<Decodeur> decodeur,
                                   std::shared_ptr<platform::RawInputSource> source,
                                   IndisponibleCallback on_indisponible)
    : decodeur_(decodeur ? std::move(decodeur) : std::make_unique<Decodeur>())
    , source_(std::move(source))
    , on_indisponible_(on_indisponible ? std::move(on_indisponible) : [](const std::string&) {})
    , log_(scan_logger())
{
}

EcouteurRawInput::~EcouteurRawInput()
{
    if (thread_.joinable()) {
        // The stop request needs the thread's identifier, known once the set-up has registered the listener
        // (or the listener has already ended).
        pret_.wait();
        arreter();
        thread_.join();
    }
}

void EcouteurRawInput::start()
{
    if (demarre_.exchange(true)) {
        return;
    }
    thread_ = core::start_thread(SCAN_THREAD_NAME, [this](const std::stop_token&) { run(); }, {log_, {}});
    if (!thread_.joinable()) {
        finir(std::string("thread ") + SCAN_THREAD_NAME + " not started");
    }
}

void EcouteurRawInput::run()
{
    if (!preparer()) {
        return;
    }
    finir(core::failure_text_of([this] {
        while (traiter(source_->wait_message())) {
        }
    }));
}

bool EcouteurRawInput::preparer()
{
    if (auto failure = core::failure_text_of([this] { installer(); })) {
        finir(std::move(failure));
        return false;
    }
    return true;
}

bool EcouteurRawInput::pomper()
{
    if (termine_) {
        return false;
    }
    try {
        while (const auto message = source_->poll_message()) {
            if (!traiter(*message)) {
                finir(std::nullopt);
                return false;
            }
        }
        return true;
    } catch (const std::exception& failure) {
        finir(std::string(failure.what()));
    } catch (...) {
        finir(std::string("unknown error"));
    }
    return false;
}

void EcouteurRawInput::installer()
{
    const platform::RawInputStep classe = source_->register_window_class(SCAN_WINDOW_CLASS);
    if (!classe.ok && classe.last_error != 0 && classe.last_error != platform::WIN_ERROR_CLASS_ALREADY_EXISTS) {
        throw EchecInstallation("RegisterClassW " + std::to_string(classe.last_error));
    }
    if (!source_->create_message_window(SCAN_WINDOW_CLASS, SCAN_WINDOW_TITLE).ok) {
        throw EchecInstallation("CreateWindowExW");
    }
    fenetre_ = true;
    if (!source_->register_keyboard_sink().ok) {
        throw EchecInstallation("RegisterRawInputDevices");
    }
    tid_ = source_->current_thread_id();
    pret_.set();
    // Without its ticks only the bursts without terminator go unjudged; the result is not looked at.
    source_->start_timer(SCAN_TIMER_ID, SCAN_TIMER_MS);
}

bool EcouteurRawInput::traiter(const platform::RawInputMessage& message)
{
    using Kind = platform::RawInputMessage::Kind;
    switch (message.kind) {
    case Kind::quit:
    case Kind::failed:
        return false;
    case Kind::timer:
        try {
            decodeur_->verifier_inactivite();
        } catch (...) {
            // The next tick checks again.
        }
        return true;
    case Kind::input:
        try {
            traiter_entree(message.record);
        } catch (...) {
            // That key event is lost; listening goes on.
        }
        return true;
    case Kind::other:
        return true;
    }
    return true;
}

void EcouteurRawInput::traiter_entree(const std::optional<platform::RawInputRecord>& record)
{
    if (!record || record->type != platform::WIN_RIM_TYPEKEYBOARD) {
        return;
    }
    const bool enfonce = (record->flags & platform::WIN_RI_KEY_BREAK) == 0;
    decodeur_->touche(nom(record->device), record->virtual_key, enfonce);
}

const std::string& EcouteurRawInput::nom(platform::RawDeviceHandle device)
{
    const auto found = noms_.find(device);
    if (found != noms_.end()) {
        return found->second;
    }
    const std::u16string chemin = source_->device_path(device).value_or(std::u16string());
    return noms_.emplace(device, nom_appareil(chemin)).first->second;
}

void EcouteurRawInput::finir(std::optional<std::string> echec)
{
    if (termine_.exchange(true)) {
        return;
    }
    if (fenetre_) {
        try {
            source_->destroy_window();
        } catch (...) {
            // The window ends with the thread anyway.
        }
    }
    if (echec) {
        const std::string texte = couper(std::move(*echec), ERREUR_MAX);
        {
            const std::lock_guard lock(erreur_mutex_);
            erreur_ = texte;
        }
        log_->warn("[SCAN] ecoute Raw Input indisponible: {}", texte);
        try {
            on_indisponible_(texte);
        } catch (...) {
            // The listener has ended either way.
        }
    }
    pret_.set();
}

void EcouteurRawInput::arreter()
{
    try {
        const platform::RawInputThreadId tid = tid_;
        if (tid != 0 && !termine_) {
            source_->post_quit(tid);
        }
    } catch (...) {
        // A stop request that fails changes nothing.
    }
}

std::optional<std::string> EcouteurRawInput::erreur() const
{
    const std::lock_guard lock(erreur_mutex_);
    return erreur_;
}

bool EcouteurRawInput::en_vie() const
{
    return demarre_ && !termine_;
}

// ---- stand-alone start ---------------------------------------------------------------------------------------

namespace {

// Calls the probe's operation, ignoring a missing probe and any failure.
template <typename Appel>
void vers_sonde(const ModulesHote& hote, Appel appel)
{
    try {
        if (!hote.charger_sonde_panier) {
            return;
        }
        if (const auto sonde = hote.charger_sonde_panier()) {
            appel(*sonde);
        }
    } catch (...) {
        // The probe is optional.
    }
}

} // namespace

DemarrageAutonome::DemarrageAutonome(ModulesHote hote)
    : hote_(std::move(hote))
{
}

std::shared_ptr<EcouteurRawInput> DemarrageAutonome::demarrer(std::function<bool()> vente_visible_fn,
                                                              std::function<void(const std::string&)> on_code)
{
    if (actif_ && actif_->en_vie()) {
        return actif_;
    }
    if (!hote_.charger_repere_stats) {
        throw std::runtime_error("repere_stats indisponible");
    }
    IncrementCompteur inc = hote_.charger_repere_stats();
    if (!inc) {
        throw std::runtime_error("repere_stats indisponible");
    }
    auto vus = std::make_shared<std::set<std::string>>();
    const ModulesHote hote = hote_;
    auto log = scan_logger();

    ScanCallback on_scan = [inc, vus, hote, log, vente_visible_fn, on_code](
                               const std::string& appareil, const std::string& ean13, const std::string& genre,
                               long long duree_ms, int touches) {
        inc(genre == "gs1" ? "scan_gs1" : "scan_ean13");
        if (on_code) {
            core::run_fail_open(log, spdlog::level::warn, [&] { on_code(ean13); }, "[SCAN] on_code en erreur : {}");
        }
        if (vus->insert(appareil).second) {
            inc("scan_appareil_nouveau");
            log->info("[SCAN] premier code valide recu de {} ({}, {} touches en {} ms)", appareil, genre, touches,
                      duree_ms);
        }
        std::optional<bool> vente_visible;
        if (vente_visible_fn) {
            try {
                vente_visible = vente_visible_fn();
            } catch (...) {
                vente_visible.reset();
            }
        }
        if (vente_visible) {
            inc(*vente_visible ? "scan_pendant_vente" : "scan_hors_vente");
        }
        vers_sonde(hote, [&](SondePanier& sonde) {
            sonde.scan({appareil, ean13, genre, duree_ms, touches, vente_visible});
        });
    };
    RejetCallback on_rejet = [inc, hote](const std::string& appareil, const std::string& raison, int longueur,
                                         long long duree_ms) {
        inc(raison == "cle" ? "scan_rejet_cle" : "scan_rejet_longueur");
        vers_sonde(hote, [&](SondePanier& sonde) { sonde.scan_rejet({appareil, raison, longueur, duree_ms}); });
    };
    auto decodeur = std::make_unique<Decodeur>(DecodeurOptions{std::move(on_scan), std::move(on_rejet), hote_.clock});
    auto source = hote_.source ? hote_.source() : platform::make_raw_input_source(hote_.clock);
    actif_ = std::make_shared<EcouteurRawInput>(std::move(decodeur), std::move(source),
                                                [inc](const std::string&) { inc("scan_indisponible"); });
    actif_->start();
    return actif_;
}

} // namespace velmora::identity
