#pragma once

// Patient fingerprints: the references by which the workstation designates a patient's accompaniment file on
// the health-data server, which never receives the identity itself.
//
// A fingerprint is 64 lower-case hexadecimal digits of SHA-256 over the UTF-8 text
//   "<pharmacy number>:accomp:<kind>:<body>"            every kind but "v1"
//   "<pharmacy number>:accomp:<identity text>|<date>"   "v1", the historical fingerprint
// The hashed texts are shared with the ZOZU edition and with fingerprints already stored on the server: they
// are fixed to the character. The main fingerprint ("v2") is over the sorted set of the identity's name tokens
// (civilities, lone initials and the usage name after a marker word left out) and the ISO birth date; there is
// none without a readable birth date or without a name token. Aliases catch known variations: strong kinds
// ("nir", "v2a", "v1") attach a file by themselves, weak ones ("nom", "phon") only propose a match.
//
// Everything here is pure, holds no state and may run on any thread. Identities and hashed texts are never
// logged.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace velmora::identity {

// 64 lower-case hexadecimal digits.
using PatientFingerprint = std::string;

inline constexpr std::string_view GENRE_V2 = "v2";
inline constexpr std::string_view GENRE_NIR = "nir";
inline constexpr std::string_view GENRE_V2_ALT = "v2a";
inline constexpr std::string_view GENRE_V1 = "v1";
inline constexpr std::string_view GENRE_NOM = "nom";
inline constexpr std::string_view GENRE_PHON = "phon";

inline constexpr std::array<std::string_view, 4> GENRES_FORTS{GENRE_NIR, GENRE_V2, GENRE_V2_ALT, GENRE_V1};
inline constexpr std::array<std::string_view, 2> GENRES_FAIBLES{GENRE_NOM, GENRE_PHON};
inline constexpr std::array<std::string_view, 6> GENRES{GENRE_NIR, GENRE_V2, GENRE_V2_ALT, GENRE_V1, GENRE_NOM,
                                                        GENRE_PHON};

// One alias fingerprint, sent in the list under the key "ref_aliases" as {"genre": ..., "hash": ...}.
struct FingerprintAlias {
    std::string genre{};
    PatientFingerprint hash{};

    bool operator==(const FingerprintAlias&) const = default;
};

template <class Json>
void to_json(Json& json, const FingerprintAlias& alias)
{
    json = Json::object();
    json["genre"] = alias.genre;
    json["hash"] = alias.hash;
}

// Identity tokens (basis of the main fingerprint) and usage-name tokens (those after the first marker word of
// the name, such as "ep", followed by the first-name tokens), each in decomposition order.
struct Decomposition {
    std::vector<QString> identite{};
    std::vector<QString> usage{};

    bool operator==(const Decomposition&) const = default;
};

// The main fingerprint (kind "v2"), or nothing without a name token or a readable birth date. The pharmacy
// number is hashed as given (an empty one is no failure).
std::optional<PatientFingerprint> empreinte(const QString& num_pharma, const QString& nom, const QString& prenom,
                                            const QString& naissance);

// The aliases in the order "nir", "v2a", "v1", "nom", "phon", at most one of each, never two equal hashes and
// never the main fingerprint. Without a name token or a readable birth date only "nir" (when the NIR has 13
// digits) is made.
std::vector<FingerprintAlias> alias_refs(const QString& num_pharma, const QString& nom, const QString& prenom,
                                         const QString& naissance, const QString& nir = {});

// The historical fingerprint, reproduced exactly: norm_ident of "<nom> <prenom>" (nothing removed, nothing
// sorted) and the ISO birth date; nothing when either is empty.
std::optional<PatientFingerprint> empreinte_v1(const QString& num_pharma, const QString& nom, const QString& prenom,
                                               const QString& naissance);

Decomposition decomposer(const QString& nom, const QString& prenom);

namespace detail {

inline constexpr std::array<std::string_view, 15> CIVILITES{
    "m", "mr", "mm", "mme", "mlle", "melle", "me", "dr", "pr", "mgr",
    "monsieur", "madame", "mademoiselle", "docteur", "professeur"};

inline constexpr std::array<std::string_view, 8> LIENS{"ep", "epse", "epouse", "ne", "nee", "veuve", "vve", "div"};

// Useful tokens of one identity part: norm_ident words without civilities; words of one character are dropped
// unless nothing else is left.
std::vector<QString> _jetons(const QString& texte);

// Distinct tokens in ascending byte order, joined by one space.
QString _ensemble(const std::vector<QString>& jetons);

// Soundex on the Latin alphabet: a lower-case letter and three digits, or the empty text for a word without
// letters.
QString _soundex(const QString& mot);

// The hashed texts (pre-images). They hold the identity in the clear: only for hashing and tests.
QString _texte_hache(const QString& num_pharma, std::string_view genre, const QString& corps);
std::optional<QString> _texte_empreinte(const QString& num_pharma, const QString& nom, const QString& prenom,
                                        const QString& naissance);
std::optional<QString> _texte_empreinte_v1(const QString& num_pharma, const QString& nom, const QString& prenom,
                                           const QString& naissance);

struct AliasText {
    std::string genre{};
    QString texte{};
};
// The alias kinds with their hashed texts, in list order, repeats of a text left out.
std::vector<AliasText> _textes_alias(const QString& num_pharma, const QString& nom, const QString& prenom,
                                     const QString& naissance, const QString& nir);

// SHA-256 of the UTF-8 text, as 64 lower-case hexadecimal digits.
PatientFingerprint _sha256_hex(const QString& texte);

// Fingerprint of the current layout "<pharmacy number>:accomp:<kind>:<body>".
PatientFingerprint _hash(const QString& num_pharma, std::string_view genre, const QString& corps);

} // namespace detail

} // namespace velmora::identity
