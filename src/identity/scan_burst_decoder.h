#pragma once

// Decoder of keyboard-mode barcode scanners. A scanner in keyboard mode types the code it reads as a fast run
// of key presses ended by Enter or Tab. The decoder receives every raw key event of every keyboard, tagged with
// the device that produced it, keeps per device only bursts of digits typed at machine speed, and turns each
// finished burst into an EAN-13 product code (scan callback) or a rejection that carries its reason, its digit
// count and its duration, never its digits (rejection callback).
//
// Works on Windows virtual-key codes, so keyboard layouts do not matter: the top-row digits, the numeric keypad
// and ALT codes typed on the keypad (ALT held, 0 0 4 8, ALT released gives "0") are all read.
//
// Not thread-safe: every call comes from one thread (the listener's message thread); the callbacks run on that
// thread, inside the call that ended the burst, and must return at once. A callback's exception reaches the
// caller of touche / verifier_inactivite; the burst has been taken out of the buffer before the callback runs.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <deque>

#include "core/clock.h"

namespace velmora::identity {

// A digit arriving more than this after the device's previous key event starts a new burst (exactly 0.12 s
// continues it).
inline constexpr double RAFALE_GAP_MAX_S = 0.12;
// A burst without terminator is judged once its device has been silent at least this long.
inline constexpr double RAFALE_INACTIVITE_S = 0.25;
// A burst that grows beyond this many digits is emptied without report.
inline constexpr std::size_t TAMPON_MAX = 48;

inline constexpr int WIN_VK_TAB = 9;
inline constexpr int WIN_VK_RETURN = 13;
inline constexpr int WIN_VK_SHIFT = 16;
inline constexpr int WIN_VK_CONTROL = 17;
inline constexpr int WIN_VK_MENU = 18;
inline constexpr int WIN_VK_LSHIFT = 160;
inline constexpr int WIN_VK_RSHIFT = 161;
inline constexpr int WIN_VK_LCONTROL = 162;
inline constexpr int WIN_VK_RCONTROL = 163;
inline constexpr int WIN_VK_LMENU = 164;
inline constexpr int WIN_VK_RMENU = 165;

// Scan callback: (appareil, ean13, genre, duree_ms, touches). `genre` is "ean13", "gs1" or "upc"; `ean13` is
// always 13 digits with a valid check digit.
using ScanCallback = std::function<void(const std::string& appareil, const std::string& ean13,
                                        const std::string& genre, long long duree_ms, int touches)>;
// Rejection callback: (appareil, raison, longueur, duree_ms). `raison` is "cle" or "longueur"; `longueur` is
// the digit count of the burst (8 or more).
using RejetCallback = std::function<void(const std::string& appareil, const std::string& raison, int longueur,
                                         long long duree_ms)>;

// True when `texte` is 13 digits whose last is the GS1 modulo-10 check digit of the first twelve.
bool ean13_valide(std::string_view texte);

// The EAN-13 at the head of a GS1 frame typed as digits: "010" then 13 digits, at position 0 or 1 (one leading
// digit of a symbology identifier such as "]d2" is accepted); the first position giving a valid EAN-13 wins.
std::optional<std::string> gtin_gs1(std::string_view chiffres);

// What a finished burst holds: the code and its genre ("ean13", "gs1", "upc"), or no code and the reason of the
// rejection ("cle", "longueur").
struct Extraction {
    std::optional<std::string> code{};
    std::string genre_ou_raison{};

    friend bool operator==(const Extraction&, const Extraction&) = default;
};
Extraction extraire_ean13(std::string_view chiffres);

// The digit of a virtual-key code: top row 48-57 and numeric keypad 96-105; nothing for any other key.
std::optional<char> chiffre_de_touche(int vk);

// State of one device.
struct EtatAppareil {
    // Digits of the current burst, only "0" to "9".
    std::string chiffres{};
    // Time of the burst's first digit.
    double t0 = 0.0;
    // Time of the device's latest key event of any kind (press or release, any key).
    std::optional<double> t_last{};
    // Time of the event before the one in t_last; nothing before the device's second event, so that a
    // device's very first event never counts as slow.
    std::optional<double> t_prev{};
    // Time of the burst's latest digit.
    double t_chiffre = 0.0;
    // Digits added to the current burst (an ALT code counts as one).
    int touches = 0;
    // Digits typed while an ALT key is held; nothing when no ALT sequence is open.
    std::optional<std::string> alt{};
    // True once a GS1 frame has produced its code, until the frame ends.
    bool gs1_fin = false;
};

struct DecodeurOptions {
    // A missing callback is replaced by one that does nothing.
    ScanCallback on_scan{};
    RejetCallback on_rejet{};
    // Times are read from its monotonic clock; the system's clock when empty.
    std::shared_ptr<const core::Clock> clock{};
};

class Decodeur {
public:
    explicit Decodeur(DecodeurOptions options = {});

    // One key event: a press (`enfonce` true) or a release of the virtual key `vk` on the device `appareil`, at
    // `now` (seconds of the decoder's clock; read from the clock when absent).
    void touche(const std::string& appareil, int vk, bool enfonce, std::optional<double> now = std::nullopt);

    // Judges every burst whose device has seen no key event for at least RAFALE_INACTIVITE_S. Called
    // periodically, on the thread that calls touche.
    void verifier_inactivite(std::optional<double> now = std::nullopt);

    // Everything the decoder retains: per device, in order of first appearance, its burst digits followed by
    // its pending ALT digits. Only ever digits.
    std::string contenu_tampons() const;

private:
    EtatAppareil& etat(const std::string& appareil);
    void fin_alt(const std::string& appareil, EtatAppareil& e, double now);
    void touche_nue(const std::string& appareil, EtatAppareil& e, int vk, double now);
    void ajouter(const std::string& appareil, EtatAppareil& e, char c, double now);
    void evaluer(const std::string& appareil, EtatAppareil& e, bool seulement_si_complet = false);
    double lire_horloge(std::optional<double> now) const;

    ScanCallback on_scan_;
    RejetCallback on_rejet_;
    std::shared_ptr<const core::Clock> clock_;
    // Devices in order of first appearance; a handful at most, so a linear search serves. A deque keeps the
    // state a call is working on in place even if a callback feeds a new device.
    std::deque<std::pair<std::string, EtatAppareil>> etats_;
};

} // namespace velmora::identity
