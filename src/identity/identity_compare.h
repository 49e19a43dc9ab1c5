#pragma once

// Whether two OCR readings of the patient panel (name, first name) designate the same person.
//
// OCR hesitates from one reading to the next (a zero for an O, an L for an I); taking that noise for a new
// patient would open a new passage in the middle of a sale. The rule: one letter of difference in total over
// name and first name is tolerated, two letters mean two persons, and identities of 5 letters or fewer in all
// get no tolerance. Name is compared with name and first name with first name, never crosswise.
//
// This fold (capitals A-Z only) serves comparison alone; fingerprints use norm_ident (identity_normalise.h).
// All functions are pure and may run on any thread.

#include <QString>
#include <QStringView>

namespace velmora::identity {

// One reading of the patient panel. A null text is a missing part.
struct Identite {
    QString nom{};
    QString prenom{};
};

// True when both readings designate the same person. A part that folds to nothing (missing, or digits and
// punctuation only) makes the two readings different persons, even when they are equal.
bool meme_personne(const Identite& a, const Identite& b);

namespace detail {

// NFKD, full upper-casing ("ß" -> "SS"), then only the letters A-Z kept. Idempotent, so identities stored in
// this form can be passed again.
QString _norm(const QString& valeur);

// Levenshtein distance of a and b (code points), exact when at most `plafond`; above it, a value greater than
// `plafond` (plafond + 1 when the work stops early, or the full distance).
int _ecart(QStringView a, QStringView b, int plafond = 1);

} // namespace detail

} // namespace velmora::identity
