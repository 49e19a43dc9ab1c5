#pragma once

// Canonical texts of a patient's identity: names, birth dates and social-security numbers (NIR).
//
// These forms enter the hashed texts of the patient fingerprints (patient_ref.h), which the ZOZU edition
// computes the same way: every output here is fixed to the character. An unreadable birth date gives the empty
// text, never a guess. Birth dates are typed and shown as JJ/MM/AAAA and computed as AAAA-MM-JJ; every
// conversion between the two goes through the functions below.
//
// All functions are pure (the birth window reads the local current year unless it is passed in), never throw
// and may run on any thread. A null QString is a missing value and behaves as the empty text.

#include <optional>

#include <QDate>
#include <QString>
#include <QStringView>

namespace velmora::identity {

// Placeholder of a birth-date field; its length (10) is the field's maximum length.
inline constexpr QStringView MASQUE_NAISSANCE = u"JJ/MM/AAAA";

// Lower-case ASCII words of a-z and 0-9 separated by one space: NFD, non-spacing marks (Mn) dropped,
// lower-cased, each run of other characters turned into one space, ends trimmed. Letters without a canonical
// decomposition (œ, æ, ø, ß, ligatures) become separators. "MARTÍN" -> "martin".
QString norm_ident(const QString& valeur);

// Birth date as "AAAA-MM-JJ", or the empty text when it cannot be read, names no real date or its year lies
// outside 1900..current year. Accepts day-first and year-first dates with any separators, a trailing time of
// day ("1985-03-12 00:00:00", "...T00:00:00.000Z") and the compact 8-digit forms (year-first tried first).
// Two-digit years are never expanded.
QString norm_naissance(const QString& valeur);
QString norm_naissance(const QString& valeur, int current_year);
// A date value reads as its ISO text.
QString norm_naissance(const QDate& valeur);

// "JJ/MM/AAAA" of a readable birth date; otherwise the input trimmed and unchanged (the pharmacist sees what
// was there).
QString naissance_affichable(const QString& valeur);
QString naissance_affichable(const QDate& valeur);

// What a birth-date field shows after an edit: a readable date as JJ/MM/AAAA; otherwise the first 8 ASCII
// digits grouped 2/2/4 with "/" only between non-empty groups ("120" -> "12/0", "12/03/" -> "12/03").
QString formater_saisie_naissance(const QString& texte);

// The 13 significant digits of a NIR (key and further digits dropped; departments 2A/2B folded to 19/18), or
// the empty text with fewer than 13 digits.
QString norm_nir(const QString& valeur);

namespace detail {

// The calendar date when it exists and 1900 <= year <= current_year, otherwise nothing.
std::optional<QDate> _date_plausible(long long annee, long long mois, long long jour, int current_year);
// The same over digit texts; a text that is not a whole number gives nothing.
std::optional<QDate> _date_plausible(QStringView annee, QStringView mois, QStringView jour, int current_year);

} // namespace detail

} // namespace velmora::identity
